/* Expertise database: the verdicts on one ward stay that the check stage
   asks for beside SP_PROVERKI: the oncology checks and the services of a
   stay. The installation's own database may hold bodies of its own; the ones
   here compute what README.md lists, and the overlays let a test make any
   verdict appear. */

/* Test values of SP_PROVERKI_ONCO: a row names a ward stay (ID_ILL,
   NOM_MTL), and each of its outputs that is not NULL replaces what the
   procedure computes. Every database the program makes leaves it empty. */
CREATE TABLE PROVERKI_ONCO_OVERLAY (
  ID_ILL  INTEGER NOT NULL,
  NOM_MTL SMALLINT NOT NULL,
  OUT_ERR_STAGE           INTEGER,
  OUT_ERR_TUMOR           INTEGER,
  OUT_ERR_NODUS           INTEGER,
  OUT_ERR_METAS           INTEGER,
  OUT_ERR_DIST_METAS      INTEGER,
  OUT_ERR_BSA             INTEGER,
  OUT_ERR_WEIGHT          INTEGER,
  OUT_ERR_HEIGHT          INTEGER,
  OUT_ERR_DOSE            INTEGER,
  OUT_ERR_DECLINE         INTEGER,
  OUT_ERR_DATE_DECLINE    INTEGER,
  OUT_ERR_DIAGNOSTIC_TYPE INTEGER,
  OUT_ERR_G_SIGN          INTEGER,
  OUT_ERR_G_TEST          INTEGER,
  OUT_ERR_MARKER          INTEGER,
  OUT_ERR_M_RES           INTEGER,
  OUT_ERR_DIRECT_DATE     INTEGER,
  OUT_ERR_DIRECT_TYPE     INTEGER,
  OUT_ERR_METHOD          INTEGER,
  OUT_ERR_FRACTIONS       INTEGER,
  OUT_ERR_BODY_PARAMS     INTEGER,
  OUT_ERR_ONCO_USLUG      INTEGER,
  OUT_ERR_ID_CAUSE        INTEGER,
  OUT_ERR_ID_ONCO         INTEGER,
  OUT_ERR_DIAG_DATE       INTEGER,
  OUT_ERR_CONSILIUM       INTEGER,
  OUT_ERR_PR_CONS         INTEGER,
  OUT_ERR_DT_CONS         INTEGER,
  OUT_ERR_U_TYPE          INTEGER,
  OUT_ERR_ID_T_LINE       INTEGER,
  OUT_ERR_ID_T_CYCLE      INTEGER,
  OUT_ERR_R_TYPE          INTEGER,
  OUT_ERR_ONCO_MEDICALS   INTEGER,
  OUT_ERR_CODE_DRUG       INTEGER,
  OUT_ERR_CODE_SCHEM      INTEGER,
  OUT_ERR_DATE_INJ        INTEGER,
  OUT_ERR_SURG_TYPE       INTEGER,
  OUT_ERR_USLUG_TO        VARCHAR(30),
  CONSTRAINT UQ_PROVERKI_ONCO_OVERLAY UNIQUE (ID_ILL, NOM_MTL)
);

/* Test rows of CHECK_MTLUSL: the rows of a ward stay come, in the order of
   their service codes, before the ones the procedure computes. Empty in
   every database the program makes. */
CREATE TABLE CHECK_MTLUSL_OVERLAY (
  ID_ILL  INTEGER NOT NULL,
  NOM_MTL SMALLINT NOT NULL,
  USLUG   VARCHAR(30),
  KOLVO   INTEGER,
  ERR     SMALLINT
);
CREATE INDEX CHECK_MTLUSL_OVERLAY_STAY ON CHECK_MTLUSL_OVERLAY (ID_ILL, NOM_MTL);

SET TERM ^ ;

/* The oncology verdicts on one ward stay: 0 (an empty text) is no finding.
   It reads the stay's ONCOLOGY rows with their diagnostics and treatments,
   its referrals and councils. Treatment types: 1 surgery, 2 drug therapy,
   3 radiotherapy, 4 chemoradiotherapy. */
CREATE PROCEDURE SP_PROVERKI_ONCO (
  ID_ILL          INTEGER,
  NOM_MTL         INTEGER,
  OUT_STAC        TIMESTAMP,
  STAC_DIAG       VARCHAR(10),
  ACC1            VARCHAR(10),
  ACC2            VARCHAR(10),
  ACC3            VARCHAR(10),
  MTL_ONCO_STATUS INTEGER,
  VOZRAST         INTEGER,
  OPLAT           INTEGER)
RETURNS (
  OUT_ERR_STAGE           INTEGER,
  OUT_ERR_TUMOR           INTEGER,
  OUT_ERR_NODUS           INTEGER,
  OUT_ERR_METAS           INTEGER,
  OUT_ERR_DIST_METAS      INTEGER,
  OUT_ERR_BSA             INTEGER,
  OUT_ERR_WEIGHT          INTEGER,
  OUT_ERR_HEIGHT          INTEGER,
  OUT_ERR_DOSE            INTEGER,
  OUT_ERR_DECLINE         INTEGER,
  OUT_ERR_DATE_DECLINE    INTEGER,
  OUT_ERR_DIAGNOSTIC_TYPE INTEGER,
  OUT_ERR_G_SIGN          INTEGER,
  OUT_ERR_G_TEST          INTEGER,
  OUT_ERR_MARKER          INTEGER,
  OUT_ERR_M_RES           INTEGER,
  OUT_ERR_DIRECT_DATE     INTEGER,
  OUT_ERR_DIRECT_TYPE     INTEGER,
  OUT_ERR_METHOD          INTEGER,
  OUT_ERR_FRACTIONS       INTEGER,
  OUT_ERR_BODY_PARAMS     INTEGER,
  OUT_ERR_ONCO_USLUG      INTEGER,
  OUT_ERR_ID_CAUSE        INTEGER,
  OUT_ERR_ID_ONCO         INTEGER,
  OUT_ERR_DIAG_DATE       INTEGER,
  OUT_ERR_CONSILIUM       INTEGER,
  OUT_ERR_PR_CONS         INTEGER,
  OUT_ERR_DT_CONS         INTEGER,
  OUT_ERR_U_TYPE          INTEGER,
  OUT_ERR_ID_T_LINE       INTEGER,
  OUT_ERR_ID_T_CYCLE      INTEGER,
  OUT_ERR_R_TYPE          INTEGER,
  OUT_ERR_ONCO_MEDICALS   INTEGER,
  OUT_ERR_CODE_DRUG       INTEGER,
  OUT_ERR_CODE_SCHEM      INTEGER,
  OUT_ERR_DATE_INJ        INTEGER,
  OUT_ERR_SURG_TYPE       INTEGER,
  OUT_ERR_USLUG_TO        VARCHAR(30))
AS
DECLARE VARIABLE STAY_START  TIMESTAMP;
DECLARE VARIABLE STAY_FINISH TIMESTAMP;
BEGIN
  OUT_ERR_STAGE = 0;
  OUT_ERR_TUMOR = 0;
  OUT_ERR_NODUS = 0;
  OUT_ERR_METAS = 0;
  OUT_ERR_DIST_METAS = 0;
  OUT_ERR_BSA = 0;
  OUT_ERR_WEIGHT = 0;
  OUT_ERR_HEIGHT = 0;
  OUT_ERR_DOSE = 0;
  OUT_ERR_DECLINE = 0;
  OUT_ERR_DATE_DECLINE = 0;
  OUT_ERR_DIAGNOSTIC_TYPE = 0;
  OUT_ERR_G_SIGN = 0;
  OUT_ERR_G_TEST = 0;
  OUT_ERR_MARKER = 0;
  OUT_ERR_M_RES = 0;
  OUT_ERR_DIRECT_DATE = 0;
  OUT_ERR_DIRECT_TYPE = 0;
  OUT_ERR_METHOD = 0;
  OUT_ERR_FRACTIONS = 0;
  OUT_ERR_BODY_PARAMS = 0;
  OUT_ERR_ONCO_USLUG = 0;
  OUT_ERR_ID_CAUSE = 0;
  OUT_ERR_ID_ONCO = 0;
  OUT_ERR_DIAG_DATE = 0;
  OUT_ERR_CONSILIUM = 0;
  OUT_ERR_PR_CONS = 0;
  OUT_ERR_DT_CONS = 0;
  OUT_ERR_U_TYPE = 0;
  OUT_ERR_ID_T_LINE = 0;
  OUT_ERR_ID_T_CYCLE = 0;
  OUT_ERR_R_TYPE = 0;
  OUT_ERR_ONCO_MEDICALS = 0;
  OUT_ERR_CODE_DRUG = 0;
  OUT_ERR_CODE_SCHEM = 0;
  OUT_ERR_DATE_INJ = 0;
  OUT_ERR_SURG_TYPE = 0;
  OUT_ERR_USLUG_TO = '';

  SELECT FIRST 1 m.startd, m.finish FROM mtl m
    WHERE m.id_ill = :ID_ILL AND m.nom_mtl = :NOM_MTL
    INTO :STAY_START, :STAY_FINISH;
  STAY_FINISH = coalesce(STAY_FINISH, OUT_STAC);

  /* The body's measures: a value given above its limit; an area given
     without the weight or the height it is computed from. */
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL AND o.bsa > 6)) THEN
    OUT_ERR_BSA = 2;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL AND o.weight > 500)) THEN
    OUT_ERR_WEIGHT = 2;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL AND o.height > 260)) THEN
    OUT_ERR_HEIGHT = 2;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL AND o.bsa > 0
             AND (coalesce(o.weight, 0) <= 0 OR coalesce(o.height, 0) <= 0))) THEN
    OUT_ERR_BODY_PARAMS = 1;

  /* Distant metastases are marked 0 or 1. */
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND o.dist_metas IS NOT NULL AND o.dist_metas NOT IN (0, 1))) THEN
    OUT_ERR_DIST_METAS = 1;

  /* The stay's oncology records are found by the case, and their tests and
     treatments below by the record, each through its own index: as a join,
     the empty index statistics of a new database let the engine read every
     test or treatment of the database for each stay. */

  /* A histology test (type 1) names its sign and result, a marker test
     (type 2) its marker and result. */
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_diagnostic d WHERE d.id_onco = o.id_onco
                        AND d.diag_type = 1 AND coalesce(d.id_g_s, 0) = 0))) THEN
    OUT_ERR_G_SIGN = 1;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_diagnostic d WHERE d.id_onco = o.id_onco
                        AND d.diag_type = 1 AND coalesce(d.id_g_t, 0) = 0))) THEN
    OUT_ERR_G_TEST = 1;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_diagnostic d WHERE d.id_onco = o.id_onco
                        AND d.diag_type = 2 AND coalesce(d.id_mark, 0) = 0))) THEN
    OUT_ERR_MARKER = 1;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_diagnostic d WHERE d.id_onco = o.id_onco
                        AND d.diag_type = 2 AND coalesce(d.id_m_r, 0) = 0))) THEN
    OUT_ERR_M_RES = 1;

  /* A referral is dated within the stay, a council not after its end
     (compared by day). */
  IF (EXISTS(SELECT 1 FROM onco_direction r WHERE r.id_ill = :ID_ILL AND r.nom_mtl = :NOM_MTL
             AND r.date_dir IS NOT NULL
             AND (datediff(day, :STAY_START, r.date_dir) < 0 OR datediff(day, r.date_dir, :STAY_FINISH) < 0))) THEN
    OUT_ERR_DIRECT_DATE = 2;
  IF (EXISTS(SELECT 1 FROM consilium c WHERE c.id_ill = :ID_ILL AND c.nom_mtl = :NOM_MTL
             AND datediff(day, c.dt_cons, :STAY_FINISH) < 0)) THEN
    OUT_ERR_DT_CONS = 2;

  /* The drug-therapy line and cycle belong to drug therapy, the radiotherapy
     type to radio- and chemoradiotherapy. */
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_uslug u WHERE u.id_onco = o.id_onco
                        AND coalesce(u.id_t_line, 0) <> 0 AND coalesce(u.id_u_type, 0) <> 2))) THEN
    OUT_ERR_ID_T_LINE = 2;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_uslug u WHERE u.id_onco = o.id_onco
                        AND coalesce(u.id_t_cycle, 0) <> 0 AND coalesce(u.id_u_type, 0) <> 2))) THEN
    OUT_ERR_ID_T_CYCLE = 2;
  IF (EXISTS(SELECT 1 FROM oncology o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOM_MTL
             AND EXISTS(SELECT 1 FROM onco_uslug u WHERE u.id_onco = o.id_onco
                        AND coalesce(u.id_r_type, 0) <> 0 AND coalesce(u.id_u_type, 0) NOT IN (3, 4)))) THEN
    OUT_ERR_R_TYPE = 2;

  SELECT
    coalesce(v.OUT_ERR_STAGE, :OUT_ERR_STAGE),
    coalesce(v.OUT_ERR_TUMOR, :OUT_ERR_TUMOR),
    coalesce(v.OUT_ERR_NODUS, :OUT_ERR_NODUS),
    coalesce(v.OUT_ERR_METAS, :OUT_ERR_METAS),
    coalesce(v.OUT_ERR_DIST_METAS, :OUT_ERR_DIST_METAS),
    coalesce(v.OUT_ERR_BSA, :OUT_ERR_BSA),
    coalesce(v.OUT_ERR_WEIGHT, :OUT_ERR_WEIGHT),
    coalesce(v.OUT_ERR_HEIGHT, :OUT_ERR_HEIGHT),
    coalesce(v.OUT_ERR_DOSE, :OUT_ERR_DOSE),
    coalesce(v.OUT_ERR_DECLINE, :OUT_ERR_DECLINE),
    coalesce(v.OUT_ERR_DATE_DECLINE, :OUT_ERR_DATE_DECLINE),
    coalesce(v.OUT_ERR_DIAGNOSTIC_TYPE, :OUT_ERR_DIAGNOSTIC_TYPE),
    coalesce(v.OUT_ERR_G_SIGN, :OUT_ERR_G_SIGN),
    coalesce(v.OUT_ERR_G_TEST, :OUT_ERR_G_TEST),
    coalesce(v.OUT_ERR_MARKER, :OUT_ERR_MARKER),
    coalesce(v.OUT_ERR_M_RES, :OUT_ERR_M_RES),
    coalesce(v.OUT_ERR_DIRECT_DATE, :OUT_ERR_DIRECT_DATE),
    coalesce(v.OUT_ERR_DIRECT_TYPE, :OUT_ERR_DIRECT_TYPE),
    coalesce(v.OUT_ERR_METHOD, :OUT_ERR_METHOD),
    coalesce(v.OUT_ERR_FRACTIONS, :OUT_ERR_FRACTIONS),
    coalesce(v.OUT_ERR_BODY_PARAMS, :OUT_ERR_BODY_PARAMS),
    coalesce(v.OUT_ERR_ONCO_USLUG, :OUT_ERR_ONCO_USLUG),
    coalesce(v.OUT_ERR_ID_CAUSE, :OUT_ERR_ID_CAUSE),
    coalesce(v.OUT_ERR_ID_ONCO, :OUT_ERR_ID_ONCO),
    coalesce(v.OUT_ERR_DIAG_DATE, :OUT_ERR_DIAG_DATE),
    coalesce(v.OUT_ERR_CONSILIUM, :OUT_ERR_CONSILIUM),
    coalesce(v.OUT_ERR_PR_CONS, :OUT_ERR_PR_CONS),
    coalesce(v.OUT_ERR_DT_CONS, :OUT_ERR_DT_CONS),
    coalesce(v.OUT_ERR_U_TYPE, :OUT_ERR_U_TYPE),
    coalesce(v.OUT_ERR_ID_T_LINE, :OUT_ERR_ID_T_LINE),
    coalesce(v.OUT_ERR_ID_T_CYCLE, :OUT_ERR_ID_T_CYCLE),
    coalesce(v.OUT_ERR_R_TYPE, :OUT_ERR_R_TYPE),
    coalesce(v.OUT_ERR_ONCO_MEDICALS, :OUT_ERR_ONCO_MEDICALS),
    coalesce(v.OUT_ERR_CODE_DRUG, :OUT_ERR_CODE_DRUG),
    coalesce(v.OUT_ERR_CODE_SCHEM, :OUT_ERR_CODE_SCHEM),
    coalesce(v.OUT_ERR_DATE_INJ, :OUT_ERR_DATE_INJ),
    coalesce(v.OUT_ERR_SURG_TYPE, :OUT_ERR_SURG_TYPE),
    coalesce(v.OUT_ERR_USLUG_TO, :OUT_ERR_USLUG_TO)
  FROM proverki_onco_overlay v
  WHERE v.id_ill = :ID_ILL AND v.nom_mtl = :NOM_MTL
  INTO
    :OUT_ERR_STAGE,
    :OUT_ERR_TUMOR,
    :OUT_ERR_NODUS,
    :OUT_ERR_METAS,
    :OUT_ERR_DIST_METAS,
    :OUT_ERR_BSA,
    :OUT_ERR_WEIGHT,
    :OUT_ERR_HEIGHT,
    :OUT_ERR_DOSE,
    :OUT_ERR_DECLINE,
    :OUT_ERR_DATE_DECLINE,
    :OUT_ERR_DIAGNOSTIC_TYPE,
    :OUT_ERR_G_SIGN,
    :OUT_ERR_G_TEST,
    :OUT_ERR_MARKER,
    :OUT_ERR_M_RES,
    :OUT_ERR_DIRECT_DATE,
    :OUT_ERR_DIRECT_TYPE,
    :OUT_ERR_METHOD,
    :OUT_ERR_FRACTIONS,
    :OUT_ERR_BODY_PARAMS,
    :OUT_ERR_ONCO_USLUG,
    :OUT_ERR_ID_CAUSE,
    :OUT_ERR_ID_ONCO,
    :OUT_ERR_DIAG_DATE,
    :OUT_ERR_CONSILIUM,
    :OUT_ERR_PR_CONS,
    :OUT_ERR_DT_CONS,
    :OUT_ERR_U_TYPE,
    :OUT_ERR_ID_T_LINE,
    :OUT_ERR_ID_T_CYCLE,
    :OUT_ERR_R_TYPE,
    :OUT_ERR_ONCO_MEDICALS,
    :OUT_ERR_CODE_DRUG,
    :OUT_ERR_CODE_SCHEM,
    :OUT_ERR_DATE_INJ,
    :OUT_ERR_SURG_TYPE,
    :OUT_ERR_USLUG_TO;
END^

/* The services of one ward stay with a verdict each: ERR 2 when the number
   of services is missing or below 1, else 0; faulty rows first. ERR 1 (a
   service code that does not exist) is never given: no list of service
   codes is kept here. */
CREATE PROCEDURE CHECK_MTLUSL (P_ID_ILL INTEGER, P_NOM_MTL INTEGER)
RETURNS (
  USLUG VARCHAR(30),
  KOLVO INTEGER,
  ERR   SMALLINT)
AS
BEGIN
  FOR SELECT v.uslug, v.kolvo, v.err FROM check_mtlusl_overlay v
      WHERE v.id_ill = :P_ID_ILL AND v.nom_mtl = :P_NOM_MTL
      ORDER BY v.uslug
      INTO :USLUG, :KOLVO, :ERR
  DO
    SUSPEND;
  FOR SELECT u.uslug, u.kolvo, iif(coalesce(u.kolvo, 0) < 1, 2, 0) FROM mtlusl u
      WHERE u.id_ill = :P_ID_ILL AND u.nom_mtl = :P_NOM_MTL
      ORDER BY 3 DESC, u.id
      INTO :USLUG, :KOLVO, :ERR
  DO
    SUSPEND;
END^

SET TERM ; ^

COMMIT;
