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
   and version; the patient's birth date and the case's number of ward stays
   of every kind. */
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
  REP_PR_NOV   SMALLINT,
  DR           TIMESTAMP,
  KOL          INTEGER)
AS
BEGIN
  /* The registries' cases through STACION_REPN first, their registries by
     their keys: the outer join fixes that order whatever the index
     statistics say; a case without its registry is left out. */
  FOR SELECT s.id_ill, s.repn, s.family, s.name, s.father, s.nomib, s.mtlcostmtl, s.kdmtl,
             (SELECT sum(m.kd_in) FROM mtl m WHERE m.id_ill = s.id_ill AND m.oplat = r.oplat),
             s.sum_mek, s.smo, l.mcod, r.date_end, r.tip_stac, r.pr_nov, s.dr,
             (SELECT count(*) FROM mtl m WHERE m.id_ill = s.id_ill)
      FROM stacion s
      LEFT JOIN reports r ON r.repn = s.repn
      LEFT JOIN lpu l ON l.id = r.lpu
      WHERE s.repn IN (:repn1, :repn2, :repn3, :repn4) AND r.repn IS NOT NULL
      ORDER BY s.repn, s.id_ill
      INTO :id_ill, :repn, :family, :name, :father, :nomib, :mtlcostmtl, :kdmtl, :kd_in,
           :sum_mek, :smocod, :lpu_mcod, :rep_date_end, :tip_stac, :rep_pr_nov, :dr, :kol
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

/* The checking procedure of the technological control: one row per ward
   stay of up to four registries (0 names none), ordered by discharge, case
   and stay number (stays of a case under one number by their ID), with the
   patient's data, the registry's values and one flag column per finding. A flag holds "0" (or 0, or an empty text) when
   the finding does not apply; the findings this body does not compute are
   listed in README.md and always stay so. SUM_MEK is -1 for a case without
   a MEK sum: only those rows are checked. A stay's non-NULL values in
   PROVERKI_OVERLAY replace the computed ones. */
CREATE PROCEDURE SP_PROVERKI (REPN1 INTEGER, REPN2 INTEGER, REPN3 INTEGER, REPN4 INTEGER)
RETURNS (
  ID_ILL                     INTEGER,
  NOMMTL                     INTEGER,
  MTLCNT                     INTEGER,
  FAMILY                     VARCHAR(40),
  NAME                       VARCHAR(40),
  FATHER                     VARCHAR(40),
  DR                         TIMESTAMP,
  PR_FAM                     VARCHAR(40),
  PR_IM                      VARCHAR(40),
  PR_OT                      VARCHAR(40),
  PR_DR                      TIMESTAMP,
  NOMIB                      VARCHAR(50),
  SUM_MEK                    DOUBLE PRECISION,
  REP_PR_NOV                 SMALLINT,
  REPN                       INTEGER,
  LPU_MCOD                   VARCHAR(6),
  DATE_REP                   TIMESTAMP,
  P_TS                       INTEGER,
  H_SMOCOD                   VARCHAR(10),
  CASE_COST_IN               DOUBLE PRECISION,
  USL_OK                     INTEGER,
  OPLAT                      SMALLINT,
  KOD_MES                    VARCHAR(20),
  NOZOLOG                    VARCHAR(2000),
  STAC_DIAG                  VARCHAR(10),
  VOZ                        VARCHAR(20),
  UR_G                       VARCHAR(20),
  UR_R                       VARCHAR(20),
  UR_K                       VARCHAR(20),
  MES_ERR                    VARCHAR(24),
  DIN_STAC                   TIMESTAMP,
  DOUT_STAC                  TIMESTAMP,
  STARTD                     TIMESTAMP,
  FINISH                     TIMESTAMP,
  COMP_NAME                  VARCHAR(250),
  SERIA                      VARCHAR(9),
  NUMBER                     VARCHAR(16),
  ENP                        VARCHAR(16),
  H_SMOOK                    VARCHAR(10),
  H_DOCSER                   VARCHAR(10),
  H_DOCNUM                   VARCHAR(10),
  POL                        SMALLINT,
  PR_FED                     INTEGER,
  NOVOR                      INTEGER,
  P_VOZRAST                  INTEGER,
  SMO                        VARCHAR(10),
  SMO_OK                     VARCHAR(10),
  INOG                       SMALLINT,
  MCOD                       VARCHAR(20),
  DIAG_LIST                  VARCHAR(2000),
  MTL_ONCO_STATUS            SMALLINT,
  ACC1                       VARCHAR(7),
  ACC2                       VARCHAR(7),
  ACC3                       VARCHAR(7),
  IS_COVID_MTL               SMALLINT,
  CANT_CURE_COVID_AFTER_DATE TIMESTAMP,
  VERSION_BASE               VARCHAR(20),
  REPN_PREV_MEK              INTEGER,
  ID_ILL_PREV_MEK            INTEGER,
  DATE_END_PREV_MEK          TIMESTAMP,
  PRVS                       INTEGER,
  P_BED                      INTEGER,
  PROFILE_NAME_BED           VARCHAR(250),
  PROFILE_NAME_MAIN          VARCHAR(250),
  P_RES_LECHEN               SMALLINT,
  P_ISHOD_LECE               SMALLINT,
  OSH1                       VARCHAR(1),
  OSH2                       VARCHAR(1),
  OSH3                       VARCHAR(1),
  OSH4                       VARCHAR(1),
  OSH5                       VARCHAR(1),
  OSH6                       VARCHAR(1),
  OSH7                       VARCHAR(1),
  OSH8                       VARCHAR(1),
  OSH9                       VARCHAR(1),
  OSH10                      VARCHAR(1),
  OSH11                      VARCHAR(1),
  OSH12                      VARCHAR(1),
  OSH13                      VARCHAR(1),
  OSH14                      VARCHAR(1),
  OSH15                      VARCHAR(1),
  OSH16                      VARCHAR(1),
  OSH17                      VARCHAR(1),
  OSH18                      VARCHAR(1),
  OSH19                      VARCHAR(1),
  OSH20                      VARCHAR(1),
  OSH23                      VARCHAR(1),
  OSH24                      VARCHAR(1),
  OSH25                      VARCHAR(1),
  OSH26                      VARCHAR(1),
  OSH27                      VARCHAR(1),
  OSH28                      VARCHAR(1),
  OSH29                      VARCHAR(1),
  OSH30                      VARCHAR(1),
  OSH31                      VARCHAR(1),
  OSH32                      VARCHAR(100),
  OSH33                      VARCHAR(1),
  OSH34                      VARCHAR(1),
  OSH35                      VARCHAR(1),
  OSH36                      VARCHAR(1),
  OSH37                      VARCHAR(1),
  OSH38                      VARCHAR(1),
  OSH39                      VARCHAR(1),
  OSH40                      VARCHAR(1),
  OSH41                      VARCHAR(1),
  OSH42                      VARCHAR(1),
  OSH43                      VARCHAR(1),
  OSH44                      VARCHAR(1),
  OSH45                      VARCHAR(1),
  OSH46                      VARCHAR(1),
  OSH47                      VARCHAR(1),
  OSH48                      VARCHAR(1),
  OSH49                      VARCHAR(1),
  OSH21_1                    VARCHAR(1),
  OSH21_2                    VARCHAR(1),
  OSH21_3                    VARCHAR(1),
  OSH21_4                    VARCHAR(1),
  OSH22_1                    VARCHAR(255),
  OSH_PAR0                   SMALLINT,
  OSH_PAR1                   SMALLINT,
  OSH_PAR2                   SMALLINT,
  OSH_PAR3                   SMALLINT,
  OSH_PAR4                   SMALLINT,
  OSH_PAR5                   SMALLINT,
  OSH_PAR6                   SMALLINT,
  OSH_PAR7                   SMALLINT,
  OSH_VOV                    VARCHAR(1),
  OSH_POVTOR                 INTEGER,
  PRVS_ERR                   INTEGER,
  PROF_ERR                   INTEGER,
  LEKAR_ERR                  VARCHAR(250),
  PLAN_ERR                   VARCHAR(250),
  ECO_ERR                    VARCHAR(1),
  TALON_ERR                  VARCHAR(1),
  CNT_USL_ERR                VARCHAR(1),
  CONVOY_AGE_ERR             VARCHAR(1),
  DIAGGRP_ERR                INTEGER,
  BED_SPEC_ERR               VARCHAR(1),
  MTRERR4                    VARCHAR(1),
  MTRERR5                    VARCHAR(1),
  MTRERR7                    VARCHAR(1),
  MTRERR10                   VARCHAR(1),
  ERR_NAPRAVLEN              VARCHAR(1),
  ERR_NAPR_DATE              VARCHAR(1),
  ERR_P_PER                  VARCHAR(1),
  ERR_VB_P                   VARCHAR(1),
  ERR_FOR_POM                VARCHAR(1),
  ERR_REAB                   VARCHAR(1),
  ERR_NOVOR                  VARCHAR(1),
  ERR_USL_AND_COVID          VARCHAR(1),
  ERR_PROFILE_V002           VARCHAR(1),
  ERR_PROFILE_V020           VARCHAR(1),
  ERR_VPOLIS                 VARCHAR(1),
  ERR_VNOV_D                 VARCHAR(1),
  ERR_VNOV_M                 VARCHAR(1),
  ERR_VNOV_D_AND_M           VARCHAR(1),
  ERR_RSLT                   VARCHAR(1),
  ERR_ISHOD                  VARCHAR(1),
  ERR_INV                    VARCHAR(1),
  ERR_MSE                    VARCHAR(1),
  ERR_MTL_IDDOKT             VARCHAR(1),
  ERR_OPERAT_IDDOKT          VARCHAR(1),
  ERR_DIAG_USL               VARCHAR(1),
  ERR_VID_VME                VARCHAR(1),
  ERR_NPL                    VARCHAR(1),
  ERR_PAC_DOST               VARCHAR(1),
  ERR_PAR_DOST               VARCHAR(1),
  ERR_CRITERIES              VARCHAR(1),
  ERR_PROF_POL               VARCHAR(1),
  ERR_PROF_VOZR              VARCHAR(1),
  ERR_KSG_ID_REAB            VARCHAR(1),
  ERR_COVID_LPU              VARCHAR(1),
  ERR_PSYCHO_MAIN_MKB        VARCHAR(1),
  ERR_WRONG_MAIN_MKB         VARCHAR(1))
AS
DECLARE VARIABLE stay INTEGER;
DECLARE VARIABLE stay_case INTEGER;
DECLARE VARIABLE held_case INTEGER;
DECLARE VARIABLE stay_repn INTEGER;
DECLARE VARIABLE held_repn INTEGER;
DECLARE VARIABLE held_repn_found SMALLINT;
DECLARE VARIABLE case_stays INTEGER;
DECLARE VARIABLE case_cost DOUBLE PRECISION;
DECLARE VARIABLE case_start TIMESTAMP;
DECLARE VARIABLE case_finish TIMESTAMP;
DECLARE VARIABLE case_first SMALLINT;
DECLARE VARIABLE case_numbering VARCHAR(1);
DECLARE VARIABLE case_tal_d TIMESTAMP;
DECLARE VARIABLE case_smo VARCHAR(10);
DECLARE VARIABLE case_smo_ok VARCHAR(10);
DECLARE VARIABLE case_polis VARCHAR(4);
DECLARE VARIABLE insurer_code VARCHAR(5);
DECLARE VARIABLE insurer_okato VARCHAR(5);
DECLARE VARIABLE insurer_polis VARCHAR(4);
DECLARE VARIABLE insurer_held SMALLINT = 0;
DECLARE VARIABLE from_dbf SMALLINT;
DECLARE VARIABLE stay_kod TYPE OF COLUMN MTL.KOD_MES;
DECLARE VARIABLE standard_nozolog TYPE OF COLUMN MES.NOZOLOG;
DECLARE VARIABLE standard_voz TYPE OF COLUMN MES.VOZ;
DECLARE VARIABLE standard_ur_g TYPE OF COLUMN MES.UR_G;
DECLARE VARIABLE standard_ur_r TYPE OF COLUMN MES.UR_R;
DECLARE VARIABLE standard_ur_k TYPE OF COLUMN MES.UR_K;
DECLARE VARIABLE town_level SMALLINT;
DECLARE VARIABLE diag VARCHAR(10);
DECLARE VARIABLE diag_status INTEGER;
DECLARE VARIABLE covid_pair SMALLINT;
DECLARE VARIABLE overlays SMALLINT;
DECLARE VARIABLE overlaid SMALLINT = 1;
DECLARE VARIABLE blank_intensive SMALLINT;
BEGIN
  overlays = iif(exists(select 1 from proverki_overlay), 1, 0);
  /* Whether a standard of intensive care has a blank code: most stays have
     none, and a stay whose code is NULL, or blank while no standard's is,
     finds none without looking. */
  blank_intensive = iif(exists(select 1 from mes_it x where x.kod = ''), 1, 0);
  /* The stays are sorted by their keys alone and each row is read after the
     sort: a sort of the whole rows would hold some 12 kB for every stay. The
     registries' stays are read through MTL_REPN first and their cases by
     their keys: the outer join fixes that order whatever the index
     statistics say. A stay without its case or its case's registry is left
     out: its registry is found missing where the registry is read below. */
  FOR SELECT m.id, m.id_ill, s.repn
    FROM mtl m
    LEFT JOIN stacion s ON s.id_ill = m.id_ill
    WHERE m.repn IN (:repn1, :repn2, :repn3, :repn4)
    ORDER BY s.out_stac, m.id_ill, m.nom_mtl, m.id
    INTO :stay, :stay_case, :stay_repn
  DO
  BEGIN
    /* The findings this body does not compute: set for the first stay and
       again after a stay whose overlay row replaced them. */
    IF (overlaid = 1) THEN
    BEGIN
      COMP_NAME = '';
      CANT_CURE_COVID_AFTER_DATE = null;
      VERSION_BASE = 'VERSION' || '1';
      REPN_PREV_MEK = null;
      ID_ILL_PREV_MEK = null;
      DATE_END_PREV_MEK = null;
      PROFILE_NAME_BED = '';
      PROFILE_NAME_MAIN = '';
      OSH9 = '0';
      OSH13 = '0';
      OSH14 = '0';
      OSH20 = '0';
      OSH23 = '0';
      OSH24 = '0';
      OSH25 = '0';
      OSH26 = '0';
      OSH28 = '0';
      OSH29 = '0';
      OSH30 = '0';
      OSH31 = '0';
      OSH32 = '0';
      OSH34 = '0';
      OSH35 = '0';
      OSH42 = '0';
      OSH44 = '0';
      OSH45 = '0';
      OSH46 = '0';
      OSH47 = '0';
      OSH49 = '0';
      OSH21_1 = '0';
      OSH21_2 = '0';
      OSH21_3 = '0';
      OSH21_4 = '0';
      OSH22_1 = '';
      OSH_PAR0 = 0;
      OSH_VOV = '0';
      OSH_POVTOR = 0;
      PRVS_ERR = 0;
      PROF_ERR = 0;
      LEKAR_ERR = '';
      PLAN_ERR = '0';
      ECO_ERR = '0';
      CNT_USL_ERR = '0';
      DIAGGRP_ERR = 0;
      BED_SPEC_ERR = '0';
      MTRERR4 = '0';
      MTRERR10 = '0';
      ERR_NAPRAVLEN = '0';
      ERR_P_PER = '0';
      ERR_VB_P = '0';
      ERR_FOR_POM = '0';
      ERR_REAB = '0';
      ERR_NOVOR = '0';
      ERR_PROFILE_V002 = '0';
      ERR_PROFILE_V020 = '0';
      ERR_VPOLIS = '0';
      ERR_VNOV_D = '0';
      ERR_VNOV_M = '0';
      ERR_RSLT = '0';
      ERR_ISHOD = '0';
      ERR_INV = '0';
      ERR_MSE = '0';
      ERR_MTL_IDDOKT = '0';
      ERR_OPERAT_IDDOKT = '0';
      ERR_DIAG_USL = '0';
      ERR_VID_VME = '0';
      ERR_NPL = '0';
      ERR_PAC_DOST = '0';
      ERR_PAR_DOST = '0';
      ERR_CRITERIES = '0';
      ERR_PROF_POL = '0';
      ERR_PROF_VOZR = '0';
      ERR_KSG_ID_REAB = '0';
      ERR_COVID_LPU = '0';
      held_case = null;
      held_repn = null;
      held_repn_found = 0;
      overlaid = 0;
    END
    /* The texts below are written in the database's character set: one in
       the script's own (UTF8) would be converted at every comparison and
       every value it gives, some 60K instructions a stay. */
    /* The case's registry and its hospital, the same for every case of the
       registry: read once for the registry, and again after a stay whose
       overlay row replaced them. */
    IF (held_repn IS DISTINCT FROM stay_repn) THEN
    BEGIN
      SELECT
      r.pr_nov,
      r.repn,
      l.mcod,
      r.date_end,
      r.tip_stac,
      case r.tip_stac when 1 then case r.oplat when 1 then 1 when 6 then 11 when 7 then 12 else 10 end when 2 then 22 when 3 then 23 when 4 then 24 else 0 end,
      iif(r.inogor = _WIN1251 '1', 1, 0),
      iif(r.xmlrep is null, 1, 0),
      iif(upper(trim(coalesce(l.urov, _WIN1251 ''))) in ('Г', 'Р'), 1, 0)
      FROM reports r
      LEFT JOIN lpu l ON l.id = r.lpu
      WHERE r.repn = :stay_repn
      INTO :REP_PR_NOV, :REPN, :LPU_MCOD, :DATE_REP, :P_TS, :USL_OK, :INOG, :from_dbf, :town_level;
      held_repn = stay_repn;
      held_repn_found = iif(row_count > 0, 1, 0);
    END
    IF (held_repn_found = 0) THEN
      CONTINUE;
    /* The case's own values, the same for each of its stays, which come one
       after the other: read once for the case, and again for a stay after
       one whose overlay row replaced them. */
    IF (held_case IS DISTINCT FROM stay_case) THEN
    BEGIN
      SELECT count(*), sum(x.cost_sf), min(x.startd), max(x.finish), min(x.nom_mtl)
        FROM mtl x WHERE x.id_ill = :stay_case
        INTO :case_stays, :case_cost, :case_start, :case_finish, :case_first;
      /* Stays numbered 1 to n; a case of one stay is so when that stay is 1. */
      IF (case_stays = 1) THEN
        case_numbering = iif(case_first = 1, _WIN1251 '0', _WIN1251 '1');
      ELSE
        case_numbering = iif((select count(distinct x.nom_mtl) from mtl x where x.id_ill = :stay_case and x.nom_mtl between 1 and :case_stays) <> case_stays, _WIN1251 '1', _WIN1251 '0');
      /* The case through its key first, its representative by theirs: the
         outer join fixes that order whatever the statistics say (the loop
         above keeps only stays whose case and registry exist). */
      SELECT
      s.family,
      s.name,
      s.father,
      s.dr,
      pr.family,
      pr.name,
      pr.father,
      pr.dr,
      s.nomib,
      coalesce(s.sum_mek, -1),
      coalesce(:case_cost, 0),
      s.in_stac,
      s.out_stac,
      s.seria,
      s.number,
      s.enp,
      s.smo_ok,
      s.d_seria,
      s.d_nomber,
      s.pol,
      s.novor,
      s.vozrast,
      s.mcod,
      s.sres_lechen,
      s.sishod_lece,
      iif(coalesce(s.sres_lechen, 0) = 0, _WIN1251 '1', _WIN1251 '0'),
      iif(coalesce(s.sishod_lece, 0) = 0, _WIN1251 '1', _WIN1251 '0'),
      iif(coalesce(s.dokument, 0) not between 0 and 14, _WIN1251 '1', _WIN1251 '0'),
      iif(coalesce(s.pol, 0) not in (1, 2), _WIN1251 '1', _WIN1251 '0'),
      iif(s.dr is null, _WIN1251 '1', _WIN1251 '0'),
      iif(trim(coalesce(s.number, _WIN1251 '')) = _WIN1251 '' and trim(coalesce(s.d_nomber, _WIN1251 '')) = _WIN1251 '', _WIN1251 '1', _WIN1251 '0'),
      iif(datediff(day, s.in_stac, :case_start) <> 0 or datediff(day, :case_finish, s.out_stac) <> 0, _WIN1251 '1', _WIN1251 '0'),
      iif(trim(coalesce(s.polis, _WIN1251 '')) = _WIN1251 '' or trim(s.polis) = _WIN1251 '0', _WIN1251 '1', _WIN1251 '0'),
      iif(pr.id_ill is not null and trim(coalesce(pr.family, _WIN1251 '')) = _WIN1251 '', 1, 0),
      iif(pr.id_ill is not null and trim(coalesce(pr.name, _WIN1251 '')) = _WIN1251 '', 1, 0),
      iif(:from_dbf = 1 and pr.id_ill is not null and trim(coalesce(pr.father, _WIN1251 '')) = _WIN1251 '', 1, 0),
      iif(pr.id_ill is not null and pr.dr is null, 1, 0),
      iif(pr.id_ill is not null and trim(coalesce(pr.number, _WIN1251 '')) = _WIN1251 '', 1, 0),
      iif(:from_dbf = 1 and pr.id_ill is not null and trim(coalesce(pr.obl, _WIN1251 '')) = _WIN1251 '', 1, 0),
      iif(:from_dbf = 1 and pr.id_ill is not null and trim(coalesce(pr.obl, _WIN1251 '')) <> coalesce(cast(s.obl as varchar(10)), _WIN1251 ''), 1, 0),
      iif(coalesce(s.vpolis, 0) <> 3 and s.dokument in (1, 3) and coalesce(s.f_docs, 0) = 0, _WIN1251 '1', _WIN1251 '0'),
      case when s.napr_date is null then _WIN1251 '0' when datediff(day, s.in_stac, s.napr_date) > 0 then _WIN1251 '2' when datediff(day, s.dr, s.napr_date) < 0 then _WIN1251 '3' else _WIN1251 '0' end,
      iif(coalesce(s.vnov_d, 0) <> 0 and coalesce(s.vnov_m, 0) <> 0, _WIN1251 '1', _WIN1251 '0'),
      s.tal_d,
      nullif(trim(s.smo), _WIN1251 ''),
      nullif(trim(s.smo_ok), _WIN1251 ''),
      s.polis
      FROM stacion s
      LEFT JOIN parents pr ON pr.rdb$db_key =
        (SELECT FIRST 1 x.rdb$db_key FROM parents x WHERE x.id_ill = s.id_ill)
      WHERE s.id_ill = :stay_case
      INTO :FAMILY, :NAME, :FATHER, :DR, :PR_FAM, :PR_IM, :PR_OT, :PR_DR, :NOMIB, :SUM_MEK, :CASE_COST_IN,
           :DIN_STAC, :DOUT_STAC, :SERIA, :NUMBER, :ENP, :H_SMOOK, :H_DOCSER, :H_DOCNUM, :POL, :NOVOR,
           :P_VOZRAST, :MCOD,
           :P_RES_LECHEN, :P_ISHOD_LECE, :OSH15, :OSH16, :OSH17, :OSH18, :OSH19, :OSH27, :OSH36, :OSH41,
           :OSH_PAR1, :OSH_PAR2, :OSH_PAR3, :OSH_PAR4, :OSH_PAR5, :OSH_PAR6, :OSH_PAR7, :MTRERR5,
           :ERR_NAPR_DATE, :ERR_VNOV_D_AND_M, :case_tal_d, :case_smo, :case_smo_ok, :case_polis;
      /* A case of a DBF package names its insurer by the policy code alone:
         its insurer's row, read once for both of its codes, and kept for
         the cases after it of the same code (most of a registry's cases
         name one of a few insurers). */
      IF ((case_smo IS NULL OR case_smo_ok IS NULL) AND
          (insurer_held = 0 OR insurer_polis IS DISTINCT FROM case_polis)) THEN
      BEGIN
        insurer_code = null;
        insurer_okato = null;
        SELECT FIRST 1 i.smocod, i.terr_okato FROM smo i WHERE i.o_cod = :case_polis
          INTO :insurer_code, :insurer_okato;
        insurer_polis = case_polis;
        insurer_held = 1;
      END
      H_SMOCOD = coalesce(case_smo, insurer_code, _WIN1251 '');
      SMO = coalesce(case_smo, insurer_code);
      SMO_OK = coalesce(case_smo_ok, insurer_okato);
      held_case = stay_case;
    END
    /* The stay's own values; those of its case come from the case's row above
       (P_TS its registry's type, DIN_STAC and DOUT_STAC its admission and
       discharge, P_VOZRAST the patient's age). */
    SELECT
    m.id_ill,
    m.nom_mtl,
    :case_stays,
    m.oplat,
    m.kod_mes,
    trim(m.kod_mes),
    m.stac_diag,
    case when m.oplat = 1 and coalesce(m.vidmtl, 0) = 0 and trim(coalesce(m.kod_mes, _WIN1251 '')) similar to _WIN1251 '[0-9]{1,9}' then case when (:P_TS = 1 and cast(trim(m.kod_mes) as integer) between 3000000 and 6000000) or (:P_TS = 2 and cast(trim(m.kod_mes) as integer) between 7000000 and 7999999) or (:P_TS = 3 and cast(trim(m.kod_mes) as integer) between 6000000 and 6999999) or (:P_TS = 4 and cast(trim(m.kod_mes) as integer) between 8000000 and 8999999) or :P_TS not between 1 and 4 or :P_TS is null then _WIN1251 '' else :P_TS || _WIN1251 ' ' || trim(m.kod_mes) end else _WIN1251 '' end,
    m.startd,
    m.finish,
    m.pr_fed,
    trim(coalesce(m.stac_diag, _WIN1251 '')),
    coalesce(m.mtl_onco_status, iif(upper(trim(coalesce(m.stac_diag, _WIN1251 ''))) starting with _WIN1251 'C' or exists(select 1 from oncology x where x.id_ill = m.id_ill and x.nom_mtl = m.nom_mtl), 1, 0)),
    m.accomp1,
    m.accomp2,
    m.accomp3,
    iif(upper(trim(coalesce(m.stac_diag, _WIN1251 ''))) starting with _WIN1251 'U07', 1, 0),
    m.prvs,
    m.profil_bed,
    iif(m.nom_mtl is null or m.nom_mtl < 1, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.stan_obsl, 0) not between 1 and 4, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.stan_lecen, 0) not between 1 and 4, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.kash_mes, 0) not between 1 and 2, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.res_lechen, 0) not between 1 and 6, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.ishod_lece, 0) not between 1 and 7, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.kuracia, 0) not between 1 and 3, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.extren, 0) not between 0 and 1, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.interrupt, 0) not between 0 and 1, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.profile, 0) = 0, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and trim(coalesce(m.stac_diag, _WIN1251 '')) = _WIN1251 '', _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and :town_level = 1 and coalesce(nullif(trim(m.mes_acc3), _WIN1251 ''), _WIN1251 '0') <> _WIN1251 '0' and not trim(coalesce(m.accomp3, _WIN1251 '')) = _WIN1251 '' and coalesce(m.accomp_l3, 0) <> 0, _WIN1251 '1', _WIN1251 '0'),
    :case_numbering,
    iif(:case_stays > 1 and m.nom_mtl > :case_first and exists(select 1 from mtl x where x.id_ill = m.id_ill and x.nom_mtl = m.nom_mtl - 1 and datediff(day, x.finish, m.startd) <> 0), _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and coalesce(m.intensiv, 0) > 0 and coalesce(m.reanim, 0) = 0, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.intensiv, 0) > mi.srok, _WIN1251 '1', _WIN1251 '0'),
    iif(:from_dbf = 1 and coalesce(m.vidmtl, 0) = 0 and coalesce(m.append, 0) = 1 and coalesce(m.app_kd, 0) <= 0, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.vidmtl, 0) = 0 and trim(coalesce(m.stac_diag, _WIN1251 '')) = _WIN1251 '', _WIN1251 '1', _WIN1251 '0'),
    iif(datediff(day, :DIN_STAC, coalesce(m.tal_d, :case_tal_d)) > 1, _WIN1251 '1', _WIN1251 '0'),
    iif(coalesce(m.app_kd, 0) > 0 and coalesce(:P_VOZRAST, 0) >= 4, _WIN1251 '2', _WIN1251 '0'),
    iif(:from_dbf = 1 and coalesce(m.vidmtl, 0) = 0 and trim(coalesce(m.vr_spec, _WIN1251 '')) = _WIN1251 '', _WIN1251 '1', _WIN1251 '0'),
    iif(upper(trim(coalesce(m.stac_diag, _WIN1251 ''))) similar to _WIN1251 'F[0-9]{2}%', _WIN1251 '1', _WIN1251 '0'),
    iif(upper(trim(coalesce(m.stac_diag, _WIN1251 ''))) similar to _WIN1251 '([VWX][0-9]{2}|Y[0-8][0-9]|Y9[0-8])%', _WIN1251 '1', _WIN1251 '0')
    FROM mtl m
    LEFT JOIN mes_it mi ON mi.rdb$db_key = iif(m.kod_mes_it IS NULL OR (:blank_intensive = 0 AND m.kod_mes_it = _WIN1251 ''), NULL,
      (SELECT FIRST 1 x.rdb$db_key FROM mes_it x WHERE x.kod = trim(m.kod_mes_it)
         AND datediff(day, x.datefrom, :DOUT_STAC) >= 0
         AND (x.dateto IS NULL OR datediff(day, :DOUT_STAC, x.dateto) >= 0)))
    WHERE m.id = :stay
    INTO :ID_ILL, :NOMMTL, :MTLCNT, :OPLAT, :KOD_MES, :stay_kod, :STAC_DIAG,
         :MES_ERR, :STARTD, :FINISH, :PR_FED, :DIAG_LIST, :MTL_ONCO_STATUS, :ACC1, :ACC2, :ACC3,
         :IS_COVID_MTL, :PRVS, :P_BED, :OSH1, :OSH2, :OSH3, :OSH4, :OSH5, :OSH6, :OSH7, :OSH8, :OSH10,
         :OSH11, :OSH12, :OSH33, :OSH37, :OSH38, :OSH39, :OSH40, :OSH43, :OSH48, :TALON_ERR,
         :CONVOY_AGE_ERR, :MTRERR7, :ERR_PSYCHO_MAIN_MKB, :ERR_WRONG_MAIN_MKB;
    /* The standard of the stay's code at the case's discharge, the first
       that fits: by a statement of its own, which reads it once, where a
       join of the stay's row on the standard's key read it twice. */
    standard_nozolog = null;
    standard_voz = null;
    standard_ur_g = null;
    standard_ur_r = null;
    standard_ur_k = null;
    SELECT FIRST 1 x.nozolog, x.voz, x.ur_g, x.ur_r, x.ur_k FROM mes x WHERE x.kod = :stay_kod
       AND datediff(day, x.datefrom, :DOUT_STAC) >= 0
       AND (x.dateto IS NULL OR datediff(day, :DOUT_STAC, x.dateto) >= 0)
      INTO :standard_nozolog, :standard_voz, :standard_ur_g, :standard_ur_r, :standard_ur_k;
    NOZOLOG = coalesce(standard_nozolog, _WIN1251 '');
    VOZ = coalesce(standard_voz, _WIN1251 '');
    UR_G = coalesce(standard_ur_g, _WIN1251 '');
    UR_R = coalesce(standard_ur_r, _WIN1251 '');
    UR_K = coalesce(standard_ur_k, _WIN1251 '');
    /* The stay's diagnoses in their order, read once for the list and for
       the COVID findings. */
    covid_pair = 0;
    FOR SELECT x.diag, x.status FROM diags x WHERE x.mtl_id = :stay ORDER BY x.num, x.id
      INTO :diag, :diag_status
    DO
    BEGIN
      IF (diag IS NOT NULL) THEN
        DIAG_LIST = DIAG_LIST || _WIN1251 ',' || trim(diag) || _WIN1251 '(' || case diag_status when 23 then _WIN1251 '22' when 22 then _WIN1251 '23' else coalesce(cast(diag_status as varchar(11)), _WIN1251 '') end || _WIN1251 ')';
      IF (upper(trim(diag)) STARTING WITH _WIN1251 'U07') THEN
        IS_COVID_MTL = 1;
      IF (trim(diag) IN (_WIN1251 'U07.1', _WIN1251 'U07.2')) THEN
        covid_pair = 1;
    END
    /* A stay's services are looked through for the COVID service only when
       it has a COVID diagnosis. */
    ERR_USL_AND_COVID = _WIN1251 '0';
    IF (covid_pair = 1) THEN
      IF (exists(select 1 from operat x where x.id_ill = :ID_ILL and x.nom_mtl = :NOMMTL and trim(x.uslug) = _WIN1251 'A25.09.001') or exists(select 1 from mtlusl x where x.id_ill = :ID_ILL and x.nom_mtl = :NOMMTL and trim(x.uslug) = _WIN1251 'A25.09.001')) THEN
        ERR_USL_AND_COVID = _WIN1251 '1';
    /* The overlay is empty but in tests: a stay is looked up there only when
       it has rows, and its values are taken only for a stay that has one. */
    IF (overlays = 1 AND EXISTS(SELECT 1 FROM proverki_overlay o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOMMTL)) THEN
    BEGIN
      SELECT
      coalesce(o.MTLCNT, :MTLCNT),
      coalesce(o.FAMILY, :FAMILY),
      coalesce(o.NAME, :NAME),
      coalesce(o.FATHER, :FATHER),
      coalesce(o.DR, :DR),
      coalesce(o.PR_FAM, :PR_FAM),
      coalesce(o.PR_IM, :PR_IM),
      coalesce(o.PR_OT, :PR_OT),
      coalesce(o.PR_DR, :PR_DR),
      coalesce(o.NOMIB, :NOMIB),
      coalesce(o.SUM_MEK, :SUM_MEK),
      coalesce(o.REP_PR_NOV, :REP_PR_NOV),
      coalesce(o.REPN, :REPN),
      coalesce(o.LPU_MCOD, :LPU_MCOD),
      coalesce(o.DATE_REP, :DATE_REP),
      coalesce(o.P_TS, :P_TS),
      coalesce(o.H_SMOCOD, :H_SMOCOD),
      coalesce(o.CASE_COST_IN, :CASE_COST_IN),
      coalesce(o.USL_OK, :USL_OK),
      coalesce(o.OPLAT, :OPLAT),
      coalesce(o.KOD_MES, :KOD_MES),
      coalesce(o.NOZOLOG, :NOZOLOG),
      coalesce(o.STAC_DIAG, :STAC_DIAG),
      coalesce(o.VOZ, :VOZ),
      coalesce(o.UR_G, :UR_G),
      coalesce(o.UR_R, :UR_R),
      coalesce(o.UR_K, :UR_K),
      coalesce(o.MES_ERR, :MES_ERR),
      coalesce(o.DIN_STAC, :DIN_STAC),
      coalesce(o.DOUT_STAC, :DOUT_STAC),
      coalesce(o.STARTD, :STARTD),
      coalesce(o.FINISH, :FINISH),
      coalesce(o.COMP_NAME, :COMP_NAME),
      coalesce(o.SERIA, :SERIA),
      coalesce(o.NUMBER, :NUMBER),
      coalesce(o.ENP, :ENP),
      coalesce(o.H_SMOOK, :H_SMOOK),
      coalesce(o.H_DOCSER, :H_DOCSER),
      coalesce(o.H_DOCNUM, :H_DOCNUM),
      coalesce(o.POL, :POL),
      coalesce(o.PR_FED, :PR_FED),
      coalesce(o.NOVOR, :NOVOR),
      coalesce(o.P_VOZRAST, :P_VOZRAST),
      coalesce(o.SMO, :SMO),
      coalesce(o.SMO_OK, :SMO_OK),
      coalesce(o.INOG, :INOG),
      coalesce(o.MCOD, :MCOD),
      coalesce(o.DIAG_LIST, :DIAG_LIST),
      coalesce(o.MTL_ONCO_STATUS, :MTL_ONCO_STATUS),
      coalesce(o.ACC1, :ACC1),
      coalesce(o.ACC2, :ACC2),
      coalesce(o.ACC3, :ACC3),
      coalesce(o.IS_COVID_MTL, :IS_COVID_MTL),
      coalesce(o.CANT_CURE_COVID_AFTER_DATE, :CANT_CURE_COVID_AFTER_DATE),
      coalesce(o.VERSION_BASE, :VERSION_BASE),
      coalesce(o.REPN_PREV_MEK, :REPN_PREV_MEK),
      coalesce(o.ID_ILL_PREV_MEK, :ID_ILL_PREV_MEK),
      coalesce(o.DATE_END_PREV_MEK, :DATE_END_PREV_MEK),
      coalesce(o.PRVS, :PRVS),
      coalesce(o.P_BED, :P_BED),
      coalesce(o.PROFILE_NAME_BED, :PROFILE_NAME_BED),
      coalesce(o.PROFILE_NAME_MAIN, :PROFILE_NAME_MAIN),
      coalesce(o.P_RES_LECHEN, :P_RES_LECHEN),
      coalesce(o.P_ISHOD_LECE, :P_ISHOD_LECE),
      coalesce(o.OSH1, :OSH1),
      coalesce(o.OSH2, :OSH2),
      coalesce(o.OSH3, :OSH3),
      coalesce(o.OSH4, :OSH4),
      coalesce(o.OSH5, :OSH5),
      coalesce(o.OSH6, :OSH6),
      coalesce(o.OSH7, :OSH7),
      coalesce(o.OSH8, :OSH8),
      coalesce(o.OSH9, :OSH9),
      coalesce(o.OSH10, :OSH10),
      coalesce(o.OSH11, :OSH11),
      coalesce(o.OSH12, :OSH12),
      coalesce(o.OSH13, :OSH13),
      coalesce(o.OSH14, :OSH14),
      coalesce(o.OSH15, :OSH15),
      coalesce(o.OSH16, :OSH16),
      coalesce(o.OSH17, :OSH17),
      coalesce(o.OSH18, :OSH18),
      coalesce(o.OSH19, :OSH19),
      coalesce(o.OSH20, :OSH20),
      coalesce(o.OSH23, :OSH23),
      coalesce(o.OSH24, :OSH24),
      coalesce(o.OSH25, :OSH25),
      coalesce(o.OSH26, :OSH26),
      coalesce(o.OSH27, :OSH27),
      coalesce(o.OSH28, :OSH28),
      coalesce(o.OSH29, :OSH29),
      coalesce(o.OSH30, :OSH30),
      coalesce(o.OSH31, :OSH31),
      coalesce(o.OSH32, :OSH32),
      coalesce(o.OSH33, :OSH33),
      coalesce(o.OSH34, :OSH34),
      coalesce(o.OSH35, :OSH35),
      coalesce(o.OSH36, :OSH36),
      coalesce(o.OSH37, :OSH37),
      coalesce(o.OSH38, :OSH38),
      coalesce(o.OSH39, :OSH39),
      coalesce(o.OSH40, :OSH40),
      coalesce(o.OSH41, :OSH41),
      coalesce(o.OSH42, :OSH42),
      coalesce(o.OSH43, :OSH43),
      coalesce(o.OSH44, :OSH44),
      coalesce(o.OSH45, :OSH45),
      coalesce(o.OSH46, :OSH46),
      coalesce(o.OSH47, :OSH47),
      coalesce(o.OSH48, :OSH48),
      coalesce(o.OSH49, :OSH49),
      coalesce(o.OSH21_1, :OSH21_1),
      coalesce(o.OSH21_2, :OSH21_2),
      coalesce(o.OSH21_3, :OSH21_3),
      coalesce(o.OSH21_4, :OSH21_4),
      coalesce(o.OSH22_1, :OSH22_1),
      coalesce(o.OSH_PAR0, :OSH_PAR0),
      coalesce(o.OSH_PAR1, :OSH_PAR1),
      coalesce(o.OSH_PAR2, :OSH_PAR2),
      coalesce(o.OSH_PAR3, :OSH_PAR3),
      coalesce(o.OSH_PAR4, :OSH_PAR4),
      coalesce(o.OSH_PAR5, :OSH_PAR5),
      coalesce(o.OSH_PAR6, :OSH_PAR6),
      coalesce(o.OSH_PAR7, :OSH_PAR7),
      coalesce(o.OSH_VOV, :OSH_VOV),
      coalesce(o.OSH_POVTOR, :OSH_POVTOR),
      coalesce(o.PRVS_ERR, :PRVS_ERR),
      coalesce(o.PROF_ERR, :PROF_ERR),
      coalesce(o.LEKAR_ERR, :LEKAR_ERR),
      coalesce(o.PLAN_ERR, :PLAN_ERR),
      coalesce(o.ECO_ERR, :ECO_ERR),
      coalesce(o.TALON_ERR, :TALON_ERR),
      coalesce(o.CNT_USL_ERR, :CNT_USL_ERR),
      coalesce(o.CONVOY_AGE_ERR, :CONVOY_AGE_ERR),
      coalesce(o.DIAGGRP_ERR, :DIAGGRP_ERR),
      coalesce(o.BED_SPEC_ERR, :BED_SPEC_ERR),
      coalesce(o.MTRERR4, :MTRERR4),
      coalesce(o.MTRERR5, :MTRERR5),
      coalesce(o.MTRERR7, :MTRERR7),
      coalesce(o.MTRERR10, :MTRERR10),
      coalesce(o.ERR_NAPRAVLEN, :ERR_NAPRAVLEN),
      coalesce(o.ERR_NAPR_DATE, :ERR_NAPR_DATE),
      coalesce(o.ERR_P_PER, :ERR_P_PER),
      coalesce(o.ERR_VB_P, :ERR_VB_P),
      coalesce(o.ERR_FOR_POM, :ERR_FOR_POM),
      coalesce(o.ERR_REAB, :ERR_REAB),
      coalesce(o.ERR_NOVOR, :ERR_NOVOR),
      coalesce(o.ERR_USL_AND_COVID, :ERR_USL_AND_COVID),
      coalesce(o.ERR_PROFILE_V002, :ERR_PROFILE_V002),
      coalesce(o.ERR_PROFILE_V020, :ERR_PROFILE_V020),
      coalesce(o.ERR_VPOLIS, :ERR_VPOLIS),
      coalesce(o.ERR_VNOV_D, :ERR_VNOV_D),
      coalesce(o.ERR_VNOV_M, :ERR_VNOV_M),
      coalesce(o.ERR_VNOV_D_AND_M, :ERR_VNOV_D_AND_M),
      coalesce(o.ERR_RSLT, :ERR_RSLT),
      coalesce(o.ERR_ISHOD, :ERR_ISHOD),
      coalesce(o.ERR_INV, :ERR_INV),
      coalesce(o.ERR_MSE, :ERR_MSE),
      coalesce(o.ERR_MTL_IDDOKT, :ERR_MTL_IDDOKT),
      coalesce(o.ERR_OPERAT_IDDOKT, :ERR_OPERAT_IDDOKT),
      coalesce(o.ERR_DIAG_USL, :ERR_DIAG_USL),
      coalesce(o.ERR_VID_VME, :ERR_VID_VME),
      coalesce(o.ERR_NPL, :ERR_NPL),
      coalesce(o.ERR_PAC_DOST, :ERR_PAC_DOST),
      coalesce(o.ERR_PAR_DOST, :ERR_PAR_DOST),
      coalesce(o.ERR_CRITERIES, :ERR_CRITERIES),
      coalesce(o.ERR_PROF_POL, :ERR_PROF_POL),
      coalesce(o.ERR_PROF_VOZR, :ERR_PROF_VOZR),
      coalesce(o.ERR_KSG_ID_REAB, :ERR_KSG_ID_REAB),
      coalesce(o.ERR_COVID_LPU, :ERR_COVID_LPU),
      coalesce(o.ERR_PSYCHO_MAIN_MKB, :ERR_PSYCHO_MAIN_MKB),
      coalesce(o.ERR_WRONG_MAIN_MKB, :ERR_WRONG_MAIN_MKB)
      FROM proverki_overlay o WHERE o.id_ill = :ID_ILL AND o.nom_mtl = :NOMMTL
      INTO :MTLCNT, :FAMILY, :NAME, :FATHER, :DR, :PR_FAM, :PR_IM, :PR_OT, :PR_DR, :NOMIB, :SUM_MEK,
           :REP_PR_NOV, :REPN, :LPU_MCOD, :DATE_REP, :P_TS, :H_SMOCOD, :CASE_COST_IN, :USL_OK, :OPLAT,
           :KOD_MES, :NOZOLOG, :STAC_DIAG, :VOZ, :UR_G, :UR_R, :UR_K, :MES_ERR, :DIN_STAC, :DOUT_STAC,
           :STARTD, :FINISH, :COMP_NAME, :SERIA, :NUMBER, :ENP, :H_SMOOK, :H_DOCSER, :H_DOCNUM, :POL,
           :PR_FED, :NOVOR, :P_VOZRAST, :SMO, :SMO_OK, :INOG, :MCOD, :DIAG_LIST, :MTL_ONCO_STATUS, :ACC1,
           :ACC2, :ACC3, :IS_COVID_MTL, :CANT_CURE_COVID_AFTER_DATE, :VERSION_BASE, :REPN_PREV_MEK,
           :ID_ILL_PREV_MEK, :DATE_END_PREV_MEK, :PRVS, :P_BED, :PROFILE_NAME_BED, :PROFILE_NAME_MAIN,
           :P_RES_LECHEN, :P_ISHOD_LECE, :OSH1, :OSH2, :OSH3, :OSH4, :OSH5, :OSH6, :OSH7, :OSH8, :OSH9,
           :OSH10, :OSH11, :OSH12, :OSH13, :OSH14, :OSH15, :OSH16, :OSH17, :OSH18, :OSH19, :OSH20, :OSH23,
           :OSH24, :OSH25, :OSH26, :OSH27, :OSH28, :OSH29, :OSH30, :OSH31, :OSH32, :OSH33, :OSH34, :OSH35,
           :OSH36, :OSH37, :OSH38, :OSH39, :OSH40, :OSH41, :OSH42, :OSH43, :OSH44, :OSH45, :OSH46, :OSH47,
           :OSH48, :OSH49, :OSH21_1, :OSH21_2, :OSH21_3, :OSH21_4, :OSH22_1, :OSH_PAR0, :OSH_PAR1, :OSH_PAR2,
           :OSH_PAR3, :OSH_PAR4, :OSH_PAR5, :OSH_PAR6, :OSH_PAR7, :OSH_VOV, :OSH_POVTOR, :PRVS_ERR,
           :PROF_ERR, :LEKAR_ERR, :PLAN_ERR, :ECO_ERR, :TALON_ERR, :CNT_USL_ERR, :CONVOY_AGE_ERR,
           :DIAGGRP_ERR, :BED_SPEC_ERR, :MTRERR4, :MTRERR5, :MTRERR7, :MTRERR10, :ERR_NAPRAVLEN,
           :ERR_NAPR_DATE, :ERR_P_PER, :ERR_VB_P, :ERR_FOR_POM, :ERR_REAB, :ERR_NOVOR, :ERR_USL_AND_COVID,
           :ERR_PROFILE_V002, :ERR_PROFILE_V020, :ERR_VPOLIS, :ERR_VNOV_D, :ERR_VNOV_M, :ERR_VNOV_D_AND_M,
           :ERR_RSLT, :ERR_ISHOD, :ERR_INV, :ERR_MSE, :ERR_MTL_IDDOKT, :ERR_OPERAT_IDDOKT, :ERR_DIAG_USL,
           :ERR_VID_VME, :ERR_NPL, :ERR_PAC_DOST, :ERR_PAR_DOST, :ERR_CRITERIES, :ERR_PROF_POL,
           :ERR_PROF_VOZR, :ERR_KSG_ID_REAB, :ERR_COVID_LPU, :ERR_PSYCHO_MAIN_MKB, :ERR_WRONG_MAIN_MKB;
      overlaid = 1;
    END
    SUSPEND;
  END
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
  /* The registries' stays through MTL_REPN first, whatever the index
     statistics say (the outer join fixes the order). */
  SELECT coalesce(sum(m.kd), 0), coalesce(sum(m.cost_trp), 0)
    FROM mtl m LEFT JOIN reports r ON r.repn = m.repn
    WHERE m.repn IN (:repn_m1, :repn_m2, :repn_m3, :repn_m4) AND m.oplat = r.oplat
    INTO :kd_pr_m, :cost_pr_m;
  SELECT coalesce(sum(m.kd), 0), coalesce(sum(m.cost_trp), 0)
    FROM mtl m LEFT JOIN reports r ON r.repn = m.repn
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
