/* Expertise database: reference tables of the checks, kept by the
   installation (the program only reads them). */

/* Licences of a hospital per profile and hospital type. MZ is the licence
   kind (1 and 3 are warned about before they end by the reception, 2 and 3
   by the budget run), VOZRAST the age group, UR_B the licence's level for
   budget care. */
CREATE TABLE PASS_LPU (
  LPU_CODE  INTEGER,
  PROF_CODE INTEGER,
  TIP_STAC  INTEGER,
  MZ        SMALLINT,
  UR_B      VARCHAR(10),
  VOZRAST   SMALLINT,
  DATE_BEG  TIMESTAMP,
  DATE_END  TIMESTAMP
);
CREATE INDEX PASS_LPU_LPU ON PASS_LPU (LPU_CODE, TIP_STAC);

/* Names of the profiles. */
CREATE TABLE PROFIL (
  TIP_PROF INTEGER,
  NAME     VARCHAR(250)
);
CREATE INDEX PROFIL_TIP_PROF ON PROFIL (TIP_PROF);

COMMIT;
