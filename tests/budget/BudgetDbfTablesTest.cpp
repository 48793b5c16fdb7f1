// The budget act's tables of stacion.dbf before the load: records entered
// twice and overlapping stays, with names stored in the DOS code page.
#include "BudgetFixture.h"
#include "budget/BudgetDbfTables.h"
#include "common/ActTable.h"
#include "platform/text/Codepage.h"

using namespace quorin;
using namespace quorin::test;

namespace {

const std::string kNoDoubles = "Двойных записей в базе не обнаружено.";
const std::string kNoOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";
// Column widths of 20, 15, 15, 15, 5, 10, 10 and 10 make 100, and nine bars bring the rule to 109.
// The sixteen-digit document number in doubleLine() overruns its column of ten, so those rows
// reach six characters past the rule.
const std::string kDoublesRule(109, '-');
// Widths of 15, 20, 15, 15, 10, 3, 10 and 10 make 98, plus nine bars.
const std::string kOverlapsRule(107, '-');

// The rule under the column names belongs to this head, because rows of twins follow one another
// directly and a single rule closes the table.
std::vector<std::string> doublesHead()
{
    return {"Обнаружены двойные записи в базе:", kDoublesRule,
            "|             Фамилия|            Имя|       Отчество|  Вид документа|Серия|Номер док.|Дата пост.| Дата "
            "вып.|",
            kDoublesRule};
}

// Stops at the column names, unlike doublesHead(): here a rule stands before the first row and
// after each row, so the cases spell those rules out.
std::vector<std::string> overlapsHead()
{
    return {"В базе обнаружены случаи госпитализации с перекрытием сроков лечения:", kOverlapsRule,
            "|       Ист.бол.|             Фамилия|            Имя|       Отчество|Дата рожд.| ТС|Дата пост.| Дата вып.|"};
}

// A line of the duplicate table for the patient of localCase().
std::string doubleLine(const std::string& family, const std::string& in, const std::string& out)
{
    // The first name, patronymic and document repeat what localCase() puts into a row, so a change
    // there has to be made here as well.
    return "|" + common::rightAligned(family, 20) + "|           Иван|       Иванович|              1|     |" +
           "4550000000000001|" + in + "|" + out + "|";
}

// A line of the overlap table for the patient of localCase().
std::string overlapLine(const std::string& history, const std::string& family, int type, const std::string& in,
                        const std::string& out)
{
    // The history column joins the case number and the card number, as in "1001/7" for id 1 with
    // card 7. The type is one digit behind two blanks, which fills its column of three.
    return "|" + common::rightAligned(history, 15) + "|" + common::rightAligned(family, 20) +
           "|           Иван|       Иванович|15.05.1960|  " + std::to_string(type) + "|" + in + "|" + out + "|";
}

// A case of March from inDay to outDay, its card number `card` (the id when 0).
DbfRow stay(int id, int inDay, int outDay, int type = 1, int card = 0)
{
    DbfRow row = localCase(id, march(outDay));
    row["IN_STAC"] = march(inDay).toDateText();
    row["TIP_STAC"] = std::to_string(type);
    // With no card given, stays of different ids differ in card number and so cannot be twins. The
    // cases about twins pass the same card for both rows.
    row["NUM_KARTA"] = std::to_string(card ? card : id);
    return row;
}

DbfRow named(DbfRow row, const std::string& family)
{
    row["FAMILY"] = family;
    return row;
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// Each case replaces the rows of stacion.dbf, runs the check and compares the whole act, so a
// missing or an extra line fails. The run's hospital type is 1, and a pair is listed as soon as
// one of its two rows has that type.
TEST(BudgetDbfTables, DoublesAndOverlapsOfTheRunsTypeAreTabledWholePeriodIncluded)
{
    // The bytes "ИВАНОВ" has in code page 866, as a table of code page 1251 reads them.
    const std::string dosIvanov = text::fromCp1251(text::toCp866("ИВАНОВ"));
    // Box drawing of code page 866 dominated by one byte, as 1251 reads it.
    const std::string boxes = text::fromCp1251("\xC4\xC4\xC4\xB3");
    // Surnames that carry DOS bytes need a table marked 1251, so that those bytes reach the check
    // undecoded. The other cases keep the default of 866.
    struct Case {
        const char* name;
        std::vector<DbfRow> rows;
        std::vector<std::string> act;
        dbf::CodePage codePage = dbf::CodePage::Cp866;
    };
    // In the neighbours case, 03 lies before the discharge on 10, so the first two stays overlap.
    // The third begins on 08, after the second ended on 05, and is left out although it falls
    // inside 01-10. An admission has to be earlier than the previous discharge, which is why 01-10
    // and 10-20 pass, and why one-day twins are doubles without being overlaps. Twins of 10-20
    // appear in both tables.
    const std::vector<Case> cases = {
        {"twins discharged on the first and on the last day of the month",
         {stay(1, 1, 1, 1, 7), stay(2, 1, 1, 1, 7), stay(3, 31, 31, 1, 9), stay(4, 31, 31, 1, 9)},
         concat({doublesHead(),
                 {doubleLine("Иванов", "01.03.2021", "01.03.2021"), doubleLine("Иванов", "31.03.2021", "31.03.2021"),
                  kDoublesRule, kNoOverlaps}})},
        {"rows differing in letter case or card number alone are distinct",
         {stay(1, 20, 20, 1, 7), named(stay(2, 20, 20, 1, 7), "ИВАНОВ"), stay(3, 20, 20, 1, 8)},
         {kNoDoubles, kNoOverlaps}},
        {"once there are twins, letter case is ignored",
         {stay(1, 20, 20, 1, 7), stay(2, 20, 20, 1, 7), named(stay(3, 20, 20, 1, 7), "ИВАНОВ")},
         concat({doublesHead(), {doubleLine("Иванов", "20.03.2021", "20.03.2021"), kDoublesRule, kNoOverlaps}})},
        {"twins of another hospital type", {stay(1, 20, 20, 2, 7), stay(2, 20, 20, 2, 7)}, {kNoDoubles, kNoOverlaps}},
        {"twins of which one is of the run's type",
         {stay(1, 20, 20, 2, 7), stay(2, 20, 20, 1, 7)},
         concat({doublesHead(), {doubleLine("Иванов", "20.03.2021", "20.03.2021"), kDoublesRule, kNoOverlaps}})},
        {"stays 01-10, 03-05 and 08-12: only neighbours are compared",
         {stay(1, 1, 10), stay(2, 3, 5), stay(3, 8, 12)},
         concat({{kNoDoubles},
                 overlapsHead(),
                 {kOverlapsRule, overlapLine("1001/1", "Иванов", 1, "01.03.2021", "10.03.2021"), kOverlapsRule,
                  overlapLine("1002/2", "Иванов", 1, "03.03.2021", "05.03.2021"), kOverlapsRule}})},
        {"a discharge on the next admission day is no overlap",
         {stay(1, 1, 10), stay(2, 10, 20)},
         {kNoDoubles, kNoOverlaps}},
        {"overlapping stays of another type, one of the run's",
         {stay(1, 1, 10, 2), stay(2, 5, 15, 1)},
         concat({{kNoDoubles},
                 overlapsHead(),
                 {kOverlapsRule, overlapLine("1001/1", "Иванов", 2, "01.03.2021", "10.03.2021"), kOverlapsRule,
                  overlapLine("1002/2", "Иванов", 1, "05.03.2021", "15.03.2021"), kOverlapsRule}})},
        {"overlapping stays all of another type", {stay(1, 1, 10, 2), stay(2, 5, 15, 2)}, {kNoDoubles, kNoOverlaps}},
        {"a surname in code page 866: converted for overlaps, as stored for doubles",
         {named(stay(1, 10, 20, 1, 7), dosIvanov), named(stay(2, 10, 20, 1, 7), dosIvanov)},
         concat({doublesHead(),
                 {doubleLine(dosIvanov, "10.03.2021", "20.03.2021"), kDoublesRule},
                 overlapsHead(),
                 {kOverlapsRule, overlapLine("1001/7", "ИВАНОВ", 1, "10.03.2021", "20.03.2021"), kOverlapsRule,
                  overlapLine("1002/7", "ИВАНОВ", 1, "10.03.2021", "20.03.2021"), kOverlapsRule}}),
         dbf::CodePage::Cp1251},
        {"box drawing dominated by one byte is taken as DOS text",
         {named(stay(1, 1, 10), boxes), named(stay(2, 5, 15), boxes)},
         concat({{kNoDoubles},
                 overlapsHead(),
                 // Windows-1251 has no box drawing.
                 {kOverlapsRule, overlapLine("1001/1", "????", 1, "01.03.2021", "10.03.2021"), kOverlapsRule,
                  overlapLine("1002/2", "????", 1, "05.03.2021", "15.03.2021"), kOverlapsRule}}),
         dbf::CodePage::Cp1251},
    };
    BudgetFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before write(), which stores the rows in this code page.
        f.package.codePage = c.codePage;
        f.package["stacion.dbf"].rows = c.rows;
        f.package.write(f.folder());
        auto ctx = f.packageContext();
        // Each case's act takes a name of its own beside the earlier ones.
        ctx->act.create(f.folder() / "act.txt");
        // The empty state gives each case its own clean flag, so a finding in one case cannot leak
        // into the next.
        budget::BudgetRun run{*ctx, f.stages, {}};
        auto stage = budget::packageTablesStageOf(run);
        budget::budgetDbfCheckTables(stage);
        ctx->act.close();
        EXPECT_EQ(readActLines(ctx->act.path()), c.act);
        const std::vector<std::string> nothingFound = {kNoDoubles, kNoOverlaps};
        // The flag may stay true only when both sections report nothing. A finding in either table
        // is enough to clear it.
        EXPECT_EQ(run.state.budgetActClean, c.act == nothingFound);
    }
}

// Checks the decision, the conversion that follows it and the byte counts behind it. The two code
// pages share byte values, so the answer is a weighing of counts, and text without bytes above 7F,
// such as "ABC" or the empty string, is not DOS.
TEST(BudgetDbfTables, DosTextIsToldByItsLettersOrByOneDominantBoxDrawingByte)
{
    // "Ёжик" is the close case among the DOS words: its Ё is byte F0, which counts as a Windows
    // letter, and the other three letters outvote it.
    const struct {
        std::string bytes;
        bool dos;
    } cases[] = {
        {"", false},
        {text::toCp866("ИВАНОВ"), true},
        {text::toCp1251("Иванов"), false},
        {text::toCp866("Ёжик"), true},
        {"\xC4\xC4\xC4\xB3", true},     // box drawing, one byte more than half of it
        {"\xC4\xC4\xB3\xB3", false},    // no byte more than half
        {"\xC4\xC4\xC4\xB3" + text::toCp1251("Иванович"), false}, // Windows letters outnumber the box drawing
        {"ABC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(budget::looksLikeDos(c.bytes), c.dos);
        // The second argument is what comes back when the bytes are not DOS text, so the caller
        // supplies its own reading of them.
        EXPECT_EQ(budget::oemToCharIfDos(c.bytes, "как прочитано"),
                  c.dos ? text::fromCp866(c.bytes) : std::string("как прочитано"));
    }
    // The bytes sit on the edges of the ranges, and one byte may fall into two classes. E0 and EF
    // are letters in both code pages, while C4 and DF are box or block characters in 866 and
    // letters in 1251. Ten bytes therefore give 4 + 7 + 4 = 15 counts.
    const auto classes = budget::countCharClasses("\x80\xAF\xB0\xC4\xC4\xDF\xE0\xEF\xF0\xFF");
    EXPECT_EQ(classes.dosLetters, 4);  // 80 AF E0 EF
    EXPECT_EQ(classes.winLetters, 7);  // C4 C4 DF E0 EF F0 FF
    EXPECT_EQ(classes.pseudoTotal, 4); // B0 C4 C4 DF
    EXPECT_EQ(classes.pseudo[0xC4], 2);
}
