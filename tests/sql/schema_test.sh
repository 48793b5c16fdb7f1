#!/usr/bin/env bash
# Creates the Firebird databases with scripts/mkdb and checks through isql-fb
# that the core tables, columns and procedures exist and that the key
# procedures and triggers behave; with QUORIN_TEST_PG set, also loads the acts
# and identity scripts into fresh PostgreSQL databases and stores sanctions.
set -uo pipefail
root=${QUORIN_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
mkdb=$root/scripts/mkdb
work=$(mktemp -d)
pg_databases=()
cleanup() {
  local name
  for name in "${pg_databases[@]}"; do
    psql -X -q -d "$QUORIN_TEST_PG" -c "DROP DATABASE IF EXISTS $name" >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT
[[ -z ${FIREBIRD_LOCK:-} ]] || mkdir -p "$FIREBIRD_LOCK"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs the SQL on stdin against a database; prints the output lines without
# padding and blank lines.
fbsql() {
  local db=$1 script=$work/query.sql
  cat >"$script"
  isql-fb -q -b -ch UTF8 -user SYSDBA -i "$script" "$db" 2>&1 | sed -e 's/[[:space:]]*$//' -e '/^$/d'
}

# Compares what a check printed with what it should print.
expect() {
  local name=$1 actual=$2 expected=$3
  if [[ "$actual" != "$expected" ]]; then
    fail "$name"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/    /' >&2
  fi
}

# --- creation ---------------------------------------------------------------

expertise=$work/expertise.fdb
central=$work/central.fdb
"$mkdb" expertise "$expertise" || fail "mkdb expertise"
"$mkdb" central "$central" || fail "mkdb central"
"$mkdb" --examples expertise "$work/examples.fdb" || fail "mkdb --examples expertise"
[[ -f $expertise && -f $central ]] || { echo "FAIL: no database made" >&2; exit 1; }

# An existing path is refused and left as it was.
before=$(cksum <"$central")
if "$mkdb" central "$central" 2>"$work/err"; then fail "mkdb over an existing file succeeded"; fi
grep -q "already exists" "$work/err" || fail "mkdb over an existing file: no clear message"
[[ $(cksum <"$central") == "$before" ]] || fail "mkdb changed an existing file"

# A failing script leaves no database behind.
mkdir -p "$work/broken/scripts"
cp -r "$root/sql" "$work/broken/"
cp "$mkdb" "$work/broken/scripts/"
echo "CREATE TABLE BROKEN (;" >>"$work/broken/sql/expertise/procedures.sql"
if "$work/broken/scripts/mkdb" expertise "$work/broken.fdb" 2>"$work/err"; then
  fail "mkdb with a failing script succeeded"
fi
grep -q "failed" "$work/err" || fail "mkdb with a failing script: no clear message"
[[ ! -e $work/broken.fdb ]] || fail "mkdb with a failing script left a database"
[[ -z $(find "$work" -maxdepth 1 -name '.mkdb.*') ]] || fail "mkdb left its work folder"

# --- tables and columns -----------------------------------------------------

expected_columns() {
  local table cols col
  while read -r table cols; do
    for col in $cols; do echo "$table.$col"; done
  done <<'EOF'
REPORTS REPN LPU OPLAT TIP_STAC INOGOR DATE_BEG DATE_END DATE_PR SUM_SF SUM_DBF SUMM VERSION_IN VERSION_OUT SEE1 SEE2 SEE3 PR_NOV REJECTED XMLREP FILE_OSH WHO_PRIN UPLOADED DATE_TIME_OUT_MEK DATE_TIME_LOCK DATE_PRIN MONTH_N YEAR_N
STACION ID_ILL REPN IDCASE FAMILY NAME FATHER POL DR VOZRAST VOZRASTM NOVOR DOKUMENT D_SERIA D_NOMBER DOCDATE DOCORG POLIS SERIA NUMBER ENP VPOLIS POL_OBL SMO SMO_OK SNILS OKATOG OKATOP MR DOST KL_REG KL_RAY KL_G KL_PUNKT KL_STREET RESP RAION PUNCT STRIT HOUSE COURP FLAT OBL G_S SOCIUM KATEGOR PENSION NOMIB NUM_KARTA OTDELENIE PODR IN_STAC OUT_STAC IN_STAC_T OUT_STAC_T DZ DISE_TIME NAPR_DIAG PROF_DIAG STAC_DIAGS ACCOMP1 ACCOMP2 ACCOMP3 ACCOMP_L1 ACCOMP_L2 ACCOMP_L3 COMP1 COMP2 COMP3 KOD_MESS SRES_LECHEN SISHOD_LECE RSLT ISHOD FIRST RW_RESULT AIDS_RESULT TRAVMA EMERGENCY INTOXICAT BL1_START BL1_END BL1_FIRST BL1_POVOD BL1_POL BL1_VOZR NAPRAVLEN NAPR_DATE FOR_POM FIO SOOTVTSTV DATA_ZAPOL KOD_LPU DATE_CONS CONSENT F_PLACEW F_STREET F_NPUNKT F_OKSM F_DELEGAT F_STATUS F_DOCS VOV DATE_N DATE_E MCOD HASH DOPFOND PR_NOV TAL_D TAL_P TAL_NUM PRIK_START PRIK_FINISH INV OS_SLUCH VB_P VNOV_D VNOV_M SPRAV_DATE P_PER KDMTL OCNCOSTMTL MTLCOSTMTL COPALLCOSTMTL KDF SUM_MEK SUM_MEE SUM_EKMP EXPERT MTLCNT ONCO_SLUCH OPLAT ID_PR IS_OVER_PLAN MSE RANKIN PR_FED
MTL ID ID_ILL REPN NOM_MTL OPLAT OTDELENIE PODR PROFILE PR_OMS PROFIL_BED STAC_DIAG FIRST_DIAG KOD_MES ACCOMP1 ACCOMP2 ACCOMP3 MES_ACC1 MES_ACC2 MES_ACC3 ACCOMP_L1 ACCOMP_L2 ACCOMP_L3 COMP1 COMP2 COMP3 STAN_OBSL STAN_LECEN KASH_MES RES_LECHEN ISHOD_LECE RSLT ISHOD KURACIA EXTREN INTERRUPT INTENSIV REANIM KOD_MES_IT DREANIM STARTD FINISH STARTD_T FINISH_T DETECT VIDMTL KDGUZO URMES APPEND APP_KD VR_SPEC VR_FIO IDDOKT PRVS VERS_SPEC PR_FED VMP_MET VMP_GROUP VID_POM CRITERIES DS_ONK C_ZAB P_PER REAB TAL_D TAL_P TAL_NUM TELEMED OPLAT_RMIS COST_RMIS RECOMMENT SL_ID KD_IN COST_SF KDOMS KD KDFMTL KDMES KDSVMES KDNOT MOD_KD OCNCOST DOPCOST COP1COST COP2COST COP3COST OCNCOSTPOMES OCNCOSTSVMES COSTINTENSIV APP_COST UR_COST MOD_FFOMS_COST MOD_VIDIR_COST MOD_TRAIN_COST ONECH_COST TARIF KF_COST KSG_BASE_COST KSG_ID CALC_COMMENT CALC_KF MTL_ONCO_STATUS COST_TRP
DIAGS ID MTL_ID DIAG MES VR_ACTION STATUS NUM
OPERAT ID ID_ILL REPN NOM_MTL OPER USLUG COMPLIC ANAESTHES MULTI DATE_OPER DATE_END TIME_OPER TIME_END APP_ENDOK APP_LASER APP_KRIOG FIO IDDOKT PRVS DIAG_USL NPL VID_VME COST ID_CONS ID_SURGERY ID_T_LINE ID_T_CYCLE ID_R_TYPE ID_U_TYPE REFLEX
PARENTS ID_ILL REPN FAMILY NAME FATHER DR POL SERIA NUMBER DOC_S DOC_N ADR OBL DOST DOCDATE DOCORG POLIS
MTLUSL ID ID_ILL REPN NOM_MTL DOKAZ USLUG KOLVO STAGE
CONSILIUM ID_CONS ID_ILL NOM_MTL PR_CONS DT_CONS
ONCOLOGY ID_ONCO ID_ILL NOM_MTL REPN ID_CAUSE ID_STAGE ID_TUMOR ID_NODUS ID_METAS DIST_METAS DOSE FRACTIONS WEIGHT HEIGHT BSA
ONCO_DIAGNOSTIC ID ID_ONCO DIAG_DATE DIAG_TYPE REC_RSLT ID_G_S ID_G_T ID_MARK ID_M_R
ONCO_DECLINE ID ID_ONCO ID_DEC DATE_DEC
ONCO_USLUG ID_ONC_USL ID_ONCO ID_U_TYPE ID_SURGERY ID_T_LINE ID_T_CYCLE ID_R_TYPE REFLEX
ONCO_MEDICALS ID_ONC_USL CODE_DRUG CODE_SCHEM DATE_INJ
ONCO_DIRECTION ID_ILL NOM_MTL NAPR_MO DIR_TYPE METHOD USLUG_TO DATE_DIR USLUG_FROM DATE_FROM
LPU ID NAME MCOD FNAME UROV DIR DIRDN DIRDOM DIRDNST ATTACH ONECHANEL FED_LPU UR_KSG UPLOAD_DIR GL_VR GL_BX GS LPU_GRPS INN OKPO P_C BANK ADR PHONE_GLV PHONE_GLB FAX EMAIL RAYON KRGWAY LINKLPU OWNERLPU CONTRACTOMS LPUCREATE LPUDESTROY LPURECEIVER CURCMO PPLALL PPLATTACH_WORK PPLATTACH_CHILD PPLATTACH_OLD PPLATTACH_NWORK PPLATTACH_SLACKER FIN_ECH FIN_NWORK FIN_BUDGET PPLWORK PPLNWORK OKOHX OGPH OKFC OKOPF OKATO OKOGY BIKBANK P_C_KOPP KPP MOD_REC_PAY MOD_BANK MOD_PC MOD_BIKBANK MOD_KBK IN_TRAINIG LPU_SELO
LPU_MCOD LPU_ID MCOD NAME
MEK_CASES ID ID_ILL ERROR_TYPE ERROR_TEXT
PASS_LPU LPU_CODE PROF_CODE TIP_STAC MZ VOZRAST DATE_BEG DATE_END
PROFIL TIP_PROF NAME
USL_COST ID USLUG TS COST DBEG DEND
LST_USL KOD COST STAGE DATE_BEG DATE_END
XML_FILES REPN SMO_MCOD NUM CODE NSCHET DSCHET DATE_BEG LPU_MCOD
EOF
}

actual_columns=$(fbsql "$expertise" <<'EOF'
SET HEADING OFF;
SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME)
  FROM RDB$RELATION_FIELDS RF
  JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME
 WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0;
EOF
)
missing=$(comm -23 <(expected_columns | sort) <(echo "$actual_columns" | sort))
[[ -z $missing ]] || fail "expertise columns missing: ${missing//$'\n'/ }"

# Money amounts are double precision (field type 27) and dates timestamps (35).
types=$(fbsql "$expertise" <<'EOF'
SET HEADING OFF;
SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE
  FROM RDB$RELATION_FIELDS RF
  JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
 WHERE TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) IN
       ('REPORTS.SUM_SF', 'STACION.SUM_MEK', 'MTL.OCNCOST', 'OPERAT.COST',
        'REPORTS.DATE_BEG', 'STACION.IN_STAC', 'MTL.STARTD')
 ORDER BY 1;
EOF
)
expect "column types" "$types" "MTL.OCNCOST 27
MTL.STARTD 35
OPERAT.COST 27
REPORTS.DATE_BEG 35
REPORTS.SUM_SF 27
STACION.IN_STAC 35
STACION.SUM_MEK 27"

# --- procedures: names, inputs and outputs in order -------------------------

procedures=$(fbsql "$expertise" <<'EOF'
SET HEADING OFF;
SELECT TRIM(P.RDB$PROCEDURE_NAME) || ' ' || TRIM(IIF(P.RDB$PARAMETER_TYPE = 0, 'in', 'out')) || ' '
       || TRIM(P.RDB$PARAMETER_NAME)
  FROM RDB$PROCEDURE_PARAMETERS P
 ORDER BY P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER;
EOF
)
expected_procedures() {
  local proc dir params p
  while read -r proc dir params; do
    for p in $params; do echo "$proc $dir $p"; done
  done <<'EOF'
GETID_ILL out RID_ILL
GETMTL_ID out MTL_ID
GETREPN out RREPN
GET_ECO_INFO in ID_ILL
GET_ECO_INFO out ECO_STAGES_OUT
NEW_CONSILIUM in IN_ID_ILL IN_NOM_MTL IN_PR_CONS IN_DT_CONS
NEW_ONCOLOGY in IN_ID_ILL IN_NOM_MTL IN_REPN IN_ID_CAUSE IN_ID_STAGE IN_ID_TUMOR IN_ID_NODUS IN_ID_METAS IN_DIST_METAS IN_DOSE IN_FRACTIONS IN_WEIGHT IN_HEIGHT IN_BSA
NEW_ONCOLOGY out OUT_ID_ONCO
NEW_ONCO_DECLINE in IN_ID_ONCO IN_ID_DEC IN_DATE_DEC
NEW_ONCO_DIAGNOSTIC in IN_ID_ONCO IN_DIAG_DATE IN_DIAG_TYPE IN_REC_RSLT IN_ID_G_S IN_ID_G_T IN_ID_MARK IN_ID_M_R
NEW_ONCO_DIRECT in IN_ID_ILL IN_NOM_MTL IN_USLUG_FROM IN_DATE_FROM IN_NAPR_MO IN_DIR_TYPE IN_METHOD IN_USLUG_TO IN_DATE_DIR
NEW_ONCO_MEDICALS in IN_ID_ONC_USL IN_CODE_DRUG IN_CODE_SCHEM IN_DATE_INJ
NEW_ONCO_USLUG in IN_ID_ONCO IN_ID_U_TYPE IN_ID_SURGERY IN_ID_T_LINE IN_ID_T_CYCLE IN_ID_R_TYPE IN_REFLEX
NEW_ONCO_USLUG out OUT_ID_ONC_USL
PRINT_SUMMARY in REPN_M1 REPN_M2 REPN_M3 REPN_M4 REPN_I1 REPN_I2 REPN_I3 REPN_I4
PRINT_SUMMARY out KD_MZ KD_PR KD_PR_M KD_PR_I KD_PRC COST_MZ COST_PR_M COST_PR_I COST_PR_PRC COST_KD_MZ COST_KD_PR COST_KD_PR_M COST_KD_PR_I COST_KD_PRC
SP_ANALIZ in REPN1 REPN2 REPN3 REPN4
SP_ANALIZ out ID_ILL REPN FAMILY NAME FATHER NOMIB MTLCOSTMTL KDMTL KD_IN SUM_MEK SMOCOD LPU_MCOD REP_DATE_END TIP_STAC REP_PR_NOV DR KOL
SP_PROVERKI in REPN1 REPN2 REPN3 REPN4
SP_PROVERKI out ID_ILL NOMMTL MTLCNT FAMILY NAME FATHER DR PR_FAM PR_IM PR_OT PR_DR NOMIB SUM_MEK REP_PR_NOV REPN LPU_MCOD DATE_REP P_TS H_SMOCOD CASE_COST_IN USL_OK OPLAT KOD_MES NOZOLOG STAC_DIAG VOZ UR_G UR_R UR_K MES_ERR DIN_STAC DOUT_STAC STARTD FINISH COMP_NAME SERIA NUMBER ENP H_SMOOK H_DOCSER H_DOCNUM POL PR_FED NOVOR P_VOZRAST SMO SMO_OK INOG MCOD DIAG_LIST MTL_ONCO_STATUS ACC1 ACC2 ACC3 IS_COVID_MTL CANT_CURE_COVID_AFTER_DATE VERSION_BASE REPN_PREV_MEK ID_ILL_PREV_MEK DATE_END_PREV_MEK PRVS P_BED PROFILE_NAME_BED PROFILE_NAME_MAIN P_RES_LECHEN P_ISHOD_LECE OSH1 OSH2 OSH3 OSH4 OSH5 OSH6 OSH7 OSH8 OSH9 OSH10 OSH11 OSH12 OSH13 OSH14 OSH15 OSH16 OSH17 OSH18 OSH19 OSH20 OSH23 OSH24 OSH25 OSH26 OSH27 OSH28 OSH29 OSH30 OSH31 OSH32 OSH33 OSH34 OSH35 OSH36 OSH37 OSH38 OSH39 OSH40 OSH41 OSH42 OSH43 OSH44 OSH45 OSH46 OSH47 OSH48 OSH49 OSH21_1 OSH21_2 OSH21_3 OSH21_4 OSH22_1 OSH_PAR0 OSH_PAR1 OSH_PAR2 OSH_PAR3 OSH_PAR4 OSH_PAR5 OSH_PAR6 OSH_PAR7 OSH_VOV OSH_POVTOR PRVS_ERR PROF_ERR LEKAR_ERR PLAN_ERR ECO_ERR TALON_ERR CNT_USL_ERR CONVOY_AGE_ERR DIAGGRP_ERR BED_SPEC_ERR MTRERR4 MTRERR5 MTRERR7 MTRERR10 ERR_NAPRAVLEN ERR_NAPR_DATE ERR_P_PER ERR_VB_P ERR_FOR_POM ERR_REAB ERR_NOVOR ERR_USL_AND_COVID ERR_PROFILE_V002 ERR_PROFILE_V020 ERR_VPOLIS ERR_VNOV_D ERR_VNOV_M ERR_VNOV_D_AND_M ERR_RSLT ERR_ISHOD ERR_INV ERR_MSE ERR_MTL_IDDOKT ERR_OPERAT_IDDOKT ERR_DIAG_USL ERR_VID_VME ERR_NPL ERR_PAC_DOST ERR_PAR_DOST ERR_CRITERIES ERR_PROF_POL ERR_PROF_VOZR ERR_KSG_ID_REAB ERR_COVID_LPU ERR_PSYCHO_MAIN_MKB ERR_WRONG_MAIN_MKB
UP_REPORTS in REPN
EOF
}
expect "procedure parameters" "$procedures" "$(expected_procedures)"

# --- keys, triggers and procedures at work ----------------------------------

behaviour=$(fbsql "$expertise" <<'EOF'
SET HEADING OFF;
SET TERM ^ ;
EXECUTE BLOCK RETURNS (LINE VARCHAR(100))
AS
  DECLARE R1 INTEGER; DECLARE R2 INTEGER;
  DECLARE I1 INTEGER; DECLARE I2 INTEGER;
  DECLARE M1 INTEGER; DECLARE M2 INTEGER;
BEGIN
  EXECUTE PROCEDURE GETREPN RETURNING_VALUES :R1;
  EXECUTE PROCEDURE GETREPN RETURNING_VALUES :R2;
  LINE = 'GETREPN ' || IIF(R2 > R1, 'increasing', 'not increasing'); SUSPEND;
  EXECUTE PROCEDURE GETID_ILL RETURNING_VALUES :I1;
  EXECUTE PROCEDURE GETID_ILL RETURNING_VALUES :I2;
  LINE = 'GETID_ILL ' || IIF(I1 <> I2, 'different', 'same'); SUSPEND;
  EXECUTE PROCEDURE GETMTL_ID RETURNING_VALUES :M1;
  EXECUTE PROCEDURE GETMTL_ID RETURNING_VALUES :M2;
  LINE = 'GETMTL_ID ' || IIF(M1 <> M2, 'different', 'same'); SUSPEND;
  RDB$SET_CONTEXT('USER_SESSION', 'REPN', R2);
  RDB$SET_CONTEXT('USER_SESSION', 'ID_ILL', I1);
  RDB$SET_CONTEXT('USER_SESSION', 'MTL_ID', M2);
END^
SET TERM ; ^

INSERT INTO LPU (ID, NAME, MCOD) VALUES (1, 'ГБУЗ Тестовая больница', '37001');
INSERT INTO REPORTS (REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, DATE_PR, PR_NOV)
VALUES (RDB$GET_CONTEXT('USER_SESSION', 'REPN'), 1, 1, 1, '0', '01.03.2024', '31.03.2024', 'NOW', 1);
SELECT 'REPORTS new ' || MONTH_N || '.' || YEAR_N || ' see ' || SEE1 || SEE2 || SEE3 FROM REPORTS;
UPDATE REPORTS SET DATE_BEG = '01.12.2023';
SELECT 'REPORTS moved ' || MONTH_N || '.' || YEAR_N FROM REPORTS;
INSERT INTO REPORTS (REPN, LPU, DATE_BEG, SEE1, SEE2, SEE3) VALUES (-1, 1, '01.07.2022', 1, 1, NULL);
SELECT 'REPORTS accepted ' || MONTH_N || '.' || YEAR_N || ' see ' || SEE1 || SEE2 || SEE3 FROM REPORTS WHERE REPN = -1;

INSERT INTO STACION (ID_ILL, REPN, FAMILY) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'),
  RDB$GET_CONTEXT('USER_SESSION', 'REPN'), 'ИВАНОВ');
INSERT INTO MTL (ID, ID_ILL, NOM_MTL) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'MTL_ID'),
  RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1);
INSERT INTO MTL (ID_ILL, NOM_MTL) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 2);
INSERT INTO MTL (ID, ID_ILL, NOM_MTL) VALUES (NULL, RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 3);
SELECT 'MTL keys ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) FROM MTL;

SET TERM ^ ;
EXECUTE BLOCK RETURNS (LINE VARCHAR(100))
AS
  DECLARE M INTEGER;
BEGIN
  EXECUTE PROCEDURE GETMTL_ID RETURNING_VALUES :M;
  LINE = 'GETMTL_ID after keyless inserts ' ||
         IIF(EXISTS (SELECT 1 FROM MTL WHERE ID = :M), 'taken', 'unused');
  SUSPEND;
END^
SET TERM ; ^

INSERT INTO DIAGS (MTL_ID, DIAG, STATUS) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'MTL_ID'), 'I10', 23);
INSERT INTO DIAGS (MTL_ID, DIAG, STATUS) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'MTL_ID'), 'J18', 22);
INSERT INTO DIAGS (MTL_ID, DIAG, STATUS) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'MTL_ID'), 'E11', 23);
INSERT INTO DIAGS (ID, MTL_ID, DIAG, STATUS) VALUES (NULL, RDB$GET_CONTEXT('USER_SESSION', 'MTL_ID') + 100, 'K80', 23);
SELECT 'DIAGS ' || DIAG || ' status ' || STATUS || ' num ' || NUM || IIF(ID IS NULL, ' no key', '')
  FROM DIAGS ORDER BY ID;
SELECT 'DIAGS keys ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) FROM DIAGS;

INSERT INTO OPERAT (ID_ILL, REPN, USLUG) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1, 'A16.12.004.009');
INSERT INTO OPERAT (ID, ID_ILL, REPN, USLUG) VALUES (NULL, RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1, 'B01.001.001');
SELECT 'OPERAT keys ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) FROM OPERAT;
INSERT INTO MTLUSL (ID_ILL, NOM_MTL, USLUG, KOLVO) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1, 'A01', 1);
INSERT INTO MTLUSL (ID, ID_ILL, NOM_MTL, USLUG, KOLVO) VALUES (NULL, RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1, 'A02', 2);
SELECT 'MTLUSL keys ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) FROM MTLUSL;
INSERT INTO MEK_CASES (ID_ILL, ERROR_TYPE, ERROR_TEXT) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 0, 'Не оплач.диаг.по ОМС по осн.заб.');
INSERT INTO MEK_CASES (ID_ILL, ERROR_TYPE, ERROR_TEXT) VALUES (RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL'), 1, 'x');
SELECT 'MEK_CASES keys ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) FROM MEK_CASES;

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE ILL INTEGER;
  DECLARE ONCO INTEGER;
  DECLARE USL1 INTEGER;
  DECLARE USL2 INTEGER;
BEGIN
  ILL = RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL');
  EXECUTE PROCEDURE NEW_CONSILIUM :ILL, 1, 2, '10.03.2024';
  INSERT INTO CONSILIUM (ID_ILL, NOM_MTL, PR_CONS, DT_CONS) VALUES (:ILL, 1, 3, NULL);
  EXECUTE PROCEDURE NEW_ONCOLOGY :ILL, 1, 5, 1, 10, 20, 30, 40, NULL, 2.5, 3, 70.5, 170, NULL
    RETURNING_VALUES :ONCO;
  EXECUTE PROCEDURE NEW_ONCO_DIAGNOSTIC :ONCO, '05.03.2024', 1, 1, 4, 7, NULL, NULL;
  EXECUTE PROCEDURE NEW_ONCO_DIAGNOSTIC :ONCO, '06.03.2024', 2, 1, NULL, NULL, 8, 9;
  EXECUTE PROCEDURE NEW_ONCO_DECLINE :ONCO, 3, '07.03.2024';
  EXECUTE PROCEDURE NEW_ONCO_USLUG :ONCO, 2, NULL, 1, 4, NULL, NULL RETURNING_VALUES :USL1;
  EXECUTE PROCEDURE NEW_ONCO_MEDICALS :USL1, '000123', 'sh0001', '08.03.2024';
  EXECUTE PROCEDURE NEW_ONCO_MEDICALS :USL1, '000123', 'sh0001', '09.03.2024';
  EXECUTE PROCEDURE NEW_ONCO_USLUG :ONCO, 1, 5, NULL, NULL, NULL, 1 RETURNING_VALUES :USL2;
  EXECUTE PROCEDURE NEW_ONCO_DIRECT :ILL, 1, 'A08.30.013', '04.03.2024', 370001, 3, 1, 'A06.09.005', '11.03.2024';
  EXECUTE PROCEDURE NEW_ONCO_DIRECT :ILL, 2, NULL, NULL, NULL, 1, NULL, NULL, '12.03.2024';
  RDB$SET_CONTEXT('USER_SESSION', 'ID_ONCO', ONCO);
  RDB$SET_CONTEXT('USER_SESSION', 'USL1', USL1);
  RDB$SET_CONTEXT('USER_SESSION', 'USL2', USL2);
END^
SET TERM ; ^

SELECT 'CONSILIUM keys ' || COUNT(DISTINCT ID_CONS) || ' of ' || COUNT(*) || ' purposes ' || MIN(PR_CONS) || MAX(PR_CONS) FROM CONSILIUM;
SELECT 'ONCOLOGY ' || COUNT(*) || ' dose ' || CAST(MAX(DOSE) AS NUMERIC(9, 2)) || ' bsa ' || COALESCE(MAX(BSA), 'empty') || ' key returned '
       || IIF(MAX(ID_ONCO) = RDB$GET_CONTEXT('USER_SESSION', 'ID_ONCO'), 'yes', 'no') FROM ONCOLOGY;
SELECT 'ONCO_DIAGNOSTIC type ' || DIAG_TYPE || ' ' || COALESCE(ID_G_S, '-') || COALESCE(ID_G_T, '-')
       || COALESCE(ID_MARK, '-') || COALESCE(ID_M_R, '-') || ' linked ' || IIF(ID_ONCO = RDB$GET_CONTEXT('USER_SESSION', 'ID_ONCO'), 'yes', 'no')
  FROM ONCO_DIAGNOSTIC ORDER BY ID;
SELECT 'ONCO_DECLINE ' || COUNT(DISTINCT ID) || ' of ' || COUNT(*) || ' day ' || MAX(EXTRACT(DAY FROM DATE_DEC)) FROM ONCO_DECLINE;
SELECT 'ONCO_USLUG keys ' || COUNT(DISTINCT ID_ONC_USL) || ' of ' || COUNT(*) FROM ONCO_USLUG;
SELECT 'ONCO_MEDICALS on the first treatment ' || COUNT(*) FROM ONCO_MEDICALS
 WHERE ID_ONC_USL = RDB$GET_CONTEXT('USER_SESSION', 'USL1');
SELECT 'ONCO_MEDICALS on the second treatment ' || COUNT(*) FROM ONCO_MEDICALS
 WHERE ID_ONC_USL = RDB$GET_CONTEXT('USER_SESSION', 'USL2');
SELECT 'ONCO_DIRECTION ' || NOM_MTL || ' ' || COALESCE(USLUG_FROM, '-') || ' ' || COALESCE(EXTRACT(DAY FROM DATE_FROM), '-')
       || ' ' || COALESCE(NAPR_MO, '-') || ' ' || COALESCE(USLUG_TO, '-') || ' ' || EXTRACT(DAY FROM DATE_DIR)
  FROM ONCO_DIRECTION ORDER BY NOM_MTL;
COMMIT;

-- A refused case goes out of STACION first and MTL second; its other rows stay.
DELETE FROM STACION WHERE ID_ILL = RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL');
DELETE FROM MTL WHERE ID_ILL = RDB$GET_CONTEXT('USER_SESSION', 'ID_ILL');
COMMIT;
SELECT 'after delete ' || (SELECT COUNT(*) FROM STACION) || (SELECT COUNT(*) FROM MTL) || ' left '
       || (SELECT COUNT(*) FROM DIAGS) || (SELECT COUNT(*) FROM OPERAT) || (SELECT COUNT(*) FROM ONCOLOGY)
  FROM RDB$DATABASE;
EOF
)
expect "expertise behaviour" "$behaviour" "GETREPN increasing
GETID_ILL different
GETMTL_ID different
REPORTS new 3.2024 see 000
REPORTS moved 12.2023
REPORTS accepted 7.2022 see 110
MTL keys 3 of 3
GETMTL_ID after keyless inserts unused
DIAGS I10 status 23 num 1
DIAGS J18 status 22 num 1
DIAGS E11 status 23 num 2
DIAGS K80 status 23 num 1
DIAGS keys 4 of 4
OPERAT keys 2 of 2
MTLUSL keys 2 of 2
MEK_CASES keys 2 of 2
CONSILIUM keys 2 of 2 purposes 23
ONCOLOGY 1 dose 2.50 bsa empty key returned yes
ONCO_DIAGNOSTIC type 1 47-- linked yes
ONCO_DIAGNOSTIC type 2 --89 linked yes
ONCO_DECLINE 1 of 1 day 7
ONCO_USLUG keys 2 of 2
ONCO_MEDICALS on the first treatment 2
ONCO_MEDICALS on the second treatment 0
ONCO_DIRECTION 1 A08.30.013 4 370001 A06.09.005 11
ONCO_DIRECTION 2 - - - - 12
after delete 00 left 421"

# Two registries one after the other get different numbers also across
# connections (the generator is not per transaction).
repns=$(for _ in 1 2; do fbsql "$expertise" <<<"SET HEADING OFF; EXECUTE PROCEDURE GETREPN;"; done)
[[ $(echo "$repns" | sort -u | wc -l) -eq 2 ]] || fail "GETREPN repeated a number across connections: $repns"

hospitals=$(fbsql "$work/examples.fdb" <<'EOF'
SET HEADING OFF;
SELECT COUNT(*) || ' ' || COUNT(DISTINCT L.DIR) || ' ' || COUNT(L.DIRDNST) FROM LPU L
  JOIN LPU_MCOD LM ON LM.LPU_ID = L.ID;
EOF
)
expect "example hospitals" "$hospitals" "4 4 4"

# --- central segment --------------------------------------------------------

central_columns=$(fbsql "$central" <<'EOF'
SET HEADING OFF;
SELECT MON$SQL_DIALECT FROM MON$DATABASE;
SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PACIENT' ORDER BY 1;
EOF
)
expect "central segment columns" "$(echo "$central_columns" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" \
  "3 ANSWER DATE_1 DATE_2 DATE_BEGIN DATE_EDIT DATE_END DOCNUM DOCSER DR DR_P FAM FAM_P IM IM_P NPOLIS OT OT_P SPOLIS TERR_OMS"

# The identification query of the reception, with its parameters as literals:
# a newborn found by the representative's data, and the period marks.
ident=$(fbsql "$central" <<'EOF'
SET HEADING OFF;
INSERT INTO PACIENT (FAM, IM, OT, DR, FAM_P, IM_P, OT_P, DR_P, DATE_BEGIN, DATE_END, TERR_OMS, SPOLIS,
                     NPOLIS, DOCSER, DOCNUM, ANSWER, DATE_1, DATE_2, DATE_EDIT)
VALUES ('ПЕТРОВ', 'ИВАН', NULL, '15.03.2020', 'ПЕТРОВА', 'АННА', 'СЕРГЕЕВНА', '01.02.1990',
        '20.03.2020', '30.03.2020', '45000', NULL, '4512345678901234', '45 10', '123456', 1,
        '01.01.2020', '25.03.2020', '10.04.2020 12:00');
SELECT p.NPOLIS, iif(cast(coalesce(p.DATE_2,'31.12.9999') as Date) between '20.03.2020' and '30.03.2020', 1, 0) IsTerrChanged,
iif(p.date_2 < p.date_begin, 1, 0) PeriodIsNotMatch,
            iif(p.DATE_EDIT < '30.03.2020', 1, 0) IsTooEarlyIdent
FROM PACIENT p
WHERE (
        (p.fam=upper('петрова') and p.im=upper('анна') and coalesce(p.ot,'')=upper('сергеевна') and p.dr='01.02.1990' and 0='1010320201') or
        (p.fam_p=upper('петрова') and p.im_p=upper('анна') and p.ot_p=upper('сергеевна') and p.dr_p='01.02.1990' and 0<>'1010320201')
      ) and
      (p.date_begin = '20.03.2020' and p.date_end = '30.03.2020')
order by p.date_edit;
EOF
)
expect "central segment identification" "$(echo "$ident" | tr -s ' ')" "4512345678901234 1 0 0"

# --- PostgreSQL: acts and identity ------------------------------------------

if [[ -n ${QUORIN_TEST_PG:-} ]]; then
  pgsql() { PGCLIENTENCODING=UTF8 psql -X -q -At -v ON_ERROR_STOP=1 -d "$1" 2>&1 | sed '/^$/d'; }
  suffix=$$_$RANDOM
  for name in quorin_acts_$suffix quorin_identity_$suffix; do
    if psql -X -q -d "$QUORIN_TEST_PG" -c "CREATE DATABASE $name" >/dev/null; then
      pg_databases+=("$name")
    else
      fail "cannot create the PostgreSQL database $name"
    fi
  done
  acts="$QUORIN_TEST_PG dbname=quorin_acts_$suffix"
  identity="$QUORIN_TEST_PG dbname=quorin_identity_$suffix"
  "$mkdb" acts-pg "$acts" || fail "mkdb acts-pg"
  "$mkdb" identity-pg "$identity" || fail "mkdb identity-pg"

  # Two sanctions of one case without an act share the registry's act; one
  # with an act of its own keeps it; a long comment is cut to 250 characters.
  sank=$(pgsql "$acts" <<'EOF'
INSERT INTO Acts (ActNumber, DateStarts) VALUES ('А-17', '2024-04-02');
SELECT sp_set_sank(1, 10, '31.03.2024', 5, 37001, 45001, 100.5, 100.5, 0, 1, 207, 'Не зап.ни один док.', 2, -1, 0, 1);
SELECT sp_set_sank(1, 10, '2024-03-31', 5, 37001, 45001, 0, 100.5, 0, 1, 212, repeat('я', 300), 2, -1, 0, 2);
SELECT sp_set_sank(22, 10, '2024-03-31', 6, 37001, 45, 7, 7, 0, 1, 210, NULL, 2, (SELECT Id FROM Acts WHERE ActNumber = 'А-17'), 0, 1);
SELECT count(*), count(DISTINCT ID_AKT) FROM sank;
SELECT s.S_OSN, s.S_SUM, s.SUMV, length(s.S_COM), s.MCOD, s.SMO, s.PR_NOV, s.PARAM_GROUP, a.ActNumber
  FROM sank s JOIN Acts a ON a.Id = s.ID_AKT
 WHERE s.IDCASE = 5 AND s.DATE_REPORT = '31.03.2024' AND s.ID_REPORT = 10
   AND s.USL_OK IN (1, 11, 12, 22, 23, 24) AND s.S_TIP = 1
 ORDER BY s.S_CODE;
SELECT s.idcase FROM sank s
 WHERE s.idcase = 5 AND s.id_report = 10 AND s.DATE_REPORT = '31.03.2024' AND s.USL_OK = 1
   AND s.S_OSN IN (62, 212, 213);
SELECT a.ActNumber FROM sank s JOIN Acts a ON a.Id = s.ID_AKT WHERE s.IDCASE = 6;
EOF
)
  expect "acts database" "$sank" "3|2
207|100.5000|100.5000|19|37001|45001|1|0|10
212|0.0000|100.5000|250|37001|45001|2|0|10
5
А-17"

  polis=$(pgsql "$identity" <<'EOF'
INSERT INTO ident ("ENP", "MCOD", "SMO", "SMO_OK", "DATE_1", "DATE_2", "ODPOLIS", "EDPOLIS", "DR", date_edit)
VALUES ('4512345678901234', '37001', '45001', '37000', '2024-03-01', '2024-03-10', '2024-03-05', NULL,
        '2024-02-10', '2024-03-12 10:00');
INSERT INTO covid ("ENP") VALUES ('4512345678901234');
select "mo_prik", "ter", "smo_kod", "DATE_DEAD", "DATE_1", "DATE_2", "EDPOLIS", "ODPOLIS", is_correct_dates, is_correct_polis from
	(select
		i."MCOD" as mo_prik, i."SMO_OK" as ter, i."SMO" as smo_kod, d."DATE_DEAD", i."DATE_1", i."DATE_2", i."EDPOLIS", i."ODPOLIS",
		case when i."DATE_1" = '01.03.2024' and i."DATE_2" = '10.03.2024' then 1 else 0 end is_correct_dates,
		case when (
					(i."SMO_OK"='37000' and (i."ODPOLIS"<=i."DATE_1" or (i."DATE_1"-i."DR"<60 and i."ODPOLIS"<=i."DATE_2")) and (i."EDPOLIS" is null or i."EDPOLIS">=i."DATE_1")) or
					(i."SMO_OK"<>'37000' and i."ODPOLIS"<=i."DATE_1" and (i."EDPOLIS" is null or i."EDPOLIS">=i."DATE_2"))
				) then 1 else 0 end is_correct_polis
	from ident i
	left join dead d on d."ENP"='4512345678901234' and d."DATE_DEAD" between '01.03.2024' and '10.03.2024'
	where i."ENP"='4512345678901234' and i."SMO_OK" is not null and i."DATE_1" = '01.03.2024' and i."DATE_2" = '10.03.2024'
	order by i.date_edit desc
	limit 1) t;
SELECT c.id FROM public.covid c WHERE c."ENP" = '4512345678901234';
EOF
)
  expect "identity database" "$polis" "37001|37000|45001||2024-03-01|2024-03-10||2024-03-05|1|1
1"
else
  echo "QUORIN_TEST_PG is not set: the PostgreSQL scripts are not checked"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all schema checks passed"
