#include "KsgFixture.h"
#include "OtherRegistries.h"

#include <map>

using namespace quorin;
using namespace quorin::test;
using common::PaymentKind;

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

// A column as the tests compare it: its text, or "null".
std::string shown(const db::Value& value)
{
    return value.isNull() ? "null" : value.toText();
}

// The MTL columns that the completion of a KSG case writes, for a stay of kd
// days written with a KSG price (0 for a losing stay) and its services.
Columns ksgWritten(int kd, const char* ocncost, const char* price, const char* ksg, const char* baseCost,
                   const std::string& comment, const char* kfCom = "")
{
    const std::string days = std::to_string(kd);
    return {{"KD", days},          {"KDFMTL", days},       {"KDOMS", days},        {"KDMES", days},
            {"KDSVMES", days},     {"KDNOT", "0"},         {"OCNCOST", ocncost},   {"DOPCOST", "0"},
            {"COP1COST", "0"},     {"COP2COST", "0"},      {"COP3COST", "0"},      {"PR_OMS", "1"},
            {"OCNCOSTPOMES", price}, {"OCNCOSTSVMES", "0"}, {"COSTINTENSIV", "0"},  {"APP_COST", "0"},
            {"MOD_FFOMS_COST", "0"}, {"MOD_VIDIR_COST", "0"}, {"MOD_KD", "0"},      {"MOD_TRAIN_COST", "0"},
            {"KSG_ID", ksg},       {"ONECH_COST", "0"},    {"KF_COST", "null"},    {"UR_COST", "ur2"},
            {"CALC_COMMENT", comment}, {"CALC_KF", kfCom}, {"KSG_BASE_COST", baseCost}, {"TARIF", price}};
}

// The columns of a stay the cost run leaves as they were loaded, but maybe
// its days.
Columns untouched(const char* kd, const char* otherDays)
{
    return {{"KD", kd},           {"KDOMS", otherDays},    {"KDFMTL", otherDays}, {"KDMES", otherDays},
            {"OCNCOST", "1234.5"}, {"OCNCOSTPOMES", "null"}, {"KSG_ID", "null"}, {"UR_COST", "x"},
            {"CALC_COMMENT", "старый"}, {"CALC_KF", "t=1,k=1;"}, {"TARIF", "7"}};
}

class CostLoop : public KsgDb {
protected:
    void expectColumns(const db::Row& row, const Columns& expected)
    {
        for (const auto& [column, value] : expected)
            EXPECT_EQ(shown(row[column]), value) << column;
    }

    // Every row of a table as text, in the given order.
    std::vector<std::string> dump(const std::string& sql)
    {
        std::vector<std::string> out;
        for (const auto& row : rows(sql)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i)
                line += row.columns()[i] + "=" + shown(row.at(i)) + ";";
            out.push_back(line);
        }
        return out;
    }

    static Stay inFebruary(int idIll, int nom, int from, int to, const std::string& diag)
    {
        return {.idIll = idIll, .nom = nom, .outStac = date(10, 2, 2021), .startd = date(from, 2, 2021),
                .finish = date(to, 2, 2021), .stacDiag = diag};
    }
};

// A registry of February 2021 priced from the cost cursor: each written row
// against the values worked out by hand, the same rows after a second run,
// and each KSG case finished once, the last by the pass after the last row.
TEST_F(CostLoop, PricesARegistryEndToEnd)
{
    exec("insert into lst_koiki (tip, oms, datebeg) values (1, 2, :d)", {{"d", date(1, 1, 2019)}});
    exec("insert into koeff (id, npr, zkoeff, datebeg) values (31, 3, 1.2, :d)", {{"d", date(1, 1, 2019)}});
    exec("insert into koeff (id, vidir_npr, zkoeff, datebeg) values (32, 103, 0.2, :d)", {{"d", date(1, 1, 2019)}});
    addRule({.ksg = "st01", .mkb = "J18.0"});
    addRule({.ksg = "st02", .mkb = "J20.0"});
    addRule({.ksg = "a1", .mkb = "I20.0", .gr = 6});
    addRule({.ksg = "a2", .mkb = "I21.0", .gr = 7, .cost = 20000});
    addRule({.ksg = "k1", .mkb = "K35.8", .cost = 15000});
    addRule({.ksg = "n1", .mkb = "N10", .cost = 8000});
    addRule({.ksg = "op1", .uslug = "p1", .gr = 8, .sgr = 1, .cost = 30000});
    addRule({.ksg = "op2", .uslug = "p2", .gr = 8, .sgr = 2, .cost = 20000});

    // 1: app gives 1.2; 2: two days, interrupted; 3: two stays of the
    // letter I; 4: the letters K and N; 5: a paired operation over two stays.
    addStay({.idIll = 1, .outStac = date(10, 2, 2021), .startd = date(31, 1, 2021), .finish = date(10, 2, 2021),
             .stacDiag = "J18.0"});
    exec("update mtl set app_kd = 2 where id = 11");
    addStay(inFebruary(2, 1, 8, 10, "J20.0"));
    addStay(inFebruary(3, 1, 1, 5, "I20.0"));
    addStay(inFebruary(3, 2, 5, 10, "I21.0"));
    addStay(inFebruary(4, 1, 1, 5, "K35.8"));
    addStay(inFebruary(4, 2, 5, 10, "N10"));
    addStay(inFebruary(5, 1, 1, 5, "S72.0"));
    addStay(inFebruary(5, 2, 5, 10, "S72.0"));
    addService(5, 1, "p1", 0, 1, date(2, 2, 2021));
    addService(5, 2, "p2", 0, 1, date(6, 2, 2021));
    // Discharged before them: 7 with MEK sums, 8 without a plan.
    Stay mek = inFebruary(7, 1, 1, 6, "I20.0");
    mek.outStac = date(9, 2, 2021);
    mek.sumMek = 500;
    addStay(mek);
    Stay noPlan = inFebruary(8, 1, 1, 6, "I20.0");
    noPlan.outStac = date(9, 2, 2021);
    noPlan.profilBed = 41;
    addStay(noPlan);
    // 6: a high-tech stay, priced in the run of its payment kind.
    exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (99, 5, 6, 1, 40, 2021, 10)");
    exec("insert into spr_vmp (id, vmp_mes, met_kod, grp, cost, datefrom) values (10, '1234', 100, '12', 150000, :d)",
         {{"d", date(1, 1, 2019)}});
    Stay vmp = inFebruary(6, 1, 1, 10, "C18.0");
    vmp.startd = date(31, 1, 2021);
    vmp.kodMes = "01.234";
    vmp.vmpMet = 100;
    vmp.vmpGroup = "12";
    addStay(vmp, 6);

    std::vector<int> finishedCases;
    auto seams = costing::KsgSeams::standard();
    seams.finishCaseKsg = [&](costing::CostDriver& d) {
        finishedCases.push_back(d.state().ksgCaseId);
        costing::finishCaseKsg(d);
    };
    std::vector<std::string> first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        finishedCases.clear();
        state.zeroCostCases.clear();
        totals.reset();
        costLoop(*driver(inputs(2021), seams), costCursor(PaymentKind::Oms));
        costLoop(*driver(inputs(2021, PaymentKind::Vmp)), costCursor(PaymentKind::Vmp));
        EXPECT_EQ(finishedCases, (std::vector<int>{1, 2, 3, 4, 5}));

        expectColumns(mtl(11), ksgWritten(10, "12000", "12000", "st01", "10000", "MKBG_0||10000*(1+0.2(app))",
                                          "t=31,k=1.2;"));
        expectColumns(mtl(21), ksgWritten(2, "2000", "2000", "st02", "10000",
                                          "MKBG_0||10000*0.2 <= (interrupted, KD <= 3, no_operation) ",
                                          "t=32,k=0.2;"));
        expectColumns(mtl(31), ksgWritten(4, "0", "0", "a1", "10000",
                                          "MKBG_0||10000; ZERO(10000 (P-0) <20000 (P-0))"));
        expectColumns(mtl(32), ksgWritten(5, "20000", "20000", "a2", "20000", "MKBG_0||20000"));
        expectColumns(mtl(41), ksgWritten(4, "15000", "15000", "k1", "15000", "MKBG_0||15000"));
        expectColumns(mtl(42), ksgWritten(5, "8000", "8000", "n1", "8000", "MKBG_1||8000"));
        expectColumns(mtl(51), ksgWritten(4, "30000", "30000", "op1", "30000", "MKBG_0||30000"));
        expectColumns(mtl(52), ksgWritten(5, "20000", "20000", "op2", "20000", "MKBG_0||20000"));
        expectColumns(mtl(61), {{"KD", "10"},           {"KDFMTL", "10"},       {"KDOMS", "10"},
                                {"KDMES", "10"},        {"KDSVMES", "0"},       {"KDNOT", "0"},
                                {"OCNCOST", "150000"},  {"DOPCOST", "0"},       {"COP1COST", "0"},
                                {"COP2COST", "0"},      {"COP3COST", "0"},      {"PR_OMS", "2"},
                                {"OCNCOSTPOMES", "150000"}, {"OCNCOSTSVMES", "0"}, {"COSTINTENSIV", "0"},
                                {"APP_COST", "0"},      {"MOD_FFOMS_COST", "0"}, {"MOD_VIDIR_COST", "0"},
                                {"MOD_KD", "0"},        {"MOD_TRAIN_COST", "0"}, {"KSG_ID", "10"},
                                {"ONECH_COST", "0"},    {"KF_COST", "1"},       {"UR_COST", "ur2"},
                                {"CALC_COMMENT", ""},   {"CALC_KF", "null"},    {"KSG_BASE_COST", "null"},
                                {"TARIF", "null"}});
        expectColumns(mtl(71), untouched("5", "5"));
        expectColumns(mtl(81), untouched("99", "null"));

        const std::vector<std::tuple<int, const char*, const char*>> cases = {
            {1, "10", "12000"}, {2, "2", "2000"},  {3, "9", "20000"},   {4, "9", "23000"},
            {5, "9", "50000"},  {6, "10", "150000"}, {7, "5", "null"},  {8, "null", "null"}};
        for (const auto& [idIll, kdMtl, cost] : cases) {
            const db::Row s = stacion(idIll);
            EXPECT_EQ(shown(s["KDMTL"]), kdMtl) << idIll;
            EXPECT_EQ(shown(s["OCNCOSTMTL"]), cost) << idIll;
            EXPECT_EQ(shown(s["MTLCOSTMTL"]), cost) << idIll;
            EXPECT_EQ(shown(s["COPALLCOSTMTL"]), idIll <= 6 ? "0" : "null") << idIll;
        }
        EXPECT_EQ(dump("select mtl_id, koef_id, koef_value from mtl_kslp order by mtl_id"),
                  (std::vector<std::string>{"MTL_ID=11;KOEF_ID=31;KOEF_VALUE=1.2;",
                                            "MTL_ID=21;KOEF_ID=32;KOEF_VALUE=0.2;"}));
        ASSERT_EQ(state.zeroCostCases.size(), 1u);
        EXPECT_EQ(state.zeroCostCases[0].mtlId, 81);
        EXPECT_EQ(state.zeroCostCases[0].message, "На данный уровень нет плана.");
        // Only the stays written one by one count in the run's total.
        EXPECT_EQ(totals.computedTotal, Money::fromRubles(150000));

        auto now = dump("select * from mtl order by id");
        for (auto& line : dump("select * from stacion order by id_ill"))
            now.push_back(std::move(line));
        if (run == 1)
            first = std::move(now);
        else
            EXPECT_EQ(now, first);
    }
}

// The columns of the cost cursor beyond the case and the stay, and which
// stays it holds.
TEST_F(CostLoop, CursorColumns)
{
    exec("update lpu set mcod = '450005', ur_ksg = 2 where id = 5");
    for (int repn : {2, 3, 9})
        exec("insert into reports (repn, lpu, oplat, tip_stac, date_beg) values (:r, 5, 1, 1, :d)",
             {{"r", repn}, {"d", date(1, 2, 2021)}});
    exec("update reports set date_beg = :d", {{"d", date(1, 2, 2021)}});
    Stay first = inFebruary(1, 1, 1, 5, "A04.1");
    addStay(first);
    addStay(inFebruary(1, 2, 5, 10, "R54"));
    addStay(inFebruary(2, 1, 1, 4, "I20.0"));
    addStay(inFebruary(3, 1, 1, 4, "I20.0"));
    addStay(inFebruary(4, 1, 1, 4, "I20.0"), 7);
    // COVID-19 as the stay's own diagnosis, with no accompanying one.
    addStay(inFebruary(5, 1, 1, 4, "U07.1"));
    exec("update stacion set repn = id_ill where id_ill in (2, 3)");
    exec("update stacion set repn = 9 where id_ill = 3");
    exec("update stacion set out_stac = :d, sum_mek = 10 where id_ill = 2", {{"d", date(5, 2, 2021)}});
    exec("update stacion set rslt = 102 where id_ill = 1");
    exec("update mtl set rslt = 105, pr_fed = 5, prvs = 76 where id = 11");

    exec("insert into lst_koiki (tip, oms, datebeg, dateend) values (1, 3, :b, :e)",
         {{"b", date(1, 1, 2019)}, {"e", date(31, 12, 2020)}});
    exec("insert into lst_koiki (tip, oms, datebeg) values (1, 4, :b)", {{"b", date(1, 1, 2021)}});
    exec("insert into profil_bed (bed_id, id_mp, old_bed, bed_name, datebeg) values (40, 5, 1, 'терапевтические', :d)",
         {{"d", date(1, 1, 2020)}});
    exec("insert into spr_speciality (code_spec, specname, datebeg) values (76, 'терапия', :d)",
         {{"d", date(1, 1, 2020)}});
    exec("insert into nozolog (mkb, is_astenia_ksg) values ('A04.10', 1)");
    exec("insert into parents (id_ill, family, name, polis) values (1, 'ПЕТРОВА', 'ОЛЬГА', '1234')");
    for (const char* name : {"ОЛЬГА", "ИРИНА"})
        exec("insert into parents (id_ill, family, name) values (2, 'СИДОРОВА', :n)", {{"n", name}});
    for (const auto& [stay, diag, status] : {std::tuple{11, "R54", 23}, {11, "B96.2", 22}, {11, "U07.1", 23},
                                             {12, "R54.0", 23}, {12, "B96.2", 23}, {21, "A00.1", 22}})
        addDiag(stay, diag, status);
    // Oncology of case 1, stay 1: a service of each type, an operation and a
    // radiology service of the case.
    exec("insert into oncology (id_onco, id_ill, nom_mtl, repn, fractions) values (1, 1, 1, 1, 7)");
    for (int type = 1; type <= 4; ++type)
        exec("insert into onco_uslug (id_onc_usl, id_onco, id_u_type) values (:id, 1, :t)", {{"id", type}, {"t", type}});
    exec("insert into onco_medicals (id_onc_usl, code_schem) values (2, 'sh0001')");
    exec("insert into onco_medicals (id_onc_usl, code_schem) values (4, 'mt001')");
    addService(1, 1, "A16.20.005");
    addService(1, 2, "A06.09.005");

    auto before = recordReads(*connection);
    const auto packed = costing::openCostCursor(*tr, {1, 2, 3, 3}, PaymentKind::Oms);
    // The parent, bed profile and speciality are the checks' concern: the
    // cost run reads none of them.
    auto reads = recordReads(*connection);
    for (const char* table : {"PARENTS", "PROFIL_BED", "SPR_SPECIALITY"})
        EXPECT_EQ(reads[table], before[table]) << table;
    std::vector<db::Row> cursor;
    std::vector<std::int64_t> ids;
    for (auto walk = packed.walk(); walk.next();) {
        cursor.push_back(walk.row());
        ids.push_back(cursor.back()["mtl_id"].toInt());
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{21, 11, 12, 51}));

    const Columns common = {{"tip_stac", "1"}, {"lpu", "5"}, {"lpu_mcod", "450005"}, {"UR_KSG", "2"},
                            {"oms", "4"},      {"MTL_OPLAT", "1"}};
    const std::vector<Columns> expected = {
        {{"ID", "21"}, {"is_mek", "1"}, {"fractions", "0"}, {"OPER_CNT_CASE", "0"}, {"scheme_cnt_case", "0"},
         {"infect_main_diag", "0"}, {"infect_second_diag", "1"}, {"IS_COVID_19", "0"}},
        {{"ID", "11"}, {"is_mek", "0"}, {"rslt_case", "102"}, {"rslt_mtl", "105"},
         {"fractions", "7"}, {"OPER_CNT_CASE", "1"}, {"scheme_cnt_case", "1"}, {"XRAY_CNT_CASE", "1"},
         {"MT_CNT_CASE", "1"}, {"scheme_cnt_mtl", "1"}, {"MT_CNT_MTL", "1"}, {"is_kslp_ast", "1"},
         {"is_astenia_ksg", "1"}, {"infect_main_diag", "1"}, {"infect_second_diag", "1"}, {"IS_COVID_19", "1"}},
        {{"ID", "12"}, {"fractions", "0"}, {"OPER_CNT_CASE", "1"}, {"scheme_cnt_case", "1"}, {"XRAY_CNT_CASE", "1"},
         {"MT_CNT_CASE", "1"},
         {"scheme_cnt_mtl", "0"}, {"MT_CNT_MTL", "0"}, {"is_kslp_ast", "0"}, {"is_astenia_ksg", "null"},
         {"infect_main_diag", "0"}, {"infect_second_diag", "0"}, {"IS_COVID_19", "0"}},
        {{"ID", "51"}, {"is_kslp_ast", "0"}, {"infect_main_diag", "0"}, {"infect_second_diag", "0"},
         {"IS_COVID_19", "1"}},
    };
    ASSERT_EQ(cursor.size(), expected.size());
    for (std::size_t i = 0; i < cursor.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        expectColumns(cursor[i], common);
        expectColumns(cursor[i], expected[i]);
    }
}

// The diagnosis flags of the cursor are what the engine's comparisons give
// (a code's first three characters against the infections' bounds, padded
// with blanks; a prefix; a letter beyond ASCII after every bound), and the
// stays' diagnoses are read once each, not by a statement per flag and stay.
TEST_F(CostLoop, TheDiagnosisFlagsAreTheEnginesAndEachDiagnosisIsReadOnce)
{
    const std::vector<std::optional<std::string>> codes = {
        "A00", "A09.9", "A0", "A1", "A10", "A20", "A49.9", "A5", "A50", "A70", "B89.1", "B9", "B90", "B95",
        "B99", "B99.9", "C00", "a00", " A00", "А00", "A0Ж", "R54", "R5", "R54.0", "r54", " R54", "U07", "U07.1",
        "U0", "", std::nullopt};
    int idIll = 0;
    for (const auto& code : codes) {
        ++idIll;
        // The code as the main diagnosis, alone and with itself accompanying;
        // as a complication; as an accompanying and an other diagnosis.
        for (int nom = 1; nom <= 4; ++nom)
            addStay(inFebruary(idIll, nom, 1, 5, nom <= 2 ? "" : "I20.0"));
        exec("update mtl set stac_diag = :c where id_ill = :i and nom_mtl <= 2", {{"c", code}, {"i", idIll}});
        addDiag(idIll * 10 + 2, code.value_or(""), 23);
        addDiag(idIll * 10 + 3, code.value_or(""), 22);
        addDiag(idIll * 10 + 4, code.value_or(""), 23);
        addDiag(idIll * 10 + 4, code.value_or(""), 12);
        if (!code)
            exec("update diags set diag = null where mtl_id between :a and :b", {{"a", idIll * 10}, {"b", idIll * 10 + 9}});
    }
    const std::string infection = "(substring(:d from 1 for 3) between 'A00' and 'A09' or "
                                  "substring(:d from 1 for 3) between 'A20' and 'A49' or "
                                  "substring(:d from 1 for 3) between 'A70' and 'B89' or "
                                  "substring(:d from 1 for 3) between 'B95' and 'B99')";
    const auto withDiag = [&infection](const char* diag) {
        std::string out = infection;
        for (auto at = out.find(":d"); at != std::string::npos; at = out.find(":d", at))
            out.replace(at, 2, diag);
        return out;
    };
    std::map<std::int64_t, std::string> engine;
    for (const auto& row : rows(
             "select m.id,\n"
             "iif(exists(select * from diags d where d.mtl_id = m.id and d.status = 23 and\n"
             " substring(d.diag from 1 for 3) = 'R54') and not (coalesce(m.stac_diag, '') starting with 'R54'), 1, 0)\n"
             " || iif(" + withDiag("m.stac_diag") + ", 1, 0)\n"
             " || iif(exists(select * from diags d where d.mtl_id = m.id and d.status = 22 and\n" +
             withDiag("d.diag") + "), 1, 0)\n"
             " || iif(coalesce(m.stac_diag, '') starting with 'U07' or\n"
             " exists(select * from diags d where d.mtl_id = m.id and d.diag starting with 'U07'), 1, 0) flags\n"
             "from mtl m"))
        engine[row["ID"].toInt()] = row["FLAGS"].toText();

    const auto before = recordReads(*connection);
    const auto packed = costCursor(PaymentKind::Oms);
    EXPECT_EQ(recordReads(*connection)["DIAGS"] - before.at("DIAGS"), 4 * static_cast<int>(codes.size()));
    ASSERT_EQ(packed.size(), engine.size());
    for (auto walk = packed.walk(); walk.next();) {
        const db::Row& row = walk.row();
        std::string flags;
        for (const char* column : {"is_kslp_ast", "infect_main_diag", "infect_second_diag", "IS_COVID_19"})
            flags += row[column].toText();
        EXPECT_EQ(flags, engine.at(row["MTL_ID"].toInt()))
            << row["MTL_ID"].toText() << " " << row["STAC_DIAG"].textOr("null");
    }
}

// The oncology counts are read once for the cursor: each oncology service of
// a case of four stays once, not once for each of its stays; each stay has
// its case's counts and its own.
TEST_F(CostLoop, TheOncologyCountsReadEachServiceOnce)
{
    for (int nom = 1; nom <= 4; ++nom) {
        addStay(inFebruary(1, nom, nom, nom + 1, "C34.1"));
        exec("insert into oncology (id_onco, id_ill, nom_mtl, repn) values (:n, 1, :n, 1)", {{"n", nom}});
        exec("insert into onco_uslug (id_onc_usl, id_onco, id_u_type) values (:n, :n, 2)", {{"n", nom}});
        exec("insert into onco_medicals (id_onc_usl, code_schem) values (:n, :s)",
             {{"n", nom}, {"s", "sh000" + std::to_string(nom % 2)}});
    }
    const auto before = recordReads(*connection);
    const auto packed = costCursor(PaymentKind::Oms);
    EXPECT_EQ(recordReads(*connection)["ONCO_USLUG"] - before.at("ONCO_USLUG"), 4);
    std::vector<std::string> counts;
    for (auto walk = packed.walk(); walk.next();)
        counts.push_back(walk.row()["scheme_cnt_case"].toText() + walk.row()["scheme_cnt_mtl"].toText());
    EXPECT_EQ(counts, (std::vector<std::string>{"21", "21", "21", "21"}));
}

// The bed profiles and the oncology fractions are read once for the cursor,
// not looked up for each stay: each stay takes the OMS flag of its profile's
// first row valid on its discharge day, and the fractions of its case and
// number's first oncology row (0 when that has none, or there is none).
TEST_F(CostLoop, BedProfilesAndFractionsAreReadOnceForTheCursor)
{
    for (const auto& [tip, oms, from, to] : {std::tuple{1, 3, 2019, std::optional(2020)}, {1, 4, 2021, std::nullopt},
                                             {1, 5, 2021, std::nullopt}, {2, 7, 2021, std::nullopt},
                                             {3, 8, 2019, std::nullopt}})
        exec("insert into lst_koiki (tip, oms, datebeg, dateend) values (:t, :o, :b, :e)",
             {{"t", tip}, {"o", oms}, {"b", date(1, 1, from)},
              {"e", to ? std::optional(date(31, 12, *to)) : std::nullopt}});
    for (int nom = 1; nom <= 4; ++nom)
        addStay(inFebruary(1, nom, nom, nom + 1, "C34.1"));
    exec("update mtl set profile = 2 where id = 14");
    int idOnco = 0;
    for (const auto& [nom, fractions] : {std::pair{1, std::optional(7)}, {1, std::optional(9)}, {2, std::nullopt},
                                        {4, std::optional(5)}})
        exec("insert into oncology (id_onco, id_ill, nom_mtl, repn, fractions) values (:id, 1, :n, 1, :f)",
             {{"id", ++idOnco}, {"n", nom}, {"f", fractions}});
    const auto before = recordReads(*connection);
    const auto packed = costCursor(PaymentKind::Oms);
    auto reads = recordReads(*connection);
    EXPECT_EQ(reads["LST_KOIKI"] - before.at("LST_KOIKI"), 5);
    EXPECT_EQ(reads["ONCOLOGY"] - before.at("ONCOLOGY"), 2 * idOnco); // the counts' read and this one
    std::vector<std::string> looked;
    for (auto walk = packed.walk(); walk.next();)
        looked.push_back(walk.row()["oms"].toText() + " " + walk.row()["fractions"].toText());
    EXPECT_EQ(looked, (std::vector<std::string>{"4 7", "4 0", "4 0", "7 5"}));
}

// The nosology flag of a stay is what the engine's "first 1" by code gives
// for its main diagnosis (a code it begins, the first of several, blanks
// trimmed, none for an empty or missing one), and the codes are walked once
// for each main diagnosis, not once for each stay.
TEST_F(CostLoop, TheNosologyFlagIsTheEnginesAndReadOncePerMainDiagnosis)
{
    for (const auto& [mkb, flag] : {std::pair{"A04.1", std::optional(1)}, {"A04.10", std::optional(0)},
                                    {"I20", std::optional(0)}, {"I20.0", std::optional(1)}, {"R54", std::nullopt},
                                    {"Ж01", std::optional(1)}, {"Z99.9", std::optional(1)}})
        exec("insert into nozolog (mkb, is_astenia_ksg) values (:m, :f)", {{"m", mkb}, {"f", flag}});
    const std::vector<std::optional<std::string>> codes = {"A04.1", "A04", "A04.10", " I20 ", "I20.0", "I2",
                                                           "R54",   "Ж01", "Ж",      "B00",   "",      "  ",
                                                           std::nullopt};
    int idIll = 0;
    for (const auto& code : codes) {
        ++idIll;
        for (int nom = 1; nom <= 3; ++nom)
            addStay(inFebruary(idIll, nom, nom, nom + 1, ""));
        exec("update mtl set stac_diag = :c where id_ill = :i", {{"c", code}, {"i", idIll}});
    }
    const std::string flagOf = "(select first 1 n.is_astenia_ksg from nozolog n where char_length(trim(m.stac_diag)) "
                               "> 0 and n.mkb starting with trim(m.stac_diag) order by n.mkb)";
    std::map<std::int64_t, std::string> engine;
    for (const auto& row : rows("select m.id, " + flagOf + " flag from mtl m"))
        engine[row["ID"].toInt()] = shown(row["FLAG"]);
    // What the codes' walk reads for each main diagnosis once (blanks alone
    // have no code to walk to).
    const auto once = readsDuring(*connection, [&] {
        rows("select " + flagOf + " from (select distinct stac_diag from mtl where trim(stac_diag) <> '') m");
    });

    db::PackedRows packed;
    const auto reads = readsDuring(*connection, [&] { packed = costCursor(PaymentKind::Oms); });
    EXPECT_EQ(reads.at("NOZOLOG"), once.at("NOZOLOG"));
    ASSERT_EQ(packed.size(), engine.size());
    for (auto walk = packed.walk(); walk.next();)
        EXPECT_EQ(shown(walk.row()["is_astenia_ksg"]), engine.at(walk.row()["MTL_ID"].toInt()))
            << walk.row()["STAC_DIAG"].textOr("null");
}

// A registry and its hospital are read once for the cursor, not for each of
// its stays; the stays of a registry without a hospital are left out.
TEST_F(CostLoop, TheRegistryAndItsHospitalAreReadOnceForTheCursor)
{
    exec("update lpu set mcod = '450005', ur_ksg = 2 where id = 5");
    exec("insert into reports (repn, lpu, oplat, tip_stac, date_beg) values (2, null, 1, 1, :d)",
         {{"d", date(1, 2, 2021)}});
    for (int idIll = 1; idIll <= 5; ++idIll)
        addStay(inFebruary(idIll, 1, 1, 5, "I20.0"));
    exec("update stacion set repn = 2 where id_ill = 5");
    exec("update mtl set repn = 2 where id_ill = 5");

    db::PackedRows packed;
    const auto reads =
        readsDuring(*connection, [&] { packed = costing::openCostCursor(*tr, {1, 2, 2, 2}, PaymentKind::Oms); });
    EXPECT_EQ(reads.at("REPORTS"), 2);
    EXPECT_EQ(reads.at("LPU"), 1);
    std::vector<std::string> stays;
    for (auto walk = packed.walk(); walk.next();)
        stays.push_back(walk.row()["ID_ILL"].toText() + " " + walk.row()["LPU"].toText() + " " +
                        walk.row()["LPU_MCOD"].toText() + " " + walk.row()["UR_KSG"].toText());
    EXPECT_EQ(stays, (std::vector<std::string>{"1 5 450005 2", "2 5 450005 2", "3 5 450005 2", "4 5 450005 2"}));
}

// The cursor lists the case's and the stay's columns the costing reads: with
// every column of both (and of the registry) set, a column both tables have
// set apart in each, each of its columns holds what the same name gave in the
// whole rows of the case and the stay (s.*, m.*, the case's first where both
// have it).
TEST_F(CostLoop, EachColumnOfTheCursorIsWhatItsNameGaveInTheWholeRows)
{
    addStay(inFebruary(1, 1, 1, 5, "C34.1"));
    addStay(inFebruary(1, 2, 5, 10, "I20.0"));
    for (const auto& [table, offset] : {std::pair{"REPORTS", 3000}, {"STACION", 1000}, {"MTL", 2000}}) {
        const auto fields = rows(
            "select trim(rf.rdb$field_name) name, rf.rdb$field_position pos, f.rdb$field_type type, "
            "f.rdb$character_length chars from rdb$relation_fields rf "
            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = :t",
            {{"t", std::string(table)}});
        for (const auto& field : fields) {
            const std::string name = field["name"].toText();
            const int n = offset + static_cast<int>(field["pos"].toInt());
            db::Value value;
            switch (field["type"].toInt()) {
            case 7: case 8: case 16: value = db::Value(n % 30000); break;
            case 27: value = db::Value(n + 0.25); break;
            case 35: value = db::Value(date(1, 1, 2000).addDays(n)); break;
            default:
                value = db::Value(std::to_string(n).substr(0, static_cast<std::size_t>(field["chars"].intOr(4))));
            }
            exec("update " + std::string(table) + " set " + name + " = :v where " + name + " is null", {{"v", value}});
        }
    }
    ASSERT_TRUE(rows("select * from stacion where sum_mek is null").empty());

    const auto packed = costCursor(PaymentKind::Oms);
    ASSERT_EQ(packed.size(), 2u);
    for (auto walk = packed.walk(); walk.next();) {
        const db::Row& row = walk.row();
        SCOPED_TRACE(row["mtl_id"].toText());
        const auto whole = rows("select r.tip_stac, r.lpu, r.date_end, r.xmlrep, s.*, m.* from mtl m "
                                "join stacion s on s.id_ill = m.id_ill join reports r on r.repn = s.repn "
                                "where m.id = :id",
                                {{"id", row["mtl_id"]}})
                               .at(0);
        int compared = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string& name = row.columns()[i];
            if (!whole.has(name))
                continue;
            EXPECT_EQ(shown(row.at(i)), shown(whole[name])) << name;
            EXPECT_NE(shown(row.at(i)), "null") << name;
            ++compared;
        }
        EXPECT_GT(compared, 20);
    }
}

// The cursor reads its registries' stays alone, whatever else the database
// holds and whatever its index statistics say: the same rows with a year of
// other registries beside them, the stays of those registries unread, and
// each case's oncology counted from the case's own rows.
TEST_F(CostLoop, TheCursorReadsItsRegistriesAloneAmongAYearOfOthers)
{
    exec("update lpu set mcod = '450005' where id = 5");
    addStay(inFebruary(1, 1, 1, 5, "C34.1"));
    addStay(inFebruary(1, 2, 5, 10, "C34.1"));
    addStay(inFebruary(2, 1, 1, 4, "I20.0"));
    exec("insert into oncology (id_onco, id_ill, nom_mtl, repn, fractions) values (1, 1, 1, 1, 7)");
    exec("insert into onco_uslug (id_onc_usl, id_onco, id_u_type) values (1, 1, 1)");
    addService(1, 1, "A16.20.005");
    const auto cursor = [&] {
        std::vector<std::string> rows;
        const auto packed = costCursor(PaymentKind::Oms);
        for (auto walk = packed.walk(); walk.next();)
            rows.push_back(walk.row()["mtl_id"].toText() + " " + walk.row()["lpu_mcod"].toText() + " " +
                           walk.row()["fractions"].toText() + " " + walk.row()["OPER_CNT_CASE"].toText());
        return rows;
    };
    const auto alone = cursor();
    ASSERT_EQ(alone, (std::vector<std::string>{"11 450005 7 1", "12 450005 0 1", "21 450005 0 0"}));

    OtherRegistries others;
    others.firstRepn = 100;
    others.firstYear = 2019;
    addOtherRegistries(*tr, others);
    // Their cases have oncology of their own.
    exec("insert into oncology (id_onco, id_ill, nom_mtl, repn) select id_ill, id_ill, 1, repn from stacion "
         "where repn >= 100");
    tr->commit();
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        if (statistics)
            recomputeIndexStatistics(*tr);
        std::vector<std::string> among;
        const auto reads = readsDuring(*connection, [&] { among = cursor(); });
        EXPECT_EQ(among, alone);
        for (const char* table : {"MTL", "STACION", "OPERAT", "ONCOLOGY"})
            EXPECT_LT(reads.count(table) ? reads.at(table) : 0, others.stays() / 3) << table;
        for (const auto& statement : wholeTableReads(*connection, {"MTL", "STACION", "OPERAT", "ONCOLOGY"}))
            ADD_FAILURE() << statement;
        // The oncology counts are read once, from the registries' own
        // oncology rows.
        for (const auto& [sql, plan] : preparedPlans(*connection)) {
            if (sql.find("from oncology onc") != std::string::npos) {
                EXPECT_NE(plan.find("ONCOLOGY_REPN"), std::string::npos) << plan;
            }
        }
    }
}

// A stay without one of its dates is written without a price, with a note
// naming the date, and the stays after it are priced; the dated stay of its
// case keeps its price, and a case without its discharge day has none.
TEST_F(CostLoop, AStayWithoutADateIsLeftUnpricedAndTheLoopGoesOn)
{
    const struct {
        const char* clear;
        const char* note;
        std::vector<int> undated;
    } cases[] = {
        {"update mtl set startd = null where id = 22", "Не указана дата начала МТЛ", {22}},
        {"update mtl set finish = null where id = 22", "Не указана дата окончания МТЛ", {22}},
        {"update mtl set startd = null, finish = null where id = 22",
         "Не указана дата начала МТЛ, дата окончания МТЛ", {22}},
        {"update stacion set out_stac = null where id_ill = 2", "Не указана дата выписки", {21, 22}},
    };
    addRule({.ksg = "a", .mkb = "I20.0"});
    addStay(inFebruary(1, 1, 1, 5, "I20.0"));
    addStay(inFebruary(2, 1, 1, 5, "I20.0"));
    addStay(inFebruary(2, 2, 5, 8, "I20.0"));
    addStay(inFebruary(3, 1, 1, 5, "I20.0"));
    tr->commit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        exec(c.clear);
        auto d = driver(inputs(2021));
        state.zeroCostCases.clear();
        costing::costLoop(*d, costCursor(PaymentKind::Oms), costing::CostLoopErrors::Report);
        ui.verify(); // no box: the loop went on

        for (int id : {11, 31})
            EXPECT_EQ(mtl(id)["OCNCOST"].toDouble(), 10000) << id;
        std::vector<int> noted;
        for (const auto& entry : state.zeroCostCases) {
            EXPECT_EQ(entry.message, c.note);
            noted.push_back(entry.mtlId);
        }
        EXPECT_EQ(noted, c.undated);
        for (int id : c.undated) {
            const auto stay = mtl(id);
            EXPECT_EQ(stay["OCNCOST"].toDouble(), 0) << id;
            EXPECT_EQ(stay["KD"].toInt(), 0) << id;
            EXPECT_TRUE(stay["KSG_ID"].isNull()) << id;
            EXPECT_EQ(stay["CALC_COMMENT"].toText(), c.note) << id;
        }
        const double caseCost = c.undated.size() == 1 ? 10000 : 0;
        EXPECT_EQ(mtl(21)["OCNCOST"].toDouble(), caseCost);
        EXPECT_EQ(stacion(2)["OCNCOSTMTL"].toDouble(), caseCost);
        tr->rollback();
    }
}

// The cursor's rows, read whole before the loop, are held packed while the
// loop prices them: in a fraction of what a row of the cursor's columns
// takes as values (some 48 bytes each).
TEST_F(CostLoop, TheCursorRowsAreHeldInLittleMemory)
{
    if (heapInUse() == 0)
        GTEST_SKIP() << "the heap is a sanitizer's";
    addRule({.ksg = "a", .mkb = "I20.0"});
    tr->commit();
    const auto heldWhilePricing = [this](int cases) {
        for (int id = 1; id <= cases; ++id)
            addStay(inFebruary(id, 1, 1, 5, "I20.0"));
        std::int64_t most = 0;
        auto seams = costing::KsgSeams::standard();
        seams.groupKsg2021 = [&most](costing::CostDriver& d, const db::Row& row) {
            most = std::max(most, heapInUse());
            costing::groupKsg2021(d, row);
        };
        const std::int64_t before = heapInUse();
        costLoop(*driver(inputs(2021), seams), costCursor(PaymentKind::Oms));
        EXPECT_EQ(mtl(cases * 10 + 1)["OCNCOST"].toDouble(), 10000);
        tr->rollback();
        return most - before;
    };
    const double perStay = static_cast<double>(heldWhilePricing(240) - heldWhilePricing(40)) / 200;
    EXPECT_LT(perStay, 2500) << "bytes held per stay";
}

// An error in the loop: reported with the patient and the cursor's text, the
// stays after it left unpriced; or passed on to the caller.
TEST_F(CostLoop, AnErrorEndsTheLoop)
{
    // Profile 42 has a level that names no cost column.
    exec("insert into planindex (id, lpu, oplat, ts, profile, years, pg_ky) values (98, 5, 1, 1, 42, 2021, 10)");
    exec("insert into ur_koef (level_plan, level_result, date_beg) values (3, 'ur9', :d)", {{"d", date(1, 1, 2020)}});
    addRule({.ksg = "a", .mkb = "I20.0"});
    addStay(inFebruary(1, 1, 1, 5, "I20.0"));
    Stay failing = inFebruary(2, 1, 1, 5, "I20.0");
    failing.profilBed = 42;
    failing.dr = date(15, 5, 1980);
    addStay(failing);
    addStay(inFebruary(3, 1, 1, 5, "I20.0"));
    tr->commit();

    for (const auto errors : {costing::CostLoopErrors::Report, costing::CostLoopErrors::Pass}) {
        auto d = driver(inputs(2021));
        ui.setProgressMax(10);
        ui.setProgressPosition(0);
        if (errors == costing::CostLoopErrors::Report) {
            ui.expectMessage("Ошибка при расчёте - ПЕТРОВ ИВАН ИВАНОВИЧ 15.05.1980\n");
            costing::costLoop(*d, costCursor(PaymentKind::Oms), errors);
            ui.verify();
            const std::string text = ui.messages().back().request.text;
            EXPECT_NE(text.find("«ur9»"), std::string::npos) << text;
            EXPECT_EQ(text.find("select"), std::string::npos) << text; // a box shows no statement
        } else {
            EXPECT_THROW(costing::costLoop(*d, costCursor(PaymentKind::Oms), errors), std::runtime_error);
        }
        // Case 1 was finished when case 2 began; case 3 was never reached.
        EXPECT_EQ(ui.progress().position, 1);
        EXPECT_EQ(mtl(11)["OCNCOST"].toDouble(), 10000);
        EXPECT_EQ(mtl(31)["OCNCOST"].toDouble(), 1234.5);
        tr->rollback();
    }
}

// The cursor's rows come by discharge, case and stay number, a stay without
// its number first, and stays of a case under one number by their key,
// whatever order they were written in.
TEST_F(CostLoop, TheCursorRowsComeByDischargeCaseAndStayNumber)
{
    const auto stay = [](int idIll, int nom, int dischargeDay) {
        Stay s = inFebruary(idIll, nom, 1, 5, "I20.0");
        s.outStac = date(dischargeDay, 2, 2021);
        return s;
    };
    for (const Stay& s : {stay(1, 1, 20), stay(3, 2, 12), stay(3, 1, 12), stay(2, 1, 12), stay(5, 3, 1),
                          stay(5, 2, 1), stay(5, 1, 1), stay(4, 2, 12), stay(4, 1, 12)})
        addStay(s);
    exec("update mtl set nom_mtl = null where id = 51");
    exec("update mtl set nom_mtl = 1 where id = 42");
    const auto cursor = costCursor(PaymentKind::Oms);
    std::vector<std::int64_t> ids;
    for (auto walk = cursor.walk(); walk.next();)
        ids.push_back(walk.row()["MTL_ID"].toInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{51, 52, 53, 21, 31, 32, 41, 42, 11}));
}

// The rows are put in order by their keys alone: the engine sorts no whole
// rows of the cursor for it.
TEST_F(CostLoop, TheEngineSortsNoWholeRowsOfTheCursor)
{
    const auto mostMemoryWhenRead = [this](int cases) {
        for (int id = 1; id <= cases; ++id)
            addStay(inFebruary(id, 1, 1, 5, "I20.0"));
        EXPECT_EQ(costCursor(PaymentKind::Oms).size(), static_cast<std::size_t>(cases));
        db::Transaction monitor(*connection);
        const auto most = querySql(monitor, "select m.mon$max_memory_used most from mon$attachments a\n"
                                            "join mon$memory_usage m on m.mon$stat_id = a.mon$stat_id\n"
                                            "where a.mon$attachment_id = current_connection")
                              .at(0)["MOST"]
                              .toInt();
        tr->rollback();
        return most;
    };
    const auto few = mostMemoryWhenRead(40);
    const auto many = mostMemoryWhenRead(240);
    EXPECT_LT(many - few, 500 * 1024) << few << " bytes at most with 40 stays, " << many << " with 240";
}

} // namespace
