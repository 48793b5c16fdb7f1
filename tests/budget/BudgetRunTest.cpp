// The budget run's frame: the act and its header, the stops of the package
// checks in both modes, the warnings that let the run go on, the question
// about a package without budget stays, and the ways out of the run.
#include "BudgetFixture.h"
#include "common/RunAborted.h"
#include "platform/text/Codepage.h"
#include "reception/RunOffice.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;
namespace fs = std::filesystem;

namespace {

// This ruler is 65 signs wide. closing() puts it in wherever its own list holds the single mark
// "=".
const std::string kEquals(65, '=');
// The width follows from the patient listing below: columns of 15, 20, 15 and 20 characters plus
// five bars make 75, so the ruler and the rows end at the same place.
const std::string kDashes(75, '-');
const std::string kAcceptMissing =
    "Дальнейший прием отчета не возможен, в связи с тем, что не найдены все необходимые файлы.";
const std::string kNoCase = "В базе не найден ни один больной, относящийся к выбранному периоду.";
const std::string kNoDoubles = "Двойных записей в базе не обнаружено.";
const std::string kNoOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";

// The act summary of a run whose stages computed nothing.
std::vector<std::string> emptySummary(Mode mode)
{
    // A forming run has no invoice to compare with, so its summary holds computed figures alone:
    // no invoice lines, no differences, no verdicts and no signature line. The accepting summary
    // below has them all, and its zero differences lead to both "сошлись" verdicts.
    if (mode == Mode::Form)
        return {"", "      Сумма по расчетам: 0.00р.", "  В т.ч. по инт.терапии: 0.00р.", " Койко-дней по расчетам: 0",
                "  В т.ч. по инт.терапии: 0", ""};
    return {"",
            "         Сумма по счету: 0.00р.",
            "      Сумма по расчетам: 0.00р.",
            "  В т.ч. по инт.терапии: 0.00р.",
            "       Разница в суммах: 0.00р.",
            "    Койко-дней по счету: 0",
            " Койко-дней по расчетам: 0",
            "  В т.ч. по инт.терапии: 0",
            "   Разница в койко-днях: 0",
            "",
            "Суммы предоставленные ЛПУ и посчитанные МИАЦ сошлись.",
            "Количество койко-дней предоставленное ЛПУ и посчитанное МИАЦ сошлось.",
            "",
            "Подпись экономиста:"};
}

// Lets an expected act be put together from parts in one expression. The left operand is taken by
// value, so the caller's vector stays as it was and a temporary is moved in rather than copied.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stages from the checks to the reconciliation stand aside here, each
// leaving its line: they have tests of their own, and the frame's are about
// the stops, the ends and what the load hands on.
void laterStagesAside(BudgetFixture& f)
{
    // The inner lambda owns its copy of the name, because the stage is called long after this
    // function has returned; a reference to the parameter would dangle by then.
    auto aside = [](std::string name) {
        return [name = std::move(name)](budget::BudgetRun& run) { test::writeStandInLine(run.ctx, name); };
    };
    // Four stages are replaced here and the load is left alone, so a test that counts registries
    // still gets what the fixture's load writes. The registers stage is set apart, through
    // registersSeam.
    f.stages.checks = aside("Проверка ошибок");
    f.stages.admissibleChecks = aside("Проверка допустимых ошибок");
    f.stages.costRun = aside("Расчет стоимости лечения");
    f.stages.reconciliation = aside("Поиск разницы в суммах");
}

// The registers of a forming run stand aside: they have tests of their own.
reception::StageResult registersSeam(budget::BudgetRun& run)
{
    // The line in the act proves that the stage was reached, and Continue lets the run go on to
    // its summary and its end.
    test::writeStandInLine(run.ctx, "Формирование реестров Excel");
    return reception::StageResult::Continue;
}

// Adds the ending that a stopped act shares with others: an empty line, the ruler, an empty line
// and the signature. For example, one line passed in comes back as five.
std::vector<std::string> closing(std::vector<std::string> lines)
{
    for (const char* line : {"", "=", "", "Подпись экономиста:"})
        lines.push_back(std::string(line) == "=" ? kEquals : line);
    return lines;
}

// Gives the part of an act that follows the load when the later stages stand aside: one line for
// each stage in the order they run, then the summary of the mode. The registers line is added for
// a forming run alone.
std::vector<std::string> laterStages(Mode mode)
{
    std::vector<std::string> lines;
    for (const char* stage : {"Проверка ошибок", "Проверка допустимых ошибок",
                              "Расчет стоимости лечения", "Поиск разницы в суммах"})
        lines.push_back(standInLine(stage));
    if (mode == Mode::Form)
        lines.push_back(standInLine("Формирование реестров Excel"));
    return lines + emptySummary(mode);
}

} // namespace

TEST(BudgetRun, EachStopAndEachEndWritesItsActAndShowsIt)
{
    // One row of the table: how to spoil or fill the package, and what the act, the viewer, the
    // folder and the database must show afterwards. The members with defaults describe the
    // commonest outcome, so a row names them only where it differs.
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(BudgetFixture&)> arrange;
        std::vector<std::string> body; // the act after its header
        bool banner;
        std::vector<std::string> written = {"otpusk.dbf"}; // empty tables written all the same
        bool archived = false; // the act and the files moved to "Бюджет" after the viewer
        int registries = 0;    // REPORTS rows the load left
    };
    // The column goes from the table's structure and the value from the row, so that the row holds
    // nothing for a column the table does not have.
    const auto noOplat = [](BudgetFixture& f) {
        f.addCase(1);
        f.package["mtl.dbf"].removeField("OPLAT");
        f.package["mtl.dbf"].rows[0].erase("OPLAT");
    };
    const auto noReanimNorOplat = [noOplat](BudgetFixture& f) {
        noOplat(f);
        f.package["mtl.dbf"].removeField("REANIM");
    };
    // The first case keeps its payment kind and the second loses it, so the listing must hold the
    // second one alone: a check that listed every patient would fail here.
    const auto unfilledPaymentKind = [](BudgetFixture& f) {
        f.addCase(1);
        f.addCase(2, 21);
        f.package["mtl.dbf"].rows[1]["OPLAT"] = "";
    };
    // The stay exists and lies in the period, but its payment kind is not the budget one, which is
    // what brings up the question. With No the run still writes its summary and ends normally.
    const auto noBudgetStay = [](BudgetFixture& f) {
        f.addCase(1);
        f.package["mtl.dbf"].rows[0]["OPLAT"] = "1";
        f.ui.expectQuestion("Все равно загрузить данные в базу?", ui::MessageButton::No);
    };
    // The stay is pushed straight into stacion.dbf with a date in February, while the fixture's
    // period is March 2021. The run says so in a box and in the act and stops before the summary.
    const auto noCaseInPeriod = [](BudgetFixture& f) {
        f.package["stacion.dbf"].rows.push_back(localCase(1, DateTime::fromDate(2021, 2, 20)));
        f.ui.expectMessage("Не найден ни одной больной относящийся к выбранному периоду");
    };
    // The listing carries its own signature line and no "=" ruler, so it is not passed through
    // closing(). Both modes must write the same text, which is why one constant serves two rows.
    const std::vector<std::string> listing = {
        "",
        "Формирование и прием отчета не возможен, в связи с тем, что",
        "не у всех больных заполнен вид оплаты в mtl.dbf.",
        "",
        kDashes,
        "|       Ист.бол.|             Фамилия|            Имя|            Отчество|",
        kDashes,
        "|         1002/2|              Иванов|           Иван|            Иванович|",
        kDashes,
        "",
        "Подпись экономиста:"};
    const std::vector<std::string> wrongStructure = {
        "", "Формирование и прием отчета не возможен, в связи с тем, что не верная",
        "структура файла mtl.dbf(нет поля OPLAT или OTDELENIE)."};

    // Most situations stand here twice, once for each mode, because the modes differ in what
    // follows the same finding: an accepting run adds its refusal and the closing lines where a
    // forming run may write one line or, with REANIM and OPLAT both gone, none. In that last
    // situation the accepting act names REANIM, so that column is reported ahead of OPLAT.
    std::vector<Case> cases = {
        {"no otpusk.dbf", Mode::Form, [](BudgetFixture& f) { f.addCase(1); },
         {"Отсутствует файл otpusk.dbf."}, true, {}},
        {"no otpusk.dbf", Mode::Accept, [](BudgetFixture& f) { f.addCase(1); },
         closing({"Отсутствует файл otpusk.dbf.", "", kAcceptMissing}), true, {}},
        {"hospital 25 without mtlusl.dbf", Mode::Form,
         [](BudgetFixture& f) {
             // The default list still writes otpusk.dbf, so the one table found wanting is
             // mtlusl.dbf, which is demanded here because the hospital is number 25.
             f.addCase(1);
             f.request.curLpuId = 25;
         },
         {"Отсутствует файл mtlusl.dbf"}, true},
        {"mtl.dbf without REANIM and OPLAT", Mode::Form, noReanimNorOplat, {}, true},
        {"mtl.dbf without REANIM and OPLAT", Mode::Accept, noReanimNorOplat,
         closing({"", "Дальнейший прием отчета не возможен, в связи с тем, что не верная",
                  "структура файла mtl.dbf(нет поля REANIM)."}),
         true},
        {"mtl.dbf without OPLAT", Mode::Form, noOplat, closing(wrongStructure), true},
        {"mtl.dbf without OPLAT", Mode::Accept, noOplat, closing(wrongStructure), true},
        {"an unfilled payment kind", Mode::Form, unfilledPaymentKind, listing, true},
        {"an unfilled payment kind", Mode::Accept, unfilledPaymentKind, listing, true},
        {"no case in the period", Mode::Form, noCaseInPeriod, {kNoDoubles, kNoOverlaps, kNoCase}, false},
        {"no case in the period", Mode::Accept, noCaseInPeriod, {kNoDoubles, kNoOverlaps, kNoCase}, false},
        {"no budget stay, the question answered No", Mode::Form, noBudgetStay,
         std::vector<std::string>{kNoDoubles, kNoOverlaps, kNoCase} + emptySummary(Mode::Form), true, {"otpusk.dbf"}, true},
        {"no budget stay, the question answered No", Mode::Accept, noBudgetStay,
         std::vector<std::string>{kNoDoubles, kNoOverlaps, kNoCase} + emptySummary(Mode::Accept), true},
        {"ВСЕГО in lower case among other words passes", Mode::Accept,
         [](BudgetFixture& f) {
             // The word is in lower case, has spaces around it and is followed by other words, and
             // the run must still accept the workbook and go through every later stage.
             f.addCase(1);
             f.acceptWithWorkbooks(" всего по ЛПУ ");
         },
         [] {
             // The lambda is called on the spot, since the expected body is a computed list with
             // the two "nothing found" lines of the earlier checks put in front of it.
             auto lines = laterStages(Mode::Accept);
             lines.insert(lines.begin(), {kNoDoubles, kNoOverlaps});
             return lines;
         }(),
         true, {"otpusk.dbf"}, false, 1},
        {"an empty C17", Mode::Accept,
         [](BudgetFixture& f) {
             // The label is right and the figure beside it is empty, so the refusal comes from the
             // figure. It is written after the checks for doubles and overlaps, and no registry is
             // left.
             f.addCase(1);
             f.acceptWithWorkbooks("ВСЕГО", "");
         },
         {kNoDoubles, kNoOverlaps, "Неверный формат файла счет-фактуры! Дальнейший прием невозможен."}, false},
        {"every stage of a forming run", Mode::Form, [](BudgetFixture& f) { f.addCase(1); },
         [] {
             // The same order as in the accepting run, with the registers line added by
             // laterStages. This run goes to its natural end, so its act and files are archived
             // and one registry stays.
             auto lines = laterStages(Mode::Form);
             lines.insert(lines.begin(), {kNoDoubles, kNoOverlaps});
             return lines;
         }(),
         true, {"otpusk.dbf"}, true, 1},
    };
    // Each row gets a fixture of its own, so no file, box, beep or REPORTS row of one case can be
    // counted in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.mode == Mode::Accept ? " (Принять)" : " (Сформировать)"));
        BudgetFixture f;
        f.request.mode = c.mode;
        f.stages.registers = registersSeam;
        laterStagesAside(f);
        c.arrange(f);
        // An accepting run needs its workbooks. A row that wrote special ones in arrange keeps
        // them, and the others get the default pair here; without this they would stop at the
        // missing workbooks and not at the point under test.
        if (c.mode == Mode::Accept && !std::filesystem::exists(f.folder() / "sfakt1.xls"))
            f.acceptWithWorkbooks();
        f.receive(c.written);
        EXPECT_EQ(f.actBody(), c.body);
        EXPECT_EQ(f.actHasBanner(), c.banner);
        // One beep is expected however the run ends, at a stop or after the last stage.
        EXPECT_EQ(f.ui.beeps(), 1);
        ASSERT_EQ(f.ui.acts().size(), 1u);
        const fs::path act = f.run.act.actFilePath;
        // The viewer is given the path in the package folder even for an archived run, because the
        // move comes after the viewer. The path in run.act follows the move, so only its file name
        // is used here.
        EXPECT_EQ(f.ui.acts()[0].path, (f.folder() / act.filename()).string());
        // Both sides are booleans: the act must lie in the archive folder exactly when the row
        // says so. The next check asks the same of a package table, so that the act and the tables
        // cannot part.
        EXPECT_EQ(act.parent_path() == f.folder() / "Бюджет", c.archived);
        EXPECT_EQ(fs::exists(f.folder() / "Бюджет" / "stacion.dbf"), c.archived);
        EXPECT_EQ(f.count("select count(*) from reports"), c.registries);
        f.ui.verify();
    }
}

TEST(BudgetRun, TheActIsNamedAfterTypeDayAndMinuteAndItsHeaderIsWrittenInWindows1251)
{
    BudgetFixture f;
    // A stay outside the period is enough here: the run ends early, but the header has been
    // written by then, and this ending puts no version banner between the title and the hospital.
    f.package["stacion.dbf"].rows.push_back(localCase(1, DateTime::fromDate(2021, 2, 20)));
    // No text is given, as the wording of this box is checked in the table of stops above.
    f.ui.expectMessage();
    f.package.write(f.folder(), {"otpusk.dbf"});
    auto ctx = f.packageContext();
    // A fixed clock makes the file name predictable: 5 March at 9:15:42 gives 0503_0915. The
    // seconds are left out of the name and appear in the header, where the hour has no leading
    // zero.
    ctx->now = [] { return DateTime::fromDateTime(2021, 3, 5, 9, 15, 42); };
    budget::receiveBudgetReport(*ctx, f.stages);

    const auto act = f.folder() / "КрБ0503_0915.txt";
    ASSERT_TRUE(std::filesystem::exists(act));
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    std::string header;
    // The expected header is built as bytes, each line converted to Windows-1251 and ended with CR
    // LF, and compared with the raw start of the file. Reading the act back as text would hide a
    // wrong encoding or line end.
    for (const std::string& line : {std::string("Акт первичного технологического контроля"), std::string(),
                                    std::string("ЛПУ: ГБУЗ Городская больница №1."), std::string("Вид оплаты: бюджет"),
                                    std::string("Отчет за период с 01.03.2021 по 31.03.2021."),
                                    std::string("Тип стационара: круглосуточный."),
                                    std::string("Дата приема: 05.03.2021. Время приема: 9:15:42"), std::string(),
                                    "База данных: " + f.dm.ibdbPath(), std::string()})
        header += text::toCp1251(line) + "\r\n";
    EXPECT_EQ(readFile(act).substr(0, header.size()), header);
}

TEST(BudgetRun, RepeatedIdsAndHistoryNumbersAreWrittenAndTheRunGoesOn)
{
    BudgetFixture f;
    f.addCase(1);
    f.addCase(1, 22); // the same ID twice
    f.addCase(3, 25);
    f.addCase(4, 25); // the history number of case 3, on the same admission
    // Every row first gets the number 123/45, and then the second row is moved to 123/46. Cases 1,
    // 3 and 4 are left with the same number, but only 3 and 4 share the admission too, and the act
    // must name 123/45 once.
    for (auto& row : f.package["stacion.dbf"].rows) {
        row["NOMIB"] = "123";
        row["NUM_KARTA"] = "45";
    }
    f.package["stacion.dbf"].rows[1]["NUM_KARTA"] = "46";
    f.stages.registers = registersSeam;
    laterStagesAside(f);
    f.receive();
    const auto body = f.actBody();
    // The literals that stand next to each other without a comma are one line of the act, so there
    // are six expected lines here.
    const std::vector<std::string> warnings = {
        "В Н И М А Н И Е !",
        "Обнаружены двойные ID.",
        "Прием отчета Н Е В О З М О Ж Е Н даже если ошибки будут не найдены и суммы предоставленные ЛПУ и "
        "посчитанные в МИАЦ сойдутся.",
        "Для исправления пакета ЛПУ следует обратиться к разработчикам программы, в которой вводятся случаи лечения.",
        "В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. Прием отчета будет Н Е В О З М "
        "О Ж Е Н.",
        "Номера историй болезни: 123/45."};
    // The size is asserted first, since stepping an iterator past the end of a shorter body would
    // be undefined behaviour rather than a failed test.
    ASSERT_GE(body.size(), warnings.size());
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + static_cast<long>(warnings.size())), warnings);
    const auto summary = emptySummary(Mode::Form);
    ASSERT_GE(body.size(), summary.size());
    // The warnings are compared at the front of the body and the summary at its back. Together
    // with the checks' line between them this shows that the run went past the warnings to its
    // end.
    EXPECT_EQ(std::vector<std::string>(body.end() - static_cast<long>(summary.size()), body.end()), summary);
    EXPECT_NE(std::find(body.begin(), body.end(), standInLine("Проверка ошибок")), body.end());
}

TEST(BudgetRun, WithoutAnOfficeTheAcceptingRunEndsBeforeAnyAct)
{
    BudgetFixture f;
    f.request.mode = Mode::Accept;
    f.addCase(1);
    f.package.write(f.folder(), {"otpusk.dbf"});
    auto ctx = f.packageContext();
    // The context's own way of starting the office is replaced by one that looks for a program at
    // a path that does not exist, so the outcome does not depend on whether an office is
    // installed.
    ctx->startOffice = [](reception::ReceptionContext& c) {
        office::OfficeOptions options;
        options.soffice = "/nonexistent/soffice";
        reception::startRunOfficeWith(c, options);
    };
    try {
        budget::receiveBudgetReport(*ctx, f.stages);
        // Reached only when nothing was thrown. An exception of a type not derived from
        // std::runtime_error would pass the handler and fail the test as well.
        ADD_FAILURE() << "the run went on without an office";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Не найден Excel!");
    }
    // The package was written as .dbf tables, so a file with another extension would be an act, or
    // a remnant of one, begun before the office was known to work.
    for (const auto& entry : std::filesystem::directory_iterator(f.folder()))
        EXPECT_EQ(entry.path().extension(), ".dbf") << entry.path();
    EXPECT_TRUE(f.ui.acts().empty());
}

TEST(BudgetRun, AnErrorRollsBackClosesTheActAndRestoresTheWindowsBeforeItLeavesTheRun)
{
    BudgetFixture f;
    f.request.mode = Mode::Accept;
    f.addCase(1);
    f.acceptWithWorkbooks();
    office::Office* officeDuringRun = nullptr;
    // The load does nothing, so the one REPORTS row that could be there is the row the checks
    // stage inserts below.
    f.stages.load = [](budget::BudgetRun&) {};
    f.stages.checks = [&](budget::BudgetRun& run) {
        // The row goes in through the run's own transaction and is not committed, so a count of
        // zero after the run shows that the transaction was rolled back.
        db::Statement(run.ctx.expertise(), "insert into reports (repn, inogor) values (1, '0')", "реестр").execute();
        run.ctx.act.writeLine("последняя строка");
        run.ctx.ui.showProgress(ui::ProgressCaption::Reception);
        // The pointer is only compared with null after the run and must not be followed there. It
        // shows that the failure struck while an office was in use.
        officeDuringRun = run.ctx.office;
        throw std::runtime_error("сбой проверки");
    };
    EXPECT_THROW(f.receive(), std::runtime_error);
    EXPECT_NE(officeDuringRun, nullptr);
    EXPECT_EQ(f.count("select count(*) from reports"), 0);
    const auto act = readActLines(f.run.act.actFilePath);
    // The stage's line and then the error's text must end the act: the error can be added only
    // while the act is still open, so it has to be written before the closing.
    ASSERT_GE(act.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(act.end() - 2, act.end()),
              (std::vector<std::string>{"последняя строка", "сбой проверки"}));
    EXPECT_FALSE(f.ui.progress().visible);
    EXPECT_EQ(f.ui.journal().back(), "main.restore");
    EXPECT_TRUE(f.ui.acts().empty());
}

TEST(BudgetRun, AYesLoadsThePackageAloneAndTheNextRunAsksAgain)
{
    BudgetFixture f;
    f.addCase(1);
    f.package["mtl.dbf"].rows[0]["OPLAT"] = "1";
    bool loaded = false;
    // The flag is copied from the run's state inside the load, so one variable proves two things:
    // that the load was called, and that the Yes had been noted before it.
    f.stages.load = [&](budget::BudgetRun& run) { loaded = run.state.loadWithoutBudgetCases; };
    f.ui.expectQuestion("Не найден ни одной больной с формой оплаты бюджет.", ui::MessageButton::Yes);
    f.ui.expectMessage("Все записи были успешно загружены.");
    f.receive();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(f.ui.acts().empty());
    EXPECT_FALSE(f.actHasBanner());
    EXPECT_EQ(f.ui.messages().back().request.caption, "Quorin.exe");
    EXPECT_EQ(f.ui.messages().back().request.icon, ui::MessageIcon::Information);

    // The second run uses the same fixture and the same package. If the Yes outlived its run, no
    // question would come, and verify() at the end would find the expected one unasked.
    f.ui.expectQuestion("Все равно загрузить данные в базу?", ui::MessageButton::No);
    f.receive();
    EXPECT_EQ(f.ui.acts().size(), 1u);
    f.ui.verify();
}

TEST(BudgetRun, TheAcceptingRunHandsTheInvoiceFiguresAndTheRegisterVersionOn)
{
    BudgetFixture f;
    f.addCase(1);
    f.acceptWithWorkbooks("Всего", "100", "12345.67");
    budget::BudgetState seen;
    // The state is copied out while the load runs, because it belongs to the run and is read here
    // after receive() has returned.
    f.stages.load = [&](budget::BudgetRun& run) { seen = run.state; };
    f.receive();
    EXPECT_EQ(seen.invoiceBedDays, 100);
    // Money counts in ten-thousandths here: 12345.67 times 10000 is 123456700. Comparing raw
    // values keeps floating point out of the check.
    EXPECT_EQ(seen.invoiceSum, Money::fromRaw(123456700));
    EXPECT_EQ(seen.registerVersionText, "Версия программы 5.1");
    EXPECT_TRUE(seen.budgetActClean);
    EXPECT_FALSE(seen.licenceProfilesRepeated);
    ASSERT_EQ(seen.szStacion.size(), 1u);
    EXPECT_EQ(seen.szStacion[0]["ID"].toInt(), 1);
}

TEST(BudgetRun, TheBannerNamesThisProgramsVersionAndNoneOfAnEarlierReception)
{
    BudgetFixture f;
    f.addCase(1);
    f.acceptWithWorkbooks();
    // Versions left by an earlier run are planted in the shared act state, and the banner must not
    // repeat them: its database line is expected to end right after the colon.
    f.run.act.fileVersions = "0.9/12"; // what a reception run left
    f.run.act.calcVersions = "0.9/12";
    f.receive();
    const auto lines = readActLines(f.run.act.actFilePath);
    ASSERT_GE(lines.size(), 7u);
    const std::string dashes(52, '-');
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
              (std::vector<std::string>{dashes, "Текущие рассчёты осуществлялись на версиях: ", "Программы Quorin: 1.0.0",
                                        "Базы данных: ", dashes}));
    EXPECT_EQ(lines[6], "");
}

// A registry whose run ends after its load by a failure or a stop was never
// checked: the run removes it, the act's last line says which, and so does
// the error's text or, after a stop, a box. The act says why before it, as
// the box of the failure or of the stop's step did, or that the program
// was closing. What the run noted of it goes too. A stop pressed while
// the checks go through their rows is a stop, not an error of the checks
// that the act reports and the run goes on after.
TEST(BudgetRun, AFailureOrAStopAfterTheLoadRemovesTheRegistryAndSaysWhich)
{
    // One way for a run to end once its registry is loaded. An empty raise means that the
    // program's own checks run and are interrupted from inside their loop.
    struct End {
        const char* name;
        std::function<void()> raise; // none: the program's checks, stopped between two rows
        std::string reason;          // in the act before the removal line
    };
    // The first reason has two lines, to show that a text with a line break becomes separate act
    // lines. An abort without a text is given the common reason for a stopped run.
    const End ends[] = {
        {"a failure", [] { throw std::runtime_error("сбой проверки\nв стадии проверок"); },
         "сбой проверки\nв стадии проверок"},
        {"a stop after a box", [] { throw common::RunAborted("Сумма «4OO.00» не является числом"); },
         "Сумма «4OO.00» не является числом"},
        {"a stop of the program", [] { throw common::RunAborted(); }, common::kRunStoppedReason},
        {"a stop inside the checks' loop", nullptr, common::kRunStoppedReason},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        const bool stop = std::string(end.name) != "a failure";
        BudgetFixture f;
        f.addCase(1);
        f.addCase(2, 21);
        laterStagesAside(f);
        std::int64_t notedAtChecks = 0;
        f.stages.checks = [&, checks = budget::BudgetStages::standard().checks](budget::BudgetRun& run) {
            // Counted while the run is still going. Without this 1, the zero found in
            // run_registries at the end could also mean that nothing had ever been noted there.
            notedAtChecks = f.count("select count(*) from run_registries where repn <> 0");
            test::writeStandInLine(run.ctx, "Проверка ошибок");
            if (!end.raise) {
                // The abort is thrown when the checks let the interface process its messages,
                // which is how a stop pressed in the middle of their work reaches them.
                f.ui.onProcessMessages([] { throw common::RunAborted(); });
                checks(run);
                return;
            }
            end.raise();
        };
        // After a stop the removal is told in a box. A failure carries the same sentence at the
        // end of its own text, so no box is expected for it.
        if (stop)
            f.ui.expectMessage("Приём не завершён, его реестры удалены: ");
        std::string error;
        // RunAborted is caught first, so that a stop is told from a failure whatever class it
        // derives from.
        try {
            f.receive();
        } catch (const common::RunAborted&) {
            error = "stop";
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        f.ui.verify();
        const std::string removed =
            "Приём не завершён, его реестры удалены: " + std::to_string(f.run.exchange.curRepn) + ".";
        EXPECT_EQ(error, stop ? "stop" : end.reason + "\n" + removed);
        const auto lines = readActLines(f.run.act.actFilePath);
        const auto checks = std::find(lines.begin(), lines.end(), standInLine("Проверка ошибок"));
        ASSERT_NE(checks, lines.end());
        // With a raised end nothing may stand between the stage's line and the reason, so the
        // whole tail is compared. The real checks write lines of their own, so there only the last
        // two are fixed.
        if (end.raise) {
            std::vector<std::string> tail = reception::reasonLines(end.reason);
            tail.push_back(removed);
            EXPECT_EQ(std::vector<std::string>(checks + 1, lines.end()), tail);
        } else {
            // The checks' own lines come before the reason and the removal
            // line, and none of them says that they failed.
            EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                      (std::vector<std::string>{end.reason, removed}));
            for (auto line = checks; line != lines.end(); ++line)
                EXPECT_FALSE(line->starts_with("Проверка ошибок прервана")) << *line;
        }
        EXPECT_EQ(notedAtChecks, 1);
        for (const char* table : {"reports", "stacion", "mtl", "run_registries"})
            EXPECT_EQ(f.count(std::string("select count(*) from ") + table), 0) << table;
        EXPECT_TRUE(f.ui.acts().empty());
    }
}

// A forming run whose archive folder cannot be made ends as it would, its
// registry kept, with every file where it was; a box and the act say why.
TEST(BudgetRun, AnArchiveThatCannotBeMadeIsSaidSoAndMovesNothing)
{
    BudgetFixture f;
    f.addCase(1);
    f.stages.registers = registersSeam;
    laterStagesAside(f);
    // An ordinary file takes the name the archive folder needs, so the folder cannot be created,
    // and the file's content shows afterwards whether it was touched.
    writeFile(f.folder() / "Бюджет", "файл пользователя");
    writeFile(f.folder() / "sfakt1.xls", "счёт ЛПУ");
    const std::string text = "Папку архива " + (f.folder() / "Бюджет").string() +
                             " создать не удалось: на её месте файл с тем же именем. Файлы приёма и акт "
                             "оставлены в папке " + f.folder().string() + ".";
    f.ui.expectMessage(text);
    f.receive();
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().back().request.icon, ui::MessageIcon::Error);
    EXPECT_EQ(readFile(f.folder() / "Бюджет"), "файл пользователя");
    EXPECT_EQ(fs::path(f.run.act.actFilePath).parent_path(), f.folder());
    EXPECT_EQ(readActLines(f.run.act.actFilePath).back(), text);
    EXPECT_TRUE(fs::exists(f.folder() / "stacion.dbf"));
    // The registry must name the act where it really lies. Since nothing was moved, that is the
    // path in the package folder and not one inside the archive.
    EXPECT_EQ(f.rows("select file_osh from reports").at(0)["FILE_OSH"].toText(), f.run.act.actFilePath);
}
