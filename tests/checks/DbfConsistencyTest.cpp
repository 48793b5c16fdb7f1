// The duplicate and overlap checks over a stacion.dbf written by the test.
#include "checks/ConsistencyChecks.h"
#include "platform/dbf/LocalSql.h"
#include "platform/dbf/Table.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::checks;

namespace {

DateTime march(int day)
{
    return DateTime::fromDate(2024, 3, day);
}

// Both ends belong to the period: the cases below count discharges on 1 March and on 31 March, but
// not one on 1 April.
const common::ReportPeriod period{march(1), march(31)};

// The tests fill this by position, so the order of the fields matters. {"2", "А", 1, march(1),
// march(10), 1, {}, true} sets outcome 1, no DZ date and the deleted flag; a shorter list leaves a
// live record with outcome 1.
struct Stay {
    const char* nomib;
    const char* family;
    int tipStac;
    DateTime in;
    DateTime out;
    std::optional<int> resLecen = 1;
    // Lets a stay count by a date other than its discharge: with outcome 6 and DZ on 25 March, a
    // pair discharged on 1 April is still found in the March period.
    std::optional<DateTime> dz = std::nullopt;
    bool deleted = false;
};

// A package folder whose stacion.dbf holds the stays of ПЕТР СЕРГЕЕВИЧ born
// 15.05.1960 with the given family names.
class Package {
public:
    // Writes the whole table first and only then opens the query engine on its folder. Name,
    // patronymic and birth date are the same for all records, so the family name alone decides
    // whether two stays belong to one person.
    explicit Package(const std::vector<Stay>& stays)
    {
        using dbf::FieldType;
        auto table = dbf::Table::create(dir / "stacion.dbf",
                                        {{"NOMIB", FieldType::Character, 10, 0},
                                         {"FAMILY", FieldType::Character, 25, 0},
                                         {"NAME", FieldType::Character, 20, 0},
                                         {"FATHER", FieldType::Character, 20, 0},
                                         {"DR", FieldType::Date, 8, 0},
                                         {"TIP_STAC", FieldType::Numeric, 1, 0},
                                         {"IN_STAC", FieldType::Date, 8, 0},
                                         {"OUT_STAC", FieldType::Date, 8, 0},
                                         {"DZ", FieldType::Date, 8, 0},
                                         {"RES_LECEN", FieldType::Numeric, 3, 0}},
                                        dbf::CodePage::Cp866);
        for (const Stay& s : stays) {
            auto r = table.newRecord();
            r.setText("NOMIB", s.nomib);
            r.setText("FAMILY", s.family);
            r.setText("NAME", "ПЕТР");
            r.setText("FATHER", "СЕРГЕЕВИЧ");
            r.setDate("DR", DateTime::fromDate(1960, 5, 15));
            r.setInteger("TIP_STAC", s.tipStac);
            r.setDate("IN_STAC", s.in);
            r.setDate("OUT_STAC", s.out);
            r.setDate("DZ", s.dz);
            // Without an outcome the field is not set at all, which differs from storing a zero.
            if (s.resLecen)
                r.setInteger("RES_LECEN", *s.resLecen);
            r.setDeleted(s.deleted);
            table.append(r);
        }
        // The table is closed before LocalSql is given the folder, so the queries work on a
        // finished file and not on one still open for appending.
        table.close();
        sql = std::make_unique<dbf::LocalSql>(dir.path(), std::vector<std::string>{"stacion.dbf"});
    }

    // Declared before sql because members are destroyed in reverse order: the query engine goes
    // first, then the folder it works on.
    test::TempDir dir;
    std::unique_ptr<dbf::LocalSql> sql;
};

// The rulers are as wide as the tables they frame. For duplicates the columns take 20 + 15 + 15 +
// 10 + 10 = 70 characters and six bars make 76; for overlaps the columns take 93 and nine bars
// make 102. A changed column width has to be carried into the ruler, the header and the expected
// rows alike.
const std::string ruler76(76, '-');
const std::string ruler102(102, '-');
const std::string doublesHeader = "|             Фамилия|            Имя|       Отчество|Дата пост.| Дата вып.|";
const std::string overlapsHeader =
    "|  Ист.бол.|             Фамилия|            Имя|       Отчество|Дата рожд.| ТС|Дата пост.| Дата вып.|";
const std::string noDoubles = "Двойных записей в базе не обнаружено.";
const std::string noOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";

TEST(DbfConsistency, DuplicateRecordsAreListedOncePerGroup)
{
    // The first two stays differ only in NOMIB, which does not keep them from being duplicates,
    // and they give a single row. The third ends a day later, on 11 March, and so stays out of the
    // group.
    const Package package({{"1", "ИВАНОВ", 1, march(1), march(10)}, {"2", "ИВАНОВ", 1, march(1), march(10)},
                           {"3", "ИВАНОВ", 1, march(1), march(11)}});
    const std::vector<std::string> expected = {
        "Обнаружены двойные записи в базе:",
        ruler76,
        doublesHeader,
        ruler76,
        "|              ИВАНОВ|           ПЕТР|      СЕРГЕЕВИЧ|01.03.2024|10.03.2024|",
        ruler76,
    };
    EXPECT_EQ(checkDbfDoubles(*package.sql, period), expected);
}

TEST(DbfConsistency, WhichPairsCountAsDuplicates)
{
    struct Case {
        const char* what;
        Stay first;
        Stay second;
        bool found;
    };
    // One day past the end of the period, the nearest discharge date that must not count.
    const DateTime april1 = DateTime::fromDate(2024, 4, 1);
    const Case cases[] = {
        {"discharged on the period's last day", {"1", "А", 1, march(20), march(31)}, {"2", "А", 1, march(20), march(31)},
         true},
        {"discharged on its first day", {"1", "А", 1, march(1), march(1)}, {"2", "А", 1, march(1), march(1)}, true},
        {"discharged after it", {"1", "А", 1, march(20), april1}, {"2", "А", 1, march(20), april1}, false},
        {"outcome 6 dated in the period",
         {"1", "А", 1, march(20), april1, 6, march(25)},
         {"2", "А", 1, march(20), april1, 6, march(25)},
         true},
        {"no outcome", {"1", "А", 1, march(1), march(10), std::nullopt}, {"2", "А", 1, march(1), march(10), std::nullopt},
         false},
        {"one of them deleted", {"1", "А", 1, march(1), march(10)}, {"2", "А", 1, march(1), march(10), 1, {}, true},
         false},
        {"two people", {"1", "А", 1, march(1), march(10)}, {"2", "Б", 1, march(1), march(10)}, false},
    };
    for (const Case& c : cases) {
        const Package package({c.first, c.second});
        const auto act = checkDbfDoubles(*package.sql, period);
        // An act without findings is one line, while an act with findings also has rulers, a
        // header and rows, so the number of lines tells the two apart.
        EXPECT_EQ(act.size() > 1, c.found) << c.what;
        if (!c.found) {
            EXPECT_EQ(act, std::vector<std::string>{noDoubles}) << c.what;
        }
    }
}

TEST(DbfConsistency, OverlappingStaysAreListedWithTheirGroup)
{
    // Stay 102 begins on 10 March, before 101 ends on the 11th, so the two overlap. The run asks
    // for round-the-clock stays, type 1; 101 has type 2 but is listed because its group contains a
    // stay of type 1. ЯКОВЛЕВ has one stay and nothing to overlap with.
    const Package package({{"101", "ИВАНОВ", 2, march(1), march(11)},
                           {"102", "ИВАНОВ", 1, march(10), march(15)},
                           {"5", "ЯКОВЛЕВ", 1, march(2), march(3)}});
    const std::vector<std::string> expected = {
        "В базе обнаружены случаи госпитализации с перекрытием сроков лечения:",
        ruler102,
        overlapsHeader,
        ruler102,
        "|       101|              ИВАНОВ|           ПЕТР|      СЕРГЕЕВИЧ|15.05.1960|  2|01.03.2024|11.03.2024|",
        ruler102,
        "|       102|              ИВАНОВ|           ПЕТР|      СЕРГЕЕВИЧ|15.05.1960|  1|10.03.2024|15.03.2024|",
        ruler102,
    };
    EXPECT_EQ(checkDbfOverlaps(*package.sql, period, common::StacType::RoundTheClock), expected);
}

TEST(DbfConsistency, WhichStaysOverlap)
{
    struct Case {
        const char* what;
        std::vector<Stay> stays;
        std::vector<std::string> reported; // history numbers, in the act's order
    };
    // Two neighbouring stays overlap when the later admission is before the earlier discharge: the
    // 10th against the 11th counts, the 10th against the 10th does not. Comparing neighbours only
    // has a visible effect: a stay from 12 to 20 March lies inside one from 1 to 30 March, yet it
    // is measured against the stay between them, which ended on the 10th, and is not reported. The
    // group of Б in the last case overlaps too, but has no stay of type 1 and is left out.
    const Case cases[] = {
        {"a discharge on the day of the next admission",
         {{"1", "А", 1, march(1), march(10)}, {"2", "А", 1, march(10), march(15)}},
         {}},
        {"one day in common", {{"1", "А", 1, march(1), march(11)}, {"2", "А", 1, march(10), march(15)}}, {"1", "2"}},
        {"neither of the run's type",
         {{"1", "А", 2, march(1), march(11)}, {"2", "А", 3, march(10), march(15)}},
         {}},
        {"one of the run's type brings the whole group",
         {{"1", "А", 2, march(1), march(11)}, {"2", "А", 1, march(10), march(20)}, {"3", "А", 3, march(19), march(25)}},
         {"1", "2", "3"}},
        {"discharged on the period's last day",
         {{"1", "А", 1, march(20), march(31)}, {"2", "А", 1, march(25), march(31)}},
         {"1", "2"}},
        {"the later stay deleted",
         {{"1", "А", 1, march(1), march(11)}, {"2", "А", 1, march(10), march(15), 1, {}, true}},
         {}},
        {"two people", {{"1", "А", 1, march(1), march(11)}, {"2", "Б", 1, march(10), march(15)}}, {}},
        {"only neighbours are compared",
         {{"1", "А", 1, march(1), march(30)}, {"2", "А", 1, march(5), march(10)}, {"3", "А", 1, march(12), march(20)}},
         {"1", "2"}},
        {"two people's groups",
         {{"1", "А", 1, march(1), march(11)},
          {"2", "А", 1, march(10), march(15)},
          {"3", "Б", 2, march(1), march(11)},
          {"4", "Б", 2, march(10), march(15)},
          {"5", "В", 1, march(1), march(11)},
          {"6", "В", 4, march(10), march(15)}},
         {"1", "2", "5", "6"}},
    };
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so no stay of an earlier case can join a group.
        const Package package(c.stays);
        const auto act = checkDbfOverlaps(*package.sql, period, common::StacType::RoundTheClock);
        if (c.reported.empty()) {
            EXPECT_EQ(act, std::vector<std::string>{noOverlaps}) << c.what;
            continue;
        }
        // Title, ruler, header, then a ruler and a row per stay, and a closing ruler.
        ASSERT_EQ(act.size(), 4 + 2 * c.reported.size()) << c.what;
        // Rows stand at every second line from index 4, after title, ruler, header and ruler: two
        // stays are at 4 and 6 in an act of 8 lines. The first 11 bytes are the bar and the
        // history number right-aligned to ten places; they are plain ASCII, so cutting by bytes
        // does not split a Cyrillic letter.
        for (std::size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_EQ(act[4 + 2 * i].substr(0, 11), "|" + std::string(10 - std::string(c.reported[i]).size(), ' ') +
                                                         c.reported[i])
                << c.what;
    }
}

} // namespace
