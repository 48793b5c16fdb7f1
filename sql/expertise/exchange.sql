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

/* The insurers: O_COD the policy code of their cases (STACION.POLIS), O_TERR
   the region code (STACION.POL_OBL), SMOCOD the federal code the registries
   name them by, TERR_OKATO the OKATO of their territory, OGRN their state
   registration number. Maintained outside the program. */
CREATE TABLE SMO (
  O_COD      VARCHAR(4),
  O_TERR     VARCHAR(4),
  SMOCOD     VARCHAR(5),
  TERR_OKATO VARCHAR(5),
  OGRN       VARCHAR(15),
  NAME       VARCHAR(250)
);
CREATE INDEX SMO_SMOCOD ON SMO (SMOCOD);
CREATE INDEX SMO_TERR_OKATO ON SMO (TERR_OKATO);

/* Federal outcome codes (IDIZ) with the program's own old codes (OLD_ID,
   STACION.SRES_LECHEN and MTL.RES_LECHEN); an empty date is open. */
CREATE TABLE ISHOD_FED (
  IDIZ    INTEGER,
  OLD_ID  SMALLINT,
  DATEBEG TIMESTAMP,
  DATEEND TIMESTAMP
);
CREATE INDEX ISHOD_FED_IDIZ ON ISHOD_FED (IDIZ);

/* Federal result codes (IDRMP) with the old codes (OLD_RESULT,
   STACION.SISHOD_LECE and MTL.ISHOD_LECE); an empty date is open. */
CREATE TABLE RESULT_FED (
  IDRMP      INTEGER,
  OLD_RESULT SMALLINT,
  DATEBEG    TIMESTAMP,
  DATEEND    TIMESTAMP
);
CREATE INDEX RESULT_FED_IDRMP ON RESULT_FED (IDRMP);

/* Reference values the registry output reports with a ward stay's KSG: the
   coefficient of differentiation (KOEF) and the base cost of a treatment case
   (COST, TP 1 round-the-clock care, 5 day care) valid from DBEG/DATEBEG to
   DEND/DATEEND; an empty end date is open. Maintained outside the program. */
CREATE TABLE KOEF_DIFF (
  KOEF DOUBLE PRECISION,
  DBEG TIMESTAMP,
  DEND TIMESTAMP
);

CREATE TABLE BASE_COST (
  TP       SMALLINT,
  COST     DOUBLE PRECISION,
  DATEBEG  TIMESTAMP,
  DATEEND  TIMESTAMP
);

/* The medical profiles of the federal classifier (KOD_NEW, PROFIL_BED.ID_MP)
   of the program's own profile codes (KOD_OLD, MTL.PR_OMS): the output's
   profile of a ward stay that has none of its own. */
CREATE TABLE FED_TO_VIDIR (
  KOD_OLD INTEGER,
  KOD_NEW INTEGER
);
CREATE INDEX FED_TO_VIDIR_OLD ON FED_TO_VIDIR (KOD_OLD);

COMMIT;
