/* Central segment database: the register of insured persons' identification
   answers, as far as the program reads it. SQL dialect 3, default character
   set WIN1251. One row is the answer for one person and treatment period. */

CREATE TABLE PACIENT (
  FAM        VARCHAR(40),
  IM         VARCHAR(40),
  OT         VARCHAR(40),
  DR         DATE,
  FAM_P      VARCHAR(40),
  IM_P       VARCHAR(40),
  OT_P       VARCHAR(40),
  DR_P       DATE,
  DATE_BEGIN DATE,
  DATE_END   DATE,
  TERR_OMS   VARCHAR(5),
  SPOLIS     VARCHAR(20),
  NPOLIS     VARCHAR(20),
  DOCSER     VARCHAR(20),
  DOCNUM     VARCHAR(20),
  ANSWER     SMALLINT,
  DATE_1     DATE,
  DATE_2     DATE,
  DATE_EDIT  TIMESTAMP
);
CREATE INDEX PACIENT_PERSON ON PACIENT (FAM, IM, DR);
CREATE INDEX PACIENT_REPRESENTATIVE ON PACIENT (FAM_P, IM_P, DR_P);

COMMIT;
