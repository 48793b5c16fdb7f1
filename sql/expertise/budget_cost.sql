/* Expertise database: reference tables of the budget run's cost run, kept
   by the installation (the program only reads them). */

/* Tariffs of the services a budget ward stay is priced by (KOD is
   MTLUSL.USLUG), per stage of treatment (empty counts as 0) and validity;
   an empty DATE_END is open. */
CREATE TABLE LST_USL (
  KOD      VARCHAR(30),
  COST     DOUBLE PRECISION,
  STAGE    INTEGER,
  DATE_BEG TIMESTAMP,
  DATE_END TIMESTAMP
);
CREATE INDEX LST_USL_KOD ON LST_USL (KOD);
