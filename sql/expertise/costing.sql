/* Expertise database: reference tables of the treatment days, the level of
   care and the high-tech care tariffs. Maintained outside the program, which
   only reads them. Dialect 1: DATE and TIMESTAMP are one type; every date
   column is a TIMESTAMP whose day counts. An empty end date is open. */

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
