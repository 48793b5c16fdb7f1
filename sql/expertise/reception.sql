/* Expertise database: what the reception needs after pricing a population
   half. The real bodies of its procedures belong to the installation's own
   database; the ones here give what the program reads of them, so that a
   new database and the tests can run a reception. */

/* The versions of a case are found by its IDCASE. */
CREATE INDEX STACION_IDCASE ON STACION (IDCASE);

SET TERM ^ ;

/* The cases of up to four registries (0 names none) with what the hospital
   submitted and what the cost run computed: the case's computed cost and bed
   days, the bed days submitted for its ward stays of the registry's payment
   kind, its MEK sum and the registry's insurer, hospital, report date, type
   and version. */
CREATE PROCEDURE SP_ANALIZ (REPN1 INTEGER, REPN2 INTEGER, REPN3 INTEGER, REPN4 INTEGER)
RETURNS (
  ID_ILL       INTEGER,
  REPN         INTEGER,
  FAMILY       VARCHAR(40),
  NAME         VARCHAR(40),
  FATHER       VARCHAR(40),
  NOMIB        VARCHAR(50),
  MTLCOSTMTL   DOUBLE PRECISION,
  KDMTL        INTEGER,
  KD_IN        INTEGER,
  SUM_MEK      DOUBLE PRECISION,
  SMOCOD       VARCHAR(10),
  LPU_MCOD     VARCHAR(6),
  REP_DATE_END TIMESTAMP,
  TIP_STAC     INTEGER,
  REP_PR_NOV   SMALLINT)
AS
BEGIN
  FOR SELECT s.id_ill, s.repn, s.family, s.name, s.father, s.nomib, s.mtlcostmtl, s.kdmtl,
             (SELECT sum(m.kd_in) FROM mtl m WHERE m.id_ill = s.id_ill AND m.oplat = r.oplat),
             s.sum_mek, s.smo, l.mcod, r.date_end, r.tip_stac, r.pr_nov
      FROM stacion s
      JOIN reports r ON r.repn = s.repn
      LEFT JOIN lpu l ON l.id = r.lpu
      WHERE s.repn IN (:repn1, :repn2, :repn3, :repn4)
      ORDER BY s.repn, s.id_ill
      INTO :id_ill, :repn, :family, :name, :father, :nomib, :mtlcostmtl, :kdmtl, :kd_in,
           :sum_mek, :smocod, :lpu_mcod, :rep_date_end, :tip_stac, :rep_pr_nov
  DO
    SUSPEND;
END^

/* Finishes one registry after its half was priced; here nothing that the
   program reads changes. */
CREATE PROCEDURE UP_REPORTS (REPN INTEGER)
AS
BEGIN
  REPN = REPN;
END^

SET TERM ; ^
