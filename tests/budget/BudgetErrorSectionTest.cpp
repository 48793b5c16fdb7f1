// The budget act's table of blocking errors: lines and slices, the sums
// looked up in the hospital's registry workbook, and the section's total.
#include "BudgetFixture.h"
#include "budget/BudgetErrorSection.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// Columns of 15, 20, 10 and 65 characters and five bars make 115. The heading "Ошибка:" takes 7 of
// the 65, which leaves the 58 blanks of kHead.
const std::string kRule(115, '-');
const std::string kHead = "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:" + std::string(58, ' ') + "|";
const std::string kHeading = "Обнаружены ошибки, по которым прием реестра пролеченных больных не возможен:";
// Empty number, surname and sum columns, put before each further line of the same row's message.
const std::string kContinued = "|" + std::string(15, ' ') + "|" + std::string(20, ' ') + "|" + std::string(10, ' ') + "|";

// Takes a string and not a char, so that it can repeat a Cyrillic letter or a whole word.
std::string repeat(const std::string& part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// The caller counts the blanks that bring the text to 65 characters, for example 14 + 51 for
// "Первая ошибка." and 30 + 35 for msg30.
std::string padded(const std::string& text, int blanks)
{
    return text + std::string(static_cast<std::size_t>(blanks), ' ') + "|";
}

// The total may have at most ten characters, or the unsigned width 10 - total.size() would wrap
// round. The closing rule is 49 long because the total line ends after the sum column: 1 + 36 + 1
// + 10 + 1.
std::vector<std::string> section(std::vector<std::string> rows, const std::string& total)
{
    std::vector<std::string> lines = {kHeading, kRule, kHead, kRule};
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back(kRule);
    lines.push_back("|                        ИТОГО СУММА |" + std::string(10 - total.size(), ' ') + total + "|");
    lines.push_back(std::string(49, '-'));
    return lines;
}

} // namespace

// Each case feeds its rows to writeBlockingRow() in order and then closes the section. The act's
// lines, the stored total and the reset of the section's state are checked together, as all three
// depend on that closing call.
TEST(BudgetErrorSection, RowsSlicesSumsAndTotalAsTheActHasThem)
{
    const std::string msg65 = repeat("ж", 65);
    const std::string msg66 = repeat("ж", 65) + "ё";
    const std::string msg30 = repeat("Ошибка", 5);
    // The last field of a row tells whether it opens a case. When it is false, the number, surname
    // and sum stay blank and the message follows a line "Следующий МТЛ:", so the sum is counted
    // once.
    struct Case {
        const char* name;
        Mode mode;
        std::vector<budget::BlockingRow> rows;
        std::vector<std::string> act;
        double blockingErrSum;
        bool totalsInRow7 = false;
    };
    // Case 1002 stands in rows 8 and 9. Row 8 has no sum, so the search goes on to 200 in row 9,
    // and 1500.5 + 200 gives 1700.5. With KOL 2 case 1003 takes 700 from the subtotal in row 11,
    // not 300 from its own row 10. A number that is not found leaves the sum blank and adds
    // nothing. A long surname is written whole and widens its row.
    const std::vector<Case> cases = {
        {"65 and 66 characters; a match with an empty sum is passed over",
         Mode::Accept,
         {{"1001", "Иванов", 1, msg65, true}, {"1002", " Петров ", 1, msg66, true}},
         section({"|           1001|              Иванов|    1500.5|" + msg65 + "|",
                  "|           1002|              Петров|       200|" + msg65 + "|",
                  kContinued + padded("ё", 64)},
                 "1700.5"),
         1700.5},
        {"a later stay of the case",
         Mode::Accept,
         {{"1001", "Иванов", 1, "Первая ошибка.", true}, {"1001", "Иванов", 1, msg30, false}},
         section({"|           1001|              Иванов|    1500.5|" + padded("Первая ошибка.", 51),
                  kContinued + padded("Следующий МТЛ:", 51), kContinued + padded(msg30, 35)},
                 "1500.5"),
         1500.5},
        {"Сформировать: no sums",
         Mode::Form,
         {{"1001", "Иванов", 1, "Ошибка.", true}},
         section({"|           1001|              Иванов|          |" + padded("Ошибка.", 58)}, "0"),
         0},
        {"a case the workbook lists after its totals row only",
         Mode::Accept,
         {{"1004", "Козлов", 1, "Ошибка.", true}},
         section({"|           1004|              Козлов|          |" + padded("Ошибка.", 58)}, "0"),
         0},
        {"ИТОГО in C7",
         Mode::Accept,
         {{"1001", "Иванов", 1, "Ошибка.", true}},
         section({"|           1001|              Иванов|          |" + padded("Ошибка.", 58)}, "0"),
         0,
         true},
        {"KOL 2 takes the patient's subtotal row",
         Mode::Accept,
         {{"1003", "Сидоров", 2, "Ошибка.", true}},
         section({"|           1003|             Сидоров|       700|" + padded("Ошибка.", 58)}, "700"),
         700},
        {"a surname over 20 characters",
         Mode::Accept,
         {{"1005", "Константинопольский-Задунайский", 1, "Ошибка.", true}},
         section({"|           1005|Константинопольский-Задунайский|          |" + padded("Ошибка.", 58)}, "0"),
         0},
        {"no row", Mode::Accept, {},
         {"Ошибки, по которым прием реестра пролеченных больных не возможен не обнаружены."}, 5},
    };
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    // Columns 2, 3 and 14 hold the number, the name and the sum. The word "итого" in column 3 of
    // row 12 ends the list, which hides case 1004 in row 13. The same word in column 2 of row 11
    // does not end it.
    const std::vector<WorkbookCell> cells = {
        {7, 2, "1001"},  {7, 3, "Иванов Иван"},  {7, 14, "1500.5"}, {8, 2, "1002"},     {8, 3, "Петров П."},
        {9, 2, "1002"},  {9, 3, "Петров П."},    {9, 14, "200"},    {10, 2, "1003"},    {10, 3, "Сидоров С."},
        {10, 14, "300"}, {11, 2, " Итого ИТОГО"}, {11, 3, "Сидоров"}, {11, 14, "700"},  {12, 3, " итого по ЛПУ"},
        {12, 14, "2700.5"}, {13, 2, "1004"},     {13, 3, "Козлов"}, {13, 14, "999"}};
    for (const auto& cell : cells)
        sheet.setValue(cell.row, cell.column, cell.text);
    const budget::RegisterSums sums(sheet);
    auto totalsFirst = sharedOffice().create();
    auto first = totalsFirst.sheet(0);
    for (const auto& cell : cells)
        first.setValue(cell.row, cell.column, cell.text);
    // The first row read is already the totals row, so no row remains to look in. The word counts
    // in lower case and behind other text.
    first.setValue(7, 3, "Всего: итого");
    const budget::RegisterSums totalsInRow7(first);
    EXPECT_TRUE(totalsInRow7.rows().empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceptionFixture f;
        f.request.mode = c.mode;
        auto ctx = f.context();
        const auto act = f.dir.path() / "act.txt";
        ctx->act.create(act);
        budget::BudgetRun run{*ctx, budget::BudgetStages::standard(), {}};
        // A leftover from before the section. A section with rows replaces it, even with 0, while
        // one without rows leaves the 5 standing.
        f.run.act.actTotals.blockingErrSum = 5;
        budget::resetErrorSection(run.state);
        // A null pointer means there is no workbook to search, and the sum column stays blank.
        const budget::RegisterSums* lookUp =
            c.mode == Mode::Form ? nullptr : (c.totalsInRow7 ? &totalsInRow7 : &sums);
        for (const auto& row : c.rows)
            budget::writeBlockingRow(run, row, lookUp);
        budget::closeBlockingSection(run);
        ctx->act.close();
        EXPECT_EQ(readActLines(act), c.act);
        EXPECT_DOUBLE_EQ(f.run.act.actTotals.blockingErrSum, c.blockingErrSum);
        EXPECT_EQ(run.state.budgetActClean, c.rows.empty());
        // The next section starts from this state, so a started flag or a sum left over here would
        // carry into its table and total.
        EXPECT_FALSE(run.state.sectionStarted);
        EXPECT_EQ(run.state.sectionSum, 0);
    }
}

TEST(BudgetErrorSection, ASumThatIsNoNumberEndsTheSectionWithAnError)
{
    ReceptionFixture f;
    f.request.mode = Mode::Accept;
    auto ctx = f.context();
    ctx->act.create(f.dir.path() / "act.txt");
    budget::BudgetRun run{*ctx, budget::BudgetStages::standard(), {}};
    auto book = sharedOffice().create();
    auto sheet = book.sheet(0);
    sheet.setValue(7, 2, "1001");
    sheet.setValue(7, 3, "Иванов");
    sheet.setValue(7, 14, "1500,5");
    // Built outside EXPECT_THROW: reading the sheet accepts "1500,5", and the error arises when a
    // row asks for that sum.
    const budget::RegisterSums sums(sheet);
    EXPECT_THROW(budget::writeBlockingRow(run, {"1001", "Иванов", 1, "Ошибка.", true}, &sums), std::runtime_error);
}
