/* Expertise database: the registry exchange.
   SQL dialect 1 (see tables.sql). */

/* The numbering of the exchange files of the registries: one row per
   registry and recipient file. SMO_MCOD is the recipient (45001, 45002 for the
   regional insurers, 45 for the fund), NUM the file number at the end of the
   file names, CODE, NSCHET and DSCHET the invoice header, DATE_BEG the first
   day of the reporting month, LPU_MCOD the hospital's registry code as a
   number. The repeat registries fill REPN and SMO_MCOD alone. */
CREATE TABLE XML_FILES (
  REPN     INTEGER NOT NULL,
  SMO_MCOD INTEGER NOT NULL,
  NUM      INTEGER,
  CODE     INTEGER,
  NSCHET   VARCHAR(15),
  DSCHET   TIMESTAMP,
  DATE_BEG TIMESTAMP,
  LPU_MCOD INTEGER
);
CREATE INDEX XML_FILES_REPN ON XML_FILES (REPN, SMO_MCOD);
CREATE INDEX XML_FILES_PERIOD ON XML_FILES (LPU_MCOD, DATE_BEG, SMO_MCOD);

/* The doctors of the hospitals, filled by the import of reference files;
   EMP_ID is the employee's key in the exchange files (MTL.IDDOKT,
   OPERAT.IDDOKT). The reception finds a doctor by surname and initials. */
CREATE TABLE VRACHI (
  EMP_ID        VARCHAR(30) NOT NULL,
  SPEC_CODE     INTEGER,
  MD_CODE       VARCHAR(20),
  SURNAME       VARCHAR(40),
  NAME          VARCHAR(40),
  PATR_NAME     VARCHAR(40),
  BIRTH_DT      TIMESTAMP,
  START_DATE    TIMESTAMP,
  END_DATE      TIMESTAMP,
  MCOD          VARCHAR(20),
  CATEGORY_CODE INTEGER,
  CONSTRAINT PK_VRACHI PRIMARY KEY (EMP_ID)
);

COMMIT;
