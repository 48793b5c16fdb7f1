// Receptions and budget runs interrupted in a process of their own at each
// stage, by SIGKILL (nothing of the program runs after it) and by SIGTERM
// after their commits (the run ends early as the program's window ends it),
// then the next run on the same database: nothing of the interrupted run
// remains, the next run's act says what it removed, and its figures are those
// of a run that was never interrupted. And a run whose act the disk, filling,
// refuses: it ends as a failure and keeps nothing.

#include "Processes.h"
#include "Scenario.h"
#include "SilentServer.h"
#include "SqlHelpers.h"
#include "TestSupport.h"
#include "common/RunAborted.h"
#include "platform/db/Firebird.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <unistd.h>

using namespace quorin;
using namespace std::chrono_literals;
using test::Route;
namespace fs = std::filesystem;

namespace {

// Starting the process and receiving up to the stop takes seconds; the margin
// is for a loaded machine running the sanitizer build.
constexpr auto reachWithin = 240s;

std::vector<db::Row> seen(const fs::path& database, const std::string& sql)
{
    auto connection = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    connection->connect();
    db::Transaction tr(*connection);
    return test::querySql(tr, sql);
}

// The registry numbers that have a registry row or case rows.
std::vector<std::int64_t> registries(const fs::path& database)
{
    std::vector<std::int64_t> repns;
    for (const auto& row : seen(database, "select repn from reports union select repn from stacion order by 1"))
        repns.push_back(row.at(0).toInt());
    return repns;
}

std::string numbers(const std::vector<std::int64_t>& repns)
{
    std::string text;
    for (const auto repn : repns)
        text += (text.empty() ? "" : ", ") + std::to_string(repn);
    return text;
}

// The lines of a Windows-1251 CR LF act, as UTF-8.
std::vector<std::string> actLines(const fs::path& path)
{
    const std::string text = text::fromCp1251(test::readFile(path));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a reception leaves to be counted: its cases, stays and sums in the
// database, and its act from the summary on.
struct Figures {
    std::vector<std::string> database;
    std::vector<std::string> summary;
    bool operator==(const Figures&) const = default;
};

Figures figuresOf(const fs::path& database, const fs::path& act)
{
    Figures f;
    const char* const queries[] = {
        "select count(*) from stacion",
        "select count(*) from mtl",
        "select cast(sum(ocncost) as numeric(15, 2)) from mtl",
        "select count(*) from xml_files",
        "select inogor || ' ' || coalesce(sum_sf, 0) || ' ' || coalesce(sum_dbf, 0) || ' ' || pr_nov "
        "from reports order by inogor, repn",
    };
    for (const char* sql : queries)
        for (const auto& row : seen(database, sql))
            f.database.push_back(row.at(0).textOr("NULL"));
    const auto lines = actLines(act);
    // The reception's summary, or the budget run's.
    const auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line == "Общая сумма по отчету: " || line.starts_with("      Сумма по расчетам: ");
    });
    f.summary.assign(summary, lines.end());
    return f;
}

const char* routeName(Route route)
{
    switch (route) {
    case Route::Dbf: return "dbf";
    case Route::Xml: return "xml";
    case Route::Budget: return "budget";
    }
    return "";
}

// Where the act of a run that did not end stays: an exchange's has left the
// work folder's temp, which the next run's set-up empties.
fs::path actOfEndedRun(Route route, const fs::path& folder)
{
    switch (route) {
    case Route::Dbf: return folder / "Кр0503_0905.txt";
    case Route::Xml: return folder / "ОМС_0503_0905.txt";
    case Route::Budget: return folder / "КрБ0503_0905.txt";
    }
    return {};
}

// One run of the route on the place, talking to a scripted user.
fs::path receiveWithScript(Route route, const test::ReceptionPlace& place)
{
    ui::ScriptedUi ui;
    common::RunState run;
    test::receive(route, place, ui, run);
    ui.verify();
    EXPECT_EQ(ui.acts().size(), 1u);
    return run.act.actFilePath;
}

// The figures of a run never interrupted, once per route.
const Figures& uninterrupted(Route route)
{
    static std::map<Route, Figures> made;
    if (auto it = made.find(route); it != made.end())
        return it->second;
    test::TempDir dir;
    const test::ReceptionPlace place{dir / "e.fdb", dir / "registry"};
    test::prepareReception(route, place);
    const fs::path act = receiveWithScript(route, place);
    return made[route] = figuresOf(place.database, act);
}

bool saidStopped(const fs::path& output)
{
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line == "stopped")
            return true;
    return false;
}

// The next run on the place after an interrupted one: its act says which
// registries of that run it removed, none of them is left, and its figures
// are those of a run that was never interrupted.
void expectNextRunWhole(Route route, const test::ReceptionPlace& place, const std::vector<std::int64_t>& left)
{
    const fs::path act = receiveWithScript(route, place);
    const auto lines = actLines(act);
    EXPECT_EQ(has(lines, "Удалены реестры незавершённого приёма: " + numbers(left) + "."), !left.empty());
    for (const auto repn : left) {
        const auto now = registries(place.database);
        EXPECT_EQ(std::count(now.begin(), now.end(), repn), 0) << repn;
    }
    EXPECT_EQ(seen(place.database, "select count(*) from run_registries").at(0).at(0).toInt(), 0);
    const Figures figures = figuresOf(place.database, act);
    EXPECT_EQ(figures, uninterrupted(route));
    EXPECT_FALSE(figures.summary.empty());
}

struct Interruption {
    const char* name;
    Route route;
    const char* progressText; // the run stops at the step-th pass under it
    int step;
    int signal;
};

} // namespace

TEST(InterruptedReception, NothingOfARunInterruptedAtAnyStageRemainsAndTheNextRunIsWhole)
{
    const Interruption interruptions[] = {
        {"DBF load, after its first case", Route::Dbf, "Загрузка данных (мест.)...", 2, SIGKILL},
        {"checks of a DBF package", Route::Dbf, "Проверка ошибок (мест.)...", 1, SIGKILL},
        {"cost run of a DBF package", Route::Dbf, "Расчет стоимости лечения (мест.)...", 1, SIGKILL},
        {"XML import, after its first case", Route::Xml, "Загрузка данных (Орлинта)...", 2, SIGKILL},
        {"XML import of the second half", Route::Xml, "Загрузка данных (иногор.)...", 2, SIGKILL},
        {"checks of an XML package", Route::Xml, "Проверка ошибок (мест.)...", 1, SIGKILL},
        {"cost run of the second half", Route::Xml, "Расчет стоимости лечения (иног.)...", 1, SIGKILL},
        {"SIGTERM in the cost run of a DBF package", Route::Dbf, "Расчет стоимости лечения (мест.)...", 1, SIGTERM},
        {"SIGTERM in the checks of the second half", Route::Xml, "Проверка ошибок (иног.)...", 1, SIGTERM},
        {"checks of a budget package", Route::Budget, "Проверка ошибок...", 1, SIGKILL},
        {"SIGTERM in the checks of a budget package", Route::Budget, "Проверка ошибок...", 1, SIGTERM},
    };
    for (const auto& c : interruptions) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const test::ReceptionPlace place{dir / "e.fdb", dir / "registry"};
        test::prepareReception(c.route, place);
        {
            test::BackgroundProgram child({QUORIN_INTERRUPTED_RECEPTION, routeName(c.route),
                                           place.database.string(), place.folder.string(), c.progressText,
                                           std::to_string(c.step)},
                                          dir.path(), {}, dir / "child.log");
            ASSERT_TRUE(test::waitFor([&] { return saidStopped(dir / "child.log"); }, reachWithin))
                << test::readFile(dir / "child.log");
            child.signal(c.signal);
            const auto status = child.waitForExit(reachWithin);
            ASSERT_TRUE(status);
            EXPECT_EQ(*status, c.signal == SIGKILL ? 128 + SIGKILL : 0) << test::readFile(dir / "child.log");
        }

        const auto left = registries(place.database);
        if (c.signal == SIGKILL) {
            ASSERT_FALSE(left.empty()); // the run was stopped after a commit
        } else {
            // The run removed what it had committed, and its act says so.
            EXPECT_TRUE(left.empty()) << numbers(left);
            const auto lines = actLines(actOfEndedRun(c.route, place.folder));
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(lines.back().starts_with("Приём не завершён, его реестры удалены: ")) << lines.back();
        }

        expectNextRunWhole(c.route, place, left);
    }
}

// The fund's checks wait on an identity server that accepts the connection
// and never answers. A termination signal in that wait ends the process
// within a few seconds, as the signal ends a program by default; the run is
// one that died, its act keeps what it had written and says so, and the next
// run removes what it committed.
TEST(InterruptedReception, ASignalEndsARunWaitingOnASilentIdentityServer)
{
    test::SilentServer identity;
    test::TempDir dir;
    test::ReceptionPlace place{dir / "e.fdb", dir / "registry", identity.portText()};
    test::prepareReception(Route::Xml, place);
    {
        // No stop under a progress text: the run goes until it waits.
        test::BackgroundProgram child({QUORIN_INTERRUPTED_RECEPTION, "xml", place.database.string(),
                                       place.folder.string(), "-", "1", place.identityPort},
                                      dir.path(), {}, dir / "child.log");
        ASSERT_TRUE(test::waitFor([&] { return identity.accepted() > 0; }, reachWithin))
            << test::readFile(dir / "child.log");
        child.signal(SIGTERM);
        // A few seconds; the margin is for a loaded machine.
        const auto status = child.waitForExit(20s);
        ASSERT_TRUE(status) << test::readFile(dir / "child.log");
        EXPECT_EQ(*status, 128 + SIGTERM) << test::readFile(dir / "child.log");
    }
    const auto left = registries(place.database);
    EXPECT_FALSE(left.empty()); // the local half was committed before its checks
    const auto act = actLines(place.folder / "temp" / "ОМС_0503_0905.txt");
    ASSERT_GE(act.size(), 2u);
    EXPECT_EQ(act.front(), "Акт первичного технологического контроля");
    EXPECT_EQ(std::vector<std::string>(act.end() - 2, act.end()),
              (std::vector<std::string>{"Приём прерван: программа не завершилась вовремя после сигнала завершения и "
                                        "остановлена.",
                                        "Реестры этого приёма удалит следующий приём."}));
    place.identityPort.clear();
    expectNextRunWhole(Route::Xml, place, left);
}

namespace {

// The disk fills under the act: its descriptor is turned to /dev/full, whose
// every write fails with ENOSPC, as a full file system's does.
void fillDiskUnder(const fs::path& file)
{
    const fs::path wanted = fs::weakly_canonical(file);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    bool found = false;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) != wanted)
            continue;
        ASSERT_GE(::dup2(full, std::stoi(entry.path().filename().string())), 0);
        found = true;
    }
    ::close(full);
    ASSERT_TRUE(found) << file;
}

} // namespace

// The disk fills while a run writes its act: the run ends as a failure whose
// boxes name the act and the reason and the registries removed, and no
// registry of it is kept.
TEST(InterruptedReception, AFullDiskUnderTheActEndsTheRunAndKeepsNoRegistry)
{
    const struct {
        Route route;
        const char* progressText;
        bool ownBoxes; // the stage tells the error in a box, the run's end the registries removed
    } cases[] = {
        {Route::Dbf, "Загрузка данных (мест.)...", true},
        {Route::Dbf, "Проверка ошибок (мест.)...", false},
        {Route::Xml, "Проверка ошибок (мест.)...", false},
        {Route::Xml, "Расчет стоимости лечения (иног.)...", false},
        {Route::Budget, "Загрузка данных...", false},
        {Route::Budget, "Проверка ошибок...", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(routeName(c.route)) + ": " + c.progressText);
        test::TempDir dir;
        const test::ReceptionPlace place{dir / "e.fdb", dir / "registry"};
        test::prepareReception(c.route, place);
        ui::ScriptedUi ui;
        if (c.ownBoxes)
            ui.expectMessage("Ошибка записи в файл акта").expectMessage("Приём не завершён");
        common::RunState run;
        std::string act; // where the act lay when the disk filled
        ui.onProcessMessages([&] {
            if (act.empty() && ui.progress().text == c.progressText) {
                act = run.act.actFileName;
                fillDiskUnder(act);
            }
        });
        std::string error;
        try {
            test::receive(c.route, place, ui, run);
        } catch (const std::exception& e) {
            error = e.what();
        }
        ui.verify();
        std::string seen; // the boxes, the run's error's last
        for (const auto& box : ui.messages())
            seen += box.request.text + "\n";
        seen += error;
        ASSERT_FALSE(act.empty());
        EXPECT_NE(seen.find("Ошибка записи в файл акта " + act + ": No space left on device\n"), std::string::npos)
            << seen;
        EXPECT_NE(seen.find("Приём не завершён, его реестры удалены: "), std::string::npos) << seen;
        EXPECT_EQ(numbers(registries(place.database)), "");
        EXPECT_TRUE(ui.acts().empty());
    }
}

namespace {

// Every file under the folder with its size and a hash of its bytes, but the
// acts of the runs.
std::map<std::string, std::string> filesUnder(const fs::path& folder, const std::vector<fs::path>& acts)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (std::find(acts.begin(), acts.end(), entry.path()) != acts.end())
            continue;
        std::string what = "<folder>";
        if (entry.is_regular_file()) {
            const std::string bytes = test::readFile(entry.path());
            what = std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
        }
        files[fs::relative(entry.path(), folder).string()] = what;
    }
    return files;
}

} // namespace

// A budget forming killed once its registers took the place of the package's
// workbooks (held at its archive's box: "Бюджет" is a file): the next run
// puts the workbooks back and deletes the registers, its act says so, and
// the package folder is as it was.
TEST(InterruptedReception, AFormingKilledOnceItsRegistersTookTheWorkbooksPlaceLosesNothing)
{
    test::TempDir dir;
    const test::ReceptionPlace place{dir / "e.fdb", dir / "registry"};
    test::prepareReception(Route::Budget, place);
    test::writeFile(place.folder / "SFAKT1.XLS", "счёт ЛПУ");
    test::writeFile(place.folder / "profils1.xls", "профили ЛПУ");
    test::writeFile(place.folder / "sreestr1.xls", "реестр ЛПУ");
    test::writeFile(place.folder / "Бюджет", "");
    const auto before = filesUnder(place.folder, {});
    {
        test::BackgroundProgram child({QUORIN_INTERRUPTED_RECEPTION, "budget", place.database.string(),
                                       place.folder.string(), "Папку архива", "1"},
                                      dir.path(), {}, dir / "child.log");
        ASSERT_TRUE(test::waitFor([&] { return saidStopped(dir / "child.log"); }, reachWithin))
            << test::readFile(dir / "child.log");
        EXPECT_EQ(test::readFile(place.folder / "Sfakt1.xls"), "реестр фонда Sfakt1.xls");
        child.signal(SIGKILL);
        ASSERT_TRUE(child.waitForExit(reachWithin));
    }
    const auto left = registries(place.database);
    ASSERT_FALSE(left.empty());

    // The next run, which its user stops in its checks.
    ui::ScriptedUi ui;
    ui.expectMessage("Приём не завершён");
    ui.onProcessMessages([&ui] {
        if (ui.progress().text == "Проверка ошибок...")
            throw common::RunAborted();
    });
    common::RunState run;
    EXPECT_THROW(test::receive(Route::Budget, place, ui, run), common::RunAborted);
    ui.verify();
    const auto act = actLines(run.act.actFilePath);
    EXPECT_TRUE(has(act, "Удалены реестры незавершённого приёма: " + numbers(left) + "."));
    EXPECT_TRUE(has(act, "Реестры Sfakt1.xls, Profils1.xls, записанные по удалённому реестру, удалены, книги "
                         "пакета SFAKT1.XLS, profils1.xls возвращены на место."));
    EXPECT_EQ(filesUnder(place.folder, {actOfEndedRun(Route::Budget, place.folder), run.act.actFilePath}), before);
}
