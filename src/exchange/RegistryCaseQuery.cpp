/*
 * Loads the cases of the chosen registries for one recipient from the database as a tree of cases,
 * ward stays, services and operations. One wide joined query builds the tree in a single pass, by
 * watching the case and stay ids change from row to row. Maps of pointers into the finished tree
 * are made next, and further queries use them to hang diagnoses, directions, medicines and
 * oncology rows on it. That order matters, because a pointer taken while the vectors still grow
 * could dangle. Bed profiles are looked up last, and the insurers have a small reader of their
 * own.
 */
#include "checks/FormatChecks.h"
#include "exchange/RegistryOutputDetail.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <map>
#include <unordered_map>

namespace quorin::exchange::detail {

namespace {

// The case query: one row per case, ward stay, service of the stay and
// operation of the stay, with the reference values of the stay's KSG on the
// discharge date. "%REPNS%" takes the registry parameters.
//
// A case whose ID_PR names another case is written only when that case's
// registry differs from its own in half, payment kind or hospital type (the
// three are compared one by one: their sum is equal for different registries).
constexpr const char* kRecipientCases =
    "select s.id_ill, s.idcase, s.family, s.name, s.father, s.pol, s.dr, s.dost, s.f_docs, s.d_seria, s.d_nomber,\n"
    " s.docdate, s.docorg, s.snils, s.okatog, s.kl_reg, s.kl_ray, s.kl_g, s.kl_punkt, s.kl_street, s.okatop,\n"
    " s.pr_nov, s.vpolis, s.seria, s.number, s.enp, s.polis, s.pol_obl, s.smo, s.smo_ok, s.mcod, s.prik_start,\n"
    " s.prik_finish, s.inv, s.mse, s.novor, s.vozrast, s.vozrastm, s.vnov_d, s.for_pom, s.napravlen, s.napr_date,\n"
    " s.dz, s.podr, s.nomib, s.in_stac, s.out_stac, s.in_stac_t, s.out_stac_t, s.kdmtl, s.vnov_m, s.sprav_date,\n"
    " s.kod_mess, s.rslt, s.ishod, s.os_sluch, s.vb_p, s.mtlcostmtl, s.dise_time, s.sum_mek,\n"
    " case when coalesce(s.onco_sluch, 0) = 1 then 1 else 0 end is_onco_sluch,\n"
    " r.repn, r.tip_stac, r.oplat, r.xmlrep, r.date_end, l.mcod lpu_mcod,\n"
    " pr.family p_family, pr.name p_name, pr.father p_father, pr.pol p_pol, pr.dr p_dr, pr.dost p_dost,\n"
    " m.id m_id, m.nom_mtl, m.vidmtl, m.oplat m_oplat, m.sl_id, m.vmp_met, m.recomment, m.extren, m.podr m_podr,\n"
    " m.pr_fed, m.pr_oms, m.profil_bed, m.tal_d, m.tal_p, m.tal_num, m.p_per, m.startd, m.finish, m.startd_t,\n"
    " m.finish_t, m.kdoms, m.first_diag, m.stac_diag, m.ds_onk, m.kod_mes, m.ksg_id, m.criteries, m.kash_mes,\n"
    " m.kod_mes_it, m.dreanim, m.intensiv, m.telemed, m.rslt m_rslt, m.ishod m_ishod, m.kuracia, m.prvs,\n"
    " m.vers_spec, m.iddokt, m.tarif, m.stan_obsl, m.stan_lecen, m.app_kd, m.c_zab, m.ocncost, m.cost_sf,\n"
    " m.onech_cost, m.cost_rmis, m.oplat_rmis,\n"
    " mu.id mu_id, mu.dokaz, mu.uslug mu_uslug, mu.kolvo,\n"
    " o.id o_id, o.vid_vme, o.uslug o_uslug, o.diag_usl, o.fio o_fio, o.iddokt o_iddokt, o.date_oper,\n"
    " o.date_end o_date_end, o.time_oper, o.time_end, o.anaesthes, o.prvs o_prvs, o.npl, o.multi, o.cost o_cost,\n"
    " v.vmp_kod,\n"
    " onc.id_onco, onc.id_cause, onc.id_stage, onc.id_tumor, onc.id_nodus, onc.id_metas, onc.dist_metas, onc.dose,\n"
    " onc.fractions, onc.weight, onc.height, onc.bsa,\n"
    " kd.koef kd_koef, bc.cost bc_cost, kc.kz, kc.kz2, uk.koef uk_koef\n"
    "from stacion s\n"
    "join reports r on r.repn = s.repn\n"
    "left join smo on smo.o_cod = s.polis\n"
    "join lpu l on l.id = r.lpu\n"
    "join mtl m on m.id_ill = s.id_ill\n"
    "left join parents pr on pr.id_ill = s.id_ill\n"
    "left join mtlusl mu on mu.id_ill = m.id_ill and mu.nom_mtl = m.nom_mtl\n"
    "left join operat o on o.id_ill = s.id_ill and o.nom_mtl = m.nom_mtl\n"
    "left join spr_vmp v on v.met_kod = m.vmp_met and v.datefrom <= s.out_stac\n"
    "  and (v.dateto >= s.out_stac or v.dateto is null)\n"
    "left join oncology onc on onc.id_ill = s.id_ill and onc.nom_mtl = m.nom_mtl\n"
    "left join koef_diff kd on kd.dbeg <= s.out_stac and (kd.dend >= s.out_stac or kd.dend is null)\n"
    "left join base_cost bc on bc.tp = (case when r.tip_stac = 1 then 1 else 5 end)\n"
    "  and bc.datebeg <= s.out_stac and (bc.dateend >= s.out_stac or bc.dateend is null)\n"
    "left join spr_ksg_cost kc on kc.ksg = m.ksg_id and kc.ts = (case when r.tip_stac = 1 then 1 else 5 end)\n"
    "  and kc.dbeg <= s.out_stac and (kc.dend >= s.out_stac or kc.dend is null)\n"
    "left join ur_koef uk on uk.date_beg <= s.out_stac and (uk.date_end >= s.out_stac or uk.date_end is null)\n"
    "  and uk.level_result = m.ur_cost\n"
    "where r.repn in (%REPNS%) and\n"
    "(s.polis = :smo or (1 = :inogor and r.inogor = '1')) and\n"
    "(s.id_pr is null or exists (select 1 from stacion s2 join reports r2 on r2.repn = s2.repn\n"
    "  where s2.id_ill = s.id_pr and (r2.inogor <> r.inogor or r2.oplat <> r.oplat or r2.tip_stac <> r.tip_stac)))\n"
    "order by coalesce(s.onco_sluch, 0), s.id_ill, m.nom_mtl, m.id, mu.id, o.id";

// What hangs off the cases and stays of the registries, one query each. Each
// starts from the registries' cases (STACION_REPN) and reaches their rows by
// their keys: the outer joins fix that order whatever the index statistics
// say, where the engine would read the child table of every registry of the
// database; a condition on the child row keeps only the rows an inner join
// kept.
constexpr const char* kCaseDiagnoses =
    "select d.mtl_id, d.status, d.diag, d.mes from stacion s left join diags d on d.mtl_id = s.id_ill\n"
    "where s.repn in (%REPNS%) and d.status in (12, 13) order by d.mtl_id, d.num, d.id";
// Here `mtl_id` holds the id of a stay, whereas in the query above the same column holds the id of
// a case. The status filter, 22 and 23 against 12 and 13, keeps the two uses apart.
constexpr const char* kStayDiagnoses =
    "select d.mtl_id, d.status, d.diag, d.mes from stacion s left join mtl m on m.id_ill = s.id_ill\n"
    "left join diags d on d.mtl_id = m.id\n"
    "where s.repn in (%REPNS%) and d.status in (22, 23) order by d.mtl_id, d.num, d.id";
// The test on `o.id_ill` drops the rows that the outer join fills with nulls for cases without a
// direction. Rows are appended to the stay as they come, so this sort order becomes the order of
// its list.
constexpr const char* kDirections =
    "select o.id_ill, o.nom_mtl, o.date_dir, o.napr_mo, o.dir_type, o.method, o.uslug_to\n"
    "from stacion s left join onco_direction o on o.id_ill = s.id_ill\n"
    "where s.repn in (%REPNS%) and o.id_ill is not null order by o.id_ill, o.nom_mtl, o.date_dir, o.uslug_to";
// Sorting by `id_cons` after the date gives councils of the same day a fixed order.
constexpr const char* kCouncils =
    "select c.id_ill, c.nom_mtl, c.pr_cons, c.dt_cons from stacion s left join consilium c on c.id_ill = s.id_ill\n"
    "where s.repn in (%REPNS%) and c.id_cons is not null order by c.id_ill, c.nom_mtl, c.dt_cons, c.id_cons";
// Reaches the stay by its id through `mtl`, unlike the two queries above, whose rows name the stay
// by case and stay number.
constexpr const char* kMedicines =
    "select l.mtl_id, l.mnn, l.tnn, l.forma, l.doz_ed, l.doz_val, l.kol_ed, l.kol_val, l.dbeg, l.dend\n"
    "from stacion s left join mtl m on m.id_ill = s.id_ill left join lekar l on l.mtl_id = m.id\n"
    "where s.repn in (%REPNS%) and l.mtl_id is not null order by l.mtl_id, l.dbeg, l.mnn";
// Puts the largest coefficient of a stay first, and the stay's list keeps that order.
constexpr const char* kCoefficients =
    "select k.mtl_id, k.koef_id, k.koef_value from stacion s left join mtl m on m.id_ill = s.id_ill\n"
    "left join mtl_kslp k on k.mtl_id = m.id\n"
    "where s.repn in (%REPNS%) and k.mtl_id is not null order by k.mtl_id, k.koef_value desc";
// The join to `oncology` is by case alone, so the records of all stays of a case are reached at
// once; `id_onco` then tells which record a row belongs to.
constexpr const char* kOncoDiagnostics =
    "select d.id_onco, d.diag_date, d.diag_type, d.id_g_s, d.id_g_t, d.id_mark, d.id_m_r, d.rec_rslt\n"
    "from stacion s left join oncology o on o.id_ill = s.id_ill left join onco_diagnostic d on d.id_onco = o.id_onco\n"
    "where s.repn in (%REPNS%) and d.id is not null order by d.id_onco, d.id";
constexpr const char* kOncoRefusals =
    "select d.id_onco, d.id_dec, d.date_dec\n"
    "from stacion s left join oncology o on o.id_ill = s.id_ill left join onco_decline d on d.id_onco = o.id_onco\n"
    "where s.repn in (%REPNS%) and d.id is not null order by d.id_onco, d.id";
// `id_onc_usl` is selected although the service does not store it: the drugs are matched to their
// services by it.
constexpr const char* kOncoServices =
    "select u.id_onco, u.id_onc_usl, u.id_u_type, u.id_surgery, u.id_t_line, u.id_t_cycle, u.id_r_type, u.reflex\n"
    "from stacion s left join oncology o on o.id_ill = s.id_ill left join onco_uslug u on u.id_onco = o.id_onco\n"
    "where s.repn in (%REPNS%) and u.id_onc_usl is not null order by u.id_onco, u.id_onc_usl";
// One level deeper than the other oncology queries: its rows name a service, not a record, so the
// services must be registered before these rows can be placed.
constexpr const char* kOncoDrugs =
    "select d.id_onc_usl, d.code_drug, d.code_schem, d.date_inj\n"
    "from stacion s left join oncology o on o.id_ill = s.id_ill left join onco_uslug u on u.id_onco = o.id_onco\n"
    "left join onco_medicals d on d.id_onc_usl = u.id_onc_usl\n"
    "where s.repn in (%REPNS%) and d.id_onc_usl is not null\n"
    "order by d.id_onc_usl, d.code_drug, d.code_schem, d.date_inj";
// The profile of a stay without one of its own, through its bed profile.
constexpr const char* kProfileOfBed =
    "select first 1 pb.id_mp from profil_bed pb join fed_to_vidir f on f.kod_new = pb.id_mp\n"
    "where pb.bed_id = :bed and f.kod_old = :pr_oms and pb.datebeg <= :out_stac\n"
    "and (pb.dateend >= :out_stac or pb.dateend is null)";
// There is no `order by`, so the insurers come in whatever order the engine gives them.
constexpr const char* kInsurers = "select o_cod, o_terr, smocod, terr_okato, ogrn from smo";

// Puts `count` numbered parameters in place of the marker. The caller must bind exactly that many
// values under the same "repn" prefix, and `count` must be at least 1, since an empty `in ()` is
// not valid here. Only the first marker is replaced; a text without one makes std::string::replace
// throw std::out_of_range.
std::string withRepns(std::string_view sql, std::size_t count)
{
    std::string text(sql);
    const std::string_view marker = "%REPNS%";
    text.replace(text.find(marker), marker.size(), db::numberedParams("repn", count));
    return text;
}

// Hands the rows back by value, so that they outlive the statement, which ends with this function.
// The oncology services rely on it: their rows are moved aside and read a second time.
std::vector<db::Row> readAll(db::Transaction& tr, std::string_view sql, const std::vector<std::int32_t>& repns,
                             const char* step)
{
    db::Statement query(tr, withRepns(sql, repns.size()), step);
    db::bindNumbered(query, "repn", repns);
    return query.all();
}

// A null column becomes an empty text, so the records cannot tell the two apart. SL_ID is the one
// text column read differently, to keep that difference.
std::string text(const db::Row& row, std::string_view name)
{
    return row[name].textOr("");
}

OptInt integer(const db::Row& row, std::string_view name)
{
    return row[name].optInt();
}

OptDouble number(const db::Row& row, std::string_view name)
{
    return row[name].optDouble();
}

OptDate date(const db::Row& row, std::string_view name)
{
    return row[name].optDate();
}

// Null becomes zero, which lets the amounts of the stays be added up without a test for null.
Money money(const db::Row& row, std::string_view name)
{
    return row[name].moneyOr(Money());
}

// The number is cast without being compared with the enumerators, so a value that has none is kept
// as it is. Code that switches on the result needs a default branch.
template <typename Kind>
std::optional<Kind> kindOf(const db::Row& row, std::string_view name)
{
    const OptInt value = row[name].optInt();
    return value ? std::optional<Kind>(static_cast<Kind>(*value)) : std::nullopt;
}

// Takes the columns that repeat in every row of a case, so it runs only on the first of them. What
// belongs to the OutputCase around the record, such as the registry number and its end date, is
// filled by the caller.
void readCase(const db::Row& row, RegistryCase& c)
{
    c.idIll = row["ID_ILL"].toInt();
    c.stacType = kindOf<common::StacType>(row, "TIP_STAC");
    c.payKind = kindOf<common::PaymentKind>(row, "OPLAT");
    c.family = text(row, "FAMILY");
    c.name = text(row, "NAME");
    c.father = text(row, "FATHER");
    c.pol = integer(row, "POL");
    c.dr = date(row, "DR");
    c.dost = text(row, "DOST");
    // Filled by position, so the order here must follow the order of the members. A case with no
    // row in `parents` gets empty texts and unset values.
    c.parent = {text(row, "P_FAMILY"), text(row, "P_NAME"),  text(row, "P_FATHER"),
                integer(row, "P_POL"), date(row, "P_DR"), text(row, "P_DOST")};
    c.fDocs = integer(row, "F_DOCS");
    c.dSeria = text(row, "D_SERIA");
    c.dNomber = text(row, "D_NOMBER");
    c.docDate = text(row, "DOCDATE");
    c.docOrg = text(row, "DOCORG");
    c.snils = text(row, "SNILS");
    c.okatog = text(row, "OKATOG");
    c.klReg = text(row, "KL_REG");
    c.klRay = text(row, "KL_RAY");
    c.klG = text(row, "KL_G");
    c.klPunkt = text(row, "KL_PUNKT");
    c.klStreet = text(row, "KL_STREET");
    c.okatop = text(row, "OKATOP");
    c.prNov = integer(row, "PR_NOV");
    c.vpolis = integer(row, "VPOLIS");
    c.seria = text(row, "SERIA");
    c.number = text(row, "NUMBER");
    c.enp = text(row, "ENP");
    c.polis = text(row, "POLIS");
    c.polObl = text(row, "POL_OBL");
    c.smo = text(row, "SMO");
    c.smoOk = text(row, "SMO_OK");
    c.mcod = text(row, "MCOD");
    c.prikStart = date(row, "PRIK_START");
    c.prikFinish = date(row, "PRIK_FINISH");
    c.inv = integer(row, "INV");
    c.mse = integer(row, "MSE");
    c.novor = integer(row, "NOVOR");
    c.vozrast = integer(row, "VOZRAST");
    c.vozrastm = integer(row, "VOZRASTM");
    c.vnovD = integer(row, "VNOV_D");
    c.idcase = integer(row, "IDCASE");
    c.forPom = integer(row, "FOR_POM");
    c.napravlen = integer(row, "NAPRAVLEN");
    c.naprDate = date(row, "NAPR_DATE");
    c.dz = date(row, "DZ");
    c.podr = integer(row, "PODR");
    c.nomib = text(row, "NOMIB");
    c.inStac = date(row, "IN_STAC");
    c.outStac = date(row, "OUT_STAC");
    c.inStacT = text(row, "IN_STAC_T");
    c.outStacT = text(row, "OUT_STAC_T");
    c.kdmtl = integer(row, "KDMTL");
    c.vnovM = integer(row, "VNOV_M");
    c.spravDate = date(row, "SPRAV_DATE");
    c.kodMess = text(row, "KOD_MESS");
    c.rslt = integer(row, "RSLT");
    c.ishod = integer(row, "ISHOD");
    c.osSluch = integer(row, "OS_SLUCH");
    c.vbP = integer(row, "VB_P");
    c.mtlcostmtl = number(row, "MTLCOSTMTL");
    c.diseTime = integer(row, "DISE_TIME");
    c.sumMek = money(row, "SUM_MEK");
}

// A stay for which the outer join found no oncology row keeps `oncology` unset. The record does
// not store its own ID_ONCO; the caller keeps that number in a map by stay, to place the child
// rows later.
void readOncology(const db::Row& row, WardStay& s)
{
    if (row["ID_ONCO"].isNull())
        return;
    Oncology& o = s.oncology.emplace();
    o.idCause = integer(row, "ID_CAUSE");
    o.idStage = integer(row, "ID_STAGE");
    o.idTumor = integer(row, "ID_TUMOR");
    o.idNodus = integer(row, "ID_NODUS");
    o.idMetas = integer(row, "ID_METAS");
    o.distMetas = integer(row, "DIST_METAS");
    o.dose = number(row, "DOSE");
    o.fractions = integer(row, "FRACTIONS");
    o.weight = number(row, "WEIGHT");
    o.height = integer(row, "HEIGHT");
    o.bsa = number(row, "BSA");
}

// Runs on the first row of a stay. The columns read here are the same in all rows that the
// services and operations of the stay add, so the later rows need not be read for them.
void readStay(const db::Row& row, WardStay& s)
{
    s.id = row["M_ID"].toInt();
    s.nomMtl = integer(row, "NOM_MTL");
    s.vidmtl = integer(row, "VIDMTL");
    s.oplat = kindOf<common::PaymentKind>(row, "M_OPLAT");
    // Read as an optional text, so a stay whose SL_ID is null stays distinct from one whose SL_ID
    // is empty.
    s.slId = row["SL_ID"].optText();
    s.vmpKod = text(row, "VMP_KOD");
    s.vmpMet = integer(row, "VMP_MET");
    s.recomment = text(row, "RECOMMENT");
    s.extren = integer(row, "EXTREN");
    s.podr = integer(row, "M_PODR");
    s.prFed = integer(row, "PR_FED");
    s.profilBed = integer(row, "PROFIL_BED");
    s.talD = date(row, "TAL_D");
    s.talP = date(row, "TAL_P");
    s.talNum = text(row, "TAL_NUM");
    s.pPer = integer(row, "P_PER");
    s.startd = date(row, "STARTD");
    s.finish = date(row, "FINISH");
    s.startdT = text(row, "STARTD_T");
    s.finishT = text(row, "FINISH_T");
    s.kdoms = integer(row, "KDOMS");
    s.firstDiag = text(row, "FIRST_DIAG");
    s.stacDiag = text(row, "STAC_DIAG");
    s.dsOnk = integer(row, "DS_ONK");
    readOncology(row, s);
    s.kodMes = text(row, "KOD_MES");
    s.ksgId = text(row, "KSG_ID");
    // Worked out from `ksgId`, so it has to come after the line that reads it.
    s.ksgCodeKind = checks::ksgCodeKind(s.ksgId);
    // These five values come from reference tables joined on the discharge date. `kz`, `kz2` and
    // `baseCost` are taken from rows of type 1 when `tip_stac` is 1 and of type 5 otherwise. A
    // value stays unset when no reference row covers the date, and all five do when the case has
    // no discharge date.
    s.kz = number(row, "KZ");
    s.kz2 = number(row, "KZ2");
    s.baseCost = number(row, "BC_COST");
    s.koefDiff = number(row, "KD_KOEF");
    s.urKoef = number(row, "UK_KOEF");
    s.criteries = text(row, "CRITERIES");
    s.kashMes = integer(row, "KASH_MES");
    s.kodMesIt = text(row, "KOD_MES_IT");
    s.dreanim = text(row, "DREANIM");
    s.intensiv = integer(row, "INTENSIV");
    s.telemed = integer(row, "TELEMED");
    s.rslt = integer(row, "M_RSLT");
    s.ishod = integer(row, "M_ISHOD");
    s.kuracia = integer(row, "KURACIA");
    s.prvs = integer(row, "PRVS");
    s.versSpec = text(row, "VERS_SPEC");
    s.iddokt = text(row, "IDDOKT");
    s.tarif = number(row, "TARIF");
    s.stanObsl = integer(row, "STAN_OBSL");
    s.stanLecen = integer(row, "STAN_LECEN");
    s.appKd = integer(row, "APP_KD");
    s.cZab = integer(row, "C_ZAB");
    s.ocncost = money(row, "OCNCOST");
    s.costSf = money(row, "COST_SF");
    s.onechCost = money(row, "ONECH_COST");
    s.costRmis = money(row, "COST_RMIS");
    s.oplatRmis = integer(row, "OPLAT_RMIS");
}

// A joined row can carry an operation, a service, both or neither. The two joins are independent,
// so a stay with two services and three operations gives six rows, in which each service appears
// three times and each operation twice. The pairs are kept as they come, and the ids tell a repeat
// from a new entry.
ServiceRow readServiceRow(const db::Row& row)
{
    ServiceRow result;
    if (!row["O_ID"].isNull()) {
        Operation& op = result.operation.emplace();
        op.id = row["O_ID"].toInt();
        op.vidVme = text(row, "VID_VME");
        op.uslug = text(row, "O_USLUG");
        op.diagUsl = text(row, "DIAG_USL");
        op.fio = text(row, "O_FIO");
        op.iddokt = text(row, "O_IDDOKT");
        op.dateOper = date(row, "DATE_OPER");
        op.dateEnd = date(row, "O_DATE_END");
        op.timeOper = text(row, "TIME_OPER");
        op.timeEnd = text(row, "TIME_END");
        op.anaesthes = integer(row, "ANAESTHES");
        op.prvs = integer(row, "O_PRVS");
        op.npl = integer(row, "NPL");
        op.multi = number(row, "MULTI");
        op.cost = money(row, "O_COST");
    }
    if (!row["MU_ID"].isNull()) {
        Service& service = result.service.emplace();
        service.id = row["MU_ID"].toInt();
        service.dokaz = date(row, "DOKAZ");
        service.uslug = text(row, "MU_USLUG");
        service.kolvo = integer(row, "KOLVO");
    }
    return result;
}

// Where the rows that hang off the cases go: a case, a stay by its id, a
// stay by case and stay number, an oncology record, an oncology service.
struct Places {
    // Keyed by ID_ILL. The pointers lead into the result's own vectors and own nothing.
    std::unordered_map<std::int64_t, RegistryCase*> cases;
    std::unordered_map<std::int64_t, WardStay*> stays;
    // An ordered map, because the standard library has no hash for std::pair. A missing stay
    // number counts as 0 both when the map is filled and when it is searched.
    std::map<std::pair<std::int64_t, std::int64_t>, WardStay*> staysByNumber;
    // Keyed by ID_ONCO; each pointer leads to the record held inside a stay's optional.
    std::unordered_map<std::int64_t, Oncology*> oncology;
    // Keyed by ID_ONC_USL. It stays empty until addOncologyRows has appended all services, while
    // the other maps are filled before any helper runs.
    std::unordered_map<std::int64_t, OncoService*> oncoServices;

    // Gives the stored pointer, or null for an unknown key. Unknown keys are normal: the child
    // queries read all cases of the registries, whereas the main query takes only those of one
    // recipient, so rows of the others are skipped by the caller's `if`.
    template <typename Map, typename Key>
    static auto find(const Map& map, const Key& key) -> decltype(map.begin()->second)
    {
        const auto at = map.find(key);
        return at == map.end() ? nullptr : at->second;
    }
    // For rows that name their stay by case and stay number and carry no stay id.
    WardStay* stayOf(const db::Row& row) const
    {
        return find(staysByNumber, std::pair{row["ID_ILL"].toInt(), row["NOM_MTL"].intOr(0)});
    }
};

// Both queries return the owner's key as MTL_ID, but the first is looked up among the cases and
// the second among the stays; swapping the maps would hang diagnoses on unrelated owners. The rows
// arrive sorted by `num` and `id` within an owner, and appending keeps that order.
void addDiagnoses(db::Transaction& tr, const std::vector<std::int32_t>& repns, Places& places)
{
    for (const auto& row : readAll(tr, kCaseDiagnoses, repns, "Выгрузка реестра: диагнозы случаев"))
        if (RegistryCase* c = Places::find(places.cases, row["MTL_ID"].toInt()))
            c->diagnoses.push_back({integer(row, "STATUS"), text(row, "DIAG"), text(row, "MES")});
    for (const auto& row : readAll(tr, kStayDiagnoses, repns, "Выгрузка реестра: диагнозы отделений"))
        if (WardStay* s = Places::find(places.stays, row["MTL_ID"].toInt()))
            s->diagnoses.push_back({integer(row, "STATUS"), text(row, "DIAG"), text(row, "MES")});
}

// Directions and councils find their stay by case and stay number, medicines and coefficients by
// the stay's id. The entries are filled by position, so a change in the order of a structure's
// members has to be repeated here.
void addStayRows(db::Transaction& tr, const std::vector<std::int32_t>& repns, Places& places)
{
    for (const auto& row : readAll(tr, kDirections, repns, "Выгрузка реестра: направления"))
        if (WardStay* s = places.stayOf(row))
            s->directions.push_back({date(row, "DATE_DIR"), integer(row, "NAPR_MO"), integer(row, "DIR_TYPE"),
                                     integer(row, "METHOD"), text(row, "USLUG_TO")});
    for (const auto& row : readAll(tr, kCouncils, repns, "Выгрузка реестра: консилиумы"))
        if (WardStay* s = places.stayOf(row))
            s->councils.push_back({integer(row, "PR_CONS"), date(row, "DT_CONS")});
    for (const auto& row : readAll(tr, kMedicines, repns, "Выгрузка реестра: лекарства"))
        if (WardStay* s = Places::find(places.stays, row["MTL_ID"].toInt()))
            s->medicines.push_back({integer(row, "MNN"), integer(row, "TNN"), integer(row, "FORMA"),
                                    integer(row, "DOZ_ED"), number(row, "DOZ_VAL"), integer(row, "KOL_ED"),
                                    number(row, "KOL_VAL"), date(row, "DBEG"), date(row, "DEND")});
    for (const auto& row : readAll(tr, kCoefficients, repns, "Выгрузка реестра: коэффициенты"))
        if (WardStay* s = Places::find(places.stays, row["MTL_ID"].toInt()))
            s->coefficients.push_back({integer(row, "KOEF_ID"), number(row, "KOEF_VALUE")});
}

void addOncologyRows(db::Transaction& tr, const std::vector<std::int32_t>& repns, Places& places)
{
    // Without an oncology record there is nothing to hang the rows on, and the four queries below
    // are spared.
    if (places.oncology.empty())
        return;
    for (const auto& row : readAll(tr, kOncoDiagnostics, repns, "Выгрузка реестра: онкодиагностика"))
        if (Oncology* o = Places::find(places.oncology, row["ID_ONCO"].toInt()))
            o->diagnostics.push_back({date(row, "DIAG_DATE"), integer(row, "DIAG_TYPE"), integer(row, "ID_G_S"),
                                      integer(row, "ID_G_T"), integer(row, "ID_MARK"), integer(row, "ID_M_R"),
                                      integer(row, "REC_RSLT")});
    for (const auto& row : readAll(tr, kOncoRefusals, repns, "Выгрузка реестра: отказы"))
        if (Oncology* o = Places::find(places.oncology, row["ID_ONCO"].toInt()))
            o->refusals.push_back({integer(row, "ID_DEC"), date(row, "DATE_DEC")});
    // The services first, all of them, so that the pointers to them stay put.
    std::vector<std::pair<Oncology*, db::Row>> services;
    for (auto& row : readAll(tr, kOncoServices, repns, "Выгрузка реестра: онкоуслуги"))
        if (Oncology* o = Places::find(places.oncology, row["ID_ONCO"].toInt())) {
            // Appending may move the services already in this vector, so no pointer to one is
            // taken in this loop. The drugs come with the last query, once the services have
            // settled.
            o->services.push_back({integer(row, "ID_U_TYPE"), integer(row, "ID_SURGERY"), integer(row, "ID_T_LINE"),
                                   integer(row, "ID_T_CYCLE"), integer(row, "ID_R_TYPE"), integer(row, "REFLEX"), {}});
            // The row is kept with its record because the ID_ONC_USL needed below is not stored in
            // the service. It is moved only after its values have been read.
            services.emplace_back(o, std::move(row));
        }
    // Counts the services of each record that are already registered, which is also the index of
    // the next one, since this pass repeats the order of the appends. Rows of records A, B, A give
    // A's service 0, B's service 0 and A's service 1. A record not met before starts at 0, because
    // operator[] creates its count as zero.
    std::unordered_map<Oncology*, std::size_t> next;
    for (const auto& [o, row] : services)
        places.oncoServices[row["ID_ONC_USL"].toInt()] = &o->services[next[o]++];
    // A drug is placed through its service's id, so this loop has to follow the one that fills
    // `oncoServices`.
    for (const auto& row : readAll(tr, kOncoDrugs, repns, "Выгрузка реестра: онкопрепараты"))
        if (OncoService* u = Places::find(places.oncoServices, row["ID_ONC_USL"].toInt()))
            u->drugs.push_back({text(row, "CODE_DRUG"), text(row, "CODE_SCHEM"), date(row, "DATE_INJ")});
}

// The profile that the bed profile gives a stay without one of its own.
void addProfilesOfBed(db::Transaction& tr, std::vector<OutputCase>& cases,
                      const std::unordered_map<std::int64_t, OptInt>& prOms)
{
    // Created at the first stay that needs it and then used again with new values, so a recipient
    // without such stays runs no query at all.
    std::optional<db::Statement> query;
    for (OutputCase& c : cases)
        for (WardStay& s : c.record.stays) {
            // A stay with `prFed` has a profile already. The bed profile and the discharge date
            // are both parameters of the query, so a stay lacking either is passed over.
            if (s.prFed || !s.profilBed || !c.record.outStac)
                continue;
            // PR_OMS is not a member of the stay, so it comes in by stay id. The query compares
            // `kod_old` with it, and a null there could match no row, so the stay is skipped.
            const auto oms = prOms.find(s.id);
            if (oms == prOms.end() || !oms->second)
                continue;
            if (!query)
                query.emplace(tr, kProfileOfBed, "Выгрузка реестра: профиль койки");
            query->set("bed", *s.profilBed).set("pr_oms", *oms->second).set("out_stac", *c.record.outStac);
            // The query asks for its first row only. When there is none, `profilOfBed` is left
            // untouched.
            if (const auto row = query->maybeOne())
                s.profilOfBed = row->at(0).optInt();
        }
}

} // namespace

// A case is taken when its `polis` equals `selection.smo`, or when `selection.inogor` is 1 and its
// registry is marked `inogor`. The result keeps the order of the query: by `onco_sluch`, with null
// counted as 0, then by case id, and within a case by stay number.
RecipientCases readRecipientCases(db::Transaction& expertise, const CaseSelection& selection)
{
    RecipientCases result;
    // Besides saving the queries, this keeps withRepns from building an empty list of parameters,
    // for the main query and for the helpers alike.
    if (selection.repns.empty())
        return result;
    db::Statement query(expertise, withRepns(kRecipientCases, selection.repns.size()), "Выгрузка реестра");
    db::bindNumbered(query, "repn", selection.repns);
    query.set("smo", selection.smo).set("inogor", selection.inogor);

    // A case's rows follow each other; a stay's rows too.
    std::unordered_map<std::int64_t, OptInt> prOms;
    std::unordered_map<std::int64_t, std::int64_t> oncoIds; // by stay
    query.open();
    while (query.next()) {
        const db::Row& row = query.row();
        const std::int64_t idIll = row["ID_ILL"].toInt();
        // A new case starts where ID_ILL differs from that of the last case. This holds only
        // because the query sorts by it: ids 7, 7, 9 make two cases, but 7, 9, 7 would make three,
        // with case 7 split in two.
        if (result.cases.empty() || result.cases.back().record.idIll != idIll) {
            // These values describe the output as a whole and come from its very first row; each
            // case still keeps the number and end date of its own registry below. A null XMLREP
            // counts as 0 and so sets `dbfSourced`. With no rows at all the three keep their
            // defaults.
            if (result.cases.empty()) {
                result.dbfSourced = row["XMLREP"].intOr(0) == 0;
                result.lpuMcod = text(row, "LPU_MCOD");
                result.firstRegistryEnd = date(row, "DATE_END");
            }
            OutputCase& c = result.cases.emplace_back();
            readCase(row, c.record);
            c.onco = row["IS_ONCO_SLUCH"].intOr(0) == 1;
            c.repn = static_cast<std::int32_t>(row["REPN"].toInt());
            c.registryEnd = date(row, "DATE_END");
        }
        // Looked up anew for each row, because adding a case may have moved the earlier ones in
        // memory.
        RegistryCase& c = result.cases.back().record;
        const std::int64_t stayId = row["M_ID"].toInt();
        // The same test one level down. A case just added has no stays, so its first row opens
        // one; after that the sort by `nom_mtl` and `m.id` keeps the rows of a stay together.
        if (c.stays.empty() || c.stays.back().id != stayId) {
            readStay(row, c.stays.emplace_back());
            // PR_OMS and ID_ONCO are set aside by stay id because the stay has no member for them,
            // and both are needed after this loop.
            prOms[stayId] = integer(row, "PR_OMS");
            if (!row["ID_ONCO"].isNull())
                oncoIds[stayId] = row["ID_ONCO"].toInt();
        }
        // A stay with neither services nor operations still has one joined row, with nulls in both
        // places. It creates the stay but adds no service row.
        ServiceRow serviceRow = readServiceRow(row);
        if (serviceRow.operation || serviceRow.service)
            c.stays.back().serviceRows.push_back(std::move(serviceRow));
    }

    // Every case and stay is in place now: their addresses stay put.
    Places places;
    // From here on no case or stay may be added or removed, as that would break the pointers. The
    // helpers append only to the lists inside them. The maps end with this function, before the
    // caller can change the result.
    for (OutputCase& c : result.cases) {
        places.cases[c.record.idIll] = &c.record;
        for (WardStay& s : c.record.stays) {
            places.stays[s.id] = &s;
            // Stays of one case that share a number, or that both lack one, share this key too.
            // The last of them takes it, and with it the directions and councils of that number.
            places.staysByNumber[{c.record.idIll, s.nomMtl.value_or(0)}] = &s;
            // ID_ONCO was read from the same row as the stay, so an entry here and a filled
            // `oncology` go together.
            if (const auto onco = oncoIds.find(s.id); onco != oncoIds.end() && s.oncology)
                places.oncology[onco->second] = &*s.oncology;
        }
    }
    // The cases and stays must be in the maps before these helpers run, for a row whose owner is
    // not found is passed over without an error.
    addDiagnoses(expertise, selection.repns, places);
    addStayRows(expertise, selection.repns, places);
    addOncologyRows(expertise, selection.repns, places);
    // Walks the cases themselves and needs no map of places, only the PR_OMS values gathered while
    // reading.
    addProfilesOfBed(expertise, result.cases, prOms);
    return result;
}

// Reads the whole `smo` table, whatever recipient is being written. The entries are filled by
// position, in the order of the selected columns, and null columns become empty texts.
std::vector<Insurer> readInsurers(db::Transaction& expertise)
{
    std::vector<Insurer> insurers;
    for (const auto& row : db::Statement(expertise, kInsurers, "Выгрузка реестра: страховые компании").all())
        insurers.push_back({text(row, "O_COD"), text(row, "O_TERR"), text(row, "SMOCOD"), text(row, "TERR_OKATO"),
                            text(row, "OGRN")});
    return insurers;
}

} // namespace quorin::exchange::detail
