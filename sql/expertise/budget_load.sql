/* Expertise database: the budget run's load. */

/* Leave periods of the budget ward stays (ID_ILL, NOM_MTL), written by the
   budget load; NACH and KON are the leave's first and last day, 30.12.1899
   when the package left them empty. */
CREATE TABLE OTPUSK (
  ID_ILL  INTEGER,
  REPN    INTEGER,
  NOM_MTL INTEGER,
  NACH    TIMESTAMP,
  KON     TIMESTAMP
);
CREATE INDEX OTPUSK_ID_ILL ON OTPUSK (ID_ILL);

COMMIT;
