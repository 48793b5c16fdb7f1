#include "ActsDb.h"
#include "FirebirdDb.h"
#include "FreezingProxy.h"
#include "OtherRegistries.h"
#include "ReceptionFixture.h"
#include "SilentServer.h"
#include "StopAt.h"
#include "SqlHelpers.h"
#include "XmlPackage.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Codepage.h"
#include "platform/zip/Archive.h"
#include "common/TextUtils.h"
#include "ExchangePackages.h"
#include "common/MoneyUtils.h"
#include "common/RunAborted.h"
#include "common/RunRecord.h"
#include "reception/BatchForming.h"
#include "platform/ui/ForwardingUi.h"
#include "reception/Reception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>

using namespace quorin;
using namespace quorin::reception;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The stays' curation category and the patients' attachment (to the
// hospital itself), so that the checks find nothing in them.
void withCuration(test::ReceivedPackage& package)
{
    for (auto& recipient : package.recipients)
        for (auto& c : recipient.main.cases) {
            c.stays[0].kuracia = 1;
            c.mcod = std::to_string(test::packageMcod);
        }
}

// A fund's installation accepting a package of both halves from the hospital
// the package names: the first insurer's two cases, the fund's one.
struct XmlReception : test::ReceptionFixture {
    fs::path database = dir.path() / "expertise.fdb";
    test::ReceivedPackage package;

    XmlReception()
    {
        test::createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.connectIbdb();
        {
            db::Transaction tr(*dm.ibdb());
            test::addPackageReferences(tr);
            // The stays' bed profile, so that the checks find nothing.
            test::execSql(tr, "insert into lst_koiki (tip, oms, datebeg) values (12, 1, '01.01.2020')");
            test::execSql(tr, "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (12, 29, 12, '01.01.2020')");
            tr.commit();
        }
        request.role = common::Role::Fund;
        request.mode = common::Mode::Accept;
        request.mainButtonOffered = false;
        request.yearText = "2021";
        request.month = 3;
        request.dPS = DateTime::fromDate(2021, 3, 1);
        request.dPP = DateTime::fromDate(2021, 3, 31);
        request.curLpuId = test::packageLpuId;
        package.recipients = {test::insurerRecipient(1), test::fundRecipient()};
        package.recipients[0].main.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВ")};
        package.recipients[1].main.cases = {test::packageCase("P9", "СИДОРОВ")};
        withCuration(package);
    }

    // The run of the program's stages; `adjust` may change them first.
    void receive(const std::function<void(ReceptionStages&)>& adjust = {})
    {
        package.unpack(request.folder, run.exchange);
        run.exchange.payKindFolder = "ОМС";
        auto ctx = context();
        ctx->stages.finalSummary = ReceptionStages::standard().finalSummary;
        if (adjust)
            adjust(ctx->stages);
        receiveReport(*ctx);
    }

    // The run with the program's checks on a thread of its own, so that the
    // test can watch the servers it waits on; the future holds the run's
    // error.
    std::future<std::string> receiveInBackground(const common::ConnectionSettings& settings)
    {
        dm.configure(settings);
        package.unpack(request.folder, run.exchange);
        run.exchange.payKindFolder = "ОМС";
        background = context();
        background->stages.checks = ReceptionStages::standard().checks;
        return std::async(std::launch::async, [ctx = background.get()]() -> std::string {
            try {
                receiveReport(*ctx);
            } catch (const std::exception& e) {
                return e.what();
            }
            return "the run ended without an error";
        });
    }
    std::unique_ptr<ReceptionContext> background;

    std::vector<db::Row> seen(const std::string& sql)
    {
        auto other = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
        other->connect();
        db::Transaction read(*other, {db::Isolation::ReadCommitted, true});
        return db::Statement(read, sql, "read").all();
    }
};

// The price of every package stay: diagnosis I20.0 at the package's hospital
// (profile 12, 2021) costs 28601.25 at level 2. Not committed.
void addPackagePrice(db::Transaction& tr)
{
    const auto day = [](int d, int m, int y) { return DateTime::fromDate(y, m, d); };
    test::execSql(tr, "update lpu set fed_lpu = 0 where id = 7");
    test::execSql(tr, "insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (1, 7, 1, 1, 12, 2021, 10)");
    test::execSql(tr, "insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', :d)",
                  {{"d", day(1, 1, 2020)}});
    test::execSql(tr, "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
                      "values ('st1', 1, 5, 0, 1, 0, 0, 0, :d)",
                  {{"d", day(1, 1, 2019)}});
    test::execSql(tr, "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st1', 1, :d, 28601.25)",
                  {{"d", day(1, 1, 2019)}});
    test::execSql(tr, "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (2, 'st1', 1, 'I20.0', :d)",
                  {{"d", day(1, 1, 2019)}});
}

// A case of the package submitted at another sum than its price.
exchange::RegistryCase submittedAt(exchange::RegistryCase c, double sum, int idcase)
{
    c.idcase = idcase;
    c.mtlcostmtl = sum;
    c.stays[0].tarif = sum;
    c.stays[0].ocncost = Money::fromDouble(sum);
    c.stays[0].costSf = Money::fromDouble(sum);
    return c;
}

} // namespace

TEST(XmlReception, TheFundAcceptsBothHalvesOfAPackage)
{
    XmlReception f;
    f.receive();

    const auto reports = f.seen("select * from reports order by repn");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["INOGOR"].toText(), "0");
    EXPECT_EQ(reports[1]["INOGOR"].toText(), "1");
    EXPECT_EQ(f.run.exchange.repnLocal, reports[0]["REPN"].toInt());
    EXPECT_EQ(f.run.exchange.repnInog, reports[1]["REPN"].toInt());
    // The act left the work folder, and the registries say where it is.
    EXPECT_EQ(reports[0]["FILE_OSH"].toText(), f.run.act.actFilePath);
    EXPECT_TRUE(fs::exists(f.run.act.actFilePath));
    const auto cases = f.seen("select s.family, s.repn, s.sum_mek from stacion s order by s.id_ill");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]["REPN"].toInt(), f.run.exchange.repnLocal);
    EXPECT_EQ(cases[2]["REPN"].toInt(), f.run.exchange.repnInog);
    EXPECT_TRUE(cases[0]["SUM_MEK"].isNull());
    EXPECT_EQ(f.seen("select count(*) from mtl")[0].at(0).toInt(), 3);
    const auto files = f.seen("select smo_mcod from xml_files order by repn");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].at(0).toInt(), 45001);
    EXPECT_EQ(files[1].at(0).toInt(), 45);
    EXPECT_EQ(f.run.exchange.patients.size(), 3u);
    EXPECT_EQ(f.run.exchange.loadErrors.size(), 1u);
    EXPECT_EQ(f.ui.acts().size(), 1u);
    f.ui.verify();
}

// A format stop in the out-of-territory half ends the run: nothing of that
// half is loaded, and the local half, loaded, checked and priced but never
// given its act, goes too; a second box says so.
TEST(XmlReception, AFormatStopEndsTheRunWithItsOwnBoxAndLeavesNoRegistry)
{
    XmlReception f;
    f.package.recipients[1].main.edit = [](const xml::Node&, const xml::Node& cases) {
        xml::Node(test::records(cases)[0].child("Z_SL").child("SL")).appendElement("ONK_SL");
    };
    f.ui.expectMessage("Недопустимый тэг \"ONK_SL\" для файла HM370001T45_21031. Дальнейший приём/формирование "
                       "отчёта невозможен.");
    f.ui.expectMessage("Приём не завершён, его реестры удалены: 1, 2.");
    f.receive();

    EXPECT_EQ(f.ui.messages().size(), 2u);
    EXPECT_EQ(f.ui.messages()[0].request.caption, "Неверный формат");
    EXPECT_TRUE(f.ui.acts().empty());
    // The act keeps the reason of the stop, then what the end removed.
    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_GE(act.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(act.end() - 2, act.end()),
              (std::vector<std::string>{"Недопустимый тэг \"ONK_SL\" для файла HM370001T45_21031. Дальнейший "
                                        "приём/формирование отчёта невозможен.",
                                        "Приём не завершён, его реестры удалены: 1, 2."}));
    EXPECT_FALSE(f.ui.progress().visible);
    for (const char* table : {"reports", "stacion", "mtl", "xml_files", "run_registries"})
        EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
    f.ui.verify();
}

// The fund's checks ask an identity server that accepts the connection and
// never answers: once the connection's bound has passed the run ends with
// the error of a server that cannot be reached, and leaves no registry.
TEST(XmlReception, ASilentIdentityServerEndsTheRunWithinTheConnectionsBound)
{
    XmlReception f;
    auto identity = std::make_unique<test::SilentServer>();
    const std::string port = identity->portText();
    common::ConnectionSettings settings;
    settings.identityHost = "127.0.0.1";
    settings.identityPort = port;
    auto run = f.receiveInBackground(settings);
    // Past the bound and a margin for a loaded machine the server is let go,
    // which ends a wait that has no bound of its own.
    const auto bound = std::chrono::seconds(db::defaultConnectTimeout);
    const bool ended = run.wait_for(bound + 20s) == std::future_status::ready;
    EXPECT_GE(identity->accepted(), 1);
    identity.reset();
    const std::string error = run.get();
    EXPECT_TRUE(ended) << "the run waited past the connection's bound";

    EXPECT_NE(error.find("Не удалось подключиться к базе идентификации identity (127.0.0.1:" + port +
                         "): сервер не ответил за " + std::to_string(db::defaultConnectTimeout) +
                         " с. Базу задаёт ключ IdentityHost файла настроек quorin.ini.\nСообщение драйвера: "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("timeout expired"), std::string::npos) << error;
    EXPECT_NE(error.find("Приём не завершён, его реестры удалены: 1."), std::string::npos) << error;
    for (const char* table : {"reports", "stacion", "mtl", "xml_files", "run_registries"})
        EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
    EXPECT_TRUE(f.ui.acts().empty());
    f.ui.verify();
}

// The fund's identity server answers the connection and the first case's
// look-up, then its process stops answering (stopped, swapped out, locked):
// the next look-up ends after the statement's bound with the error of a
// server that went, and the run ends and leaves no registry.
TEST(XmlReception, AnIdentityServerThatStopsAnsweringEndsTheRunAfterTheStatementsBound)
{
    XmlReception f;
    const auto pg = db::PgParams::fromConnInfo(test::pgConnInfo());
    auto identity = std::make_unique<test::FreezingProxy>(pg.host, std::stoi(pg.port));
    const std::string port = identity->portText();
    common::ConnectionSettings settings;
    settings.identityHost = "127.0.0.1";
    settings.identityPort = port;
    settings.identityDatabase = test::createPgDatabase("identity", "sql/identity/postgres.sql");
    settings.identityUser = pg.user;
    settings.identityStatementTimeout = 2;
    // The checks let the window handle its events after each case: once the
    // first case has been looked up, the server stops.
    bool frozen = false;
    f.ui.onProcessMessages([&] {
        if (!frozen && identity && identity->connections() > 0) {
            identity->freeze();
            frozen = true;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    auto run = f.receiveInBackground(settings);
    // Past the bound and a margin for a loaded machine the server is let go,
    // which ends a wait that has no bound of its own.
    const bool ended = run.wait_for(2s + 20s) == std::future_status::ready;
    if (!ended)
        identity.reset();
    const std::string error = run.get();
    EXPECT_TRUE(ended) << "the run waited past the statement's bound";
    EXPECT_TRUE(frozen);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);

    // The box of the run's error: the server's, and what the run removed.
    EXPECT_EQ(error, "Потеряна связь с базой идентификации " + settings.identityDatabase + " (127.0.0.1:" + port +
                         "). Её сервер задаёт ключ IdentityHost файла настроек quorin.ini.\n"
                         "Подробности: сервер не ответил за 2 с\n"
                         "Приём не завершён, его реестры удалены: 1.");
    for (const char* table : {"reports", "stacion", "mtl", "xml_files", "run_registries"})
        EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_FALSE(act.empty());
    EXPECT_EQ(act.back(), "Приём не завершён, его реестры удалены: 1.");
    EXPECT_TRUE(f.ui.acts().empty());
    f.ui.verify();
}

// Ends every other connection to the database, as a server that drops them.
void dropOtherConnections(const fs::path& database)
{
    auto other = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    other->connect();
    db::Transaction tr(*other);
    test::execSql(tr, "delete from mon$attachments where mon$attachment_id <> current_connection");
    tr.commit();
}

// The connection of the run lost in the XML load, between two cases of a
// half (the case key's procedure drops it through a connection of its own
// on its second call) or as the out-of-territory half begins: the box says
// that the connection was lost, in the driver's words, blaming no patient;
// the act says which registries could not be removed and why, without a
// statement; the next run's start removes them.
TEST(XmlReception, AConnectionLostInTheXmlLoadIsToldAsSuch)
{
    for (const bool betweenCases : {true, false}) {
        SCOPED_TRACE(betweenCases ? "between two cases of the local half" : "as the second half begins");
        XmlReception f;
        if (betweenCases) {
            db::Transaction tr(*f.dm.ibdb());
            test::execSql(tr, "create generator TEST_CALLS");
            tr.commit();
            test::execSql(tr, "create or alter procedure GETID_ILL returns (RID_ILL integer) as\n"
                              "begin\n"
                              "  if (gen_id(TEST_CALLS, 1) = 2) then\n"
                              "  begin\n"
                              "    execute statement 'delete from mon$attachments where mon$attachment_id = ' ||\n"
                              "      current_connection on external '" + f.database.string() + "' as user 'SYSDBA';\n"
                              "    when any do begin end\n"
                              "  end\n"
                              "  RID_ILL = gen_id(GEN_STACION_ID_ILL, 1);\n"
                              "end");
            tr.commit();
        }
        f.ui.expectMessage("Загрузка XML прервана: потеряно подключение к базе данных.\n");
        f.package.unpack(f.request.folder, f.run.exchange);
        f.run.exchange.payKindFolder = "ОМС";
        auto ctx = f.context();
        ctx->stages.finalSummary = ReceptionStages::standard().finalSummary;
        if (!betweenCases)
            ctx->stages.loadXmlRegistry = [&f](ReceptionContext& c, Half half) {
                if (half == Half::Inog)
                    dropOtherConnections(f.database);
                return ReceptionStages::standard().loadXmlRegistry(c, half);
            };
        receiveReport(*ctx);
        f.ui.verify();

        ASSERT_EQ(f.ui.messages().size(), 1u);
        const auto& box = f.ui.messages()[0].request;
        EXPECT_EQ(box.caption, "Ошибка");
        const std::string notRemoved = "Реестры незавершённого приёма не удалось удалить (номера реестров: 1), их "
                                       "удалит следующий приём. Причина: ";
        EXPECT_NE(box.text.find("\nconnection shutdown"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("\n" + notRemoved), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("пациенте"), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("SQL"), std::string::npos) << box.text;
        const auto act = test::readActLines(f.run.act.actFilePath);
        ASSERT_FALSE(act.empty());
        EXPECT_TRUE(act.back().starts_with(notRemoved)) << act.back();
        EXPECT_NE(act.back().find("connection shutdown"), std::string::npos) << act.back();
        EXPECT_EQ(act.back().find("SQL"), std::string::npos) << act.back();
        EXPECT_TRUE(f.ui.acts().empty());

        // The dropped connection is let go, as the program lets it go when it ends.
        f.dm.disconnectAll();
        auto next = db::firebirdConnection({f.database.string(), "SYSDBA", "", 1});
        next->connect();
        EXPECT_EQ(common::removeDeadRuns(*next), (std::vector<std::int32_t>{1}));
        for (const char* table : {"reports", "stacion", "mtl", "run_registries"})
            EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
    }
}

// Every stay of the package priced at 28601.25 (addPackagePrice), committed.
void addPrice(XmlReception& f)
{
    {
        db::Transaction tr(*f.dm.ibdb());
        test::execSql(tr, "alter table spr_ksg_cost add UR2 double precision");
        tr.commit();
    }
    db::Transaction tr(*f.dm.ibdb());
    addPackagePrice(tr);
    tr.commit();
}

// The package priced: every stay at 28601.25, the local case P2 submitted at
// 30000.5 and the out-of-territory one at 28000, with an acts database for
// their sanctions.
void pricePackage(XmlReception& f, test::ActsDb& acts)
{
    addPrice(f);
    f.dm.setActsConnectionString(acts.odbc);
    f.dm.con1()->connect();
    f.dm.actsDbOn = true;
    auto& cases = f.package.recipients[0].main.cases;
    cases[0].idcase = 1;
    cases[1] = submittedAt(cases[1], 30000.5, 2);
    auto& inog = f.package.recipients[1].main.cases;
    inog[0] = submittedAt(inog[0], 28000, 3);
}

// The act's lines from `first` up to, not including, `last`.
std::vector<std::string> actBetween(const std::vector<std::string>& act, const std::string& first,
                                    const std::string& last)
{
    const auto from = std::find(act.begin(), act.end(), first);
    const auto to = std::find(from, act.end(), last);
    EXPECT_NE(to, act.end()) << first << " … " << last;
    return {from, to};
}

// The fund accepting a priced and reconciled package into a database that
// holds a year of the hospital's other registries: its statements read the
// run's registries and not whole tables of cases, stays or operations,
// whatever the index statistics say, and the act and the registries come out
// as they do in an empty database.
TEST(XmlReception, TheRunReadsItsRegistriesAloneAmongAYearOfOthers)
{
    QUORIN_REQUIRE_PG();
    struct Outcome {
        std::vector<std::string> act;
        std::vector<std::string> stays;
        std::map<std::string, std::int64_t> reads;
        std::vector<test::PreparedPlan> plans;
    };
    const auto receiveAmong = [](bool withOthers, bool statistics) {
        test::ActsDb acts;
        XmlReception f;
        pricePackage(f, acts);
        if (withOthers) {
            db::Transaction tr(*f.dm.ibdb());
            test::addOtherRegistries(tr, test::yearBeforeMarch2021(static_cast<int>(test::packageLpuId)));
            if (statistics)
                test::recomputeIndexStatistics(tr);
            tr.commit();
        }
        Outcome o;
        o.reads = test::readsDuring(*f.dm.ibdb(), [&] { f.receive(); });
        // (In a database of a few rows a table of one page is read whole.)
        if (withOthers)
            for (const auto& statement : test::wholeTableReads(*f.dm.ibdb(), test::kRegistryTables))
                ADD_FAILURE() << statement;
        o.plans = test::preparedPlans(*f.dm.ibdb());
        // The act but its dated header and the run's registry numbers.
        for (const auto& line : test::readActLines(f.run.act.actFilePath))
            if (line.find("Общая сумма") != std::string::npos || line.find("Сумма") != std::string::npos ||
                line.find("|") != std::string::npos)
                o.act.push_back(line);
        for (const auto& row : f.seen("select m.nom_mtl, m.ocncost, m.ksg_id, s.sum_mek from mtl m "
                                      "join stacion s on s.id_ill = m.id_ill where m.repn < 1000 order by s.nomib"))
            o.stays.push_back(row["OCNCOST"].textOr("-") + " " + row["KSG_ID"].textOr("-") + " " +
                              row["SUM_MEK"].textOr("-"));
        return o;
    };
    const Outcome alone = receiveAmong(false, false);
    ASSERT_EQ(alone.stays.size(), 3u);
    std::vector<test::PreparedPlan> plansOfANewDatabase;
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
        const Outcome among = receiveAmong(true, statistics);
        EXPECT_EQ(among.act, alone.act);
        EXPECT_EQ(among.stays, alone.stays);
        for (const auto& statement : test::turnedToFullScans(plansOfANewDatabase, among.plans))
            ADD_FAILURE() << statement;
        plansOfANewDatabase = among.plans;
        // A year of 60 cases a month: 720 of each.
        for (const char* table : {"MTL", "STACION", "OPERAT"})
            EXPECT_LT(among.reads.count(table) ? among.reads.at(table) : 0, 240) << table;
    }
}

// The fund accepting a package of both halves, priced and reconciled: the
// local case submitted above its price and the out-of-territory one below it
// are listed, registered with error 206 and sanctioned; the case submitted
// at its price is not.
TEST(XmlReception, TheFundReconcilesBothHalvesOfAPackage)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    XmlReception f;
    pricePackage(f, acts);
    f.receive();

    // The act from the local checks' total to the end of the out-of-territory cost stage.
    const auto act = test::readActLines(f.run.act.actFilePath);
    const auto from = std::find(act.begin(), act.end(), "Всего по некорректным данным по местному населению: 0");
    const auto to = std::find(act.begin(), act.end(), "Общая сумма по отчету: ") - 1;
    ASSERT_LT(from, to);
    const std::string ruler(92, '-');
    const std::string header = "|  Ист.бол.|                  Фамилия И.О.|    Сумма в ЛПУ|    Сумма в ОМС|Разница в суммах|";
    EXPECT_EQ(std::vector<std::string>(from + 1, to), (std::vector<std::string>{
        "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по местному населению: 1399.25",
        "В связи с этим проведено сравнение реестров пролеченных больных по местному населению, предоставленного ЛПУ и",
        "сформированного в VA RAZ.",
        "Получены следующие результаты (найденные случаи будут отклонены по МЭК):",
        ruler, header, ruler,
        "|      Н-P2|                   ПЕТРОВ П.С.|        30000.5|       28601.25|         1399.25|",
        ruler,
        "|                                                                    ИТОГО|         1399.25|",
        ruler,
        "Ошибки, по которым прием реестра пролеченных больных по иногороднему населению не возможен не обнаружены.",
        "Ошибки, которые не влияют на прием реестра пролеченных больных по иногороднему населению не обнаружены.",
        "Ошибки, допущенные при формировании базы пролеченных больных по иногороднему населению по программе "
        "\"Ветрокас\" не обнаружены.",
        "Всего по некорректным данным по иногороднему населению: 0",
        "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по иногороднему населению: -601.25",
        "В связи с этим проведено сравнение реестров пролеченных больных по иногороднему населению, предоставленного ЛПУ и",
        "сформированного в VA RAZ.",
        "Получены следующие результаты (разницы в сумме будут отклонены по МЭК):",
        ruler, header, ruler,
        "|      Н-P9|                  СИДОРОВ П.С.|          28000|       28601.25|         -601.25|",
        ruler,
        "|                                                                    ИТОГО|         -601.25|",
        ruler,
    }));

    // Both listed cases registered with error 206, keeping their computed cost.
    const auto& errors = f.run.checks.checkErrors;
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& [error, idIll] : {std::pair{errors[0], 2}, std::pair{errors[1], 3}}) {
        EXPECT_EQ(error.idIll, idIll);
        EXPECT_EQ(error.errorCode, 206);
        EXPECT_EQ(error.errorText, "Расхождение входящей и рассчитанной стоимостей. ");
        EXPECT_TRUE(error.keepCost);
        EXPECT_TRUE(error.processed);
    }
    // Each sanctioned for what the hospital submitted, under its own registry.
    const auto sanctions = acts.sanctions();
    ASSERT_EQ(sanctions.size(), 2u);
    const struct { int idcase; int report; double sum; } expected[] = {{2, 1, 30000.5}, {3, 2, 28000}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& row = sanctions[i];
        EXPECT_EQ(row["idcase"].toInt(), expected[i].idcase);
        EXPECT_EQ(row["id_report"].toInt(), expected[i].report);
        EXPECT_EQ(row["s_sum"].toDouble(), expected[i].sum);
        EXPECT_EQ(row["sumv"].toDouble(), expected[i].sum);
        EXPECT_EQ(row["s_osn"].toInt(), 206);
        EXPECT_EQ(row["smo"].toInt(), 45001);
        EXPECT_EQ(row["mcod"].toInt(), test::packageMcod);
        EXPECT_EQ(row["usl_ok"].toInt(), 1);
        EXPECT_EQ(row["date_report"].toDate(), DateTime::fromDate(2021, 3, 31));
    }

    // What another connection sees once the run is over.
    const auto reports = f.seen("select repn, inogor, sum_sf, sum_dbf, version_in, version_out from reports order by repn");
    ASSERT_EQ(reports.size(), 2u);
    const struct { int repn; const char* inogor; double submitted; double computed; } registries[] = {
        {f.run.exchange.repnLocal, "0", 58601.75, 57202.5}, {f.run.exchange.repnInog, "1", 28000, 28601.25}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reports[i]["REPN"].toInt(), registries[i].repn);
        EXPECT_EQ(reports[i]["INOGOR"].toText(), registries[i].inogor);
        EXPECT_EQ(reports[i]["SUM_SF"].toDouble(), registries[i].submitted);
        EXPECT_EQ(reports[i]["SUM_DBF"].toDouble(), registries[i].computed);
        EXPECT_EQ(reports[i]["VERSION_IN"].toText(), "2.0.1/2021.03");
        EXPECT_EQ(reports[i]["VERSION_OUT"].toText(), "1.0.0/1"); // the program's and the database's
    }
    // Every stay priced; the listed cases' MEK sums are their computed costs.
    for (const auto& row : f.seen("select ocncost from mtl"))
        EXPECT_EQ(row.at(0).toDouble(), 28601.25);
    const auto stored = f.seen("select family, sum_mek, expert from stacion order by id_ill");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(stored[0]["SUM_MEK"].isNull());
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_EQ(stored[i]["SUM_MEK"].toDouble(), 28601.25) << stored[i]["FAMILY"].toText();
        EXPECT_EQ(stored[i]["EXPERT"].toInt(), 4) << stored[i]["FAMILY"].toText();
    }
    const auto& totals = f.run.act.actTotals;
    EXPECT_EQ(totals.invoiceLocal, Money::fromDouble(56201.75));
    EXPECT_EQ(totals.computedLocal, Money::fromDouble(57202.5));
    EXPECT_EQ(totals.invoiceInog, Money::fromRubles(26800));
    EXPECT_EQ(f.ui.acts().size(), 1u);
    f.ui.verify();
}

// A case of a half's registry that ended in another month is not loaded; the
// act names it after that half's load, before its checks.
TEST(XmlReception, ACaseEndedInAnotherMonthIsNamedAfterItsHalfsLoad)
{
    XmlReception f;
    const auto endedInFebruary = [](const std::string& idPac, const std::string& family) {
        auto c = test::packageCase(idPac, family);
        c.prNov = 0;
        c.outStac = DateTime::fromDate(2021, 2, 27);
        return c;
    };
    f.package.recipients[0].main.cases.push_back(endedInFebruary("P3", "КУЗНЕЦОВ"));
    f.package.recipients[1].main.cases.push_back(endedInFebruary("P8", "ОРЛОВ"));
    f.receive();

    const std::string ruler(109, '-');
    const std::string head =
        "|       Ист.бол.|                  Фамилия И.О.|                                                     Причина|";
    const auto act = test::readActLines(f.run.act.actFilePath);
    const struct {
        std::string population;
        std::string row;
    } halves[] = {
        {"местному",
         "|           Н-P3|                 КУЗНЕЦОВ П.С.|   не загружен: дата окончания лечения вне отчётного периода|"},
        {"иногороднему",
         "|           Н-P8|                    ОРЛОВ П.С.|   не загружен: дата окончания лечения вне отчётного периода|"},
    };
    for (const auto& half : halves) {
        const std::string title = "Случаи, не загруженные в базу, по " + half.population + " населению:";
        EXPECT_EQ(actBetween(act, title,
                             "Ошибки, по которым прием реестра пролеченных больных по " + half.population +
                                 " населению не возможен не обнаружены."),
                  (std::vector<std::string>{title, ruler, head, ruler, half.row, ruler}));
    }
    EXPECT_EQ(f.seen("select count(*) from stacion")[0].at(0).toInt(), 3);
    f.ui.verify();
}

// An XML stay whose profile of care maps to no bed of the reference tables
// (PROFILE 0) is priced all the same, by its own bed profile, as the other
// stays. The checking procedure is told to let the stay pass: the stand-in
// refuses a stay without PROFILE (OSH11), and a case with a MEK sum is not
// priced at all.
TEST(XmlReception, AnXmlStayWithAnUnknownBedProfileIsPriced)
{
    XmlReception f;
    addPrice(f);
    f.package.recipients[0].main.cases[0].stays[0].prFed = 30; // profil_bed maps no bed of this profile of care
    f.receive([](ReceptionStages& stages) {
        stages.checks = [checks = stages.checks](ReceptionContext& ctx, Half half) {
            if (half == Half::Local)
                test::execSql(*ctx.ibtr, "insert into proverki_overlay (id_ill, nom_mtl, osh11) "
                                         "select id_ill, nom_mtl, '0' from mtl where profile = 0");
            checks(ctx, half);
        };
    });

    const auto stays = f.seen("select s.family, m.profile, m.ksg_id, m.ur_cost, m.ocncost from stacion s "
                              "join mtl m on m.id_ill = s.id_ill order by s.id_ill");
    ASSERT_EQ(stays.size(), 3u);
    EXPECT_EQ(stays[0]["PROFILE"].intOr(-1), 0);
    for (const auto& stay : stays) {
        SCOPED_TRACE(stay["FAMILY"].toText());
        EXPECT_EQ(stay["KSG_ID"].textOr(""), "st1");
        EXPECT_EQ(stay["UR_COST"].textOr(""), "ur2");
        EXPECT_EQ(stay["OCNCOST"].toDouble(), 28601.25);
    }
    f.ui.verify();
}

// The whole act of the fund accepting the priced package, from its title to
// its signature line, with the version banner after the title; as the file
// is on disk (Windows-1251, CR LF).
TEST(XmlReception, TheFundsWholeActOfAPackage)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    XmlReception f;
    pricePackage(f, acts);
    // One insurer each: the territory's two, and one of another territory.
    f.package.recipients[0].main.cases[1].smo = "45002";
    f.package.recipients[1].main.cases[0].smo = "45005";
    f.receive();

    std::string expected = test::readFile(test::sourceDir() / "tests/fixtures/reception/fund-accepts-package.txt");
    expected = common::replaceAll(expected, "{database}", f.database.string());
    std::string onDisk;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        onDisk += text::toCp1251(line) + "\r\n";
    EXPECT_EQ(test::readFile(f.run.act.actFilePath), onDisk);
    if (HasFailure())
        std::cerr << text::fromCp1251(test::readFile(f.run.act.actFilePath));
    ASSERT_EQ(f.ui.acts().size(), 1u);
    EXPECT_EQ(f.ui.beeps(), 1);
    f.ui.verify();
}

// A registry the checks refused opens the final act with the refusal
// banner, after the last section of the out-of-territory half.
TEST(XmlReception, ARefusedRegistrysBannerFollowsTheOutOfTerritorySections)
{
    XmlReception f;
    f.run.checks.repeatRejected = true;
    f.receive();

    const auto act = test::readActLines(f.run.act.actFilePath);
    const std::string stars(83, '*');
    const auto banner = actBetween(act, "Всего по некорректным данным по иногороднему населению: 0",
                                   "Общая сумма по отчету: ");
    EXPECT_EQ(banner, (std::vector<std::string>{
                          "Всего по некорректным данным по иногороднему населению: 0", stars,
                          "********  Обнаружены ошибки, из-за которых реестр не может быть принят!   *********",
                          stars, ""}));
    f.ui.verify();
}

// A hospital forming its report: the act ends with the summary of both
// halves, the banner names the current versions only (the database's as its
// checks read it), and the hospital sees
// the act before the distribution.
TEST(XmlReception, AHospitalsFormingActEndsWithTheSummary)
{
    XmlReception f;
    f.request.role = common::Role::Hospital;
    f.request.mode = common::Mode::Form;
    f.request.mainButtonOffered = true;
    f.receive();

    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_GT(act.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(act.begin() + 1, act.begin() + 6),
              (std::vector<std::string>{std::string(52, '-'), "Текущие рассчёты осуществлялись на версиях: ",
                                        "Программы Quorin: 1.0.0", "Базы данных: 1", std::string(52, '-')}));
    const auto summary = std::find(act.begin(), act.end(), "Общая сумма по отчету: ");
    ASSERT_NE(summary, act.end());
    EXPECT_EQ(std::vector<std::string>(summary, act.end()),
              (std::vector<std::string>{"Общая сумма по отчету: ", "По местным: ",
                                        "         Сумма по счету: 57 202.50р.",
                                        "         Сумма с учётом МЭК: 57 202.50р.",
                                        "         Сумма по расчетам: 57 202.50р.", "", "По иногородним: ",
                                        "         Сумма по счету: 28 601.25р.",
                                        "         Сумма с учётом МЭК: 28 601.25р.",
                                        "         Сумма по расчетам: 28 601.25р."}));
    ASSERT_EQ(f.ui.acts().size(), 1u);
    EXPECT_FALSE(f.ui.acts()[0].showJoinAct);
    EXPECT_EQ(f.ui.beeps(), 1);
    f.ui.verify();
}

// A hospital's forming run of a small XML package through the program's own
// stages: the registry is loaded and priced, the act shown, and each
// recipient's package lands in the period's folder with the act, which the
// registries name there.
TEST(XmlReception, AHospitalFormsThePackagesOfItsRegistry)
{
    XmlReception f;
    f.request.role = common::Role::Hospital;
    f.request.mode = common::Mode::Form;
    f.request.mainButtonOffered = true;
    addPrice(f);
    f.package.recipients = {test::insurerRecipient(1), test::insurerRecipient(2), test::fundRecipient()};
    f.package.recipients[0].main.cases = {test::packageCase("P1", "ИВАНОВ")};
    f.package.recipients[1].main.cases = {test::packageCase("P2", "ПЕТРОВ")};
    f.package.recipients[1].main.cases[0].smo = "45002";
    f.package.recipients[2].main.cases = {test::packageCase("P9", "СИДОРОВ")};
    f.package.recipients[2].main.cases[0].smo = "45005";
    f.package.recipients[2].main.cases[0].smoOk = "45000";
    withCuration(f.package);
    const fs::path root = f.request.folder;
    f.package.unpack(root, f.run.exchange);
    f.run.exchange.payKindFolder = "ОМС";
    for (const char* name : {"EMP_LIST_370001.XML", "DEP_LIST_370001.XML", "HOLDING.XML"})
        test::putFile(root / "temp" / name, "<x/>");
    auto ctx = f.packageContext();
    receiveReport(*ctx);

    const auto& journal = f.ui.journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "progress.text: Выборка данных..."), journal.end());
    const fs::path period = root / "ОМС_март2021";
    EXPECT_FALSE(fs::exists(root / "temp"));
    for (const char* package : {"2778/HM370001S45001_21031.zip", "2779/HM370001S45002_21031.zip",
                                "Иногородние/HM370001T45_21031.zip"})
        EXPECT_TRUE(fs::exists(period / package)) << package;
    for (const char* name : {"EMP_LIST_370001.XML", "DEP_LIST_370001.XML", "HOLDING.XML"})
        EXPECT_FALSE(fs::exists(period / name)) << name;
    const fs::path act = period / fs::path(f.run.act.actFilePath).filename();
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    EXPECT_TRUE(fs::exists(act));
    const auto reports = f.seen("select file_osh, uploaded from reports order by repn");
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& row : reports) {
        EXPECT_EQ(row["FILE_OSH"].toText(), act.string());
        EXPECT_EQ(row["UPLOADED"].toInt(), 1);
    }
    f.ui.verify();
}

// The fund's batch over the registries it has accepted, with the program's
// own forming run: each recipient's package lands in the upload folder, and
// the work folder is left empty.
TEST(XmlReception, TheFundsBatchUploadsThePackagesOfItsAcceptedRegistries)
{
    XmlReception f;
    auto& inog = f.package.recipients[1].main.cases[0];
    inog.smo = "45005";
    inog.smoOk = "45000";
    f.receive();
    {
        db::Transaction tr(*f.dm.ibdb());
        test::execSql(tr, "update reports set see1 = 1, see2 = 1");
        tr.commit();
    }
    f.request.cbMest = f.request.cbInog = true;
    UploadBatch batch;
    batch.markedLpus = {std::to_string(test::packageLpuId)};
    batch.workDir = f.dir / "SpATemp";
    batch.uploadDir = f.dir / "upload";
    fs::create_directories(batch.uploadDir);
    auto ctx = f.packageContext();
    btnUPLClick(*ctx, batch);
    f.ui.verify();

    std::vector<std::string> uploaded;
    for (const auto& entry : fs::directory_iterator(batch.uploadDir))
        uploaded.push_back(entry.path().filename().string());
    std::sort(uploaded.begin(), uploaded.end());
    EXPECT_EQ(uploaded, (std::vector<std::string>{"HS45001M370001_21031.zip", "HT45M370001_21031.zip"}));
    EXPECT_TRUE(fs::is_empty(batch.workDir));
}

namespace {

// The package as the hospital sends it: each recipient's pairs zipped into
// the registry folder under the package's name (an oncology pair only when
// it has cases).
void zipPackage(const test::ReceivedPackage& package, const fs::path& folder)
{
    const fs::path pairs = folder.parent_path() / "pairs";
    for (const auto& r : package.recipients) {
        std::vector<test::ZipItem> items;
        const auto add = [&](const test::PackagePair& pair) {
            pair.save(pairs / r.zipName);
            for (const auto& name : {pair.caseFileName, pair.persFileName})
                items.push_back({name + ".XML", test::readFile(pairs / r.zipName / (name + ".xml"))});
        };
        add(r.main);
        if (r.onco && !r.onco->cases.empty())
            add(*r.onco);
        test::writeZip(folder / (r.zipName + ".ZIP"), items);
    }
    fs::remove_all(pairs);
}

// A case whose stay has the oncology diagnosis, with the character of the
// disease that the checks ask of it.
exchange::RegistryCase oncologyCase(const std::string& idPac, const std::string& family, int idcase,
                                    const std::string& diagnosis)
{
    auto c = test::packageCase(idPac, family);
    c.idcase = idcase;
    c.stays[0].firstDiag = diagnosis;
    c.stays[0].stacDiag = diagnosis;
    c.stays[0].cZab = 1;
    c.stays[0].kuracia = 1;
    return c;
}

} // namespace

// The fund accepts through the main button a zipped package whose first
// insurer's part has an oncology pair: its case is no finding and keeps its
// sum, while a case with an oncology diagnosis in the main file is found and
// sanctioned; the oncology status of every stay follows its diagnosis. The
// act's invoice, computed sum, difference and verdict are those of the
// database.
TEST(XmlReception, TheFundAcceptsAPackageWithOncologyCasesThroughTheMainButton)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    XmlReception f;
    pricePackage(f, acts);
    {
        db::Transaction tr(*f.dm.ibdb());
        for (const auto& [id, mkb] : {std::pair{3, "C50.1"}, std::pair{4, "C61"}})
            test::execSql(tr, "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (:id, 'st1', 1, :mkb, "
                              "'01.01.2019')",
                          {{"id", id}, {"mkb", mkb}});
        test::execSql(tr, "update mes set nozolog = 'I20.0,C50.1,C61' where kod = 'st13.002'");
        tr.commit();
    }
    auto& insurer = f.package.recipients[0];
    insurer.onco->cases = {oncologyCase("P3", "ОНКОВ", 4, "C50.1")};
    insurer.main.cases.push_back(oncologyCase("P4", "РАКОВ", 5, "C61"));
    withCuration(f.package);
    for (auto* pair : {&insurer.main, &*insurer.onco})
        for (auto& c : pair->cases)
            c.mcod = std::to_string(test::packageMcod);
    f.request.hospital = db::Row(std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "NAME", "MCOD"}),
                                 std::vector<db::Value>{test::packageLpuId, "ГБУЗ Городская больница №1", "ГБ1",
                                                        std::to_string(test::packageMcod)});
    zipPackage(f.package, f.request.folder);
    f.ui.expectFileChoice(test::confirmed(0, {true, false, false, false}));
    auto ctx = f.packageContext();
    auto hooks = MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    bbQuorinClick(*ctx, hooks);
    f.ui.verify();

    const auto act = test::readActLines(f.run.act.actFilePath);
    const auto says = [&act](const std::string& text) {
        return std::count_if(act.begin(), act.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // (A finding's text wraps at the table's width.)
    EXPECT_EQ(says("Случай, не относящийся к онкологии"), 0);
    EXPECT_EQ(says("Характер основного заболевания"), 0);
    EXPECT_EQ(says("Случай с данными по онкологии указан в файле с HM..."), 1);
    const auto cases = f.seen("select s.family, s.onco_sluch, s.sum_mek, m.mtl_onco_status from stacion s "
                              "join mtl m on m.id_ill = s.id_ill order by s.id_ill");
    std::vector<std::string> seen;
    for (const auto& c : cases)
        seen.push_back(c["FAMILY"].toText() + " " + c["ONCO_SLUCH"].textOr("-") + " " +
                       (c["SUM_MEK"].isNull() ? "-" : "МЭК") + " " + c["MTL_ONCO_STATUS"].textOr("-"));
    EXPECT_EQ(seen, (std::vector<std::string>{"ИВАНОВ - - 0", "ПЕТРОВ - МЭК 0", "РАКОВ - МЭК 1", "ОНКОВ 1 - 1",
                                              "СИДОРОВ - МЭК 0"}));

    // The summary and the verdict, against what the database holds: the
    // invoices (SUM_SF) less the separately paid 1200 of each stay are set
    // against the computed sums (SUM_DBF); the MEK sums come off.
    const auto sums = [&f](const char* half) {
        return f.seen("select r.sum_sf, r.sum_dbf, (select coalesce(sum(s.sum_mek), 0) from stacion s "
                      "where s.repn = r.repn) mek from reports r where r.inogor = '" + std::string(half) + "'").at(0);
    };
    const auto halfLines = [](const db::Row& row, int stays) {
        const Money invoice = row["SUM_SF"].toMoney();
        const Money computed = row["SUM_DBF"].toMoney();
        const Money separate = Money::fromRubles(1200 * stays);
        const Money difference = computed - (invoice - separate);
        return std::vector<std::string>{
            "         Сумма по счету: " + common::formatMoney(invoice),
            "         Сумма с учётом МЭК: " + common::formatMoney(computed + separate - row["MEK"].toMoney()),
            "         Сумма по расчетам: " + common::formatMoney(computed),
            "       Разница в суммах: " + common::formatMoney(difference < Money() ? -difference : difference)};
    };
    std::vector<std::string> expected = {"Общая сумма по отчету: ", "По местным: "};
    for (const auto& line : halfLines(sums("0"), 4))
        expected.push_back(line);
    expected.insert(expected.end(), {"", "По иногородним: "});
    for (const auto& line : halfLines(sums("1"), 1))
        expected.push_back(line);
    expected.insert(expected.end(), {"Суммы предоставленные ЛПУ и посчитанные VA RAZ не сошлись.", ""});
    EXPECT_EQ(actBetween(act, "Общая сумма по отчету: ", std::string(79, '-')), expected);
    EXPECT_EQ(sums("0")["SUM_SF"].toDouble(), 3 * 28601.25 + 30000.5);
    EXPECT_EQ(sums("0")["SUM_DBF"].toDouble(), 4 * 28601.25);
    if (HasFailure())
        for (const auto& line : act)
            std::cerr << line << "\n";
}

// The fund forms the package it accepted while its acts database is out of
// use: each case with a MEK sum still goes out with it (SANK_IT), and the
// run says so once for all its recipients, in one box and one line of its
// act naming the cases.
TEST(XmlReception, TheFundFormsWithoutItsActsDatabaseAndSaysSoOnce)
{
    XmlReception f;
    auto& inog = f.package.recipients[1].main.cases[0];
    inog.smo = "45005";
    inog.smoOk = "45000";
    f.receive();
    ASSERT_FALSE(f.dm.actsDbOn);
    std::vector<std::string> refused;
    {
        db::Transaction tr(*f.dm.ibdb());
        test::execSql(tr, "update reports set see1 = 1, see2 = 1");
        // The first insurer's ПЕТРОВ and the fund's СИДОРОВ.
        test::execSql(tr, "update stacion set sum_mek = 1000 where family in ('ПЕТРОВ', 'СИДОРОВ')");
        for (const auto& row : db::Statement(tr, "select id_ill from stacion where sum_mek > 0 order by id_ill", "t").all())
            refused.push_back(row["ID_ILL"].toText());
        tr.commit();
    }
    ASSERT_EQ(refused.size(), 2u);
    f.request.mode = common::Mode::Form;
    f.ui.expectFileChoice(test::confirmed(0, {true, false, false, false}));
    f.ui.expectMessage("Выгрузка санкций: случаев - 2\nНет соединения с базой актов");
    auto ctx = f.packageContext();
    auto hooks = MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    bbQuorinClick(*ctx, hooks);
    f.ui.verify();

    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_FALSE(act.empty());
    EXPECT_EQ(act.back(), "Выгрузка санкций: нет соединения с базой актов; случаи выгружены с суммой МЭК (SANK_IT) "
                          "без санкций (SANK), ID: " + refused[0] + ", " + refused[1]);
    std::size_t sankIt = 0;
    for (const auto& entry : fs::recursive_directory_iterator(f.request.folder))
        if (entry.path().extension() == ".zip") {
            const auto into = f.dir / "sent" / entry.path().stem();
            const zip::Archive archive = zip::Archive::open(entry.path());
            std::vector<std::size_t> all;
            for (const auto& e : archive.entries())
                all.push_back(e.index);
            fs::create_directories(into);
            archive.extract(all, into);
            for (const auto& file : fs::directory_iterator(into)) {
                const std::string text = test::readFile(file.path());
                if (text.find("<SANK_IT>1000</SANK_IT>") != std::string::npos)
                    ++sankIt;
                EXPECT_EQ(text.find("<SANK>"), std::string::npos) << file.path();
            }
        }
    EXPECT_EQ(sankIt, 2u);
}

// A stop during the XML load (the window closed, a termination signal):
// nothing of the half stays, and the act ends with why and what went.
TEST(XmlReception, AStopDuringTheLoadEndsTheActWithWhyAndWhatWent)
{
    XmlReception f;
    f.package.unpack(f.request.folder, f.run.exchange);
    f.run.exchange.payKindFolder = "ОМС";
    test::StopAt stopping(f.ui, 2); // after the first record, which is committed
    ReceptionContext ctx(f.request, f.run, f.dm, stopping);
    ctx.now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
    f.ui.expectMessage("Приём не завершён, его реестры удалены: 1.");
    receiveReport(ctx);
    f.ui.verify();

    const auto act = test::readActLines(f.run.act.actFilePath);
    ASSERT_GE(act.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(act.end() - 2, act.end()),
              (std::vector<std::string>{common::kRunStoppedReason, "Приём не завершён, его реестры удалены: 1."}));
    EXPECT_NE(fs::path(f.run.act.actFilePath).parent_path().filename(), "temp");
    for (const char* table : {"reports", "stacion", "mtl", "run_registries"})
        EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
}

// The ui of a run whose package folder of the second insurer goes while the
// first insurer's records are loaded.
class FolderGoes final : public ui::ForwardingUi {
public:
    FolderGoes(ui::Ui& to, fs::path folder) : ForwardingUi(to), folder_(std::move(folder)) {}
    void processMessages() override
    {
        if (++passes_ == 2 && !folder_.empty())
            fs::remove_all(folder_);
        ForwardingUi::processMessages();
    }

private:
    fs::path folder_;
    int passes_ = 0;
};

// A failed XML load names the patient only when the failure lies in a
// patient's record: not for a file of the package that cannot be read (an
// external entity refused, a case file named with a path), nor for a package
// folder gone half way, after the records of another recipient.
TEST(XmlReception, AFailedLoadNamesAPatientOnlyWhenOneIsConcerned)
{
    const std::string dtd = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                            "<!DOCTYPE PERS_LIST [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
                            "<PERS_LIST><ZGLV><FILENAME1>&secret;</FILENAME1></ZGLV></PERS_LIST>\n";
    struct Case {
        const char* name;
        std::function<void(test::ReceivedPackage&)> edit;
        std::function<void(const fs::path& temp, const test::ReceivedPackage&)> afterUnpack;
        bool secondFolderGoes;
        std::string box; // how it begins
    };
    const Case cases[] = {
        {"a stay without its dates, in the first patient's record",
         [](test::ReceivedPackage& p) {
             p.recipients[0].main.edit = [](const xml::Node&, const xml::Node& cases) {
                 test::records(cases)[0].child("Z_SL").child("SL").child("DATE_1").setText("");
             };
         },
         nullptr, false, "Ошибка при загрузке XML на пациенте Иванов\n"},
        {"a personal-data file with an external entity", nullptr,
         [&dtd](const fs::path& temp, const test::ReceivedPackage& p) {
             const auto& pair = p.recipients[0].main;
             test::writeFile(temp / p.recipients[0].zipName / (pair.persFileName + ".xml"), dtd);
         },
         false, "Ошибка при загрузке XML\n"},
        {"a case file named with a path",
         [](test::ReceivedPackage& p) {
             p.recipients[0].main.edit = [](const xml::Node& pers, const xml::Node&) {
                 test::setChild(pers.child("ZGLV"), "FILENAME1", "../HM370001S45001_21031");
             };
         },
         nullptr, false, "Ошибка при загрузке XML\n"},
        {"the second insurer's folder gone after the first insurer's records", nullptr, nullptr, true,
         "Ошибка при загрузке XML\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlReception f;
        f.package.recipients = {test::insurerRecipient(1), test::insurerRecipient(2), test::fundRecipient()};
        f.package.recipients[0].main.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВ")};
        f.package.recipients[1].main.cases = {test::packageCase("P3", "СЕМЁНОВ")};
        f.package.recipients[2].main.cases = {test::packageCase("P9", "СИДОРОВ")};
        withCuration(f.package);
        if (c.edit)
            c.edit(f.package);
        f.package.unpack(f.request.folder, f.run.exchange);
        f.run.exchange.payKindFolder = "ОМС";
        const fs::path temp = fs::path(f.request.folder) / "temp";
        if (c.afterUnpack)
            c.afterUnpack(temp, f.package);
        FolderGoes ui(f.ui, c.secondFolderGoes ? temp / f.package.recipients[1].zipName : fs::path());
        ReceptionContext ctx(f.request, f.run, f.dm, ui);
        ctx.now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
        f.ui.expectMessage(c.box);
        receiveReport(ctx);
        f.ui.verify();
        ASSERT_EQ(f.ui.messages().size(), 1u);
        const std::string& box = f.ui.messages()[0].request.text;
        EXPECT_TRUE(box.starts_with(c.box)) << box;
        for (const char* table : {"reports", "stacion", "run_registries"})
            EXPECT_EQ(f.seen(std::string("select count(*) from ") + table)[0].at(0).toInt(), 0) << table;
    }
}
