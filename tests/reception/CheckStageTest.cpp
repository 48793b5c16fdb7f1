#include "CheckFixture.h"
#include "OtherRegistries.h"
#include "ReceptionFixture.h"
#include "acts/ActsDb.h"
#include "checks/FindingTexts.h"
#include "common/ActTable.h"
#include "common/TextUtils.h"
#include "platform/text/Utf8.h"
#include "platform/ui/ScriptedUi.h"
#include "reception/CheckStage.h"
#include "reception/RegistryMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorin {
namespace {

using common::Mode;
using common::Role;
using reception::Half;

// The checks of a half of February 2021 over a fresh expertise database, at
// the fund accepting an XML package unless a test says otherwise.
struct StageRun : test::CheckDb {
    common::RunRequest request;
    common::RunState run;
    ui::ScriptedUi ui;
    reception::ActFile act;
    std::function<std::vector<reception::RegistryWorkbookLine>()> workbook;
    db::Connection* acts = nullptr;
    checks::RowRules rules = checks::RowRules::standard();

    StageRun()
    {
        request.role = Role::Fund;
        request.mode = Mode::Accept;
        request.yearText = "2021";
        request.month = 2;
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
        act.create(dir.path() / "act.txt");
    }

    void registry(int repn, Half half)
    {
        addRegistry(repn, half == Half::Local ? "0" : "1");
        common::rRepn entry;
        entry.repn = repn;
        (half == Half::Local ? run.exchange.repnsLocal : run.exchange.repnsInog).push_back(entry);
    }

    // Checks the halves that have registries and returns the act.
    std::vector<std::string> check()
    {
        for (const Half half : {Half::Local, Half::Inog}) {
            if ((half == Half::Local ? run.exchange.repnsLocal : run.exchange.repnsInog).empty())
                continue;
            reception::CheckStage stage{.request = request,
                                        .run = run,
                                        .expertise = *tr,
                                        .ui = ui,
                                        .act = act,
                                        .acts = acts,
                                        .actsDbOn = acts != nullptr,
                                        .programVersion = "1.0.0",
                                        .readRegistryWorkbook = workbook,
                                        .rules = rules};
            reception::checkHalf(stage, half);
        }
        act.close();
        return test::readActLines(act.path());
    }

    std::int64_t count(const std::string& sql) { return rows(sql).at(0).at(0).toInt(); }
};

std::string padded(std::string_view text, std::size_t width)
{
    return std::string(text) + std::string(width - text::characterCount(text), ' ');
}

// A line of the sections' table.
std::string row(const std::string& nomib, const std::string& family, const std::string& sum, std::string_view message)
{
    return "|" + common::rightAligned(nomib, 15) + "|" + common::rightAligned(family, 20) + "|" +
           common::rightAligned(sum, 10) + "|" + padded(message, 65) + "|";
}
std::string next(std::string_view message) { return row("", "", "", message); }

const std::string kRuler(115, '-');
const std::string kHeader = "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:" + std::string(58, ' ') + "|";
const std::vector<std::string> kTable = {kRuler, kHeader, kRuler};

std::vector<std::string> closing(const std::string& total)
{
    return {kRuler, "|                        ИТОГО СУММА |" + common::rightAligned(total, 10) + "|", std::string(49, '-')};
}

const std::string kBlockingTitle =
    "Обнаружены ошибки, по которым прием реестра пролеченных больных по местному населению не возможен:";
const std::string kSanctionTitle = "Обнаружены ошибки по местному населению, на которые были наложены санкции МЭК:";
const std::string kAdmissibleTitle =
    "Обнаружены ошибки, которые не повлияют на прием реестра пролеченных больных по местному населению:";
const std::string kFormingTitle = "Обнаружены ошибки, допущенные при формировании базы пролеченных больных по местному "
                                  "населению по программе \"Ветрокас\":";
const std::string kNone1 =
    "Ошибки, по которым прием реестра пролеченных больных по местному населению не возможен не обнаружены.";
const std::string kNone2 =
    "Ошибки, которые не влияют на прием реестра пролеченных больных по местному населению не обнаружены.";
const std::string kNone3 = "Ошибки, допущенные при формировании базы пролеченных больных по местному населению по "
                           "программе \"Ветрокас\" не обнаружены.";

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::string> inog(std::vector<std::string> lines)
{
    for (auto& l : lines)
        l = common::replaceAll(l, "местному", "иногороднему");
    return lines;
}

struct StageCase {
    const char* name;
    std::function<void(StageRun&)> setUp;
    std::vector<std::string> act;
    std::function<void(StageRun&)> after = nullptr;
};

const std::string k93(93, 'Z');

const StageCase kCases[] = {
    {"a case with a MEK sum is not checked",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "1", .sumMek = 0.0});
         r.overlay(1, 1, "OSH41", "1");
     },
     {kNone1, kNone2, kNone3, "Всего по некорректным данным по местному населению: 0"}},
    {"a soft finding lists the case in the first and the second section",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "Н-1"});
         r.overlay(1, 1, "OSH39", "1");
     },
     join({{kSanctionTitle}, kTable, {row("Н-1", "ИВАНОВ", "", "Нет кода МЭС по реанимации")}, closing("0"),
           {kAdmissibleTitle}, kTable, {row("Н-1", "ИВАНОВ", "", "Нет кода МЭС по реанимации")}, closing("0"),
           {kNone3, "Всего по некорректным данным по местному населению: 0"}})},
    {"the first listed row chooses the title; a case without an insurer is announced",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "1", .family = "ПЕТРОВ"});
         r.addCase({.idIll = 2, .nomib = "2", .stays = 2});
         r.overlay(1, 1, "OSH41", "1");
         r.overlay(2, 1, "OSH39", "1");
     },
     join({{"В базе имеются страховые компании, не работающие на территории страхования 37000.", kBlockingTitle},
           kTable,
           {row("1", "ПЕТРОВ", "", "Отсутствует код страховой компании."),
            row("2", "ИВАНОВ", "", "Нет кода МЭС по реанимации")},
           closing("0"), {kAdmissibleTitle}, kTable, {row("2", "ИВАНОВ", "", "Нет кода МЭС по реанимации")},
           closing("0"), {kNone3, "Всего по некорректным данным по местному населению: 0"}}),
     [](StageRun& r) {
         EXPECT_EQ(r.count("select count(*) from stacion"), 1);
         EXPECT_EQ(r.count("select count(*) from mtl"), 2);
     }},
    {"a long message goes on in further lines",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "1"});
         r.overlay(1, 1, "OSH12", "1");
         r.overlay(1, 1, "OSH15", "1");
         r.overlay(1, 1, "OSH16", "1");
         r.overlay(1, 1, "OSH32", k93);
     },
     join({{kSanctionTitle}, kTable,
           {row("1", "ИВАНОВ", "", "Отс.диаг.в МТЛ.Отс.рез.леч.в случае.Отс.исх.леч.в случае." + k93.substr(0, 8)),
            next(k93.substr(8, 65)), next(k93.substr(73))},
           closing("0"), {kNone2, kNone3, "Всего по некорректным данным по местному населению: 0"}})},
    {"three ward stays of a case",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "1", .stays = 3});
         for (int n = 1; n <= 3; ++n)
             r.overlay(1, n, "OSH39", "1");
     },
     join({{kSanctionTitle}, kTable,
           {row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации"), row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации"),
            next("Следующий МТЛ:"), next("Нет кода МЭС по реанимации")},
           closing("0"), {kAdmissibleTitle}, kTable,
           {row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации"), row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации"),
            row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации")},
           closing("0"), {kNone3, "Всего по некорректным данным по местному населению: 0"}})},
    {"a stay paid as budget care skips the checks of the others",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.exec("update reports set oplat = 2");
         r.addCase({.idIll = 1, .nomib = "1", .oplat = 2});
         r.overlay(1, 1, "OSH5", "1");
         r.overlay(1, 1, "OSH39", "1");
         r.overlay(1, 1, "OSH36", "1");
         r.overlay(1, 1, "OSH37", "1");
     },
     join({{kSanctionTitle}, kTable, {row("1", "ИВАНОВ", "", "Несоот.дат по стац.карте и МТЛ. ")}, closing("0"),
           {kNone2, kFormingTitle}, kTable, {row("1", "ИВАНОВ", "", "Наруш.нумер.МТЛов.")}, closing("0"),
           {"Всего по некорректным данным по местному населению: 0"}})},
    {"a blocked case is deleted and its later stays still listed",
     [](StageRun& r) {
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "1", .stays = 2});
         r.addCase({.idIll = 2, .nomib = "2"});
         r.overlay(1, 1, "OSH17", "1");
         r.overlay(1, 2, "OSH39", "1");
     },
     join({{kBlockingTitle}, kTable,
           {row("1", "ИВАНОВ", "", "Невозм.зн.поля DOKUMENT."), next("Следующий МТЛ:"),
            next("Нет кода МЭС по реанимации")},
           closing("0"), {kAdmissibleTitle}, kTable, {row("1", "ИВАНОВ", "", "Нет кода МЭС по реанимации")},
           closing("0"), {kNone3, "Всего по некорректным данным по местному населению: 0"}}),
     [](StageRun& r) {
         EXPECT_EQ(r.count("select count(*) from stacion where id_ill = 1"), 0);
         EXPECT_EQ(r.count("select count(*) from mtl where id_ill = 1"), 0);
         EXPECT_EQ(r.count("select count(*) from mtl where id_ill = 2"), 1);
     }},
    {"a hospital accepting checks nothing",
     [](StageRun& r) {
         r.request.role = Role::Hospital;
         r.registry(1, Half::Local);
         r.registry(2, Half::Inog);
         r.addCase({.idIll = 1, .nomib = "1"});
         r.overlay(1, 1, "OSH41", "1");
     },
     join({{kNone1, kNone2, kNone3, "Всего по некорректным данным по местному населению: 0"},
           inog({kNone1, kNone2, kNone3, "Всего по некорректным данным по местному населению: 0"})}),
     [](StageRun& r) { EXPECT_EQ(r.count("select count(*) from stacion"), 1); }},
    {"the fund forming writes nothing",
     [](StageRun& r) {
         r.request.mode = Mode::Form;
         r.registry(1, Half::Local);
         r.registry(2, Half::Inog);
         r.addCase({.idIll = 1, .nomib = "1"});
         r.overlay(1, 1, "OSH41", "1");
     },
     {},
     [](StageRun& r) { EXPECT_EQ(r.count("select count(*) from stacion"), 1); }},
    {"the out-of-territory half shows the loaded sum and the cases without an insurer",
     [](StageRun& r) {
         r.registry(2, Half::Inog);
         r.addCase({.idIll = 1, .repn = 2, .nomib = "Н-1"});
         r.overlay(1, 1, "OSH39", "1");
         r.run.exchange.patients = {{.idIll = 1, .idPac = "1", .nhistory = "Н-1",
                                     .wardStays = {{1, Money::fromDouble(1000.555), 0}}}};
         r.run.exchange.loadErrors = {{}, {"Не определена СМО", "Н-7", "ПЕТРОВ"}};
         r.run.exchange.unknownInsurerFound = true;
     },
     join({inog({kSanctionTitle}), kTable,
           {row("Н-1", "ИВАНОВ", "1000.56", "Нет кода МЭС по реанимации"),
            "|" + std::string(15, ' ') + "|" + std::string(20, ' ') + "|" + std::string(10, ' ') + "|" +
                std::string(65, ' ') + "|",
            "|" + common::rightAligned("Н-7", 15) + "|" + common::rightAligned("ПЕТРОВ", 20) + "|" +
                std::string(10, ' ') + "|" + common::rightAligned("Не определена СМО", 65) + "|"},
           closing("1000.56"), inog({kAdmissibleTitle}), kTable,
           {row("Н-1", "ИВАНОВ", "", "Нет кода МЭС по реанимации")}, closing("0"),
           inog({kNone3, "Всего по некорректным данным по местному населению: 1000.56"})}),
     [](StageRun& r) { EXPECT_FALSE(r.run.exchange.unknownInsurerFound); }},
    {"the local half of a DBF package sums its forming errors from the registry workbook",
     [](StageRun& r) {
         r.run.exchange.xmlExchange = false;
         r.run.exchange.sourceFormat = common::SourceFormat::None;
         r.registry(1, Half::Local);
         r.addCase({.idIll = 1, .nomib = "5"});
         r.addCase({.idIll = 2, .nomib = "6"});
         r.overlay(1, 1, "OSH1", "1");
         r.overlay(2, 1, "OSH37", "1");
         r.workbook = [] {
             return std::vector<reception::RegistryWorkbookLine>{
                 {"5", "СИДОРОВ", "1"}, {"5", "  ИВАНОВ И.И.", "1234.5"}, {"6", "ИВАНОВ", ""}};
         };
     },
     join({{kNone1, kNone2, kFormingTitle}, kTable,
           {row("5", "ИВАНОВ", "1234.5", "Невозм.ном.МТЛ."), row("6", "ИВАНОВ", "", "Наруш.нумер.МТЛов.")},
           closing("1234.5"), {"Всего по некорректным данным по местному населению: 1234.5"}}),
     // The forming section's sum, the one of the three that has rows, is
     // the half's total.
     [](StageRun& r) {
         EXPECT_EQ(test::readActLines(r.act.path()).back(), "Всего по некорректным данным по местному населению: 1234.5");
     }},
};

TEST(CheckStage, SectionsOfTheAct)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StageRun r;
        c.setUp(r);
        EXPECT_EQ(r.check(), c.act);
        if (c.after)
            c.after(r);
        r.ui.verify();
    }
}

// The out-of-territory half looks at the COVID finding right after the
// joint-stay days, and registers it; the local half only notes it, last.
TEST(CheckStage, TheOrderOfTheFindingsByHalf)
{
    const std::string jointStay = "Не указано кол-во дней совместного нахождения с ребенком одного из родителей";
    const std::string weights = "Заполнены взаимоисключающие поля VNOV_D и VNOV_M. ";
    const std::string covid = "Оплата пациентов с covid с началом лечения позже  невозможна для текущей ЛПУ. ";
    const struct {
        Half half;
        std::vector<std::string> registered;
    } cases[] = {
        {Half::Local, {jointStay, jointStay + weights}},
        {Half::Inog, {jointStay, jointStay + covid, jointStay + covid + weights}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.half));
        StageRun r;
        r.registry(1, c.half);
        r.addCase({.idIll = 1, .nomib = "1"});
        for (const char* column : {"OSH43", "ERR_VNOV_D_AND_M", "ERR_COVID_LPU"})
            r.overlay(1, 1, column, "1");
        r.check();
        std::vector<std::string> registered;
        for (const auto& e : r.run.checks.checkErrors)
            registered.push_back(e.errorText);
        EXPECT_EQ(registered, c.registered);
    }
}

// A registered finding of the fund accepting: the check error, the case's
// MEK row and its sanction in the acts database.
TEST(CheckStage, AFindingOfTheFundBecomesASanction)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb actsDb;
    StageRun r;
    r.acts = actsDb.connection.get();
    r.registry(1, Half::Local);
    r.addCase({.idIll = 1, .nomib = "1", .costSf = 1500});
    r.overlay(1, 1, "ERR_P_PER", "1");
    r.check();

    ASSERT_EQ(r.run.checks.checkErrors.size(), 1u);
    EXPECT_EQ(r.run.checks.checkErrors[0].errorCode, 207);
    const auto mek = r.rows("select id_ill, error_type from mek_cases");
    ASSERT_EQ(mek.size(), 1u);
    EXPECT_EQ(mek[0]["ID_ILL"].toInt(), 1);
    const auto sanctions = actsDb.sanctions();
    ASSERT_EQ(sanctions.size(), 1u);
    const auto& s = sanctions[0];
    EXPECT_EQ(s["s_osn"].toInt(), 207);
    EXPECT_EQ(s["smo"].toInt(), 45001);
    EXPECT_EQ(s["sumv"].toDouble(), 1500);
    EXPECT_EQ(s["s_sum"].toDouble(), 1500);
    EXPECT_EQ(s["s_ist"].toInt(), 2);
    // Without an expert act (ID_AKT -1) the stand-in files the sanction under
    // the registry's own act.
    db::Transaction read(*actsDb.connection);
    EXPECT_EQ(db::Statement(read, "select id_report from acts where id = :id", "t").set("id", s["id_akt"]).scalar().toInt(),
              1);
    EXPECT_EQ(s["idcase"].toInt(), 1);
    // The case is refused.
    EXPECT_EQ(r.count("select count(*) from stacion"), 0);
    EXPECT_EQ(r.run.act.calcVersions, "1.0.0/1");
}

} // namespace
} // namespace quorin

namespace quorin {
namespace {

// Registries 1 and 2 of the local half and 3 of the out-of-territory half,
// each created as a new registry (PR_NOV 1) with a case.
void threeRegistries(StageRun& r)
{
    r.registry(1, Half::Local);
    r.registry(2, Half::Local);
    r.registry(3, Half::Inog);
    for (int repn = 1; repn <= 3; ++repn)
        r.addCase({.idIll = repn, .repn = repn, .nomib = std::to_string(repn)});
}

// A repeat-case finding of the rules, on the local half only.
void localRepeatFinding(StageRun& r)
{
    r.rules.repeatCases = [](checks::RowCheck& c) {
        if (!c.inog())
            c.state.repeatRejected = true;
    };
}

} // namespace

// The records the fund's checks of a local half read, by table: `cases`
// cases of `stays` stays each, each a person of its own, whose doctor's
// specialty and bed profile are known; without the look-ups of a person's
// other cases where `personLookUps` is false.
std::map<std::string, std::int64_t> readsOfTheChecks(int cases, int stays = 1, bool personLookUps = true)
{
    StageRun r;
    if (!personLookUps)
        r.rules.paidEarlier = r.rules.crossRegistryOverlaps = nullptr;
    r.registry(1, Half::Local);
    r.exec("insert into lst_koiki (tip, oms, datebeg) values (1, 1, '01.01.2020')");
    r.exec("insert into spr_speciality (code_spec, specname, datebeg) values (76, 'терапия', '01.01.2020')");
    for (int id = 1; id <= cases; ++id)
        r.addCase({.idIll = id, .nomib = std::to_string(id), .stays = stays});
    const auto before = test::recordReads(*r.connection);
    EXPECT_EQ(r.check(), join({{kNone1, kNone2, kNone3}, {"Всего по некорректным данным по местному населению: 0"}}));
    auto reads = test::recordReads(*r.connection);
    for (auto& [table, count] : reads)
        count -= before.count(table) ? before.at(table) : 0;
    return reads;
}

double perStay(const std::map<std::string, std::int64_t>& reads, int stays)
{
    std::int64_t all = 0;
    for (const auto& [table, count] : reads)
        all += count;
    return static_cast<double>(all) / stays;
}

// No statement run for a stay reads the whole half: a half four times
// larger reads no more records per stay.
TEST(CheckStage, TheRecordsReadPerStayDoNotGrowWithTheHalf)
{
    const double small = perStay(readsOfTheChecks(10), 10);
    const double large = perStay(readsOfTheChecks(40), 40);
    EXPECT_LE(large, small * 1.1) << small << " records per stay of 10, " << large << " of 40";
}

// The case detail, the only statement of the checks that reads the
// specialties, is read once for each stay; it reads no bed-profile list,
// whose columns no check reads.
TEST(CheckStage, TheCaseDetailIsReadOncePerStay)
{
    auto reads = readsOfTheChecks(6);
    EXPECT_EQ(reads["SPR_SPECIALITY"], 6);
    EXPECT_EQ(reads["LST_KOIKI"], 0);
}

// The case detail is read for the whole half at once: the rows of a case
// (its registry's hospital here) once for the case, not for each of its
// stays.
TEST(CheckStage, TheCaseDetailReadsACasesRowsOnceForAllItsStays)
{
    const auto oneStay = readsOfTheChecks(4, 1);
    const auto threeStays = readsOfTheChecks(4, 3);
    EXPECT_EQ(threeStays.at("LPU"), oneStay.at("LPU"));
}

// The look-ups of a case paid earlier and of overlapping stays, run for
// every stay, ask first whether its person has another case: asked for the
// half's cases at once, they read a case and its person's cases once for the
// case, not twice for each of its stays.
TEST(CheckStage, ThePersonsOtherCasesAreAskedOnceForACase)
{
    const int cases = 4;
    const auto with = readsOfTheChecks(cases, 3);
    const auto without = readsOfTheChecks(cases, 3, false);
    EXPECT_LE(with.at("STACION") - without.at("STACION"), 2 * cases);
}

// Whether a case has a stay of kind 1 comes with the half's case detail,
// never from a statement of its own, and is as the case has it at the stay:
// a case refused at its first stay has none at its second.
TEST(CheckStage, AStayOfKindOneComesWithTheHalfsCaseDetail)
{
    StageRun r;
    r.registry(1, Half::Local);
    r.addCase({.idIll = 1, .nomib = "1", .stays = 2});
    r.addCase({.idIll = 2, .nomib = "2"});
    r.addCase({.idIll = 3, .nomib = "3", .stays = 2});
    r.exec("update mtl set vidmtl = 1 where id_ill = 1 and nom_mtl = 2 or id_ill = 3 and nom_mtl = 1");
    for (const auto& [id, nom] : {std::pair{1, 1}, {1, 2}, {2, 1}, {3, 2}})
        r.overlay(id, nom, "OSH38", "1");
    r.overlay(3, 1, "OSH17", "1");
    r.rules.serviceCheck = nullptr;
    r.check();
    std::vector<std::int64_t> chained;
    for (const auto& e : r.run.checks.checkErrors)
        if (e.errorText.find(checks::kStayChain) != std::string::npos)
            chained.push_back(e.idIll);
    EXPECT_EQ(chained, (std::vector<std::int64_t>{2, 3}));
    for (const auto& statement : test::preparedPlans(*r.connection))
        EXPECT_EQ(statement.sql.find("SELECT VIDMTL FROM MTL"), std::string::npos) << statement.sql;
}

// The case detail, read for every checked stay, gives the columns the checks
// read rather than the whole rows of the case and the stay (some 240
// columns), with the values those rows give.
TEST(CheckStage, TheCaseDetailGivesTheColumnsTheChecksRead)
{
    StageRun r;
    r.registry(1, Half::Local);
    r.addCase({.idIll = 1, .nomib = "1"});
    r.exec("update stacion set vozrastm = 150, docorg = 'ОВД', f_docs = 14, vpolis = 1 where id_ill = 1");
    r.exec("update mtl set intensiv = 2, prvs = 76, c_zab = null where id_ill = 1");
    std::optional<db::Row> detail;
    r.rules.intensiveCareDays = [&detail](checks::RowCheck& c) {
        if (c.detail)
            detail = *c.detail;
    };
    r.check();
    ASSERT_TRUE(detail);
    EXPECT_LT(detail->columns().size(), 60u);
    EXPECT_EQ((*detail)["ID_ILL"].toInt(), 1);
    EXPECT_EQ((*detail)["VOZRASTM"].toInt(), 150);
    EXPECT_EQ((*detail)["DOCORG"].toText(), "ОВД");
    EXPECT_EQ((*detail)["F_DOCS"].toInt(), 14);
    EXPECT_EQ((*detail)["VPOLIS"].toInt(), 1);
    EXPECT_EQ((*detail)["INTENSIV"].toInt(), 2);
    EXPECT_EQ((*detail)["PRVS"].toInt(), 76);
    // The stay's own value, as the stay's row gives it first.
    EXPECT_TRUE((*detail)["C_ZAB"].isNull());
}

// The procedure's rows are read whole before the first pass and held while
// the three passes walk them: in a fraction of what a row of the procedure's
// columns takes as values (some 48 bytes each, 8 kB a stay).
TEST(CheckStage, TheProcedureRowsAreHeldInLittleMemory)
{
    const auto heldDuringTheFirstPass = [](int cases) {
        StageRun r;
        r.registry(1, Half::Local);
        for (int id = 1; id <= cases; ++id)
            r.addCase({.idIll = id, .nomib = std::to_string(id)});
        std::int64_t most = 0;
        r.rules.intensiveCareDays = [&most](checks::RowCheck&) { most = std::max(most, test::heapInUse()); };
        const std::int64_t before = test::heapInUse();
        r.check();
        return most - before;
    };
    if (test::heapInUse() == 0)
        GTEST_SKIP() << "the heap is a sanitizer's";
    const double perStay = static_cast<double>(heldDuringTheFirstPass(240) - heldDuringTheFirstPass(40)) / 200;
    EXPECT_LT(perStay, 2500) << "bytes held per stay";
}

// The look-ups of a person's cases, run for every stay, find them through
// the person index alone, without reading the index of a whole registry.
// The cases are of one person, so that each stay has others to look up.
TEST(CheckStage, ThePersonLookUpsUseThePersonIndexAlone)
{
    StageRun r;
    r.registry(1, Half::Local);
    for (int id = 1; id <= 40; ++id)
        r.addCase({.idIll = id, .nomib = std::to_string(id)});
    r.exec("update stacion set dr = (select s.dr from stacion s where s.id_ill = 1)");
    r.check();
    // The connection keeps its statements prepared, with their plans.
    db::Transaction tr(*r.connection);
    const auto statements = test::querySql(tr, "select s.mon$sql_text sql_text, s.mon$explained_plan explained\n"
                                               "from mon$statements s\n"
                                               "where s.mon$attachment_id = current_connection and\n"
                                               " s.mon$sql_text containing 's.family=?' and\n"
                                               " s.mon$sql_text not containing 'mon$'");
    ASSERT_EQ(statements.size(), 3u);
    for (const auto& row : statements) {
        const std::string plan = row["EXPLAINED"].textOr("");
        SCOPED_TRACE(row["SQL_TEXT"].textOr("") + "\n" + plan);
        EXPECT_NE(plan.find("Index \"STACION_PERSON\""), std::string::npos);
        EXPECT_EQ(plan.find("STACION_REPN"), std::string::npos);
    }
}

// The fund's repeat mark before the checks of each half, and the rejection
// mark after the first section once the run's checks found a repeat case.
TEST(CheckStage, RegistryMarks)
{
    using Rejected = std::vector<std::optional<std::int64_t>>;
    const Rejected none(3);
    const Rejected all(3, 1);
    struct Case {
        const char* name;
        Role role;
        Mode mode;
        int repeatIndex;
        std::function<void(StageRun&)> setUp;
        std::vector<std::int64_t> prNov;
        Rejected rejected;
        int failureBoxes = 0;
    };
    const Case cases[] = {
        {"the fund, a repeat package", Role::Fund, Mode::Accept, 1, nullptr, {2, 2, 2}, none},
        {"the fund, a normal package", Role::Fund, Mode::Accept, 0,
         [](StageRun& r) { r.exec("update reports set pr_nov = 2"); }, {1, 1, 1}, none},
        {"a hospital keeps PR_NOV and marks rejected", Role::Hospital, Mode::Form, 1, localRepeatFinding, {1, 1, 1},
         all},
        {"an insurer keeps PR_NOV and marks rejected", Role::FirstInsurer, Mode::Accept, 1,
         [](StageRun& r) { r.run.checks.repeatRejected = true; }, {1, 1, 1}, all},
        {"a repeat case of the local half rejects both halves", Role::Fund, Mode::Accept, 0, localRepeatFinding,
         {1, 1, 1}, all},
        {"a failing update is said and the run goes on", Role::Fund, Mode::Accept, 1,
         [](StageRun& r) {
             r.exec("alter table reports add constraint no_rejection check (rejected is null)");
             r.tr->commit();
             r.run.checks.repeatRejected = true;
         },
         {2, 2, 2}, none, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StageRun r;
        r.request.role = c.role;
        r.request.mode = c.mode;
        r.run.exchange.repeatIndex = c.repeatIndex;
        threeRegistries(r);
        if (c.setUp)
            c.setUp(r);
        for (int i = 0; i < c.failureBoxes; ++i)
            r.ui.expectMessage("NO_REJECTION");
        const auto act = r.check();
        r.ui.verify();
        if (c.failureBoxes) {
            EXPECT_EQ(act.back(), "Всего по некорректным данным по иногороднему населению: 0");
        }
        std::vector<std::int64_t> prNov;
        Rejected rejected;
        for (const auto& row : r.rows("select pr_nov, rejected from reports order by repn")) {
            prNov.push_back(row["PR_NOV"].toInt());
            rejected.push_back(row["REJECTED"].isNull() ? std::nullopt : std::optional(row["REJECTED"].toInt()));
        }
        EXPECT_EQ(prNov, c.prNov);
        EXPECT_EQ(rejected, c.rejected);
    }
}

// What the marks answer: false where nothing may be marked or the update
// failed, true for a registry number that matches no row.
TEST(RegistryMarks, Results)
{
    test::CheckDb db;
    db.addRegistry(1);
    ui::ScriptedUi ui;
    EXPECT_FALSE(reception::setPrNov(*db.tr, ui, Role::Hospital, 1, 1));
    EXPECT_FALSE(reception::setPrNov(*db.tr, ui, Role::SecondInsurer, 1, 1));
    EXPECT_TRUE(reception::setPrNov(*db.tr, ui, Role::Fund, 1, 99));
    EXPECT_TRUE(reception::setRejected(*db.tr, ui, 99));
    EXPECT_EQ(db.rows("select pr_nov from reports where repn = 1").at(0).at(0).toInt(), 1);

    db.exec("alter table reports add constraint no_repeat check (pr_nov = 1)");
    db.tr->commit();
    ui.expectMessage("NO_REPEAT");
    EXPECT_FALSE(reception::setPrNov(*db.tr, ui, Role::Fund, 1, 1));
    EXPECT_TRUE(reception::setRejected(*db.tr, ui, 1)); // the transaction goes on
    ui.verify();
}

} // namespace quorin
