/*
 * Takes receiveReport through whole runs on a fixture and checks the act file it leaves and what
 * the recording user interface was asked to show. Each test replaces single stages of the context,
 * either to do without a database or to make a run fail at a chosen point, and the rest of the run
 * goes its usual way. Messages the run should raise are announced to the interface before the run
 * and verified after it. A flag set by later stages shows whether a stopped run really went no
 * further.
 */
#include "ReceptionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace quorin::reception;
using quorin::test::readActLines;
using common::Mode;
using common::Role;
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// These runs have no expertise database to price or reconcile in.
void withoutDatabase(ReceptionContext&, Half, bool) {}

} // namespace

TEST(ReceiveReport, WritesTheActNamedByTypeDateAndTimeWithItsHeader)
{
    // Both arrays are indexed by the number given to stacTypeAt, so their order must follow it.
    const char* prefixes[] = {"Кр", "ДнПол", "Дом", "ДнСт"};
    const char* typeLines[] = {"Тип стационара: круглосуточный.", "Тип стационара: дневной при поликлинике.",
                               "Тип стационара: на дому.", "Тип стационара: дневной при стационаре."};
    const fs::path folderBefore = fs::current_path();
    for (int stac = 0; stac < 4; ++stac) {
        // A new fixture for each type keeps the counts of shown acts and beeps below at one run's
        // worth.
        test::ReceptionFixture f;
        f.request.stacType = common::stacTypeAt(stac);
        f.request.dPS = DateTime::fromDate(2021, 3, 1);
        f.request.dPP = DateTime::fromDate(2021, 3, 31);
        // Only the path matters here, because the header prints it; the pricing stage is replaced
        // below.
        f.dm.setExpertiseDatabase("/data/expertise.fdb", "SYSDBA", "");
        auto ctx = f.context();
        ctx->stages.costRun = withoutDatabase;
        receiveReport(*ctx);

        // The name is the prefix, day and month, then hour and minute: 05.03.2021 at 9:05:07 gives
        // 0503_0905, with the hour padded and the seconds dropped.
        const fs::path act = fs::path(f.request.folder) / (std::string(prefixes[stac]) + "0503_0905.txt");
        ASSERT_TRUE(fs::exists(act)) << act;
        EXPECT_EQ(f.run.act.actFilePath, act.string());
        EXPECT_EQ(fs::current_path(), folderBefore); // every path is explicit
        const auto lines = readActLines(act);
        ASSERT_GT(lines.size(), 20u);
        // The banner follows the first line; the header goes on after it.
        EXPECT_EQ(lines[0], "Акт первичного технологического контроля");
        EXPECT_EQ(lines[1], std::string(52, '-'));
        // Looked up by its text instead of a fixed position, since the banner stands between the
        // first line and the header.
        const auto header = std::find(lines.begin(), lines.end(), "ЛПУ: ГБУЗ Городская больница №1.");
        ASSERT_NE(header, lines.end());
        const std::vector<std::string> expected = {
            "ЛПУ: ГБУЗ Городская больница №1.",
            "Вид оплаты: ",
            "Отчет за период с 01.03.2021 по 31.03.2021.",
            typeLines[stac],
            "Дата приема: 05.03.2021. Время приема: 9:05:07",
            "",
            "База данных: /data/expertise.fdb",
            "",
        };
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), header)) << stac;
        // Every stage left its line, from the package to the summary.
        EXPECT_TRUE(contains(lines, "[Проверка пакета: в этой версии программы не выполняется]"));
        EXPECT_TRUE(contains(lines, "[Итоги акта: в этой версии программы не выполняется]"));
        ASSERT_EQ(f.ui.acts().size(), 1u);
        EXPECT_TRUE(f.ui.acts()[0].modal);
        EXPECT_FALSE(f.ui.acts()[0].showJoinAct);
        EXPECT_EQ(f.ui.beeps(), 1);
        f.ui.verify();
    }
}

TEST(ReceiveReport, ShowsTheActWhenAcceptingAndWhenAHospitalForms)
{
    struct Case { int who; int mode; bool shown; };
    // Role 1 sees the act in both modes; roles 2 and 2778 see none in mode 1, and role 2 sees it
    // in mode 0.
    for (const Case c : {Case{1, 0, true}, Case{1, 1, true}, Case{2, 0, true}, Case{2, 1, false}, Case{2778, 1, false}}) {
        test::ReceptionFixture f;
        f.request.role = Role{c.who};
        f.request.mode = Mode{c.mode};
        f.request.mainButtonOffered = c.who == 1;
        auto ctx = f.context();
        ctx->stages.costRun = withoutDatabase;
        int joinActs = 0;
        // Counts the calls, so that pressing the viewer's button can be told from merely having
        // one.
        ctx->joinAct = [&] { ++joinActs; };
        receiveReport(*ctx);
        EXPECT_EQ(f.ui.acts().size(), c.shown ? 1u : 0u) << c.who << "/" << c.mode;
        if (c.shown) {
            const auto& act = f.ui.acts()[0];
            // The joint act is offered to roles other than 1, and the callback must be present
            // exactly when the button is.
            EXPECT_EQ(act.showJoinAct, c.who != 1);
            // The viewer's button runs the joint act the run was given.
            EXPECT_EQ(static_cast<bool>(act.joinAct), act.showJoinAct);
            // Role 1 has an empty callback, which must not be called; its count then stays 0.
            if (act.joinAct)
                act.joinAct();
            EXPECT_EQ(joinActs, act.showJoinAct ? 1 : 0);
        }
    }
}

// The version banner that cannot be written is reported with the act's
// path and the reason, and the act is shown all the same.
TEST(ReceiveReport, ABannerThatCannotBeWrittenIsReportedAndTheActShown)
{
    test::ReceptionFixture f;
    auto ctx = f.context();
    ctx->stages.costRun = withoutDatabase;
    // The banner is written after this stage, so a file removed here makes that step fail. The act
    // is closed first, so no open stream holds the file when it is removed.
    ctx->stages.finalSummary = [](ReceptionContext& c) {
        c.act.close();
        fs::remove(c.run.act.actFileName); // gone before the banner
    };
    const std::string path = (fs::path(f.request.folder) / "Кр0503_0905.txt").string();
    // The path occurs twice, once from the step that reports and once from the reason it passes
    // on. The text has to be announced before the run that raises it.
    f.ui.expectMessage("Ошибка записи версий в файл процессинга: " + path + ". Не удалось открыть файл акта " + path);
    receiveReport(*ctx);

    ASSERT_EQ(f.ui.acts().size(), 1u);
    // The viewer still gets the path, although the file no longer exists.
    EXPECT_EQ(f.ui.acts()[0].path, path);
    EXPECT_EQ(f.ui.beeps(), 1);
    f.ui.verify();
}

TEST(ReceiveReport, AFatalStopClosesTheActAndNothingAfterItRuns)
{
    test::ReceptionFixture f;
    auto ctx = f.context();
    // The stage does both halves of a stop: fatalStop writes the lines and closes the act, and the
    // returned Stop keeps receiveReport from going on to the next stage.
    ctx->stages.packageChecks = [](ReceptionContext& c) {
        FatalStop stop;
        stop.lines = {"", "Дальнейший формирование/прием отчета не возможен, в связи с тем, что не найдены все "
                          "необходимые файлы."};
        fatalStop(c, stop);
        return StageResult::Stop;
    };
    bool later = false;
    // The flag is set from the loading that would follow and from the much later pricing, so going
    // on at either point is noticed.
    ctx->stages.loadDbfLocalHalf = [&](ReceptionContext&) { later = true; return StageResult::Continue; };
    ctx->stages.costRun = [&](ReceptionContext&, Half, bool) { later = true; };
    receiveReport(*ctx);

    EXPECT_FALSE(later);
    const auto lines = readActLines(f.run.act.actFilePath);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], std::string(52, '-')); // the version banner
    const std::vector<std::string> tail(lines.end() - 6, lines.end());
    // The first two lines are those given in the FatalStop; the separator and the signature line
    // after them are added when the act is ended.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "",
                        "Дальнейший формирование/прием отчета не возможен, в связи с тем, что не найдены все "
                        "необходимые файлы.",
                        "", std::string(65, '='), "", "Подпись экономиста:"}));
    ASSERT_EQ(f.ui.acts().size(), 1u);
    EXPECT_TRUE(f.ui.acts()[0].modal);
    EXPECT_EQ(f.ui.beeps(), 1);
    // The main window is restored before anything else the interface records, so before the act is
    // shown.
    EXPECT_EQ(f.ui.journal().front(), "main.restore");
}

TEST(ReceiveReport, AFailedXmlImportIsShownAndEndsTheRun)
{
    test::ReceptionFixture f;
    f.run.exchange.xmlExchange = true;
    f.run.exchange.workDir = f.request.folder + "/";
    // In an exchange this value takes the place of the stay type's prefix in the act's name,
    // giving ОМС_0503_0905.txt.
    f.run.exchange.payKindFolder = "ОМС";
    // The act is begun in this folder, so it has to exist before the run.
    fs::create_directories(fs::path(f.request.folder) / "temp");
    f.ui.expectMessage("Ошибка при загрузке XML на пациенте ИВАНОВ ИВАН");
    auto ctx = f.context();
    ctx->stages.loadXmlRegistry = [](ReceptionContext& c, Half) -> int {
        // Set before the throw, because the message names the patient being loaded at the moment
        // of failure. The exception's own text follows as the reason.
        c.loadingPatient = "ИВАНОВ ИВАН";
        throw std::runtime_error("нет элемента SLUCH");
    };
    bool later = false;
    ctx->stages.checks = [&](ReceptionContext&, Half) { later = true; };
    receiveReport(*ctx);

    EXPECT_FALSE(later);
    // Unlike a fatal stop, this failure shows a message box and no act viewer.
    EXPECT_TRUE(f.ui.acts().empty());
    EXPECT_NE(f.ui.messages()[0].request.text.find("нет элемента SLUCH"), std::string::npos);
    // The act holds what was written before the failure, on disk, out of the
    // work folder's temp, which the next run's set-up empties.
    EXPECT_FALSE(fs::exists(fs::path(f.request.folder) / "temp" / "ОМС_0503_0905.txt"));
    const auto lines = readActLines(fs::path(f.request.folder) / "ОМС_0503_0905.txt");
    EXPECT_EQ(lines.front(), "Акт первичного технологического контроля");
    // ... and the reason the box gives.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Ошибка при загрузке XML на пациенте ИВАНОВ ИВАН", "нет элемента SLUCH"}));
    f.ui.verify();
}
