// A small month received into a database of larger months that the program
// itself received before it, as a fund's database holds them, by the fund
// and an insurer in "Принять", and by the fund (once it accepted the month:
// "Сформировать" and "Выгрузить всех") and a hospital in "Сформировать":
// with the index statistics of a new database and recomputed, no statement
// of the run reads a registry table whole, no look-up turns into reading a
// table whole, and the checks find in the month what they find in it in an
// empty database.

#include "ConfirmingUi.h"
#include "FirebirdDb.h"
#include "OtherRegistries.h"
#include "RegistryPackage.h"
#include "TestSupport.h"

#include "common/DataModule.h"
#include "common/RunState.h"
#include "platform/db/Firebird.h"
#include "platform/os/IniFile.h"
#include "reception/BatchForming.h"
#include "reception/CheckStage.h"
#include "reception/MainButton.h"
#include "reception/Reception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace quorin;

namespace {

// The month's size, and the earlier months': with months of a few dozen
// cases the engine reaches a person's stays through the person index even
// when nothing fixes that order; among three months of 2,000 it did not.
constexpr std::size_t kMonthCases = 60;
constexpr std::size_t kEarlierMonths = 3;
constexpr std::size_t kEarlierCases = 2000;

struct MonthRun {
    std::vector<std::string> findings; // code and text of each, sorted
    std::vector<test::PreparedPlan> plans;
    std::vector<std::string> wholeReads;
};

struct Choice {
    common::Role role = common::Role::Fund;
    common::Mode mode = common::Mode::Accept;
    const char* name = "the fund's \"Принять\"";
    bool batch = false; // the fund's "Выгрузить всех" of the month's hospital
};

// The run of the generated month of `period` in `folder` through the main
// button, confirming the file-choice dialog, without the identity
// database's look-ups.
MonthRun receiveMonth(const fs::path& database, const fs::path& folder, bench::PackageMonth period, std::size_t cases,
                      const Choice& choice = {})
{
    // The fund forms what it has received and then accepted (outside the
    // program): the month is received first, on a connection of its own.
    const bool fundForms = choice.role == common::Role::Fund && choice.mode == common::Mode::Form;
    if (fundForms) {
        receiveMonth(database, folder / "received", period, cases, {choice.role, common::Mode::Accept});
        auto expertise = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
        expertise->connect();
        db::Transaction tr(*expertise);
        test::execSql(tr, "update reports set see1 = 1, see2 = 1 where date_beg = :d",
                      {{"d", DateTime::fromDate(period.year, period.month, 1)}});
        tr.commit();
    }
    bench::writeRegistryPackage(folder, cases, {}, period);
    common::TDM dm;
    dm.programVersion = "1.0.0";
    dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
    dm.connectIbdb();
    common::RunRequest request;
    request.role = choice.role;
    request.mode = choice.mode;
    request.mainButtonOffered = choice.role == common::Role::Hospital;
    request.yearText = std::to_string(period.year);
    request.month = period.month;
    request.folder = folder.string();
    request.receptionDate = DateTime::fromDate(period.year, period.month, 28);
    {
        db::Transaction tr(*dm.ibdb(), {db::Isolation::Default, true});
        request.hospital = test::querySql(tr, "select * from lpu where id = :id", {{"id", bench::packageLpuId}}).at(0);
    }
    common::RunState run;
    ui::ScriptedUi script;
    bench::ConfirmingUi ui(script);
    os::IniFile ini(folder / "quorin.ini");
    reception::ReceptionContext ctx(request, run, dm, ui);
    ctx.iniFile = &ini;
    ctx.stages.checks = [](reception::ReceptionContext& c, reception::Half half) {
        auto stage = reception::checkStageOf(c);
        stage.rules.covidAndIdentification = nullptr;
        reception::checkHalf(stage, half);
    };
    auto hooks = reception::MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    if (choice.batch) {
        request.cbMest = request.cbInog = true;
        const reception::UploadBatch batch{{std::to_string(bench::packageLpuId)}, folder / "work", folder / "upload",
                                           [hospital = request.hospital](std::int64_t) { return hospital; }};
        fs::create_directories(batch.uploadDir);
        reception::btnUPLClick(ctx, batch, hooks);
        EXPECT_FALSE(fs::is_empty(batch.uploadDir)); // the month's packages
    } else
        reception::bbQuorinClick(ctx, hooks);
    script.verify();

    MonthRun r;
    for (const auto& e : run.checks.checkErrors)
        r.findings.push_back(std::to_string(e.errorCode) + " " + e.errorText);
    std::sort(r.findings.begin(), r.findings.end());
    r.plans = test::preparedPlans(*dm.ibdb());
    r.wholeReads = test::wholeTableReads(*dm.ibdb(), test::kRegistryTables);
    dm.disconnectAll();
    return r;
}

// A new database with the generated months' reference data.
fs::path newDatabase(const fs::path& path)
{
    test::createExpertiseDb(path);
    auto expertise = db::firebirdConnection({path.string(), "SYSDBA", "", 1});
    expertise->connect();
    bench::addReferenceData(*expertise);
    return path;
}

} // namespace

TEST(MonthsOfAYear, ASmallMonthAmongLargerOnesReadsItsOwnRegistries)
{
    test::TempDir dir;
    const bench::PackageMonth month{2021, 3};

    // The earlier months, received one after the other as the fund does,
    // waiting for the disk at every commit: received without waiting, they
    // left a database where the engine found a person's stays through the
    // person index even with nothing fixing that order.
    const fs::path earlier = newDatabase(dir / "earlier.fdb");
    for (std::size_t back = kEarlierMonths; back >= 1; --back) {
        const int index = month.year * 12 + month.month - 1 - static_cast<int>(back);
        const auto r = receiveMonth(earlier, dir / ("earlier-" + std::to_string(back)),
                                    {index / 12, index % 12 + 1}, kEarlierCases);
        ASSERT_FALSE(r.findings.empty());
    }

    using common::Mode;
    using common::Role;
    const Choice choices[] = {{Role::Fund, Mode::Accept, "the fund's \"Принять\""},
                              {Role::Fund, Mode::Form, "the fund's \"Сформировать\""},
                              {Role::Fund, Mode::Form, "the fund's \"Выгрузить всех\"", true},
                              {Role::Hospital, Mode::Form, "a hospital's \"Сформировать\""},
                              {Role::FirstInsurer, Mode::Accept, "an insurer's \"Принять\""}};
    int run = 0;
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        const auto place = [&](const char* what) { return dir / (what + std::to_string(++run)); };
        const fs::path empty = place("empty");
        const MonthRun alone =
            receiveMonth(newDatabase(empty.string() + ".fdb"), empty, month, kMonthCases, choice);
        std::vector<test::PreparedPlan> plansOfANewDatabase;
        for (const bool statistics : {false, true}) {
            SCOPED_TRACE(statistics ? "index statistics recomputed" : "index statistics of a new database");
            const fs::path folder = place("among");
            const fs::path database = folder.string() + ".fdb";
            fs::copy_file(earlier, database);
            if (statistics) {
                auto expertise = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
                expertise->connect();
                db::Transaction tr(*expertise);
                test::recomputeIndexStatistics(tr);
            }
            const MonthRun among = receiveMonth(database, folder, month, kMonthCases, choice);
            EXPECT_EQ(among.findings, alone.findings);
            for (const auto& statement : among.wholeReads)
                ADD_FAILURE() << statement;
            for (const auto& statement : test::turnedToFullScans(plansOfANewDatabase, among.plans))
                ADD_FAILURE() << statement;
            plansOfANewDatabase = among.plans;
        }
    }
}
