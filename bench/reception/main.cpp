// reception_bench: the fund's reception of a hospital's package in "Принять"
// (zipped XML registries, or a DBF package with its workbooks), stage by
// stage, beside the floor of the same machine (parsing the package's XML
// files with libxml2 alone, or reading its DBF tables with the DBF module
// alone, and inserting its rows with the same commits and nothing else).
// Everything happens in a temporary folder that is removed at the end.
// With --payment budget it runs the budget run instead, on a budget report
// of round-the-clock care (a DBF package), in "Принять" or "Сформировать",
// stage by stage beside the DBF floor.
//
// With --history N (or --base FILE) it receives the same month twice in
// adjacent runs, into an empty database and into one that already holds the
// N months before it (or a copy of the given database), and prints the
// stages of both and their ratios; --pairs 0 only makes that database, for
// --keep to keep. The earlier months have --history-cases cases each (the
// month's own number unless given); with --statistics every index of the
// database of earlier months has its statistics recomputed before each run.
//
//   reception_bench [--cases N] [--format xml|dbf] [--growth] [--package FOLDER]
//                   [--reference FILE] [--role fund|hospital|insurer1|insurer2]
//                   [--mode accept|form] [--payment oms|budget] [--hospital LPU_ID] [--period YYYY-MM]
//                   [--history N [--history-cases M] | --base FILE] [--statistics]
//                   [--pairs K] [--plans] [--keep FOLDER]

#include "ReceptionRun.h"

#include "platform/os/Process.h"
#include "platform/text/Utf8.h"
#include "platform/ui/ScriptedUi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quorin;
using namespace quorin::bench;

namespace {

struct Options {
    RunOptions run;
    bool formatGiven = false;
    bool growth = false;
    std::size_t history = 0;      // months received before the measured one
    std::optional<std::size_t> historyCases; // of each of them, when not the month's
    bool statistics = false;      // recompute the earlier database's index statistics
    std::optional<fs::path> base; // a database holding earlier months instead
    int pairs = 1;
    std::optional<fs::path> keep;
};

[[noreturn]] void usage(const std::string& problem)
{
    throw std::invalid_argument(problem + "\nusage: reception_bench [--cases N] [--format xml|dbf] [--growth] "
                                          "[--package FOLDER] [--reference FILE] "
                                          "[--role fund|hospital|insurer1|insurer2] [--mode accept|form] "
                                          "[--payment oms|budget] "
                                          "[--hospital LPU_ID] [--period YYYY-MM] [--history N [--history-cases M] | "
                                          "--base FILE] [--statistics] [--pairs K] [--plans] [--keep FOLDER]");
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--cases") {
            o.run.cases = std::stoul(value());
        } else if (arg == "--format") {
            const std::string format = value();
            if (format != "xml" && format != "dbf")
                usage("unknown format");
            o.run.format = format == "xml" ? Format::Xml : Format::Dbf;
            o.formatGiven = true;
        } else if (arg == "--growth") {
            o.growth = true;
        } else if (arg == "--package") {
            o.run.package = fs::absolute(value());
        } else if (arg == "--reference") {
            o.run.reference = fs::absolute(value());
        } else if (arg == "--role") {
            static const std::map<std::string, common::Role> roles = {{"fund", common::Role::Fund},
                                                                     {"hospital", common::Role::Hospital},
                                                                     {"insurer1", common::Role::FirstInsurer},
                                                                     {"insurer2", common::Role::SecondInsurer}};
            const auto it = roles.find(value());
            if (it == roles.end())
                usage("unknown role");
            o.run.role = it->second;
        } else if (arg == "--mode") {
            const std::string mode = value();
            if (mode != "accept" && mode != "form")
                usage("unknown mode");
            o.run.mode = mode == "accept" ? common::Mode::Accept : common::Mode::Form;
        } else if (arg == "--payment") {
            const std::string payment = value();
            if (payment != "oms" && payment != "budget")
                usage("unknown payment kind");
            o.run.payKind = payment == "oms" ? common::PaymentKind::Oms : common::PaymentKind::Budget;
        } else if (arg == "--hospital") {
            o.run.hospital = std::stoll(value());
        } else if (arg == "--period") {
            const std::string period = value();
            if (period.size() != 7 || period[4] != '-')
                usage("the period is YYYY-MM");
            o.run.year = std::stoi(period.substr(0, 4));
            o.run.month = std::stoi(period.substr(5, 2));
            if (o.run.month < 1 || o.run.month > 12)
                usage("the period is YYYY-MM");
        } else if (arg == "--history") {
            o.history = std::stoul(value());
            if (o.history == 0)
                usage("--history needs at least one month");
        } else if (arg == "--history-cases") {
            o.historyCases = std::stoul(value());
        } else if (arg == "--statistics") {
            o.statistics = true;
        } else if (arg == "--base") {
            o.base = fs::absolute(value());
        } else if (arg == "--pairs") {
            o.pairs = std::stoi(value());
            if (o.pairs < 0)
                usage("--pairs counts pairs");
        } else if (arg == "--plans") {
            o.run.plans = true;
        } else if (arg == "--keep") {
            o.keep = fs::absolute(value());
        } else {
            usage("unknown argument " + arg);
        }
    }
    if (o.growth && (o.run.package || o.keep))
        usage("--growth generates its own packages and keeps nothing");
    if (o.run.payKind == common::PaymentKind::Budget) {
        if (o.formatGiven && o.run.format != Format::Dbf)
            usage("a budget report is a DBF package");
        o.run.format = Format::Dbf;
        // The fund's "Сформировать" forms the registries it accepted, from
        // its database; a hospital forms its budget registers from its report.
        if (o.run.mode == common::Mode::Form && o.run.role == common::Role::Fund)
            usage("the budget run's \"Сформировать\" is a hospital's: --role hospital");
    }
    if (o.formatGiven && o.run.package)
        usage("--format is that of a generated package; a --package folder is received as it is");
    if (o.history && o.base)
        usage("--history makes the database of earlier months that --base gives");
    if (o.historyCases && !o.history)
        usage("--history-cases is the size of the months --history makes");
    if (o.statistics && !o.history && !o.base)
        usage("--statistics recomputes those of the database of earlier months");
    if (o.history && o.run.package)
        usage("--history generates the months before a generated one");
    if ((o.history || o.base) && o.growth)
        usage("--growth measures sizes, --history and --base a database's age");
    if (o.base && !fs::is_regular_file(*o.base))
        usage(o.base->string() + " is not a database file");
    if (o.pairs == 0 && !(o.history && o.keep))
        usage("--pairs 0 only makes the database of earlier months, which --keep keeps");
    return o;
}

// The folder everything is written in: a new temporary one, removed when
// this goes (also after a failure), or the --keep folder, left as it is.
class WorkPlace {
public:
    explicit WorkPlace(const std::optional<fs::path>& keep)
    {
        if (keep) {
            if (fs::exists(*keep) && !fs::is_empty(*keep))
                throw std::runtime_error(keep->string() + " is not empty");
            fs::create_directories(*keep);
            path_ = *keep;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "quorin-reception-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        path_ = pattern;
        remove_ = true;
    }
    ~WorkPlace()
    {
        std::error_code ec;
        if (remove_)
            fs::remove_all(path_, ec);
    }
    WorkPlace(const WorkPlace&) = delete;
    WorkPlace& operator=(const WorkPlace&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool remove_ = false;
};

fs::path sourceDir()
{
    const char* dir = std::getenv("QUORIN_SOURCE_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(QUORIN_DEFAULT_SOURCE_DIR);
}

// The empty expertise database of sql/, made once and copied for each run.
fs::path makeTemplate(const fs::path& root)
{
    const fs::path path = root / "template.fdb";
    const int status = os::runProgram(sourceDir() / "scripts" / "mkdb", {"expertise", path.string()});
    if (status != 0)
        throw std::runtime_error("scripts/mkdb expertise failed with status " + std::to_string(status));
    return path;
}

RunResult receiveIn(const RunOptions& options, const fs::path& root, const fs::path& templateDb,
                    const std::string& folder)
{
    const fs::path place = root / folder;
    fs::create_directories(place);
    const fs::path database = place / "expertise.fdb";
    createDatabase(options, templateDb, database);
    RunResult r = receivePackage(options, place, database, templateDb);
    for (const auto& problem : r.problems)
        std::fprintf(stderr, "reception_bench: %s\n", problem.c_str());
    return r;
}

const char* readFloorName(Format format)
{
    return format == Format::Xml ? "floor: parsing the XML files (libxml2 alone)"
                                 : "floor: reading the DBF tables (DBF module alone)";
}

// What the package held and what the loads made of it.
void printCases(const RunResult& r)
{
    if (r.generated)
        std::printf("Generated month: %zu cases, %zu stays (%zu of them go on in the KSG of the stay before), "
                    "%zu representatives; one case in %zu carries one deliberate defect (%zu cases)\n",
                    r.generated->cases, r.generated->stays, r.generated->pricedWithEarlierStay,
                    r.generated->representatives, kDefectEvery, r.generated->defects);
    if (!r.heldRead) {
        std::printf("Cases the package holds for the reception: not read (%s)\nCases the loads wrote: %zu\n",
                    r.floorNotMeasured.value_or("").c_str(), r.loaded);
    } else {
        std::printf("Cases the package holds for the reception: %zu", r.heldCases);
        if (r.format == Format::Dbf)
            std::printf(" (besides %zu out-of-territory rows and %zu rows of other hospital types, which the DBF "
                        "route does not load)",
                        r.heldInog, r.heldOtherType);
        std::printf("\nCases the loads wrote: %zu; not loaded: %zu named by the act, %zu without a word\n", r.loaded,
                    r.notLoadedNamed.size(), r.notLoadedUnnamed.size());
    }
    std::printf("Cases refused by the checks: %zu; left: %zu with %zu ward stays (%zu priced together with an "
                "earlier stay of their case)\n",
                r.loaded - std::min(r.loaded, r.cases), r.cases, r.stays, r.pricedWithEarlier);
    if (!r.prices)
        std::printf("This role and mode price no stay: the stays are left as the package gave them.\n");
    std::printf("\n");
}

// The act's registered findings by code, so that a month where everything
// fails shows at once.
void printFindings(const RunResult& r)
{
    if (r.budget) {
        std::printf("The budget checks register no finding: their findings are in the act's error sections.\n\n");
        return;
    }
    if (r.findings.empty()) {
        std::printf("The checks registered no finding.\n\n");
        return;
    }
    std::printf("Findings the checks registered, by code\n\n| %4s | %8s | %6s | %-60s |\n", "code", "findings",
                "cases", "first text");
    std::printf("|------|----------|--------|%s|\n", std::string(62, '-').c_str());
    for (const auto& [code, f] : r.findings) {
        // Padded by characters: the texts are Russian.
        std::string first(text::firstCharacters(f.firstText, 60));
        first.append(60 - text::characterCount(first), ' ');
        std::printf("| %4d | %8zu | %6zu | %s |\n", code, f.findings, f.cases, first.c_str());
    }
    std::printf("\n");
}

// The statements that read a table in a full scan, most rows first.
void printNaturalReads(const RunResult& r)
{
    if (r.naturalReads.empty())
        return;
    std::printf("Statements of the run whose plan reads a table in a full scan (rows their last executions read "
                "in a full scan, by an index):\n\n");
    for (const auto& read : r.naturalReads)
        std::printf("%lld, %lld rows\n%s\n%s\n\n", static_cast<long long>(read.sequentialReads),
                    static_cast<long long>(read.indexedReads), read.sql.c_str(), read.plan.c_str());
}

void printRun(const RunResult& r)
{
    printCases(r);
    printFindings(r);
    printNaturalReads(r);
    std::printf("| %-48s | %9s | %9s | %14s |\n", "stage", "seconds", "cpu s", "children cpu s");
    std::printf("|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(16, '-').c_str());
    const auto line = [](const std::string& name, const Spent& spent) {
        std::printf("| %-48s | %9.3f | %9.3f | %14.3f |\n", name.c_str(), spent.seconds, spent.cpu, spent.children);
    };
    for (const Stage stage : stagesOf(r))
        line(std::string(stageName(stage)) + (r.seam[stage] ? " (seam: not built yet)" : ""), r.spent[stage]);
    const Spent& whole = r.spent[Whole];
    if (r.floorNotMeasured) {
        for (const char* name : {readFloorName(r.format), "floor: inserting the rows, same commits", "floor: both"})
            std::printf("| %-48s | %9s | %9s | %14s |\n", name, "-", "-", "-");
        std::printf("\nfloor: not measured (%s)\nloads / floor: -\nwhole reception / floor: -\n",
                    r.floorNotMeasured->c_str());
        return;
    }
    const Spent floor{r.readFloor.seconds + r.insertFloor.seconds, r.readFloor.cpu + r.insertFloor.cpu,
                      r.readFloor.children + r.insertFloor.children};
    line(readFloorName(r.format), r.readFloor);
    line("floor: inserting the rows, same commits", r.insertFloor);
    line("floor: both", floor);
    std::printf("\nloads / floor: %.2f\nwhole reception / floor: %.2f (processor time: %.2f, with the children's "
                "processor time: %.2f)\n",
                loadsOf(r).seconds / floor.seconds, whole.seconds / floor.seconds,
                whole.cpu / floor.cpu, (whole.cpu + whole.children) / floor.cpu);
}

// Milliseconds per case of every stage at each size, of the time that passed
// or of the processor's.
void printGrowth(const std::vector<std::size_t>& sizes, const std::vector<RunResult>& results,
                 double Spent::*measure)
{
    std::printf("%s per case\n\n| %-48s |", measure == &Spent::seconds ? "Milliseconds" : "Processor milliseconds",
                "stage");
    for (const auto n : sizes)
        std::printf(" %8zu |", n);
    std::printf(" %9s |\n|%s|", "last/first", std::string(50, '-').c_str());
    for (std::size_t i = 0; i <= sizes.size(); ++i)
        std::printf("%s|", std::string(i == sizes.size() ? 11 : 10, '-').c_str());
    std::printf("\n");
    const auto line = [&](const std::string& name, auto spentOf) {
        std::printf("| %-48s |", name.c_str());
        std::vector<double> perCase;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            perCase.push_back(spentOf(results[i]).*measure * 1000.0 / static_cast<double>(sizes[i]));
            std::printf(" %8.3f |", perCase.back());
        }
        // A stage that takes no measurable time (a seam) has no ratio.
        if (perCase.front() < 0.001)
            std::printf(" %9s |\n", "-");
        else
            std::printf(" %9.2f |\n", perCase.back() / perCase.front());
    };
    for (const Stage stage : stagesOf(results.front()))
        line(stageName(stage), [stage](const RunResult& r) { return r.spent[stage]; });
    const bool processor = measure == &Spent::cpu;
    // The spreadsheet office's processor time counts when it ends, at the
    // end of the reception.
    if (processor)
        line("whole reception: its children (the office)", [](const RunResult& r) {
            return Spent{0, r.spent[Whole].children, 0};
        });
    line(readFloorName(results.front().format), [](const RunResult& r) { return r.readFloor; });
    line("floor: inserting the rows, same commits", [](const RunResult& r) { return r.insertFloor; });
    const auto ratios = [&](const char* name, auto wholeOf) {
        std::printf("| %-48s |", name);
        for (const auto& r : results) {
            if (r.floorNotMeasured)
                std::printf(" %8s |", "-");
            else
                std::printf(" %8.2f |", wholeOf(r) / (r.readFloor.*measure + r.insertFloor.*measure));
        }
        std::printf(" %9s |\n", "");
    };
    ratios("whole reception / floor", [&](const RunResult& r) { return r.spent[Whole].*measure; });
    if (processor)
        ratios("the same, with the children",
               [](const RunResult& r) { return r.spent[Whole].cpu + r.spent[Whole].children; });
    std::printf("\n");
}

// The month `back` months before the run's.
RunOptions monthBefore(const RunOptions& run, std::size_t back)
{
    RunOptions month = run;
    const long long index = run.year * 12LL + (run.month - 1) - static_cast<long long>(back);
    month.year = static_cast<int>(index / 12);
    month.month = static_cast<int>(index % 12) + 1;
    month.floor = false;
    return month;
}

std::string periodText(const RunOptions& run)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", run.year, run.month);
    return text;
}

// Sets whether the engine waits for the disk at every write of `database`.
void forcedWrites(const fs::path& database, bool on)
{
    setenv("ISC_USER", "SYSDBA", 1);
    const int status = os::runProgram(os::findOnPath("gfix"), {"-write", on ? "sync" : "async", database.string()});
    if (status != 0)
        throw std::runtime_error("gfix -write failed with status " + std::to_string(status));
}

// A database of the reference data and the `months` generated months before
// the run's, each received as the run receives its own. Fails when a month's
// reception had a problem: the comparison needs a history like a fund's.
fs::path receiveHistory(const RunOptions& run, const fs::path& root, const fs::path& templateDb, std::size_t months,
                        std::size_t cases)
{
    const fs::path history = root / "history.fdb";
    createDatabase(run, templateDb, history);
    // The history is made without waiting for the disk at every commit, and
    // then has forced writes again like every database the runs measure.
    forcedWrites(history, false);
    std::printf("Earlier months received into %s:\n", history.c_str());
    for (std::size_t back = months; back >= 1; --back) {
        RunOptions month = monthBefore(run, back);
        month.cases = cases;
        const fs::path place = root / ("history-" + periodText(month));
        fs::create_directories(place);
        const RunResult r = receivePackage(month, place, history, templateDb);
        std::printf("  %s: %zu cases with %zu ward stays, %.1f s (processor %.1f s)\n", periodText(month).c_str(),
                    r.cases, r.stays, r.spent[Whole].seconds, r.spent[Whole].cpu);
        std::fflush(stdout);
        if (!r.problems.empty()) {
            for (const auto& problem : r.problems)
                std::fprintf(stderr, "reception_bench: %s: %s\n", periodText(month).c_str(), problem.c_str());
            throw std::runtime_error("the reception of " + periodText(month) + " went wrong");
        }
        fs::remove_all(place);
    }
    forcedWrites(history, true);
    std::printf("\n");
    return history;
}

// The ratio of the stages into the database of earlier months to those into
// an empty one, of the time that passed and of the processor's, summed over
// the pairs; and each pair's ratio of the whole reception.
void printRatios(const std::vector<RunResult>& empty, const std::vector<RunResult>& earlier)
{
    std::printf("Into the database of earlier months / into an empty one (%zu pairs)\n\n", empty.size());
    std::printf("| %-48s | %9s | %9s | %9s | %9s | %6s | %9s |\n", "stage", "empty s", "earlier s", "empty cpu",
                "earlier cpu", "ratio", "cpu ratio");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(13, '-').c_str(),
                std::string(8, '-').c_str(), std::string(11, '-').c_str());
    const auto line = [](const std::string& name, auto spentOf, const std::vector<RunResult>& a,
                         const std::vector<RunResult>& b) {
        Spent x, y;
        for (const auto& r : a) {
            x.seconds += spentOf(r).seconds;
            x.cpu += spentOf(r).cpu;
        }
        for (const auto& r : b) {
            y.seconds += spentOf(r).seconds;
            y.cpu += spentOf(r).cpu;
        }
        const double n = static_cast<double>(a.size());
        const auto ratio = [](double over, double under) {
            char text[16] = "-";
            if (under >= 0.0005)
                std::snprintf(text, sizeof text, "%.2f", over / under);
            return std::string(text);
        };
        std::printf("| %-48s | %9.3f | %9.3f | %9.3f | %11.3f | %6s | %9s |\n", name.c_str(), x.seconds / n,
                    y.seconds / n, x.cpu / n, y.cpu / n, ratio(y.seconds, x.seconds).c_str(), ratio(y.cpu, x.cpu).c_str());
    };
    for (const Stage stage : stagesOf(empty.front()))
        line(stageName(stage), [stage](const RunResult& r) { return r.spent[stage]; }, empty, earlier);
    std::printf("\nWhole reception, each pair (earlier / empty): ");
    for (std::size_t i = 0; i < empty.size(); ++i)
        std::printf("%s%.2f (processor %.2f)", i ? ", " : "", earlier[i].spent[Whole].seconds / empty[i].spent[Whole].seconds,
                    earlier[i].spent[Whole].cpu / empty[i].spent[Whole].cpu);
    std::printf("\n");
}

// The month into an empty database and into a copy of `earlier`, pair by
// pair, the order turned at each pair so that a machine that slows down
// weighs on both alike. The floor is left out: it is the same for both.
bool compareWithEarlier(const RunOptions& options, const fs::path& root, const fs::path& templateDb,
                        const fs::path& earlier, int pairs, bool statistics)
{
    std::printf("Index statistics of the database of earlier months: %s\n\n",
                statistics ? "recomputed before each run" : "as that database has them");
    RunOptions run = options;
    run.floor = false;
    std::vector<RunResult> intoEmpty, intoEarlier;
    bool failed = false;
    for (int pair = 1; pair <= pairs; ++pair) {
        for (const bool withEarlier : {pair % 2 == 0, pair % 2 != 0}) {
            const fs::path place = root / ("pair-" + std::to_string(pair) + (withEarlier ? "-earlier" : "-empty"));
            fs::create_directories(place);
            const fs::path database = place / "expertise.fdb";
            if (withEarlier) {
                fs::copy_file(earlier, database);
                if (statistics)
                    recomputeIndexStatistics(database);
            } else
                createDatabase(run, templateDb, database);
            RunResult r = receivePackage(run, place, database, templateDb);
            for (const auto& problem : r.problems)
                std::fprintf(stderr, "reception_bench: %s\n", problem.c_str());
            failed = failed || !r.problems.empty();
            std::printf("Pair %d, into %s:\n", pair, withEarlier ? "the database of earlier months" : "an empty database");
            printRun(r);
            std::printf("\n");
            std::fflush(stdout);
            (withEarlier ? intoEarlier : intoEmpty).push_back(std::move(r));
            fs::remove_all(place);
        }
    }
    printRatios(intoEmpty, intoEarlier);
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = parse(argc, argv);
        // What the run's scripted ui did not expect is a problem of the run, told with it.
        ui::ScriptedUi::setUnverifiedReporter([](const std::string&) {});
        const WorkPlace place(o.keep);
        // The embedded engine's lock files stay inside the work place too.
        if (!std::getenv("FIREBIRD_LOCK")) {
            fs::create_directories(place.path() / "fblock");
            setenv("FIREBIRD_LOCK", (place.path() / "fblock").c_str(), 1);
        }
        const fs::path templateDb = makeTemplate(place.path());
        bool failed = false;
        if (o.history || o.base) {
            const fs::path earlier = o.base ? *o.base : receiveHistory(o.run, place.path(), templateDb, o.history,
                                                                           o.historyCases.value_or(o.run.cases));
            if (o.pairs > 0)
                failed = compareWithEarlier(o.run, place.path(), templateDb, earlier, o.pairs, o.statistics);
        } else if (!o.growth) {
            const RunResult r = receiveIn(o.run, place.path(), templateDb, "run");
            printRun(r);
            failed = !r.problems.empty();
        } else {
            const std::vector<std::size_t> sizes = {1000, 2000, 5000, 10000};
            std::vector<RunResult> results;
            for (const auto n : sizes) {
                RunOptions run = o.run;
                run.cases = n;
                results.push_back(receiveIn(run, place.path(), templateDb, "run-" + std::to_string(n)));
                failed = failed || !results.back().problems.empty();
                std::printf("N = %zu:\n", n);
                printRun(results.back());
                std::printf("\n");
                std::fflush(stdout);
                // What one size leaves is of no use to the next.
                fs::remove_all(place.path() / ("run-" + std::to_string(n)));
            }
            printGrowth(sizes, results, &Spent::seconds);
            printGrowth(sizes, results, &Spent::cpu);
        }
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reception_bench: %s\n", e.what());
        return 1;
    }
}
