/*
 * Builds the database and input package of a reception on one of three routes, then drives a whole
 * run over them. prepareReception must come first and once for a place; receive may follow several
 * times on it, so that a later run meets what an interrupted one left. The DBF and budget packages
 * are written to the folder during preparation, while the XML package is unpacked anew inside each
 * receive. Dates, prices and the clock are fixed, so the figures of separate runs can be compared.
 */
#include "Scenario.h"

#include "DbfPackage.h"
#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "XmlPackage.h"
#include "budget/BudgetRun.h"
#include "common/DataModule.h"
#include "common/RunRequest.h"
#include "exchange/ExchangeSetUp.h"
#include "platform/db/Firebird.h"
#include "reception/CheckStage.h"
#include "reception/Reception.h"

namespace quorin::test {

namespace {

DateTime march(int day)
{
    return DateTime::fromDate(2021, 3, day);
}

// Three cases of the first insurer and two of the fund, each stay priced at
// 28601.25, the checks finding nothing in them.
ReceivedPackage xmlPackage()
{
    ReceivedPackage package;
    package.recipients = {insurerRecipient(1), fundRecipient()};
    // The counter runs on over both recipients: the first gets P1 to P3, the second P4 and P5.
    int idcase = 0;
    for (const char* family : {"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ"})
        package.recipients[0].main.cases.push_back(packageCase("P" + std::to_string(++idcase), family));
    for (const char* family : {"ОРЛОВ", "СОКОЛОВ"})
        package.recipients[1].main.cases.push_back(packageCase("P" + std::to_string(++idcase), family));
    // Starting again from 0 and going in the same order gives each case the number in its policy:
    // P4, the second recipient's first case, gets idcase 4.
    idcase = 0;
    for (auto& recipient : package.recipients)
        for (auto& c : recipient.main.cases) {
            c.idcase = ++idcase;
            c.stays[0].kuracia = 1;
            c.mcod = std::to_string(packageMcod);
        }
    return package;
}

// Four local cases of the hospital, one stay each.
DbfPackage dbfCases()
{
    DbfPackage package = dbfPackage();
    // Indexed by id - 1, so cases 1 and 3 share policy 2778, and cases 2 and 4 share 2779.
    const char* policies[] = {"2778", "2779", "2778", "2779"};
    for (int id = 1; id <= 4; ++id) {
        package["stacion.dbf"].rows.push_back(localCase(id, march(20)));
        package["stacion.dbf"].rows.back()["POLIS"] = policies[id - 1];
        package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
    }
    return package;
}

// Four budget cases of the hospital, one budget stay each.
DbfPackage budgetCases()
{
    DbfPackage package = budgetDbfPackage();
    for (int id = 1; id <= 4; ++id)
        addBudgetCase(package, id, march(20));
    return package;
}

// Diagnosis I20.0 of round-the-clock care at hospital 7 costs 28601.25 at
// level 2, in the bed profiles of both packages.
void addPrices(db::Transaction& tr)
{
    // An update of a missing row changes nothing without an error, so hospital 7 must be in lpu
    // before this runs.
    execSql(tr, "update lpu set fed_lpu = 0 where id = 7");
    int id = 0;
    for (const int profile : {3, 12})
        execSql(tr, "insert into planindex (id, lpu, oplat, ts, profile, years, pg_gy) values (:id, 7, 1, 1, :p, 2021, 10)",
                {{"id", ++id}, {"p", profile}});
    // The level row holds the name of a price column: level 2 leads to ur2, and the spr_ksg_cost
    // row below carries 28601.25 in that column.
    execSql(tr, "insert into ur_koef (level_plan, level_result, date_beg) values (2, 'ur2', :d)",
            {{"d", DateTime::fromDate(2020, 1, 1)}});
    execSql(tr, "insert into spr_ksg (ksg_id, ts, gr, sgr, oplat, ovshort, ovlong, is_hir_ksg, dbeg) "
                "values ('st1', 1, 5, 0, 1, 0, 0, 0, :d)",
            {{"d", DateTime::fromDate(2019, 1, 1)}});
    execSql(tr, "insert into spr_ksg_cost (id, ksg, ts, dbeg, ur2) values (1, 'st1', 1, :d, 28601.25)",
            {{"d", DateTime::fromDate(2019, 1, 1)}});
    execSql(tr, "insert into spr_ksg_group (id, ksg_id, ts, mkb, dbeg) values (2, 'st1', 1, 'I20.0', :d)",
            {{"d", DateTime::fromDate(2019, 1, 1)}});
    for (const int profile : {3, 12}) {
        execSql(tr, "insert into lst_koiki (tip, oms, datebeg) values (:p, 1, '01.01.2020')", {{"p", profile}});
        execSql(tr, "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (:p, 29, :p, '01.01.2020')",
                {{"p", profile}});
    }
}

db::Row hospitalRow()
{
    // Values pair with column names by position. The id 7 and the code 450001 repeat those of the
    // lpu row and of curLpuId in receive, and must change together with them.
    auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "NAME", "MCOD"});
    return db::Row(columns, std::vector<db::Value>{7, "ГБУЗ Городская больница №1", "ГБ1", "450001"});
}

} // namespace

void prepareReception(Route route, const ReceptionPlace& place)
{
    createExpertiseDb(place.database);
    std::filesystem::create_directories(place.folder);
    auto connection = db::firebirdConnection({place.database.string(), "SYSDBA", "", 1});
    connection->connect();
    {
        // Firebird makes a new column usable only once the DDL is committed, so it gets a
        // transaction of its own; addPrices fills UR2 in the next one.
        db::Transaction tr(*connection);
        execSql(tr, "alter table spr_ksg_cost add UR2 double precision");
        tr.commit();
    }
    db::Transaction tr(*connection);
    if (route == Route::Xml)
        addPackageReferences(tr);
    else
        execSql(tr, "insert into lpu (id, name, mcod, attach) values (7, 'ГБ1', '450001', 0)");
    addPrices(tr);
    tr.commit();
    if (route == Route::Dbf)
        dbfCases().write(place.folder);
    if (route == Route::Budget)
        budgetCases().write(place.folder, {"otpusk.dbf"});
}

void setUpExchange(Route route, const ReceptionPlace& place, common::ExchangeState& exchange)
{
    if (route != Route::Xml)
        return;
    // Unpacking fills both the folder and the exchange state. The state belongs to a single run,
    // so a second run on the same place has to unpack again.
    xmlPackage().unpack(place.folder, exchange);
    exchange.payKindFolder = "ОМС";
}

void useScenarioStages(reception::ReceptionContext& ctx)
{
    // The tests find acts by names made from this moment: 5 March, 09:05 gives the 0503_0905 in
    // their file names.
    ctx.now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
    ctx.stages.checks = [](reception::ReceptionContext& c, reception::Half half) {
        auto stage = reception::checkStageOf(c);
        // Cleared on the stage built for this half, before checkHalf uses it, so that a run
        // without an identity port needs no identity server.
        stage.rules.covidAndIdentification = nullptr;
        reception::checkHalf(stage, half);
    };
}

// Exceptions, RunAborted among them, pass through to the caller. The caller owns run and can still
// read the act's path from it afterwards.
void receive(Route route, const ReceptionPlace& place, ui::Ui& ui, common::RunState& run)
{
    common::TDM dm;
    dm.programVersion = "1.0.0";
    // Without a port the data module keeps its default settings.
    if (!place.identityPort.empty()) {
        common::ConnectionSettings settings;
        settings.identityHost = "127.0.0.1";
        settings.identityPort = place.identityPort;
        dm.configure(settings);
    }
    dm.setExpertiseDatabase(place.database.string(), "SYSDBA", "");
    dm.connectIbdb();
    common::RunRequest request;
    request.folder = place.folder.string();
    request.yearText = "2021";
    request.month = 3;
    request.dPS = march(1);
    request.dPP = march(31);
    request.receptionDate = march(5);
    request.hospital = hospitalRow();
    request.curLpuId = 7;
    if (route == Route::Budget) {
        request.role = common::Role::Hospital;
        request.mode = common::Mode::Form;
        request.mainButtonOffered = true;
        request.payKind = common::PaymentKind::Budget;
        reception::ReceptionContext ctx(request, run, dm, ui);
        ctx.now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 5, 7); };
        auto stages = budget::BudgetStages::standard();
        // The registers as the office writes them, but for their bytes.
        stages.registers = [](budget::BudgetRun& run) {
            // Inside this lambda run is the BudgetRun and hides receive's RunState, which is
            // reached as run.ctx.run.
            auto& files = run.state.registerFiles;
            files.begin(run.ctx.request.folder, "1", run.ctx.run.exchange.curRepn);
            for (const char* name : {"Sfakt1.xls", "Profils1.xls"}) {
                // The bytes go to the draft path first, and written is called only when the file
                // is complete. The text ends with the register's name, so a test can tell this
                // file from the hospital's workbook of a similar name.
                writeFile(files.draft(name), std::string("реестр фонда ") + name);
                files.written(name);
            }
            return reception::StageResult::Continue;
        };
        // The main button's exchange set-up comes first: it empties the work folder.
        exchange::prepareExchange(exchange::ExchangeSetUp::Reception, request, run.exchange, dm.ibdb(), ui);
        budget::receiveBudgetReport(ctx, stages);
        dm.disconnectAll();
        return;
    }
    if (route == Route::Xml) {
        request.role = common::Role::Fund;
        request.mode = common::Mode::Accept;
        request.mainButtonOffered = false;
        setUpExchange(route, place, run.exchange);
    } else {
        request.role = common::Role::Hospital;
        request.mode = common::Mode::Form;
        request.mainButtonOffered = true;
    }
    reception::ReceptionContext ctx(request, run, dm, ui);
    useScenarioStages(ctx);
    // Must follow useScenarioStages, which would otherwise overwrite the standard checks with its
    // own; the fixed clock stays in force.
    if (!place.identityPort.empty())
        ctx.stages.checks = reception::ReceptionStages::standard().checks; // the fund's checks ask it
    reception::receiveReport(ctx);
    dm.disconnectAll();
}

} // namespace quorin::test
