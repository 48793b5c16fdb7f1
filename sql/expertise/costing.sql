/* Expertise database: reference tables of the treatment days, the level of
   care, the high-tech care tariffs, the KSG grouping and its coefficients.
   Maintained outside the program, which only reads them (MTL_CALC_HISTORY,
   which the costing writes, and LEKAR, which the XML import writes, excepted).
   Dialect 1: DATE and TIMESTAMP are one type; every date column is a
   TIMESTAMP whose day counts. An empty end date is open. */

/* Non-working days of the region's calendar. */
CREATE TABLE HOLIDAY (
  ID       INTEGER NOT NULL,
  HOLIDAY  TIMESTAMP,
  HOLINAME VARCHAR(40),
  HOLIWORK INTEGER
);
CREATE UNIQUE INDEX HOLIDAY_ID ON HOLIDAY (ID);

/* Per-hospital exceptions: DAY_TYPE 1 the hospital works on a holiday,
   2 it does not work on a working day. LPU_CODE is LPU.ID. */
CREATE TABLE HOLIDAY_EXCEPT (
  ID         INTEGER NOT NULL,
  LPU_CODE   INTEGER,
  EXCEPT_DAY TIMESTAMP,
  DAY_TYPE   SMALLINT,
  CONSTRAINT PK_HOLIDAY_EXCEPT PRIMARY KEY (ID)
);
CREATE INDEX HOLIDAY_EXCEPT_LPU ON HOLIDAY_EXCEPT (LPU_CODE);

/* Yearly plan volumes of a hospital by payment kind, hospital type and bed
   profile, for the three plan levels. */
CREATE TABLE PLANINDEX (
  ID      INTEGER NOT NULL,
  LPU     INTEGER,
  OPLAT   SMALLINT,
  TS      SMALLINT,
  PROFILE INTEGER,
  YEARS   INTEGER,
  PG_RY   DOUBLE PRECISION,
  PG_GY   DOUBLE PRECISION,
  PG_KY   DOUBLE PRECISION,
  CONSTRAINT PK_PLANINDEX PRIMARY KEY (ID)
);
CREATE INDEX PLANINDEX_LPU ON PLANINDEX (LPU, YEARS);

/* Monthly plan volumes of a PLANINDEX row (N_MONTH 1-12). */
CREATE TABLE PLAN2MONTH (
  PLAN_IDX INTEGER NOT NULL,
  N_MONTH  SMALLINT NOT NULL,
  RY_M     DOUBLE PRECISION,
  GY_M     DOUBLE PRECISION,
  KY_M     DOUBLE PRECISION,
  CONSTRAINT PK_PLAN2MONTH PRIMARY KEY (PLAN_IDX, N_MONTH)
);

/* Translation of a plan level into the level of care (MTL.UR_COST).
   LPU_LIST: empty for every hospital, else LPU.ID values each followed by
   ";" ("12;40;"). KOEF is the level's coefficient, read by the output. */
CREATE TABLE UR_KOEF (
  LEVEL_PLAN   INTEGER,
  LEVEL_RESULT VARCHAR(10),
  DATE_BEG     TIMESTAMP,
  DATE_END     TIMESTAMP,
  LPU_LIST     VARCHAR(1000),
  KOEF         DOUBLE PRECISION
);

/* High-tech care tariffs. VMP_MES holds the digits of the care code without
   leading zeros; DIAGS lists diagnoses each followed by ";", USLUG service
   codes each between commas (empty: any); ANAESTES empty or 0 is not
   checked. */
CREATE TABLE SPR_VMP (
  ID       INTEGER NOT NULL,
  VMP_MES  VARCHAR(20),
  VMP_KOD  VARCHAR(20),
  MET_KOD  INTEGER,
  GRP      VARCHAR(20),
  DIAGS    VARCHAR(4000),
  USLUG    VARCHAR(4000),
  ANAESTES SMALLINT,
  COST     DOUBLE PRECISION,
  DATEFROM TIMESTAMP,
  DATETO   TIMESTAMP,
  CONSTRAINT PK_SPR_VMP PRIMARY KEY (ID)
);
CREATE INDEX SPR_VMP_MET ON SPR_VMP (MET_KOD);

/* Diagnosis codes of the old classification and their replacements, for the
   periods of early 2015. */
CREATE TABLE MKB_TO_MKB14 (
  MKB_OLD VARCHAR(10),
  MKB_NEW VARCHAR(10)
);
CREATE INDEX MKB_TO_MKB14_OLD ON MKB_TO_MKB14 (MKB_OLD);

/* KSG grouping rules. MKB, DOP_MKB and COMPLIC_MKB hold a diagnosis code, a
   range of 7 or more characters (letter in character 1, numbers from
   characters 2-3 to 6-7, as "I20-I25") or a two-character letter class;
   FRACTIONS a fraction range (characters 3-4 to the last two, as "fr01-05");
   LOS the length class; VOZR the age group; TS 1 round-the-clock care, 5 day
   care. */
CREATE TABLE SPR_KSG_GROUP (
  ID            INTEGER NOT NULL,
  KSG_ID        VARCHAR(20),
  TS            SMALLINT,
  MKB           VARCHAR(20),
  USLUG         VARCHAR(30),
  DOP_MKB       VARCHAR(20),
  COMPLIC_MKB   VARCHAR(20),
  CRITERIA_CODE VARCHAR(20),
  FRACTIONS     VARCHAR(10),
  LOS           SMALLINT,
  POL           SMALLINT,
  VOZR          SMALLINT,
  DBEG          TIMESTAMP,
  DEND          TIMESTAMP,
  CONSTRAINT PK_SPR_KSG_GROUP PRIMARY KEY (ID)
);
CREATE INDEX SPR_KSG_GROUP_USLUG ON SPR_KSG_GROUP (USLUG);
CREATE INDEX SPR_KSG_GROUP_KSG ON SPR_KSG_GROUP (KSG_ID, TS);

/* KSG groups: GR the group and SGR the subgroup of combined operations (-1:
   the group coefficient applies to the KSG itself), OPLAT the payment kind,
   REC_KSG "R" for a KSG that others can exclude, or the list of KSG codes
   (each between commas) that this one excludes; IS_HIR_KSG 1 for a surgical
   KSG. */
CREATE TABLE SPR_KSG (
  KSG_ID     VARCHAR(20),
  TS         SMALLINT,
  GR         SMALLINT,
  SGR        SMALLINT,
  OPLAT      SMALLINT,
  REC_KSG    VARCHAR(250),
  OVSHORT    SMALLINT,
  OVLONG     SMALLINT,
  IS_HIR_KSG SMALLINT,
  DBEG       TIMESTAMP,
  DEND       TIMESTAMP
);
CREATE INDEX SPR_KSG_KSG ON SPR_KSG (KSG_ID, TS);

/* KSG costs: one DOUBLE PRECISION column per level of care, named as the
   level (MTL.UR_COST) and added with the reference data; KZ and KZ2 are the
   coefficients the registry output reports. */
CREATE TABLE SPR_KSG_COST (
  ID   INTEGER NOT NULL,
  KSG  VARCHAR(20),
  TS   SMALLINT,
  DBEG TIMESTAMP,
  DEND TIMESTAMP,
  KZ   DOUBLE PRECISION,
  KZ2  DOUBLE PRECISION,
  CONSTRAINT PK_SPR_KSG_COST PRIMARY KEY (ID)
);
CREATE INDEX SPR_KSG_COST_KSG ON SPR_KSG_COST (KSG, TS);

/* Coefficients of the KSG groups (SPR_KSG.GR). */
CREATE TABLE GROUP_KF (
  GRP       SMALLINT,
  KF        DOUBLE PRECISION,
  KSG_ORDER SMALLINT,
  DBEG      TIMESTAMP,
  DEND      TIMESTAMP
);
CREATE INDEX GROUP_KF_GRP ON GROUP_KF (GRP);

/* Stages of a KSG by service. */
CREATE TABLE STAGE_KSG (
  KSG      VARCHAR(20),
  USLUG    VARCHAR(30),
  STAGE    SMALLINT,
  COST     DOUBLE PRECISION,
  KV       DOUBLE PRECISION,
  DATEBEG  TIMESTAMP,
  DATEEND  TIMESTAMP
);
CREATE INDEX STAGE_KSG_KSG ON STAGE_KSG (KSG, USLUG);

/* Diagnoses of polytrauma by body region: MKB lists codes each between
   commas; region 8 holds the diagnoses of reanimation. */
CREATE TABLE KSG16_POLITRAVM (
  MKB     VARCHAR(4000),
  KOD_OBL SMALLINT
);

/* Service tariffs by hospital type (1 round-the-clock, 5 day care), valid from
   DBEG to DEND (empty: open). The costing prices services with them; the
   check of cases presented twice counts priced services by their key. */
CREATE TABLE USL_COST (
  ID    INTEGER NOT NULL,
  USLUG VARCHAR(30),
  TS    SMALLINT,
  COST  DOUBLE PRECISION,
  DBEG  TIMESTAMP,
  DEND  TIMESTAMP,
  CONSTRAINT PK_USL_COST PRIMARY KEY (ID)
);
CREATE INDEX USL_COST_USLUG ON USL_COST (USLUG);

/* Combined (SGR above 0) and paired (SGR 0) operations: services of one
   group GRP. */
CREATE TABLE USL_GROUP (
  USLUG VARCHAR(30),
  TS    SMALLINT,
  GRP   INTEGER,
  SGR   SMALLINT,
  DBEG  TIMESTAMP,
  DEND  TIMESTAMP
);
CREATE INDEX USL_GROUP_USLUG ON USL_GROUP (USLUG);

/* Service kinds. */
CREATE TABLE SPR_USLUG (
  USLUG    VARCHAR(30),
  TYPE     SMALLINT,
  SUBTYPE  SMALLINT,
  DATE_BEG TIMESTAMP,
  DATE_END TIMESTAMP
);
CREATE INDEX SPR_USLUG_USLUG ON SPR_USLUG (USLUG);

/* Coefficients of the costing by type (NPR, or VIDIR_NPR for the region's own
   types) and validity; ZKOEFF is the value. */
CREATE TABLE KOEFF (
  ID        INTEGER NOT NULL,
  NPR       SMALLINT,
  VIDIR_NPR SMALLINT,
  ZKOEFF    DOUBLE PRECISION,
  DATEBEG   TIMESTAMP,
  DATEEND   TIMESTAMP,
  CONSTRAINT PK_KOEFF PRIMARY KEY (ID)
);

/* Factor for accompanying diseases: MKB a diagnosis code, or with GRP 1 its
   first three characters; for ages VOZR_MIN to VOZR_MAX years. */
CREATE TABLE COP_KF (
  MKB      VARCHAR(10),
  GRP      SMALLINT,
  KF       DOUBLE PRECISION,
  VOZR_MIN SMALLINT,
  VOZR_MAX SMALLINT,
  DBEG     TIMESTAMP,
  DEND     TIMESTAMP
);
CREATE INDEX COP_KF_MKB ON COP_KF (MKB);

/* Written by the costing: every KSG considered for a ward stay (ID_MTL is
   MTL.ID) with its cost, base cost, calculation text and coefficient list. */
CREATE TABLE MTL_CALC_HISTORY (
  ID_MTL       INTEGER,
  KSG_ID       VARCHAR(20),
  BASE_COST    DOUBLE PRECISION,
  CALC_COMMENT VARCHAR(4000),
  CALC_KF      VARCHAR(4000),
  OCNCOST      DOUBLE PRECISION
);
CREATE INDEX MTL_CALC_HISTORY_MTL ON MTL_CALC_HISTORY (ID_MTL);

/* Medicines given in a ward stay (MTL_ID is MTL.ID), as the XML import writes
   them: MNN, TNN (SPR_LEKAR_TRN.ID) and FORMA are codes of the drug
   references, DOZ and KOL a unit code and a value each; DBEG to DEND the days
   the drug was given. */
CREATE TABLE LEKAR (
  MTL_ID  INTEGER,
  MNN     INTEGER,
  TNN     INTEGER,
  FORMA   INTEGER,
  DOZ_ED  INTEGER,
  DOZ_VAL DOUBLE PRECISION,
  KOL_ED  INTEGER,
  KOL_VAL DOUBLE PRECISION,
  DBEG    TIMESTAMP,
  DEND    TIMESTAMP
);
CREATE INDEX LEKAR_MTL_ID ON LEKAR (MTL_ID);

/* Drug trade names. */
CREATE TABLE SPR_LEKAR_TRN (
  ID         INTEGER NOT NULL,
  NAME_RUS   VARCHAR(500),
  NAME_LATIN VARCHAR(500),
  INN_ID     INTEGER,
  CONSTRAINT PK_SPR_LEKAR_TRN PRIMARY KEY (ID)
);

/* Criteria of the KSG rules; for a drug scheme PLAN_INJ is its plan of
   injections: a count ("3"), or the counts per ward stay separated by "/"
   and followed by "**" ("1/8**"). */
CREATE TABLE SPR_CRITERIES (
  CODE     VARCHAR(20),
  PLAN_INJ VARCHAR(50),
  DATEBEG  TIMESTAMP,
  DATEEND  TIMESTAMP
);
CREATE INDEX SPR_CRITERIES_CODE ON SPR_CRITERIES (CODE);

SET TERM ^ ;

/* The stages of the in-vitro fertilisation of a case as digits ("12",
   "1234"), empty when it had none. The installation's database brings the
   real body; this one knows no stages. */
CREATE PROCEDURE GET_ECO_INFO (ID_ILL INTEGER)
RETURNS (ECO_STAGES_OUT VARCHAR(10))
AS
BEGIN
  ECO_STAGES_OUT = '';
END^

SET TERM ; ^
