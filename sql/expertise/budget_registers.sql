/* Expertise database: the reference tables the budget run's registers and
   act summary read. Both are kept by the fund outside the program. */

/* Requisites of the fund's bodies; the budget registers take the row with
   ID 4. */
CREATE TABLE VIDIR (
  ID      INTEGER NOT NULL,
  ADDRESS VARCHAR(250),
  PHONE   VARCHAR(50),
  P_C     VARCHAR(20),
  BANK    VARCHAR(250),
  INN     VARCHAR(12),
  KPP     VARCHAR(9),
  BIKBANK VARCHAR(9),
  CONSTRAINT PK_VIDIR PRIMARY KEY (ID)
);

/* The yearly plan of a hospital and hospital type: STFIN1-STFIN5 the parts
   of the state order's money, PIMONEYOUT the estimate's money (both in
   thousand roubles), PIMEDHELP the estimate's bed days. */
CREATE TABLE PISTAC (
  LPU        INTEGER,
  TS         SMALLINT,
  STFIN1     DOUBLE PRECISION,
  STFIN2     DOUBLE PRECISION,
  STFIN3     DOUBLE PRECISION,
  STFIN4     DOUBLE PRECISION,
  STFIN5     DOUBLE PRECISION,
  PIMEDHELP  INTEGER,
  PIMONEYOUT DOUBLE PRECISION
);
CREATE INDEX PISTAC_LPU ON PISTAC (LPU, TS);
