/* Expertise database: the checks of the budget run. The real bodies of
   these procedures belong to the installation's own database; the ones here
   fill the columns the program reads, as README.md says. */

SET TERM ^ ;

/* One row per ward stay of a budget registry, by case and NOM_MTL, with the
   fault flags of the budget checks: a flag holds "1" (or 1) where the stay or
   its case has the fault and "0" (or 0) otherwise. TIP_STAC and LPU are the
   registry's hospital type and hospital. The MES columns come from the MES
   row of the code whose period holds the case's OUT_STAC (blank when there is
   none); codes are compared as texts. "Empty date" is NULL or 30.12.1899, the
   load's value for a date the package left empty. */
CREATE PROCEDURE SP_PROVERKI_B (REPN INTEGER, TIP_STAC INTEGER, LPU INTEGER)
RETURNS (
  FAMILY    CHAR(30),
  ID_ILL    INTEGER,
  OSH1      CHAR(1),
  OSH2      CHAR(1),
  OSH3      CHAR(1),
  OSH4      CHAR(1),
  OSH5      CHAR(1),
  OSH6      CHAR(1),
  OSH7      CHAR(1),
  OSH8      CHAR(1),
  OSH9      CHAR(1),
  OSH10     CHAR(1),
  OSH11     CHAR(1),
  OSH12     CHAR(1),
  OSH13     CHAR(1),
  OSH14     CHAR(1),
  OSH15     CHAR(1),
  OSH16     CHAR(1),
  OSH17     CHAR(1),
  OSH18     CHAR(1),
  OSH19     CHAR(1),
  OSH20     CHAR(1),
  OSH22_3   CHAR(1),
  OSH23_3   CHAR(1),
  OSH24_3   CHAR(1),
  OSH25     CHAR(1),
  OSH26     CHAR(1),
  OSH27     CHAR(1),
  OSH32     CHAR(1),
  OSH33     CHAR(1),
  OSH34     CHAR(1),
  OSH35     CHAR(1),
  OSH40     CHAR(1),
  OSH39     CHAR(1),
  OSH36     CHAR(1),
  KOL       INTEGER,
  OSH37     CHAR(1),
  OSH38     CHAR(1),
  RAION     CHAR(20),
  NOZOLOG   CHAR(250),
  VOZ       CHAR(1),
  UR_G      CHAR(1),
  UR_R      CHAR(1),
  UR_K      CHAR(1),
  KOD_MES   INTEGER,
  STAC_DIAG CHAR(7),
  NOZOLOG1  CHAR(250),
  VOZ1      CHAR(1),
  UR_G1     CHAR(1),
  UR_R1     CHAR(1),
  UR_K1     CHAR(1),
  MES_ACC1  INTEGER,
  ACCOMP1   CHAR(7),
  NOZOLOG2  CHAR(250),
  VOZ2      CHAR(1),
  UR_G2     CHAR(1),
  UR_R2     CHAR(1),
  UR_K2     CHAR(1),
  MES_ACC2  INTEGER,
  ACCOMP2   CHAR(7),
  NOZOLOG3  CHAR(250),
  VOZ3      CHAR(1),
  UR_G3     CHAR(1),
  UR_R3     CHAR(1),
  UR_K3     CHAR(1),
  MES_ACC3  INTEGER,
  ACCOMP3   CHAR(7),
  DIN_STAC  TIMESTAMP,
  DOUT_STAC TIMESTAMP,
  DR        TIMESTAMP,
  COMP_NAME CHAR(80),
  SERIA     CHAR(9),
  NUMBER    CHAR(16),
  NAME      CHAR(20),
  FATHER    CHAR(30),
  STARTD    TIMESTAMP,
  SROK      INTEGER,
  OPLAT     INTEGER,
  FINISH    TIMESTAMP,
  OSH41     CHAR(1),
  OSH42     CHAR(1),
  ERR1      INTEGER,
  ERR2      INTEGER,
  ERR3      INTEGER,
  ERR4      INTEGER,
  ERR5      INTEGER,
  ERR6      INTEGER,
  ERR7      INTEGER,
  ERR8      INTEGER,
  ERR9      INTEGER,
  N_MTL     INTEGER,
  NOMIB     VARCHAR(50),
  VMTL      INTEGER,
  ERR10     INTEGER)
AS
  DECLARE VARIABLE EMPTY_DAY TIMESTAMP;
  DECLARE VARIABLE UROV VARCHAR(1);
BEGIN
  EMPTY_DAY = CAST('1899-12-30' AS TIMESTAMP);
  UROV = upper(trim(coalesce((SELECT l.urov FROM lpu l WHERE l.id = :lpu), '')));
  FOR SELECT
    /* FAMILY, NAME, FATHER, RAION: the case's, cut to the column's width */
    substring(coalesce(s.family, '') from 1 for 30),
    m.id_ill,
    /* OSH1: NOM_MTL NULL or below 1 */
    iif(m.nom_mtl is null or m.nom_mtl < 1, '1', '0'),
    /* OSH2, OSH3: STAN_OBSL, STAN_LECEN NULL or not 1 to 4 */
    iif(m.stan_obsl is null or m.stan_obsl not between 1 and 4, '1', '0'),
    iif(m.stan_lecen is null or m.stan_lecen not between 1 and 4, '1', '0'),
    /* OSH4: KASH_MES NULL or not 1 to 2 */
    iif(m.kash_mes is null or m.kash_mes not between 1 and 2, '1', '0'),
    /* OSH5: RES_LECHEN NULL or not 1 to 6 */
    iif(m.res_lechen is null or m.res_lechen not between 1 and 6, '1', '0'),
    /* OSH6: ISHOD_LECE NULL or not 1 to 7 */
    iif(m.ishod_lece is null or m.ishod_lece not between 1 and 7, '1', '0'),
    /* OSH7: KURACIA NULL or not 1 to 3 */
    iif(m.kuracia is null or m.kuracia not between 1 and 3, '1', '0'),
    /* OSH8: EXTREN NULL or neither 0 nor 1 */
    iif(m.extren is null or m.extren not between 0 and 1, '1', '0'),
    /* OSH9: not checked */
    '0',
    /* OSH10: INTERRUPT NULL or neither 0 nor 1 */
    iif(m.interrupt is null or m.interrupt not between 0 and 1, '1', '0'),
    /* OSH11: PROFILE 0 (or NULL) */
    iif(coalesce(m.profile, 0) = 0, '1', '0'),
    /* OSH12: STAC_DIAG blank */
    iif(trim(coalesce(m.stac_diag, '')) = '', '1', '0'),
    /* OSH13: an intensive-care code (KOD_MES_IT not blank, not "0") with no intensive-care days */
    iif(trim(coalesce(m.kod_mes_it, '')) not in ('', '0') and coalesce(m.intensiv, 0) = 0, '1', '0'),
    /* OSH14: not checked */
    '0',
    /* OSH15, OSH16: the case's SRES_LECHEN, SISHOD_LECE 0 or NULL */
    iif(coalesce(s.sres_lechen, 0) = 0, '1', '0'),
    iif(coalesce(s.sishod_lece, 0) = 0, '1', '0'),
    /* OSH17: DOKUMENT NULL or not 0 to 14 */
    iif(s.dokument is null or s.dokument not between 0 and 14, '1', '0'),
    /* OSH18: POL neither 1 nor 2 */
    iif(s.pol is null or s.pol not in (1, 2), '1', '0'),
    /* OSH19: DR NULL */
    iif(s.dr is null, '1', '0'),
    /* OSH20, OSH22_3, OSH23_3, OSH24_3, OSH25, OSH26: not checked */
    '0', '0', '0', '0', '0', '0',
    /* OSH27: NUMBER and D_NOMBER both blank */
    iif(trim(coalesce(s.number, '')) = '' and trim(coalesce(s.d_nomber, '')) = '', '1', '0'),
    /* OSH32: no licence of kind (MZ) 2 or 3 of the hospital and type for the
       stay's bed profile PR_OMS, valid on STARTD */
    iif(exists(SELECT 1 FROM pass_lpu p
               WHERE p.lpu_code = :lpu AND p.tip_stac = :tip_stac AND p.mz IN (2, 3)
                 AND p.prof_code = m.pr_oms
                 AND (p.date_beg IS NULL OR datediff(day, p.date_beg, m.startd) >= 0)
                 AND (p.date_end IS NULL OR datediff(day, m.startd, p.date_end) >= 0)), '0', '1'),
    /* OSH33: a hospital of level "Г" or "Р" with a third accompanying disease
       (MES_ACC3 not 0, ACCOMP3 not blank, ACCOMP_L3 not 0) */
    iif(:urov IN ('Г', 'Р') AND trim(coalesce(m.mes_acc3, '')) NOT IN ('', '0')
        AND trim(coalesce(m.accomp3, '')) <> '' AND coalesce(m.accomp_l3, 0) <> 0, '1', '0'),
    /* OSH34: this is the case's last stay, of kind VIDMTL 0, and its
       RES_LECHEN is not the case's SRES_LECHEN */
    iif(m.nom_mtl = (SELECT max(x.nom_mtl) FROM mtl x WHERE x.id_ill = m.id_ill)
        AND coalesce(m.vidmtl, 0) = 0 AND m.res_lechen IS DISTINCT FROM s.sres_lechen, '1', '0'),
    /* OSH35: not checked */
    '0',
    /* OSH40: INTENSIV above SROK of the MES_IT row of KOD_MES_IT */
    iif(coalesce(m.intensiv, 0) > mi.srok, '1', '0'),
    /* OSH39: INTENSIV above 0 and REANIM 0 */
    iif(coalesce(m.intensiv, 0) > 0 AND coalesce(m.reanim, 0) = 0, '1', '0'),
    /* OSH36: IN_STAC is not the day of the case's first STARTD, or OUT_STAC
       not that of its last FINISH */
    iif(datediff(day, s.in_stac, (SELECT min(x.startd) FROM mtl x WHERE x.id_ill = m.id_ill)) <> 0
        OR datediff(day, (SELECT max(x.finish) FROM mtl x WHERE x.id_ill = m.id_ill), s.out_stac) <> 0, '1', '0'),
    /* KOL: the case's number of stays */
    (SELECT count(*) FROM mtl x WHERE x.id_ill = m.id_ill),
    /* OSH37: the case's stays are not numbered exactly 1 to their count */
    iif((SELECT count(DISTINCT x.nom_mtl) FROM mtl x WHERE x.id_ill = m.id_ill
           AND x.nom_mtl BETWEEN 1 AND (SELECT count(*) FROM mtl y WHERE y.id_ill = m.id_ill))
        <> (SELECT count(*) FROM mtl x WHERE x.id_ill = m.id_ill), '1', '0'),
    /* OSH38: the previous stay's FINISH day is not this stay's STARTD day */
    iif(exists(SELECT 1 FROM mtl x WHERE x.id_ill = m.id_ill AND x.nom_mtl = m.nom_mtl - 1
               AND (datediff(day, x.finish, m.startd) <> 0 OR x.finish IS NULL OR m.startd IS NULL)), '1', '0'),
    substring(coalesce(s.raion, '') from 1 for 20),
    /* NOZOLOG, VOZ, UR_G, UR_R, UR_K: of the MES row of KOD_MES */
    coalesce(me.nozolog, ''), coalesce(me.voz, ''), coalesce(me.ur_g, ''), coalesce(me.ur_r, ''),
    coalesce(me.ur_k, ''),
    /* KOD_MES: the stay's code as a number, 0 when it is none */
    CASE WHEN trim(coalesce(m.kod_mes, '')) SIMILAR TO '[0-9]{1,9}' THEN cast(trim(m.kod_mes) AS INTEGER) ELSE 0 END,
    m.stac_diag,
    /* the same for the accompanying diseases 1 to 3, with MES_ACCk and ACCOMPk */
    coalesce(m1.nozolog, ''), coalesce(m1.voz, ''), coalesce(m1.ur_g, ''), coalesce(m1.ur_r, ''),
    coalesce(m1.ur_k, ''),
    CASE WHEN trim(coalesce(m.mes_acc1, '')) SIMILAR TO '[0-9]{1,9}' THEN cast(trim(m.mes_acc1) AS INTEGER) ELSE 0 END,
    m.accomp1,
    coalesce(m2.nozolog, ''), coalesce(m2.voz, ''), coalesce(m2.ur_g, ''), coalesce(m2.ur_r, ''),
    coalesce(m2.ur_k, ''),
    CASE WHEN trim(coalesce(m.mes_acc2, '')) SIMILAR TO '[0-9]{1,9}' THEN cast(trim(m.mes_acc2) AS INTEGER) ELSE 0 END,
    m.accomp2,
    coalesce(m3.nozolog, ''), coalesce(m3.voz, ''), coalesce(m3.ur_g, ''), coalesce(m3.ur_r, ''),
    coalesce(m3.ur_k, ''),
    CASE WHEN trim(coalesce(m.mes_acc3, '')) SIMILAR TO '[0-9]{1,9}' THEN cast(trim(m.mes_acc3) AS INTEGER) ELSE 0 END,
    m.accomp3,
    s.in_stac, s.out_stac, s.dr,
    '',
    s.seria, s.number,
    substring(coalesce(s.name, '') from 1 for 20),
    substring(coalesce(s.father, '') from 1 for 30),
    m.startd,
    /* SROK: the term of the MES row of KOD_MES */
    me.srok,
    m.oplat,
    m.finish,
    /* OSH41: POLIS blank or "0" */
    iif(trim(coalesce(s.polis, '')) IN ('', '0'), '1', '0'),
    /* OSH42: not checked */
    '0',
    /* ERR1: NUM_KARTA NULL or below 1 */
    iif(s.num_karta IS NULL OR s.num_karta < 1, 1, 0),
    /* ERR2: NOM_MTL NULL or below 1 */
    iif(m.nom_mtl IS NULL OR m.nom_mtl < 1, 1, 0),
    /* ERR3, ERR4: a leave of the stay with an empty NACH, KON */
    iif(exists(SELECT 1 FROM otpusk o WHERE o.id_ill = m.id_ill AND o.nom_mtl = m.nom_mtl
               AND (o.nach IS NULL OR datediff(day, :empty_day, o.nach) = 0)), 1, 0),
    iif(exists(SELECT 1 FROM otpusk o WHERE o.id_ill = m.id_ill AND o.nom_mtl = m.nom_mtl
               AND (o.kon IS NULL OR datediff(day, :empty_day, o.kon) = 0)), 1, 0),
    /* ERR5: a leave of the stay with a day outside STARTD..FINISH (its empty
       dates are ERR3 and ERR4) */
    iif(exists(SELECT 1 FROM otpusk o WHERE o.id_ill = m.id_ill AND o.nom_mtl = m.nom_mtl
               AND ((datediff(day, :empty_day, o.nach) <> 0
                     AND (datediff(day, m.startd, o.nach) < 0 OR datediff(day, o.nach, m.finish) < 0))
                 OR (datediff(day, :empty_day, o.kon) <> 0
                     AND (datediff(day, m.startd, o.kon) < 0 OR datediff(day, o.kon, m.finish) < 0)))), 1, 0),
    /* ERR6 to ERR9: not checked */
    0, 0, 0, 0,
    m.nom_mtl,
    /* NOMIB: the history number as the case has it ("68014/21" too) */
    trim(s.nomib),
    /* VMTL: the stay's VIDMTL */
    m.vidmtl,
    /* ERR10: not checked */
    0
    /* The registry's stays through MTL_REPN first, their cases by their
       keys: the outer join fixes that order whatever the index statistics
       say; a stay without its case is left out. */
    FROM mtl m
    LEFT JOIN stacion s ON s.id_ill = m.id_ill
    LEFT JOIN mes me ON me.rdb$db_key =
      (SELECT FIRST 1 x.rdb$db_key FROM mes x WHERE x.kod = trim(m.kod_mes)
         AND datediff(day, x.datefrom, s.out_stac) >= 0
         AND (x.dateto IS NULL OR datediff(day, s.out_stac, x.dateto) >= 0))
    LEFT JOIN mes m1 ON m1.rdb$db_key =
      (SELECT FIRST 1 x.rdb$db_key FROM mes x WHERE x.kod = trim(m.mes_acc1)
         AND datediff(day, x.datefrom, s.out_stac) >= 0
         AND (x.dateto IS NULL OR datediff(day, s.out_stac, x.dateto) >= 0))
    LEFT JOIN mes m2 ON m2.rdb$db_key =
      (SELECT FIRST 1 x.rdb$db_key FROM mes x WHERE x.kod = trim(m.mes_acc2)
         AND datediff(day, x.datefrom, s.out_stac) >= 0
         AND (x.dateto IS NULL OR datediff(day, s.out_stac, x.dateto) >= 0))
    LEFT JOIN mes m3 ON m3.rdb$db_key =
      (SELECT FIRST 1 x.rdb$db_key FROM mes x WHERE x.kod = trim(m.mes_acc3)
         AND datediff(day, x.datefrom, s.out_stac) >= 0
         AND (x.dateto IS NULL OR datediff(day, s.out_stac, x.dateto) >= 0))
    LEFT JOIN mes_it mi ON mi.rdb$db_key =
      (SELECT FIRST 1 x.rdb$db_key FROM mes_it x WHERE x.kod = trim(m.kod_mes_it)
         AND datediff(day, x.datefrom, s.out_stac) >= 0
         AND (x.dateto IS NULL OR datediff(day, s.out_stac, x.dateto) >= 0))
    WHERE m.repn = :repn AND s.id_ill IS NOT NULL
    ORDER BY m.id_ill, m.nom_mtl
    INTO :FAMILY, :ID_ILL, :OSH1, :OSH2, :OSH3, :OSH4, :OSH5, :OSH6, :OSH7, :OSH8, :OSH9, :OSH10, :OSH11,
         :OSH12, :OSH13, :OSH14, :OSH15, :OSH16, :OSH17, :OSH18, :OSH19, :OSH20, :OSH22_3, :OSH23_3,
         :OSH24_3, :OSH25, :OSH26, :OSH27, :OSH32, :OSH33, :OSH34, :OSH35, :OSH40, :OSH39, :OSH36, :KOL,
         :OSH37, :OSH38, :RAION, :NOZOLOG, :VOZ, :UR_G, :UR_R, :UR_K, :KOD_MES, :STAC_DIAG,
         :NOZOLOG1, :VOZ1, :UR_G1, :UR_R1, :UR_K1, :MES_ACC1, :ACCOMP1,
         :NOZOLOG2, :VOZ2, :UR_G2, :UR_R2, :UR_K2, :MES_ACC2, :ACCOMP2,
         :NOZOLOG3, :VOZ3, :UR_G3, :UR_R3, :UR_K3, :MES_ACC3, :ACCOMP3,
         :DIN_STAC, :DOUT_STAC, :DR, :COMP_NAME, :SERIA, :NUMBER, :NAME, :FATHER, :STARTD, :SROK, :OPLAT,
         :FINISH, :OSH41, :OSH42, :ERR1, :ERR2, :ERR3, :ERR4, :ERR5, :ERR6, :ERR7, :ERR8, :ERR9, :N_MTL,
         :NOMIB, :VMTL, :ERR10
  DO
    SUSPEND;
END^

/* A row ERR 1 for each leave of the ward stay (P_ID_ILL, P_NUM_MTL) whose
   days meet those of another leave of the same stay; leaves with an empty
   date take no part. The table has no key: RDB$DB_KEY tells the rows apart. */
CREATE PROCEDURE CROSS_OTPUSK (P_ID_ILL INTEGER, P_NUM_MTL INTEGER)
RETURNS (ERR INTEGER)
AS
  DECLARE VARIABLE EMPTY_DAY TIMESTAMP;
BEGIN
  EMPTY_DAY = CAST('1899-12-30' AS TIMESTAMP);
  FOR SELECT 1 FROM otpusk a
      WHERE a.id_ill = :p_id_ill AND a.nom_mtl = :p_num_mtl
        AND datediff(day, :empty_day, a.nach) <> 0 AND datediff(day, :empty_day, a.kon) <> 0
        AND exists(SELECT 1 FROM otpusk b
                   WHERE b.id_ill = a.id_ill AND b.nom_mtl = a.nom_mtl AND b.rdb$db_key <> a.rdb$db_key
                     AND datediff(day, :empty_day, b.nach) <> 0 AND datediff(day, :empty_day, b.kon) <> 0
                     AND datediff(day, a.nach, b.kon) >= 0 AND datediff(day, b.nach, a.kon) >= 0)
      INTO :ERR
  DO
    SUSPEND;
END^

SET TERM ; ^

COMMIT;
