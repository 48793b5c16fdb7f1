/*
 * Checks the action that gathers a hospital's reception acts of one month into a single workbook
 * sheet. Each test fills a JointActFixture with REPORTS rows and the act files they name, runs the
 * action through its button handler, and then reads the saved .xls independently or looks at the
 * box shown. The fixture's hooks are the link between the two halves: one notes the office that
 * was started, the other saves the finished book. Some acts are literal lines and others come from
 * the program's own writers through receivedAct, so the sheet is tried against both. The splitting
 * of a table line into cells is tested on its own at the end.
 */
#include "FirebirdDb.h"
#include "SqlHelpers.h"
#include "OfficeTestSupport.h"
#include "TestSupport.h"

#include "budget/ActSheet.h"
#include "budget/JointAct.h"
#include "common/DataModule.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"
#include "reception/ActFile.h"
#include "reception/FinalAct.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorin;
using test::TempDir;

std::string ruler(std::size_t width)
{
    return std::string(width, '-');
}

// The width is counted in Windows-1251, where a Cyrillic letter is one byte, and not in UTF-8,
// where it is two. "Отс.лиц." is 8 characters but 14 bytes, so a width of 65 adds 57 spaces. The
// text must not be wider than the column: the unsigned difference would wrap to a huge count.
std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width - quorin::text::toCp1251(text).size(), ' ');
}

// The lines of a reception act above and around its hospital line: the title,
// the version banner, the heading.
std::vector<std::string> actHead(const std::string& stacTypeLine, const std::string& receptionDate)
{
    // The joint sheet leaves out the title and the version banner, so its copy begins at the
    // hospital line. The other lines keep their order there, with the empty ones left as empty
    // rows.
    return {
        "Акт первичного технологического контроля",
        ruler(52),
        "Текущие рассчёты осуществлялись на версиях: ",
        "Программы Quorin: 1.0.0",
        "Базы данных: 12",
        ruler(52),
        "",
        "ЛПУ: ГБУЗ Городская больница №1.",
        "Вид оплаты: ОМС",
        "Отчет за период с 01.03.2021 по 31.03.2021.",
        stacTypeLine,
        "Дата приема: " + receptionDate,
        "",
        "База данных: /data/expertise.fdb",
        "",
    };
}

// Joins the shared head with the lines of one act. The left vector is a copy or a moved temporary,
// so nothing the caller holds is changed.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A round-the-clock act with every table the joint act knows.
std::vector<std::string> roundTheClockAct()
{
    // The act brings together the shapes that need different handling: an error row continued on a
    // second line with empty cells, two blocks of totals that belong side by side, a table whose
    // head takes two lines, and a plan table with percentages. The widths are those of the rulers,
    // so each row fits its table.
    return actHead("Тип стационара: круглосуточный.", "05.03.2021. Время приема: 09:05:07") +
           std::vector<std::string>{
               "Обнаружены ошибки, по которым прием реестра пролеченных больных по местному населению не возможен:",
               ruler(115),
               "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:" + std::string(58, ' ') + "|",
               ruler(115),
               "|          1234|              Петров|     700.5|" + padded("Отс.лиц.", 65) + "|",
               "|               |                    |          |" + padded("Нет полиса", 65) + "|",
               ruler(115),
               "|                         ИТОГО СУММА |     700.5|",
               ruler(49),
               "",
               "Общая сумма по отчету: ",
               "По местным: ",
               "         Сумма по счету: 1500.5",
               "      Сумма по расчетам: 1500.5",
               "   Разница в койко-днях: 0",
               "",
               "По иногородним: ",
               "         Сумма по счету: 300",
               "      Сумма по расчетам: 300",
               "   Разница в койко-днях: 2",
               "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись.",
               "",
               ruler(79),
               "|    Наименование СМО    | За счет терр. |   ФФ ОМС   |   VA RAZ   | Переподготовка |",
               "|                        |  программы    |            |            |                |",
               ruler(79),
               "|     Орлинта-МС         |        1000.00|      800.00|      150.00|           50.00|",
               "|     ЗМТ-Медицина       |         500.50|      400.50|      100.00|            0.00|",
               ruler(79),
               "",
               "Исполнение МЗ и сметы за март 2021 (местное и иногороднее население).",
               ruler(80),
               "|    Показатели    |     МЗ    | Смета(ОМС)|Предъявлено|  %исп.МЗ  | %исп.сметы|",
               ruler(80),
               "|Количество к/д    |        100|        110|         90|     90.00%|     81.82%|",
               "|Затраты (тыс.руб.)|       1000|       1100|      900.5|     90.05%|     81.86%|",
               "|Стоимость 1 к/д   |         10|         10|      10.01|    100.06%|    100.06%|",
               ruler(80),
               "",
               "Подпись экономиста:",
           };
}

// A day-hospital act whose out-of-territory block runs past eleven lines.
std::vector<std::string> dayHospitalAct()
{
    std::vector<std::string> lines =
        actHead("Тип стационара: дневной при стационаре.", "06.03.2021. Время приема: 10:00:00") +
        std::vector<std::string>{"Общая сумма по отчету: ", "По местным: ", "         Сумма по счету: 10", "",
                                 "По иногородним: "};
    for (int i = 1; i <= 12; ++i)
        lines.push_back("Строка " + std::to_string(i));
    // Lines go into the sheet as they are written, whatever they look like.
    return lines + std::vector<std::string>{"   Разница в койко-днях: 1", "", std::string(65, '='), "-42.50", "",
                                            "Подпись экономиста:"};
}

// The template of an installation: a title above row 3. An .xls made by the
// office of this test binary, kept under the template's name (the two are
// one format).
const fs::path& templateWorkbook()
{
    // Both objects are static, so the template is made once for the whole test binary and its
    // folder stays until the program ends. The folder is declared first because the workbook is
    // saved into it, and it is therefore destroyed last.
    static TempDir dir;
    static const fs::path made = [] {
        auto book = test::sharedOffice().create();
        book.sheet(0).setText(1, 1, "Объединенный акт");
        book.saveAs(dir / "template.xls");
        return dir / "template.xls";
    }();
    return made;
}

// An expertise database with hospital 7 and the template folder; registries
// and acts are added by each test.
struct JointActFixture {
    // Declared first on purpose: saved is built from it, and members are destroyed in reverse
    // order, so the folder outlives the database connection that has a file in it.
    TempDir dir;
    common::TDM dm;
    ui::ScriptedUi ui;
    budget::JointActHooks hooks;
    fs::path saved = dir / "joint.xls";
    // Stays at -1 until the officeStarted hook is called, so the tests can tell a run that never
    // started an office from one whose office started and quit.
    int officeGroup = -1;
    std::string officeName;
    // Counts the calls of the finish hook. Zero means that no book was handed over, and then there
    // is no saved file to read.
    int finished = 0;

    JointActFixture()
    {
        test::createExpertiseDb(dir / "e.fdb");
        dm.setExpertiseDatabase((dir / "e.fdb").string(), "SYSDBA", "");
        dm.connectIbdb();
        fs::create_directories(dir / "Шаблоны");
        dm.excelTemplateDir = (dir / "Шаблоны").string();
        // Each fixture gets a copy of its own, so a test may delete or overwrite the template
        // without harming the others.
        fs::copy_file(templateWorkbook(), dir / "Шаблоны" / "ACT.XLT");
        db::Transaction tr(*dm.ibdb());
        // Committed at once, so that the action can see the hospital from a transaction of its
        // own.
        db::Statement(tr, "insert into lpu (id, name) values (7, 'ГБ1')", "ЛПУ").execute();
        tr.commit();

        // Both hooks hold a pointer to this fixture, so it must not be copied or moved after
        // construction; the tests keep it as a local variable.
        hooks.officeStarted = [this](office::Office& office) {
            officeGroup = office.processGroup();
            officeName = office.instanceName();
        };
        // The book has to be saved inside this call, while the office is still there. The action's
        // office is expected to quit, and the tests read the file from disk after that.
        hooks.finish = [this](office::Workbook& book) {
            ++finished;
            book.saveAs(saved);
        };
    }

    // Writes an act the way the program's files look on disk, in Windows-1251 with CR LF ends, and
    // returns its path for the registry that is to name it. A second call with the same name
    // replaces the file.
    fs::path act(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        const fs::path path = dir / name;
        test::writeFile(path, quorin::text::toCp1251(text));
        return path;
    }

    // With the default arguments the row is what the joint act looks for: the same hospital,
    // payment kind 1, local patients, March 2021. A test makes a row that must be passed over by
    // changing one of them.
    void registry(int repn, int type, const std::string& fileOsh, DateTime datePr, int oplat = 1,
                  const char* inogor = "0", DateTime dateBeg = DateTime::fromDate(2021, 3, 1))
    {
        db::Transaction tr(*dm.ibdb());
        db::Statement(tr,
                      "insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_pr, file_osh) "
                      "values (:repn, 7, :oplat, :ts, :inogor, :dbeg, :dpr, :act)",
                      "реестр")
            .set("repn", repn).set("oplat", oplat).set("ts", type).set("inogor", inogor)
            .set("dbeg", dateBeg).set("dpr", datePr).set("act", fileOsh).execute();
        // The commit makes the row visible to the action, which runs later and on the same
        // database.
        tr.commit();
    }

    // The period as the main button sets it: March 2021.
    void run() { budget::join_act_btClick(dm, 7, DateTime::fromDate(2021, 3, 1), ui, hooks); }
};

TEST(JointAct, GathersTheLatestLocalOmsActOfEachTypeIntoOneSheet)
{
    JointActFixture f;
    const auto t = [](int day) { return DateTime::fromDateTime(2021, 3, day, 12, 0, 0); };
    // Every act that must not be taken carries the type line "чужой", so a wrong choice of
    // registry shows up as a foreign text in the sheet.
    const auto stray = [&](const std::string& name) { return f.act(name, actHead("Тип стационара: чужой.", "")).string(); };
    f.registry(1, 1, stray("older.txt"), t(5));
    // Registry 2 is received on the 6th and registry 1 on the 5th, both of type 1, so the later
    // one wins. The spaces around its path must be trimmed before the file is opened.
    f.registry(2, 1, "  " + f.act("Кр0503_0905.txt", roundTheClockAct()).string() + " ", t(6));
    f.registry(3, 2, stray("inog.txt"), t(7), 1, "1");                                   // out-of-territory
    f.registry(4, 3, stray("budget.txt"), t(7), 2);                                      // budget
    f.registry(5, 2, stray("february.txt"), t(7), 1, "0", DateTime::fromDate(2021, 2, 1)); // another month
    // Type 4 has one valid act, and types 2 and 3 have only rows that do not count. They are
    // passed over without a box and without leaving a gap of their own in the sheet.
    f.registry(6, 4, f.act("ДнСт0603_1000.txt", dayHospitalAct()).string(), t(8));
    f.run();
    f.ui.verify();
    ASSERT_EQ(f.finished, 1);
    // Both the process group and the instance name noted by the hook are used to make sure that
    // nothing of the office is left running.
    EXPECT_TRUE(test::officeGone(f.officeGroup, f.officeName)) << "the action's office quits";

    const auto sheet = test::readXlsIndependently(f.saved);
    // The whole sheet is listed, so a cell too many fails as surely as a missing one. Amounts come
    // back as numbers, "1000.00" as 1000 and "500.50" as 500.5, while percentages keep their text.
    // The total row of the error table is not carried over, and the signature appears once, under
    // the last act, though both acts have one.
    const std::map<std::string, std::string> expected = {
        {"A1", "Объединенный акт"},
        {"A3", "ЛПУ: ГБУЗ Городская больница №1."},
        {"A4", "Вид оплаты: ОМС"},
        {"A5", "Отчет за период с 01.03.2021 по 31.03.2021."},
        {"A7", "Тип стационара: круглосуточный."},
        {"A8", "Дата приема: 05.03.2021. Время приема: 09:05:07"},
        {"A10", "База данных: /data/expertise.fdb"},
        {"A12", "Обнаружены ошибки, по которым прием реестра пролеченных больных по местному населению не возможен:"},
        {"A13", "Ист.бол."}, {"B13", "Фамилия"}, {"C13", "Сумма"}, {"D13", "Ошибка:"},
        {"A14", "1234"}, {"B14", "Петров"}, {"C14", "700.5"}, {"D14", "Отс.лиц."},
        {"D15", "Нет полиса"},
        {"A17", "Общая сумма по отчету: "},
        {"A18", "По местным: "}, {"F18", "По иногородним: "},
        {"A19", "         Сумма по счету: 1500.5"}, {"F19", "         Сумма по счету: 300"},
        {"A20", "      Сумма по расчетам: 1500.5"}, {"F20", "      Сумма по расчетам: 300"},
        {"A21", "   Разница в койко-днях: 0"}, {"F21", "   Разница в койко-днях: 2"},
        {"A22", "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись."},
        {"A24", "Наименование СМО"}, {"C24", "За счет терр. программы"}, {"D24", "ФФ ОМС"}, {"E24", "VA RAZ"},
        {"F24", "Переподготовка"},
        {"A25", "Орлинта-МС"}, {"C25", "1000"}, {"D25", "800"}, {"E25", "150"}, {"F25", "50"},
        {"A26", "ЗМТ-Медицина"}, {"C26", "500.5"}, {"D26", "400.5"}, {"E26", "100"}, {"F26", "0"},
        {"A28", "Исполнение МЗ и сметы за март 2021 (местное и иногороднее население)."},
        {"A29", "Показатели"}, {"C29", "МЗ"}, {"D29", "Смета (ОМС)"}, {"E29", "Предъявлено"}, {"F29", "%исп. МЗ"},
        {"G29", "%исп. сметы"},
        {"A30", "Количество к/д"}, {"C30", "100"}, {"D30", "110"}, {"E30", "90"}, {"F30", "90.00%"}, {"G30", "81.82%"},
        {"A31", "Затраты (тыс.руб.)"}, {"C31", "1000"}, {"D31", "1100"}, {"E31", "900.5"}, {"F31", "90.05%"},
        {"G31", "81.86%"},
        {"A32", "Стоимость 1 к/д"}, {"C32", "10"}, {"D32", "10"}, {"E32", "10.01"}, {"F32", "100.06%"},
        {"G32", "100.06%"},
        // The day hospital's act: its own type line after an empty row, no
        // second heading.
        {"A35", "Тип стационара: дневной при стационаре."},
        {"A36", "Дата приема: 06.03.2021. Время приема: 10:00:00"},
        {"A39", "Общая сумма по отчету: "},
        {"A40", "По местным: "}, {"F40", "По иногородним: "},
        {"A41", "         Сумма по счету: 10"}, {"F41", "Строка 1"}, {"F42", "Строка 2"}, {"F43", "Строка 3"},
        {"F44", "Строка 4"}, {"F45", "Строка 5"}, {"F46", "Строка 6"}, {"F47", "Строка 7"}, {"F48", "Строка 8"},
        {"F49", "Строка 9"}, {"F50", "Строка 10"},
        // Past eleven lines the block goes on in column A.
        {"A42", "Строка 11"}, {"A43", "Строка 12"}, {"A44", "   Разница в койко-днях: 1"},
        {"A46", std::string(65, '=')}, {"A47", "-42.50"},
        {"A50", "Подпись экономиста:"},
    };
    std::map<std::string, std::string> values;
    std::set<std::string> bold, wrappedAndCentred;
    // Cells without a value are left out of the comparison of values, because borders and merges
    // alone can make a cell exist. Their formatting is still looked at below.
    for (const auto& [name, cell] : sheet.cells) {
        if (!cell.value.empty())
            values[name] = cell.value;
        if (cell.bold)
            bold.insert(name);
        // The three properties must come together: a cell that has one of them has to have all.
        // After that one set of names is enough to check the head of the insurer table.
        if (cell.wrapped || cell.centredHorizontally || cell.centredVertically) {
            EXPECT_TRUE(cell.wrapped && cell.centredHorizontally && cell.centredVertically) << name;
            wrappedAndCentred.insert(name);
        }
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(bold, (std::set<std::string>{"A3", "A7", "A35"}));
    EXPECT_EQ(wrappedAndCentred, (std::set<std::string>{"A24", "B24", "C24", "D24", "E24", "F24"}));
    // The error text needs more room than one column, so it spans D to H in each row of its table.
    // In the other two tables the label spans A and B, which is why their figures begin in C.
    EXPECT_EQ(std::set<std::string>(sheet.merged.begin(), sheet.merged.end()),
              (std::set<std::string>{"D13:H13", "D14:H14", "D15:H15", "A24:B24", "A25:B25", "A26:B26", "A29:B29",
                                     "A30:B30", "A31:B31", "A32:B32"}));

    // Thin lines all round every cell of the three tables, and nowhere else.
    std::set<std::string> framed;
    // Each pair is the first and last row of a table, and the first row also picks its last
    // column: H for the error table, F for the insurers and G for the plan. That makes 24, 18 and
    // 28 cells, 70 in all.
    for (const auto& [first, last] : {std::pair{13, 15}, std::pair{24, 26}, std::pair{29, 32}})
        for (int row = first; row <= last; ++row)
            for (char column = 'A'; column <= (first == 13 ? 'H' : first == 24 ? 'F' : 'G'); ++column)
                framed.insert(std::string(1, column) + std::to_string(row));
    for (const auto& name : framed) {
        const auto cell = sheet.cell(name);
        EXPECT_TRUE(cell.left == 1 && cell.top == 1 && cell.bottom == 1 && cell.right == 1) << name;
    }
    // These cells lie just outside the tables, above, below or to the right of them, where a frame
    // drawn one row or column too far would show.
    for (const auto& name : {"A12", "A16", "A23", "G24", "A28", "H29", "A33"}) {
        const auto cell = sheet.cell(name);
        EXPECT_EQ(cell.left + cell.right, 0) << name;
    }
}

// One XML reception writes one act for all its hospital types, and each of
// its registries names it: the sheet holds that act once, where the first
// type that names it stands, and a type with an act of its own keeps it.
TEST(JointAct, AnActThatRegistriesOfSeveralTypesNameIsCopiedOnce)
{
    JointActFixture f;
    const std::string shared = f.act("ОМС_0503_0905.txt", roundTheClockAct()).string();
    const auto received = DateTime::fromDate(2021, 3, 5);
    // The shared act is named by types 4, 1 and 2, entered in that order, once with spaces around
    // the path. The sheet must go by type and not by registry number, so the act is expected at
    // type 1, ahead of the at-home act of type 3.
    f.registry(1, 4, shared, received);
    f.registry(2, 1, shared, received);
    f.registry(3, 2, " " + shared + " ", received);
    f.registry(4, 3, f.act("Дом0503_1000.txt", actHead("Тип стационара: на дому.", "05.03.2021")).string(), received);
    f.run();
    f.ui.verify();
    ASSERT_EQ(f.finished, 1);

    // Keyed by row number, since the cell names sort as text and would put A10 before A3; the
    // order of the type lines is part of what is checked.
    std::map<int, std::string> columnA; // by row
    for (const auto& [name, cell] : test::readXlsIndependently(f.saved).cells)
        if (name[0] == 'A' && !cell.value.empty())
            columnA[std::stoi(name.substr(1))] = cell.value;
    std::vector<std::string> types;
    int invoices = 0;
    for (const auto& [row, value] : columnA) {
        if (value.starts_with("Тип стационара:"))
            types.push_back(value);
        // Only column A is counted, where one copy of the act has one invoice line; the
        // out-of-territory invoice line stands in column F. A second copy would make the count 2.
        invoices += value.find("Сумма по счету") != std::string::npos;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"Тип стационара: круглосуточный.", "Тип стационара: на дому."}));
    EXPECT_EQ(invoices, 1);
}

TEST(JointAct, StopsWithoutAnOfficeWhenAnActIsGoneOrThereIsNone)
{
    {
        JointActFixture f;
        // The act of type 1 exists and that of type 2 does not, so the stop comes after one act
        // has already been found good.
        const fs::path gone = f.dir / "Отчеты" / "ДнПол0503_0905.txt";
        f.registry(1, 1, f.act("Кр.txt", roundTheClockAct()).string(), DateTime::fromDate(2021, 3, 5));
        f.registry(2, 2, gone.string(), DateTime::fromDate(2021, 3, 5));
        f.ui.expectMessage("Файл не найден " + gone.string());
        f.run();
        f.ui.verify();
        ASSERT_EQ(f.ui.messages().size(), 1u);
        EXPECT_EQ(f.ui.messages()[0].request.text, "Файл не найден " + gone.string());
        EXPECT_EQ(f.ui.messages()[0].request.caption, "Ошибка");
        EXPECT_EQ(f.ui.messages()[0].request.icon, ui::MessageIcon::Error);
        // The office group is still -1, so the missing file is noticed before an office is
        // started, and there is nothing half-made to clean up.
        EXPECT_EQ(f.officeGroup, -1) << "no office holds the acts copied before the stop";
        EXPECT_EQ(f.finished, 0);
    }
    {
        JointActFixture f;
        // There is a registry and its file exists, but it is out-of-territory. That counts as no
        // act at all, and the box is an information and not an error.
        f.registry(1, 1, f.act("inog.txt", roundTheClockAct()).string(), DateTime::fromDate(2021, 3, 5), 1, "1");
        f.ui.expectMessage("Акты за период не найдены.");
        f.run();
        f.ui.verify();
        ASSERT_EQ(f.ui.messages().size(), 1u);
        EXPECT_EQ(f.ui.messages()[0].request.caption, "Объединенный акт");
        EXPECT_EQ(f.ui.messages()[0].request.icon, ui::MessageIcon::Information);
        EXPECT_EQ(f.officeGroup, -1);
        EXPECT_EQ(f.finished, 0);
    }
}

TEST(JointAct, EndsSilentlyWhenTheOfficeOrTheTemplateFailsAndLeavesNoOffice)
{
    // Each case spoils one thing the action depends on and says whether an office is started
    // before that is noticed.
    struct Case { const char* name; std::function<void(JointActFixture&)> spoil; bool officeStarts; };
    const Case cases[] = {
        {"no template", [](JointActFixture& f) { fs::remove(f.dir / "Шаблоны" / "ACT.XLT"); }, false},
        {"no LibreOffice", [](JointActFixture& f) { f.hooks.officeOptions.soffice = f.dir / "нет" / "soffice"; }, false},
        {"a template that is no workbook",
         [](JointActFixture& f) { test::writeFile(f.dir / "Шаблоны" / "ACT.XLT", "не книга\n"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JointActFixture f;
        f.registry(1, 1, f.act("Кр.txt", roundTheClockAct()).string(), DateTime::fromDate(2021, 3, 5));
        // The registry and its act are in order beforehand, so the spoiled part is the only reason
        // for the run to fail.
        c.spoil(f);
        f.run();
        f.ui.verify(); // no box
        EXPECT_EQ(f.finished, 0);
        EXPECT_EQ(f.officeGroup != -1, c.officeStarts);
        if (c.officeStarts) {
            EXPECT_TRUE(test::officeGone(f.officeGroup, f.officeName));
        }
    }
}

// What a reception act of the month holds: the insurers' sums of its local
// registry, and its out-of-territory registry's computed and invoiced sums.
struct ReceivedAct {
    common::StacType type;
    double orlinta;    // cost of the first insurer's case
    double zmt;        // cost of the second insurer's case
    double localInvoice;
    double inogInvoice; // against a computed 4000
    // As an earlier version wrote it: the local half ends with its bed days,
    // and is longer than the out-of-territory one.
    bool localBedDays = false;
};

// The act a reception writes, by the program's own writers: the header and the
// final act over the registries of the type, which its local registry then
// names to the joint act.
void receivedAct(JointActFixture& f, const ReceivedAct& a)
{
    const int type = static_cast<int>(a.type);
    // All numbers are derived from the type, so acts of several types can share one database
    // without clashing. Type 1 gives registries 10 and 11 and cases 101 to 103; type 2 gives 20,
    // 21 and 201 to 203.
    const int local = type * 10, inog = local + 1;
    db::Transaction tr(*f.dm.ibdb());
    const auto exec = [&tr](const std::string& sql, test::Params params) { test::execSql(tr, sql, params); };
    // The rows go in without the path of an act, since the act does not exist yet. The path is
    // filled in by the update at the end.
    for (const auto& [repn, inogor] : {std::pair{local, "0"}, std::pair{inog, "1"}})
        exec("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, date_pr) "
             "values (:repn, 7, 1, :ts, :inogor, :dbeg, :dpr)",
             {{"repn", repn}, {"ts", type}, {"inogor", inogor}, {"dbeg", DateTime::fromDate(2021, 3, 1)},
              {"dpr", DateTime::fromDate(2021, 4, 5)}});
    // The policy codes decide the insurer: 2778 comes out as the first and 2779 as the second in
    // the sheet's table, while the third case goes to the out-of-territory registry.
    const struct {
        int repn;
        const char* polis;
        double cost;
    } cases[] = {{local, "2778", a.orlinta}, {local, "2779", a.zmt}, {inog, "46", 4000}};
    int id = type * 100;
    for (const auto& c : cases) {
        ++id;
        exec("insert into stacion (id_ill, repn, polis) values (:id, :repn, :polis)",
             {{"id", id}, {"repn", c.repn}, {"polis", c.polis}});
        // The tariff part is always 1000 below the cost and the extra part is zero. The test
        // relies on this for its expected columns: a cost of 4000 must be shown as 4000, 3000 and
        // 0.
        exec("insert into mtl (id, id_ill, repn, nom_mtl, oplat, ocncost, cost_trp, onech_cost) "
             "values (:id, :id, :repn, 1, 1, :cost, :trp, 0)",
             {{"id", id}, {"repn", c.repn}, {"cost", c.cost}, {"trp", c.cost - 1000}});
    }

    common::RunRequest request;
    request.mode = common::Mode::Accept;
    request.stacType = a.type;
    request.dPS = DateTime::fromDate(2021, 3, 1);
    request.dPP = DateTime::fromDate(2021, 3, 31);
    common::ActTotals totals;
    totals.submittedLocal = totals.invoiceLocal = Money::fromDouble(a.localInvoice);
    // The computed local sum is the sum of the same two costs that went into the database, so that
    // the totals and the insurer table of the act agree with each other.
    totals.computedLocal = Money::fromDouble(a.orlinta + a.zmt);
    totals.submittedInog = totals.invoiceInog = Money::fromDouble(a.inogInvoice);
    common::ExchangeState exchange;
    // Each registry number goes into the list of its own kind, and the final act takes its
    // registries from these lists.
    for (const auto& [repn, list] : {std::pair{local, &exchange.repnsLocal}, std::pair{inog, &exchange.repnsInog}}) {
        common::rRepn registry;
        registry.repn = repn;
        registry.registryStacType = a.type;
        list->push_back(registry);
    }
    exchange.repnInog = inog;
    // The name follows the pattern of the program's acts, with the day, month and time matching
    // the reception date in the header. The test builds the same name again to read the act.
    const fs::path path = f.dir / (reception::actFilePrefix(a.type) + "0504_1000.txt");
    reception::ActFile act;
    act.create(path);
    act.writeLines(reception::actHeaderLines({.hospitalFullName = "ГБУЗ Городская больница №1",
                                              .dPS = request.dPS,
                                              .dPP = request.dPP,
                                              .stacType = a.type,
                                              .receptionDate = DateTime::fromDate(2021, 4, 5),
                                              .startTime = DateTime::fromDateTime(2021, 4, 5, 10, 0, 0),
                                              .databasePath = "/data/expertise.fdb",
                                              .payKindText = ""}));
    // A separate interface takes whatever the final act may show, so it does not mix with the
    // boxes expected of the joint act in f.ui.
    ui::ScriptedUi ui;
    // The stage is given the still open transaction, so it sees the registries and cases inserted
    // above before they are committed.
    reception::FinalActStage stage{.request = request, .totals = totals, .exchange = exchange, .expertise = tr,
                                   .ui = ui, .act = act};
    reception::writeFinalAct(stage);
    // The three lines go in before the empty line that precedes the out-of-territory heading, so
    // they become the end of the local block. The act must contain that heading, since the
    // position is counted back from it.
    if (a.localBedDays) {
        auto lines = budget::readActLines(path);
        lines.insert(std::find(lines.begin(), lines.end(), "По иногородним: ") - 1,
                     {"    Койко-дней по счету: 30", " Койко-дней по расчетам: 27", "   Разница в койко-днях: 3"});
        f.act(path.filename().string(), lines);
    }
    // The file is complete by now and the path is stored in the same transaction as the rest. Only
    // the local registry gets it, because the joint act looks at local registries.
    exec("update reports set file_osh = :act where repn = :repn", {{"act", path.string()}, {"repn", local}});
    tr.commit();
}

// Acts of the month as the reception writes them, the out-of-territory sums
// agreeing and not, the local ones too: each act's out-of-territory block
// stands beside its local one up to its empty line, and every row of its
// insurer table becomes cells below both blocks, the longer local one too.
TEST(JointAct, EveryInsurerRowOfAReceptionActBecomesCells)
{
    JointActFixture f;
    // The sums cover the verdicts. In the first act both halves agree: 203844.56 and 50000.25 make
    // 253844.81. In the second the out-of-territory invoice is 100.50 too high, in the third the
    // local one is 3500 against 4000, and in the fourth 400000 against 402223.48.
    const ReceivedAct acts[] = {
        {common::StacType::RoundTheClock, 203844.56, 50000.25, 253844.81, 4000},
        {common::StacType::DayPolyclinic, 172676.55, 1000, 173676.55, 4100.5},
        {common::StacType::AtHome, 3000, 1000, 3500, 4000, true},
        {common::StacType::DayHospital, 400223.48, 2000, 400000, 4000},
    };
    for (const auto& a : acts)
        receivedAct(f, a);
    f.run();
    ASSERT_EQ(f.finished, 1);

    // The first character of a cell name is taken as the column and the rest as the row, which
    // holds for sheets that stay within columns A to Z.
    std::map<int, std::map<char, std::string>> rows;
    for (const auto& [name, cell] : test::readXlsIndependently(f.saved).cells)
        if (!cell.value.empty())
            rows[std::stoi(name.substr(1))][name[0]] = cell.value;
    // Looks the cell up without creating it, so a missing row or column reads as an empty string
    // and the map stays as the sheet was.
    const auto cell = [&rows](int row, char column) {
        const auto it = rows.find(row);
        return it == rows.end() || !it->second.count(column) ? std::string() : it->second.at(column);
    };
    // Searches one column downwards from a given row. When the text is not there it reports a
    // failure and returns the row after the last one, so a later search from that row finds
    // nothing instead of matching a wrong act.
    const auto rowOf = [&](int from, char column, const std::string& value) {
        for (auto it = rows.lower_bound(from); it != rows.end(); ++it)
            if (it->second.count(column) && it->second.at(column) == value)
                return it->first;
        ADD_FAILURE() << value << " is not in column " << column << " from row " << from;
        return rows.empty() ? 0 : rows.rbegin()->first + 1;
    };
    // Fifteen significant digits give the short form of a sum and hide the binary remainder of a
    // subtraction: 203844.56 less 1000 prints as 202844.56, and 3000 prints without decimals.
    const auto number = [](double value) {
        std::ostringstream out;
        out << std::setprecision(15) << value;
        return out.str();
    };

    // Moves down the sheet from act to act. The type lines must therefore come in the order of the
    // list, and a text repeated in every act is found in the right one.
    int from = 1;
    for (const auto& a : acts) {
        const auto* info = common::stacTypeInfo(a.type);
        SCOPED_TRACE(info->actLine);
        const int type = rowOf(from, 'A', std::string(info->actLine));
        // Both blocks side by side; the verdict ends the out-of-territory one.
        const auto act = budget::readActLines(f.dir / (reception::actFilePrefix(a.type) + "0504_1000.txt"));
        const auto inog = std::find(act.begin(), act.end(), "По иногородним: ");
        ASSERT_NE(inog, act.end());
        // A block runs from its heading up to, and without, the first empty line. It is taken from
        // the act itself, so the test does not depend on how many lines the writer puts there.
        const std::vector<std::string> block(inog, std::find(inog, act.end(), ""));
        const auto localFirst = std::find(act.begin(), inog, "По местным: ");
        const std::vector<std::string> localBlock(localFirst, std::find(localFirst, inog, ""));
        const int local = rowOf(type, 'A', "По местным: ");
        for (std::size_t i = 0; i < block.size(); ++i)
            EXPECT_EQ(cell(local + static_cast<int>(i), 'F'), block[i]) << i;
        // In the at-home act the added bed-day lines make this block the longer one, so its last
        // lines have nothing beside them in column F.
        for (std::size_t i = 0; i < localBlock.size(); ++i)
            EXPECT_EQ(cell(local + static_cast<int>(i), 'A'), localBlock[i]) << i;
        EXPECT_TRUE(block.back().starts_with("Суммы предоставленные ЛПУ")) << block.back();
        // The insurer table below both.
        const int head = rowOf(local, 'A', "Наименование СМО");
        // The table must start below the longer of the two blocks. Placing it by the length of one
        // alone would let it overwrite the end of the other.
        EXPECT_GE(head, local + static_cast<int>(std::max(block.size(), localBlock.size())));
        // The heads of the act's own columns.
        const std::map<char, std::string> heads = {
            {'A', "Наименование СМО"}, {'C', "За счет терр. программы"}, {'D', "Базовый тариф"}, {'E', "Доп. тариф"}};
        EXPECT_EQ(rows.at(head), heads);
        // The expected figures follow from the inserted cases: cost, cost less 1000, and zero. The
        // out-of-territory cases have a row of their own after the two insurers.
        const std::map<char, std::string> insurers[] = {
            {{'A', "Орлинта-МС"}, {'C', number(a.orlinta)}, {'D', number(a.orlinta - 1000)}, {'E', "0"}},
            {{'A', "ЗМТ-Медицина"}, {'C', number(a.zmt)}, {'D', number(a.zmt - 1000)}, {'E', "0"}},
            {{'A', "Иногородние"}, {'C', "4000"}, {'D', "3000"}, {'E', "0"}},
        };
        for (int i = 0; i < 3; ++i) {
            using Cells = std::map<char, std::string>;
            const auto row = rows.find(head + 1 + i);
            // The whole row is compared, so a cell in an unexpected column fails too. A row that
            // is not in the sheet counts as empty and gives a readable difference instead of an
            // exception.
            EXPECT_EQ(row == rows.end() ? Cells() : row->second, insurers[i]) << i;
        }
        // Skips the head and the three rows under it, so the search for the next type begins right
        // below this table.
        from = head + 4;
    }
}

// A reception act's plan table has columns of its own (the presented, local
// and out-of-territory bed days and costs, under two head lines between
// rulers drawn with bars): the sheet heads them as the act does and takes
// its rows, not its rulers.
TEST(JointAct, APlanTableTakesTheHeadsOfItsOwnAct)
{
    JointActFixture f;
    // The two costs make 1500, the same as the local invoice, so the act has no local difference
    // and the test can keep to the plan table.
    receivedAct(f, {common::StacType::RoundTheClock, 1000, 500, 1500, 4000});
    f.run();
    ASSERT_EQ(f.finished, 1);

    const auto sheet = test::readXlsIndependently(f.saved);
    std::map<int, std::map<char, std::string>> rows;
    for (const auto& [name, cell] : sheet.cells)
        if (!cell.value.empty())
            rows[std::stoi(name.substr(1))][name[0]] = cell.value;
    // Sheet rows start at 1, so 0 can stand for a title that was not found.
    int title = 0;
    for (const auto& [row, cells] : rows)
        if (cells.count('A') && cells.at('A').starts_with("Исполнение МЗ и сметы за март 2021"))
            title = row;
    ASSERT_NE(title, 0);
    // The two head lines of the act are joined into one cell each. Column B has no entry, since
    // the label takes A and B together, as in the other tables.
    EXPECT_EQ(rows[title + 1], (std::map<char, std::string>{{'A', "Показатели"},
                                                             {'C', "МЗ"},
                                                             {'D', "Предъявлено (баз. тариф)"},
                                                             {'E', "в т.ч. местные (баз. тариф)"},
                                                             {'F', "в т.ч. иногорд. (баз. тариф)"},
                                                             {'G', "%исп.МЗ"}}));
    // The act's three rows, each label in A and a figure in every other column.
    const char* labels[] = {"Количество к/д", "Затраты (руб.)", "Стоимость 1 к/д"};
    // The head is at title + 1, so the three rows follow at title + 2 to title + 4. The figures
    // themselves are not compared, only that each column has one.
    for (int i = 0; i < 3; ++i) {
        const auto& cells = rows[title + 2 + i];
        EXPECT_EQ(cells.count('A') ? cells.at('A') : "", labels[i]) << i;
        for (char column : {'C', 'D', 'E', 'F', 'G'})
            EXPECT_TRUE(cells.count(column)) << i << column;
        // A ruler mistaken for a row would leave dashes in the cells, so no value may contain
        // them.
        for (const auto& [column, value] : cells)
            EXPECT_EQ(value.find("---"), std::string::npos) << column << ": " << value;
    }
    // The row after the third must be free from B onwards, which shows that the ruler closing the
    // table was not copied as a fourth row.
    for (char column : {'B', 'C', 'D', 'E', 'F', 'G'})
        EXPECT_FALSE(rows[title + 5].count(column)) << column;
    // G is the table's last column, so a frame on it in the head and all three rows shows that the
    // border reaches the full width; the row below must have none.
    for (int row = title + 1; row <= title + 4; ++row) {
        const auto cell = sheet.cell("G" + std::to_string(row));
        EXPECT_TRUE(cell.left == 1 && cell.top == 1 && cell.bottom == 1 && cell.right == 1) << row;
    }
    EXPECT_EQ(sheet.cell("G" + std::to_string(title + 5)).top + sheet.cell("G" + std::to_string(title + 5)).right, 0);
}

TEST(JointAct, TableCellsAreTheTrimmedTextsBetweenBars)
{
    // The spaces that align a cell on either side are dropped, so right-aligned numbers and
    // left-aligned texts come out alike.
    EXPECT_EQ(budget::actTableCells("|   1234| Петров |     700.5|Отс.лиц.   |"),
              (std::vector<std::string>{"1234", "Петров", "700.5", "Отс.лиц."}));
    // Two bars side by side keep an empty cell, so later columns do not shift to the left. What
    // follows the last bar belongs to no cell and is ignored.
    EXPECT_EQ(budget::actTableCells("|a||b| after the last bar"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(budget::actTableCells("no bars").empty());
    // A cell needs a bar on both sides, so a single bar gives none, just as a line without bars
    // does.
    EXPECT_TRUE(budget::actTableCells("|").empty());
}

} // namespace
