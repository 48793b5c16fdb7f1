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

SET TERM ^ ;

/* The fulfilment of the state assignment and the estimate for up to four
   local (REPN_M) and four out-of-territory (REPN_I) registries, NULL naming
   none: bed days and base-tariff costs of their ward stays of each
   registry's payment kind, and the cost of one bed day. The assignment
   itself is not kept in this database, so its figures and the percentages of
   its fulfilment are 0 here. */
CREATE PROCEDURE PRINT_SUMMARY (
  REPN_M1 INTEGER, REPN_M2 INTEGER, REPN_M3 INTEGER, REPN_M4 INTEGER,
  REPN_I1 INTEGER, REPN_I2 INTEGER, REPN_I3 INTEGER, REPN_I4 INTEGER)
RETURNS (
  KD_MZ        INTEGER,
  KD_PR        INTEGER,
  KD_PR_M      INTEGER,
  KD_PR_I      INTEGER,
  KD_PRC       DOUBLE PRECISION,
  COST_MZ      DOUBLE PRECISION,
  COST_PR_M    DOUBLE PRECISION,
  COST_PR_I    DOUBLE PRECISION,
  COST_PR_PRC  DOUBLE PRECISION,
  COST_KD_MZ   DOUBLE PRECISION,
  COST_KD_PR   DOUBLE PRECISION,
  COST_KD_PR_M DOUBLE PRECISION,
  COST_KD_PR_I DOUBLE PRECISION,
  COST_KD_PRC  DOUBLE PRECISION)
AS
BEGIN
  SELECT coalesce(sum(m.kd), 0), coalesce(sum(m.cost_trp), 0)
    FROM mtl m JOIN reports r ON r.repn = m.repn
    WHERE m.repn IN (:repn_m1, :repn_m2, :repn_m3, :repn_m4) AND m.oplat = r.oplat
    INTO :kd_pr_m, :cost_pr_m;
  SELECT coalesce(sum(m.kd), 0), coalesce(sum(m.cost_trp), 0)
    FROM mtl m JOIN reports r ON r.repn = m.repn
    WHERE m.repn IN (:repn_i1, :repn_i2, :repn_i3, :repn_i4) AND m.oplat = r.oplat
    INTO :kd_pr_i, :cost_pr_i;
  kd_mz = 0;
  kd_pr = kd_pr_m + kd_pr_i;
  kd_prc = 0;
  cost_mz = 0;
  cost_pr_prc = 0;
  cost_kd_mz = 0;
  cost_kd_prc = 0;
  cost_kd_pr = 0;
  cost_kd_pr_m = 0;
  cost_kd_pr_i = 0;
  IF (kd_pr > 0) THEN cost_kd_pr = (cost_pr_m + cost_pr_i) / kd_pr;
  IF (kd_pr_m > 0) THEN cost_kd_pr_m = cost_pr_m / kd_pr_m;
  IF (kd_pr_i > 0) THEN cost_kd_pr_i = cost_pr_i / kd_pr_i;
  SUSPEND;
END^

SET TERM ; ^
