/* Expertise database: what the budget run's load writes besides the core
   tables. */

/* Leave periods of the ward stays of a budget registry. */
CREATE TABLE OTPUSK (
  ID_ILL  INTEGER,
  REPN    INTEGER,
  NOM_MTL INTEGER,
  NACH    TIMESTAMP,
  KON     TIMESTAMP
);
CREATE INDEX OTPUSK_ID_ILL ON OTPUSK (ID_ILL);
