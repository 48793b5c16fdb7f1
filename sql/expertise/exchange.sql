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

/* The departments of the hospitals, filled by the import of reference files
   (DEP_LIST_<n>.XML): DEP_CODE is the department's code in the exchange files,
   MCOD the hospital's registry code, TYPE the kind of department; an empty
   TO_DT is open. */
CREATE TABLE DEPARTAMENT (
  DEP_CODE INTEGER NOT NULL,
  NAME     VARCHAR(250),
  FROM_DT  TIMESTAMP,
  TO_DT    TIMESTAMP,
  MCOD     INTEGER,
  TYPE     INTEGER,
  ADDRESS  VARCHAR(250),
  CONSTRAINT PK_DEPARTAMENT PRIMARY KEY (DEP_CODE)
);

/* The bed profiles of a department, as its reference file lists them. */
CREATE TABLE PROFILE_LIST (
  PROFILE  INTEGER NOT NULL,
  DEP_CODE INTEGER NOT NULL
);
CREATE INDEX PROFILE_LIST_DEP_CODE ON PROFILE_LIST (DEP_CODE);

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
CREATE INDEX ISHOD_FED_OLD_ID ON ISHOD_FED (OLD_ID);

/* Federal result codes (IDRMP) with the old codes (OLD_RESULT,
   STACION.SISHOD_LECE and MTL.ISHOD_LECE); an empty date is open. */
CREATE TABLE RESULT_FED (
  IDRMP      INTEGER,
  OLD_RESULT SMALLINT,
  DATEBEG    TIMESTAMP,
  DATEEND    TIMESTAMP
);
CREATE INDEX RESULT_FED_IDRMP ON RESULT_FED (IDRMP);
CREATE INDEX RESULT_FED_OLD_RESULT ON RESULT_FED (OLD_RESULT);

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

SET TERM ^ ;

/* Completes a registry loaded from a DBF package for the XML output with
   what the DBF load does not write and the checks, the costing and the
   output read: the oncology status of its ward stays (1: a "C" diagnosis or
   an oncology record of the stay, else 0); the doctor's specialty PRVS from
   VR_SPEC when that holds a number, and to an operation without one
   (operat.dbf has no specialty) the specialty of its stay, which the checks
   and the output read of every service; the federal outcome and result
   codes (ISHOD, RSLT) of each stay and case from the package's old codes,
   the reverse of what the XML import does: RES_LECHEN through ISHOD_FED
   (OLD_ID to IDIZ) and ISHOD_LECE through RESULT_FED (OLD_RESULT to IDRMP),
   the first row valid on the case's discharge day. A code without such a row
   stays empty. COST_SF and XMLREP stay empty for a DBF-sourced registry. An
   installation may keep a body of its own. */
CREATE PROCEDURE SP_CONV_DBFTOXML (REPN INTEGER)
AS
DECLARE VARIABLE ROW_ID INTEGER;
DECLARE VARIABLE ONCO_STATUS SMALLINT;
DECLARE VARIABLE NEW_ONCO_STATUS SMALLINT;
DECLARE VARIABLE PRVS INTEGER;
DECLARE VARIABLE NEW_PRVS INTEGER;
DECLARE VARIABLE ISHOD INTEGER;
DECLARE VARIABLE NEW_ISHOD INTEGER;
DECLARE VARIABLE RSLT INTEGER;
DECLARE VARIABLE NEW_RSLT INTEGER;
BEGIN
  /* A row is written only when a value changes: a loader that wrote them
     already leaves nothing to do, and a second version of every wide MTL
     row was most of this procedure's work. A stay's case is read once,
     after the registry's stays (outer join), not in each code's sub-select. */
  FOR SELECT M.ID, M.MTL_ONCO_STATUS, M.PRVS, M.ISHOD, M.RSLT,
        IIF(M.STAC_DIAG STARTING WITH 'C' OR
            EXISTS (SELECT 1 FROM ONCOLOGY O WHERE O.ID_ILL = M.ID_ILL AND O.NOM_MTL = M.NOM_MTL), 1, 0),
        IIF(TRIM(COALESCE(M.VR_SPEC, '')) SIMILAR TO '[0-9]{1,9}', CAST(TRIM(M.VR_SPEC) AS INTEGER), M.PRVS),
        (SELECT FIRST 1 I.IDIZ FROM ISHOD_FED I
         WHERE S.ID_ILL IS NOT NULL AND I.OLD_ID = M.RES_LECHEN AND
           (I.DATEBEG <= S.OUT_STAC OR I.DATEBEG IS NULL) AND (I.DATEEND >= S.OUT_STAC OR I.DATEEND IS NULL)),
        (SELECT FIRST 1 R.IDRMP FROM RESULT_FED R
         WHERE S.ID_ILL IS NOT NULL AND R.OLD_RESULT = M.ISHOD_LECE AND
           (R.DATEBEG <= S.OUT_STAC OR R.DATEBEG IS NULL) AND (R.DATEEND >= S.OUT_STAC OR R.DATEEND IS NULL))
      FROM MTL M
      LEFT JOIN STACION S ON S.ID_ILL = M.ID_ILL
      WHERE M.REPN = :REPN
      INTO :ROW_ID, :ONCO_STATUS, :PRVS, :ISHOD, :RSLT, :NEW_ONCO_STATUS, :NEW_PRVS, :NEW_ISHOD, :NEW_RSLT
  DO
    IF (ONCO_STATUS IS DISTINCT FROM NEW_ONCO_STATUS OR PRVS IS DISTINCT FROM NEW_PRVS OR
        ISHOD IS DISTINCT FROM NEW_ISHOD OR RSLT IS DISTINCT FROM NEW_RSLT) THEN
      UPDATE MTL M
      SET M.MTL_ONCO_STATUS = :NEW_ONCO_STATUS, M.PRVS = :NEW_PRVS, M.ISHOD = :NEW_ISHOD, M.RSLT = :NEW_RSLT
      WHERE M.ID = :ROW_ID;
  UPDATE OPERAT O
  SET O.PRVS = COALESCE((SELECT FIRST 1 M.PRVS FROM MTL M
                         WHERE M.ID_ILL = O.ID_ILL AND M.NOM_MTL = O.NOM_MTL), O.PRVS)
  WHERE O.REPN = :REPN AND COALESCE(O.PRVS, 0) = 0 AND O.NOM_MTL IS NOT NULL;
  FOR SELECT S.ID_ILL, S.ISHOD, S.RSLT,
        (SELECT FIRST 1 I.IDIZ FROM ISHOD_FED I
         WHERE I.OLD_ID = S.SRES_LECHEN AND
           (I.DATEBEG <= S.OUT_STAC OR I.DATEBEG IS NULL) AND (I.DATEEND >= S.OUT_STAC OR I.DATEEND IS NULL)),
        (SELECT FIRST 1 R.IDRMP FROM RESULT_FED R
         WHERE R.OLD_RESULT = S.SISHOD_LECE AND
           (R.DATEBEG <= S.OUT_STAC OR R.DATEBEG IS NULL) AND (R.DATEEND >= S.OUT_STAC OR R.DATEEND IS NULL))
      FROM STACION S
      WHERE S.REPN = :REPN
      INTO :ROW_ID, :ISHOD, :RSLT, :NEW_ISHOD, :NEW_RSLT
  DO
    IF (ISHOD IS DISTINCT FROM NEW_ISHOD OR RSLT IS DISTINCT FROM NEW_RSLT) THEN
      UPDATE STACION S SET S.ISHOD = :NEW_ISHOD, S.RSLT = :NEW_RSLT WHERE S.ID_ILL = :ROW_ID;
END^

SET TERM ; ^

COMMIT;
