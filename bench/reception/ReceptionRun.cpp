#include "ReceptionRun.h"

#include "ConfirmingUi.h"
#include "Floor.h"
#include "RegistryPackage.h"

#include "common/DataModule.h"
#include "common/RunState.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "platform/os/Process.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/zip/Archive.h"
#include "reception/CheckStage.h"
#include "reception/MainButton.h"
#include "reception/Reception.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::bench {

using reception::Half;
using reception::ReceptionContext;

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time of its scope to a stage.
class Timer {
public:
    explicit Timer(double& total) : total_(total), start_(Clock::now()) {}
    ~Timer() { total_ += std::chrono::duration<double>(Clock::now() - start_).count(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    double& total_;
    Clock::time_point start_;
};

// Every stage of the program's own, each inside a timer.
reception::ReceptionStages timedStages(RunResult& r)
{
    auto s = reception::ReceptionStages::standard();
    auto& t = r.seconds;
    s.loadXmlRegistry = [&t, load = s.loadXmlRegistry](ReceptionContext& ctx, Half half) {
        Timer timer(t[half == Half::Local ? LocalLoad : InogLoad]);
        return load(ctx, half);
    };
    s.checks = [&t](ReceptionContext& ctx, Half half) {
        Timer timer(t[half == Half::Local ? LocalChecks : InogChecks]);
        // The bench has no identity database: the fund's insurance
        // identification and COVID-19 register look-ups are left out.
        auto stage = reception::checkStageOf(ctx);
        stage.rules.covidAndIdentification = nullptr;
        reception::checkHalf(stage, half);
    };
    s.costRun = [&t, cost = s.costRun](ReceptionContext& ctx, Half half, bool hasData) {
        Timer timer(t[half == Half::Local ? LocalCost : InogCost]);
        cost(ctx, half, hasData);
    };
    s.finalSummary = [&t, summary = s.finalSummary](ReceptionContext& ctx) {
        Timer timer(t[FinalAct]);
        summary(ctx);
    };
    return s;
}

std::unique_ptr<db::Connection> connect(const fs::path& database)
{
    auto connection = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    connection->connect();
    return connection;
}

// A new database from the template with the reference data.
void createDatabase(const RunOptions& options, const fs::path& templateDb, const fs::path& database)
{
    fs::copy_file(templateDb, database);
    if (options.reference) {
        setenv("ISC_USER", "SYSDBA", 1);
        const int status = os::runProgram(os::findOnPath("isql-fb"),
                                          {"-q", "-b", "-ch", "UTF8", "-i", options.reference->string(), database.string()});
        if (status != 0)
            throw std::runtime_error("the reference script " + options.reference->string() + " failed (isql-fb status " +
                                     std::to_string(status) + ")");
        return;
    }
    addReferenceData(*connect(database));
}

// The packages of the registry folder: made, or copied from elsewhere (the
// files of that folder only, so that nothing there is ever changed).
void putPackages(const RunOptions& options, const fs::path& registry)
{
    fs::create_directories(registry);
    if (!options.package) {
        writeRegistryPackage(registry, options.cases);
        return;
    }
    for (const auto& entry : fs::directory_iterator(*options.package))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), registry / entry.path().filename());
}

// The XML files the packages hold, unpacked apart for the floor.
std::vector<fs::path> unpackForFloor(const fs::path& registry, const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(registry)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!entry.is_regular_file() || ext != ".ZIP")
            continue;
        const auto archive = zip::Archive::open(entry.path());
        const fs::path into = folder / entry.path().stem();
        fs::create_directories(into);
        std::vector<std::size_t> chosen;
        for (const auto& e : archive.entries())
            if (!e.isFolder)
                chosen.push_back(e.index);
        archive.extract(chosen, into);
        for (const auto& file : fs::directory_iterator(into)) {
            std::string x = file.path().extension().string();
            if (x == ".xml" || x == ".XML")
                files.push_back(file.path());
        }
    }
    return files;
}

db::Row hospitalRow(db::Connection& expertise, long long id)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    db::Statement query(tr, "select * from lpu where id = :id", "bench: hospital");
    query.set("id", static_cast<std::int64_t>(id));
    const auto row = query.maybeOne();
    if (!row)
        throw std::runtime_error("no hospital with LPU.ID " + std::to_string(id) + " in the reference data");
    return *row;
}

// The rows of a table, or of a table and its condition.
std::size_t countOf(db::Connection& expertise, const char* from)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    return static_cast<std::size_t>(
        db::Statement(tr, std::string("select count(*) from ") + from, "bench: count").scalar().toInt());
}

// Whether the act has the line a stage leaves when it is not built yet (the
// act is Windows-1251).
bool actSaysSeam(const std::string& actPath, const std::string& stageName)
{
    std::ifstream in(actPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str().find(stageName) != std::string::npos;
}

} // namespace

const char* stageName(Stage stage)
{
    switch (stage) {
    case SetUp: return "exchange set-up (finding, unpacking)";
    case LocalLoad: return "local load";
    case LocalChecks: return "local checks";
    case LocalCost: return "local cost run and reconciliation";
    case InogLoad: return "out-of-territory load";
    case InogChecks: return "out-of-territory checks";
    case InogCost: return "out-of-territory cost run and reconciliation";
    case FinalAct: return "final act";
    case Whole: return "whole reception";
    case StageCount: break;
    }
    return "";
}

RunResult receivePackage(const RunOptions& options, const fs::path& root, const fs::path& templateDb)
{
    RunResult result;
    const fs::path registry = root / "registry";
    const fs::path database = root / "expertise.fdb";
    putPackages(options, registry);
    const auto xmlFiles = unpackForFloor(registry, root / "floor-xml");
    createDatabase(options, templateDb, database);

    common::TDM dm;
    dm.programVersion = "1.0.0";
    dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
    dm.connectIbdb();
    common::RunRequest request;
    request.role = options.role;
    request.mode = options.mode;
    request.yearText = std::to_string(options.year);
    request.month = options.month;
    request.folder = registry.string();
    request.receptionDate = DateTime::fromDate(options.year, options.month, 28);
    request.hospital = hospitalRow(*dm.ibdb(), options.hospital);
    request.mainButtonOffered = options.role == common::Role::Hospital;
    common::RunState run;
    ui::ScriptedUi script;
    ConfirmingUi ui(script);
    os::IniFile ini(root / "quorin.ini");

    ReceptionContext ctx(request, run, dm, ui);
    ctx.iniFile = &ini;
    ctx.stages = timedStages(result);
    auto hooks = reception::MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    hooks.prepareExchange = [&result, prepare = hooks.prepareExchange](ReceptionContext& c, exchange::ExchangeSetUp m) {
        Timer timer(result.seconds[SetUp]);
        prepare(c, m);
    };
    {
        Timer timer(result.seconds[Whole]);
        reception::bbQuorinClick(ctx, hooks);
    }

    result.cases = countOf(*dm.ibdb(), "stacion");
    result.stays = countOf(*dm.ibdb(), "mtl");
    result.seam[LocalChecks] = actSaysSeam(run.act.actFilePath, text::toCp1251("[Проверка ошибок (мест.): в этой версии программы не выполняется]"));
    result.seam[InogChecks] = actSaysSeam(run.act.actFilePath, text::toCp1251("[Проверка ошибок (иног.): в этой версии программы не выполняется]"));
    if (!fs::exists(run.act.actFilePath))
        result.problems.push_back("no act was written");
    if (!options.package && result.cases != options.cases)
        result.problems.push_back(std::to_string(result.cases) + " cases loaded of " + std::to_string(options.cases));
    if (!run.costing.zeroCostCases.empty())
        result.problems.push_back(std::to_string(run.costing.zeroCostCases.size()) + " cases on the zero-cost list");
    if (const auto unpriced = countOf(*dm.ibdb(), "mtl where coalesce(ocncost, 0) = 0"))
        result.problems.push_back(std::to_string(unpriced) + " stays left unpriced");
    try {
        script.verify();
    } catch (const std::exception& e) {
        result.problems.push_back(std::string("the run talked to the user: ") + e.what());
    }

    const fs::path floorDb = root / "floor.fdb";
    fs::copy_file(templateDb, floorDb);
    result.parseFloor = parseFloor(xmlFiles);
    result.insertFloor = insertFloor(*dm.ibdb(), *connect(floorDb));
    dm.disconnectAll();
    return result;
}

} // namespace quorin::bench
