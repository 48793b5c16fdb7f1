#include "ReceptionRun.h"

#include "ConfirmingUi.h"
#include "DbfMonth.h"
#include "Floor.h"
#include "HeldCases.h"
#include "RegistryPackage.h"

#include "budget/BudgetRun.h"
#include "common/DataModule.h"
#include "common/RunState.h"
#include "common/TextUtils.h"
#include "platform/db/Firebird.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/office/Office.h"
#include "platform/office/Workbook.h"
#include "platform/os/IniFile.h"
#include "platform/os/Process.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/zip/Archive.h"
#include "reception/CheckStage.h"
#include "reception/CostRun.h"
#include "reception/MainButton.h"
#include "reception/Reception.h"
#include "reception/RunOffice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::bench {

using reception::Half;
using reception::ReceptionContext;

namespace {

// The hospital type received: a DBF package is one type's folder.
constexpr auto kStacType = common::StacType::RoundTheClock;

// The history numbers of the cases of the registries.
std::vector<std::string> historiesOf(db::Transaction& tr, const std::vector<std::int32_t>& repns)
{
    std::vector<std::string> histories;
    if (repns.empty())
        return histories;
    db::Statement query(tr, "select s.nomib from stacion s where s.repn in (" + db::numberedParams("repn", repns.size()) + ")",
                        "bench: loaded cases");
    db::bindNumbered(query, "repn", repns);
    for (const auto& row : query.all())
        histories.push_back(common::trimText(row["NOMIB"].textOr("")));
    return histories;
}

std::vector<std::int32_t> numbersOf(const std::vector<common::rRepn>& registries)
{
    std::vector<std::int32_t> numbers;
    for (const auto& r : registries)
        numbers.push_back(r.repn);
    return numbers;
}

// Every stage of the program's own, each inside a timer; the cases each load
// wrote are noted outside it.
reception::ReceptionStages timedStages(RunResult& r, std::vector<std::string>& loaded)
{
    auto s = reception::ReceptionStages::standard();
    auto& t = r.spent;
    s.packageChecks = [&t, checks = s.packageChecks](ReceptionContext& ctx) {
        Timer timer(t[PackageChecks]);
        return checks(ctx);
    };
    s.loadXmlRegistry = [&t, &loaded, load = s.loadXmlRegistry](ReceptionContext& ctx, Half half) {
        int repn = 0;
        {
            Timer timer(t[half == Half::Local ? LocalLoad : InogLoad]);
            repn = load(ctx, half);
        }
        const auto& registries = half == Half::Local ? ctx.run.exchange.repnsLocal : ctx.run.exchange.repnsInog;
        const auto histories = historiesOf(ctx.expertise(), numbersOf(registries));
        loaded.insert(loaded.end(), histories.begin(), histories.end());
        return repn;
    };
    s.loadDbfLocalHalf = [&t, &loaded, load = s.loadDbfLocalHalf](ReceptionContext& ctx) {
        reception::StageResult result;
        {
            Timer timer(t[LocalLoad]);
            result = load(ctx);
        }
        if (ctx.run.exchange.halfHasData) {
            const auto histories = historiesOf(ctx.expertise(), {ctx.run.exchange.curRepn});
            loaded.insert(loaded.end(), histories.begin(), histories.end());
        }
        return result;
    };
    // A DBF registry's preparation for the XML output belongs to its load.
    s.prepareDbfRegistry = [&t, prepare = s.prepareDbfRegistry](ReceptionContext& ctx) {
        Timer timer(t[LocalLoad]);
        return prepare(ctx);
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

// The budget run's stages, each inside a timer; the package checks are the
// run's work before its load (the act, the licences, the tables of doubles
// and overlaps), timed from the run's start by `start`, which the load
// stops. The cases the load wrote are noted outside its timer.
budget::BudgetStages timedBudgetStages(RunResult& r, std::vector<std::string>& loaded, std::optional<Timer>& start)
{
    auto s = budget::BudgetStages::standard();
    auto& t = r.spent;
    const auto timed = [&t](Stage stage, std::function<void(budget::BudgetRun&)> step) {
        return [&t, stage, step = std::move(step)](budget::BudgetRun& run) {
            Timer timer(t[stage]);
            step(run);
        };
    };
    s.load = [&t, &loaded, &start, load = s.load](budget::BudgetRun& run) {
        start.reset();
        {
            Timer timer(t[BudgetLoad]);
            load(run);
        }
        if (const auto repn = run.ctx.run.exchange.curRepn; repn != 0) {
            const auto histories = historiesOf(run.ctx.expertise(), {repn});
            loaded.insert(loaded.end(), histories.begin(), histories.end());
        }
    };
    s.checks = timed(BudgetChecks, s.checks);
    s.admissibleChecks = timed(AdmissibleChecks, s.admissibleChecks);
    s.costRun = timed(BudgetCost, s.costRun);
    s.reconciliation = timed(Reconciliation, s.reconciliation);
    s.registers = [&t, registers = s.registers](budget::BudgetRun& run) {
        Timer timer(t[Registers]);
        return registers(run);
    };
    s.actSummary = timed(ActSummary, s.actSummary);
    return s;
}

// The budget forming's templates of its registers, empty workbooks: the
// registers are written into them through the office all the same.
fs::path registerTemplates(const fs::path& root)
{
    const fs::path folder = root / "templates";
    fs::create_directories(folder);
    office::Office office;
    for (const char* name : {"sfakt.xls", "profils.xls"})
        office.create().saveAs(folder / name);
    return folder;
}

std::unique_ptr<db::Connection> connect(const fs::path& database)
{
    auto connection = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    connection->connect();
    return connection;
}

// The package as a user's folder holds it: made anew, or the given folder.
fs::path sourceOf(const RunOptions& options, const fs::path& root, RunResult& result)
{
    if (options.package)
        return *options.package;
    const fs::path made = root / "package";
    const PackageMonth period{options.year, options.month};
    if (options.payKind == common::PaymentKind::Budget)
        result.generated = writeBudgetPackage(made, options.cases, {}, period);
    else
        result.generated = options.format == Format::Dbf ? writeDbfPackage(made, options.cases, {}, period)
                                                         : writeRegistryPackage(made, options.cases, {}, period);
    return made;
}

std::string upperExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// How the program takes a folder: zipped registries make an XML exchange.
Format formatOf(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && upperExtension(entry.path()) == ".ZIP")
            return Format::Xml;
    return Format::Dbf;
}

// The floor's own copy of the package: the XML files of the packages the
// exchange set-up takes, unpacked each into a folder named as its package, or
// its DBF tables.
std::vector<fs::path> floorCopy(const fs::path& source, const fs::path& folder, Format format,
                                const common::RunRequest& request)
{
    std::vector<fs::path> files;
    fs::create_directories(folder);
    if (format == Format::Dbf) {
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.is_regular_file() && upperExtension(entry.path()) == ".DBF") {
                fs::copy_file(entry.path(), folder / entry.path().filename());
                files.push_back(folder / entry.path().filename());
            }
        return files;
    }
    for (const auto& package : receivedPackages(source, request)) {
        const auto archive = zip::Archive::open(package);
        const fs::path into = folder / package.filename();
        fs::create_directories(into);
        std::vector<std::size_t> chosen;
        for (const auto& e : archive.entries())
            if (!e.isFolder)
                chosen.push_back(e.index);
        archive.extract(chosen, into);
        for (const auto& file : fs::directory_iterator(into))
            if (upperExtension(file.path()) == ".XML")
                files.push_back(file.path());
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
std::size_t countOf(db::Connection& expertise, const std::string& from)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    return static_cast<std::size_t>(
        db::Statement(tr, "select count(*) from " + from, "bench: count").scalar().toInt());
}

// The number of the database's last registry, 0 when it has none.
std::int64_t lastRegistry(db::Connection& expertise)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    return db::Statement(tr, "select coalesce(max(repn), 0) from reports", "bench: last registry").scalar().toInt();
}

// The statements the connection keeps prepared whose plan reads a table in
// a full scan, and what their last executions read.
std::vector<NaturalRead> naturalReads(db::Connection& expertise)
{
    db::Transaction tr(expertise, {db::Isolation::Default, true});
    db::Statement query(tr,
                        "select s.mon$sql_text sql_text, s.mon$explained_plan explained,\n"
                        " t.mon$record_seq_reads seq_reads, t.mon$record_idx_reads idx_reads\n"
                        "from mon$statements s join mon$record_stats t on t.mon$stat_id = s.mon$stat_id\n"
                        "where s.mon$attachment_id = current_connection and\n"
                        " s.mon$explained_plan containing 'full scan' and s.mon$sql_text not containing 'mon$'\n"
                        "order by t.mon$record_seq_reads desc",
                        "bench: natural reads");
    std::vector<NaturalRead> reads;
    for (const auto& row : query.all())
        reads.push_back({row["SQL_TEXT"].textOr(""), row["EXPLAINED"].textOr(""), row["SEQ_READS"].intOr(0),
                         row["IDX_READS"].intOr(0)});
    return reads;
}

// The act's lines, as UTF-8 (the act is Windows-1251).
std::vector<std::string> actLines(const std::string& actPath)
{
    std::ifstream in(actPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::vector<std::string> lines;
    std::istringstream text(text::fromCp1251(bytes.str()));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The held cases that no load wrote, each named by the act or not.
void compareWithLoaded(RunResult& r, const HeldCases& held, const std::vector<std::string>& loaded,
                       const std::vector<std::string>& act)
{
    const NotLoaded notLoaded = bench::compareWithLoaded(held, loaded, act);
    r.notLoadedNamed = notLoaded.named;
    r.notLoadedUnnamed = notLoaded.unnamed;
    if (!r.notLoadedUnnamed.empty()) {
        std::string first;
        for (std::size_t i = 0; i < r.notLoadedUnnamed.size() && i < 5; ++i)
            first += (i ? ", " : "") + r.notLoadedUnnamed[i];
        r.problems.push_back(std::to_string(r.notLoadedUnnamed.size()) +
                             " cases of the package not loaded without a line of the act that says why (" + first +
                             (r.notLoadedUnnamed.size() > 5 ? ", ..." : "") + ")");
    }
    if (notLoaded.notHeld != 0)
        r.problems.push_back(std::to_string(notLoaded.notHeld) + " cases loaded that the package does not hold");
}

// The registered findings of the run, by code.
std::map<std::int16_t, CodeFindings> findingsByCode(const std::vector<common::rMEK>& errors)
{
    std::map<std::int16_t, CodeFindings> byCode;
    std::map<std::int16_t, std::set<std::int32_t>> cases;
    for (const auto& e : errors) {
        auto& f = byCode[e.errorCode];
        if (f.findings++ == 0)
            f.firstText = e.errorText;
        cases[e.errorCode].insert(e.idIll);
    }
    for (auto& [code, f] : byCode)
        f.cases = cases[code].size();
    return byCode;
}

} // namespace

const char* stageName(Stage stage)
{
    switch (stage) {
    case SetUp: return "exchange set-up (finding, unpacking)";
    case PackageChecks: return "package checks (DBF: reading the tables)";
    case LocalLoad: return "local load";
    case LocalChecks: return "local checks";
    case LocalCost: return "local cost run and reconciliation";
    case InogLoad: return "out-of-territory load";
    case InogChecks: return "out-of-territory checks";
    case InogCost: return "out-of-territory cost run and reconciliation";
    case FinalAct: return "final act";
    case BudgetPackageChecks: return "package checks, licences, doubles and overlaps";
    case BudgetLoad: return "load";
    case BudgetChecks: return "checks";
    case AdmissibleChecks: return "admissible and case-entry checks";
    case BudgetCost: return "cost run";
    case Reconciliation: return "reconciliation with the invoice";
    case Registers: return "registers (forming)";
    case ActSummary: return "act summary and plan tables";
    case Whole: return "whole reception";
    case StageCount: break;
    }
    return "";
}

const std::vector<Stage>& stagesOf(const RunResult& r)
{
    static const std::vector<Stage> reception = {SetUp,   PackageChecks, LocalLoad, LocalChecks, LocalCost,
                                                 InogLoad, InogChecks,   InogCost,  FinalAct,    Whole};
    static const std::vector<Stage> budget = {SetUp,      BudgetPackageChecks, BudgetLoad,     BudgetChecks,
                                              AdmissibleChecks, BudgetCost,    Reconciliation, Registers,
                                              ActSummary, Whole};
    return r.budget ? budget : reception;
}

Spent loadsOf(const RunResult& r)
{
    Spent loads;
    for (const Stage stage : {LocalLoad, InogLoad, BudgetLoad}) {
        loads.seconds += r.spent[stage].seconds;
        loads.cpu += r.spent[stage].cpu;
        loads.children += r.spent[stage].children;
    }
    return loads;
}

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
    const auto expertise = connect(database);
    addReferenceData(*expertise);
    if (options.payKind == common::PaymentKind::Budget)
        addBudgetReferenceData(*expertise);
}

void recomputeIndexStatistics(const fs::path& database)
{
    const auto expertise = connect(database);
    db::Transaction tr(*expertise);
    std::vector<std::string> indexes;
    for (const auto& row : db::Statement(tr, "select trim(rdb$index_name) from rdb$indices "
                                             "where coalesce(rdb$system_flag, 0) = 0 and coalesce(rdb$index_inactive, 0) = 0",
                                         "bench: indexes")
                               .all())
        indexes.push_back(row.at(0).toText());
    for (const auto& index : indexes)
        db::Statement(tr, "set statistics index " + index, "bench: index statistics").execute();
    tr.commit();
}

RunResult receivePackage(const RunOptions& options, const fs::path& root, const fs::path& database,
                         const fs::path& templateDb)
{
    RunResult result;
    // The fund forms the registries it has received and then accepted
    // (outside the program): the month is received first, not measured,
    // and marked accepted; the forming alone is measured.
    // The budget run's "Сформировать" loads the package itself.
    result.budget = options.payKind == common::PaymentKind::Budget;
    const bool fundForms =
        options.role == common::Role::Fund && options.mode == common::Mode::Form && !result.budget;
    std::int64_t receivedAfter = 0;
    if (fundForms) {
        receivedAfter = lastRegistry(*connect(database));
        RunOptions accept = options;
        accept.mode = common::Mode::Accept;
        accept.floor = accept.plans = false;
        fs::create_directories(root / "received");
        for (const auto& problem : receivePackage(accept, root / "received", database, templateDb).problems)
            result.problems.push_back("the reception before the forming: " + problem);
        const auto expertise = connect(database);
        db::Transaction tr(*expertise);
        db::Statement(tr, "update reports set see1 = 1, see2 = 1 where repn > :repn", "bench: accepted")
            .set("repn", receivedAfter)
            .execute();
        tr.commit();
    }
    const fs::path registry = root / "registry";
    const fs::path source = sourceOf(options, root, result);
    result.format = formatOf(source);
    // The reception gets the folder as it is; the floor a copy of its own.
    fs::copy(source, registry, fs::copy_options::recursive);

    common::TDM dm;
    dm.programVersion = "1.0.0";
    dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
    dm.connectIbdb();
    if (result.budget && options.mode == common::Mode::Form)
        dm.excelTemplateDir = registerTemplates(root).string();
    common::RunRequest request;
    request.role = options.role;
    request.mode = options.mode;
    request.payKind = options.payKind;
    request.yearText = std::to_string(options.year);
    request.month = options.month;
    request.folder = registry.string();
    request.stacType = kStacType;
    request.receptionDate = DateTime::fromDate(options.year, options.month, 28);
    request.hospital = hospitalRow(*dm.ibdb(), options.hospital);
    request.mainButtonOffered = options.role == common::Role::Hospital;
    // The registries of the run are those numbered after the database's last
    // (before the reception of the fund's forming).
    const std::int64_t before = fundForms ? receivedAfter : lastRegistry(*dm.ibdb());
    common::RunState run;
    ui::ScriptedUi script;
    ConfirmingUi ui(script);
    os::IniFile ini(root / "quorin.ini");

    // A package the floor cannot read (a malformed file, an entry that leaves
    // its folder, a bad DBF header) still goes to the reception, as a user's
    // would: what the reception makes of it is what is measured then.
    std::vector<fs::path> floorFiles;
    std::optional<HeldCases> held;
    if (fundForms) {
        result.floorNotMeasured = "the fund forms what it received before";
    } else {
        try {
            floorFiles = floorCopy(source, root / "floor", result.format, request);
            held = result.format == Format::Xml ? heldInXml(floorFiles)
                                                : heldInDbf(root / "floor", kStacType, result.budget);
            result.heldRead = true;
            result.heldCases = held->cases.size();
            result.heldInog = held->inog;
            result.heldOtherType = held->otherType;
        } catch (const std::exception& e) {
            result.floorNotMeasured = e.what();
        }
    }

    std::vector<std::string> loaded;
    ReceptionContext ctx(request, run, dm, ui);
    ctx.iniFile = &ini;
    ctx.stages = timedStages(result, loaded);
    // The workbooks of the accept mode go through a hidden office of the
    // run's own, as a user's run has it.
    ctx.startOffice = reception::startRunOffice;
    ctx.closeWorkbooks = reception::closeRunWorkbooks;
    auto hooks = reception::MainButtonHooks::standard();
    hooks.decimalSeparator = [] { return std::string("."); };
    hooks.prepareExchange = [&result, prepare = hooks.prepareExchange](ReceptionContext& c, exchange::ExchangeSetUp m) {
        Timer timer(result.spent[SetUp]);
        prepare(c, m);
    };
    hooks.receiveBudgetReport = [&result, &loaded](ReceptionContext& c) {
        std::optional<Timer> start(std::in_place, result.spent[BudgetPackageChecks]);
        budget::receiveBudgetReport(c, timedBudgetStages(result, loaded, start));
    };
    {
        Timer timer(result.spent[Whole]);
        // What no step of the run catches ends it with the program's error box.
        try {
            reception::bbQuorinClick(ctx, hooks);
        } catch (const std::exception& e) {
            result.problems.push_back(std::string("the run ended with an error: ") + e.what());
        }
    }

    if (options.plans)
        result.naturalReads = naturalReads(*dm.ibdb());
    const std::string ours = std::to_string(before);
    result.loaded = loaded.size();
    result.cases = countOf(*dm.ibdb(), "stacion where repn > " + ours);
    result.stays = countOf(*dm.ibdb(), "mtl where repn > " + ours);
    result.findings = findingsByCode(run.checks.checkErrors);
    const auto act = actLines(run.act.actFilePath);
    result.seam[LocalChecks] = hasLine(act, "[Проверка ошибок (мест.): в этой версии программы не выполняется]");
    result.seam[InogChecks] = hasLine(act, "[Проверка ошибок (иног.): в этой версии программы не выполняется]");
    if (!fs::exists(run.act.actFilePath))
        result.problems.push_back("no act was written");
    if (held)
        compareWithLoaded(result, *held, loaded, act);
    if (!run.costing.zeroCostCases.empty())
        result.problems.push_back(std::to_string(run.costing.zeroCostCases.size()) + " cases on the zero-cost list");
    // A stay that the completion rules price together with another stay of
    // its case is written with cost 0 and a ZERO note: priced. The stays of
    // a case with a MEK sum are the sanction's, not the cost run's. A run
    // that prices nothing (a hospital's or an insurer's "Принять") leaves
    // every stay as it came. The budget cost run writes the days of every
    // budget stay (round-the-clock care has no tariff).
    result.prices = result.budget || reception::pricesStays(request);
    result.pricedWithEarlier = countOf(*dm.ibdb(), "mtl where repn > " + ours +
                                                       " and coalesce(ocncost, 0) = 0 and calc_comment containing '; ZERO('");
    const std::size_t unpriced =
        result.budget  ? countOf(*dm.ibdb(), "mtl m where m.repn > " + ours +
                                                 " and m.oplat = 2 and m.vidmtl = 0 and m.kdfmtl is null")
        : result.prices ? countOf(*dm.ibdb(), "mtl m join stacion s on s.id_ill = m.id_ill where m.repn > " + ours +
                                                  " and s.sum_mek is null and coalesce(m.ocncost, 0) = 0 and "
                                                  "coalesce(m.calc_comment, '') not containing '; ZERO('")
                        : 0;
    if (unpriced != 0)
        result.problems.push_back(std::to_string(unpriced) + " stays left unpriced");
    try {
        script.verify();
    } catch (const std::exception& e) {
        result.problems.push_back(std::string("the run talked to the user: ") + e.what());
    }

    if (!options.floor)
        result.floorNotMeasured = "left out";
    if (!result.floorNotMeasured) {
        try {
            const fs::path floorDb = root / "floor.fdb";
            fs::copy_file(templateDb, floorDb);
            result.readFloor = result.format == Format::Xml ? parseFloor(floorFiles) : readDbfFloor(floorFiles);
            result.insertFloor = insertFloor(*dm.ibdb(), *connect(floorDb),
                                             result.budget                 ? Commits::BudgetLoad
                                             : result.format == Format::Xml ? Commits::XmlImport
                                                                            : Commits::DbfImport,
                                             before);
        } catch (const std::exception& e) {
            result.floorNotMeasured = e.what();
        }
    }
    dm.disconnectAll();
    return result;
}

} // namespace quorin::bench
