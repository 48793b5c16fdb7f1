// The budget run's bed days: the day rule of one stay, and the filling in of
// a registry's empty bed days.
#include "BudgetFixture.h"
#include "budget/BedDays.h"
#include "costing/TreatmentDays.h"

using namespace quorin;
using namespace quorin::test;

namespace {

// The day comes first and the rest defaults to midnight in March 2021, so date(5) is 5 March 2021
// and date(5, 3, 2021, 10) is ten o'clock that morning.
DateTime date(int day, int month = 3, int year = 2021, int hour = 0)
{
    return DateTime::fromDateTime(year, month, day, hour, 0, 0);
}

} // namespace

TEST(BudgetBedDays, OneStayByTheDayRuleOfItsHospitalType)
{
    using enum common::StacType;
    BudgetFixture f;
    int id = 0;
    for (const char* day : {"03.03.2021", "10.01.2009", "11.01.2009"})
        f.exec("insert into holiday (id, holiday) values (" + std::to_string(++id) + ", '" + day + "')");
    // Exceptions belong to one hospital: type 1 turns the holiday of 3 March into a working day
    // for hospital 8, type 2 makes 4 March a day off for hospital 9.
    f.exec("insert into holiday_except (id, lpu_code, except_day, day_type) values (1, 8, '03.03.2021', 1)");
    f.exec("insert into holiday_except (id, lpu_code, except_day, day_type) values (2, 9, '04.03.2021', 2)");
    struct Case {
        const char* name;
        common::StacType type;
        DateTime start;
        DateTime finish;
        std::int64_t lpu;
        int days;
    };
    // Day care counts both end days and leaves out days off: 1 to 5 March 2021 is five days, less
    // the holiday 4, for hospital 8 again 5, for hospital 9 less the 4th as well 3. Round the
    // clock counts the nights, so the 1st to the 10th is 9 and two times on one day give 0, yet an
    // identical start and finish gives 1. In January 2009 hospital 24 keeps the 12th alone, while
    // 25 and 27 get one day more with no exception row stored.
    const Case cases[] = {
        {"day care over a holiday", DayPolyclinic, date(1), date(5), 7, 4},
        {"a holiday the hospital works", DayPolyclinic, date(1), date(5), 8, 5},
        {"an extra day off", DayPolyclinic, date(1), date(5), 9, 3},
        {"11.01.2009 at hospital 25", DayPolyclinic, date(10, 1, 2009), date(12, 1, 2009), 25, 2},
        {"11.01.2009 at hospital 27", DayPolyclinic, date(10, 1, 2009), date(12, 1, 2009), 27, 2},
        {"11.01.2009 at hospital 24", DayPolyclinic, date(10, 1, 2009), date(12, 1, 2009), 24, 1},
        {"the same moment", RoundTheClock, date(5, 3, 2021, 10), date(5, 3, 2021, 10), 7, 1},
        {"the same day, round the clock, at two times", RoundTheClock, date(5, 3, 2021, 10), date(5, 3, 2021, 12), 7,
         0},
        {"the same day, day care, at two times", DayPolyclinic, date(5, 3, 2021, 10), date(5, 3, 2021, 12), 7, 1},
        {"an end before the start", DayPolyclinic, date(5), date(4), 7, 0},
        {"round the clock from the 1st to the 10th", RoundTheClock, date(1), date(10), 7, 9},
    };
    db::Transaction tr(*f.dm.ibdb());
    costing::HolidayCalendar calendar(tr);
    for (const Case& c : cases)
        EXPECT_EQ(budget::countBudgetStayDays(calendar, c.type, c.start, c.finish, c.lpu), c.days) << c.name;
}

// Only stay 2 lacks its bed days: 6 to 9 March gives 3, written to all four columns. Case 10 then
// gets 5 + 3 = 8, and case 20, filled beforehand, keeps its 7.
TEST(BudgetBedDays, EachUncostedStayGetsItsOwnCountAndTheCaseTheirSum)
{
    BudgetFixture f;
    f.exec("insert into reports (repn, inogor) values (1, '0')");
    f.exec("insert into stacion (id_ill, repn) values (10, 1)");
    f.exec("insert into stacion (id_ill, repn, kdf, kdmtl) values (20, 1, 7, 7)");
    f.exec("insert into mtl (id, id_ill, repn, startd, finish, kd, kdfmtl, kdoms, kdmes) "
           "values (1, 10, 1, '01.03.2021', '06.03.2021', 5, 5, 4, 4)");
    f.exec("insert into mtl (id, id_ill, repn, startd, finish) values (2, 10, 1, '06.03.2021', '09.03.2021')");
    f.exec("insert into mtl (id, id_ill, repn, startd, finish, kd) values (3, 20, 1, '01.03.2021', '08.03.2021', 7)");

    db::Transaction tr(*f.dm.ibdb());
    budget::recalcBedDays(tr, f.ui, common::StacType::RoundTheClock, 7, 1);
    // The stays are committed at once, the cases with the caller's commit.
    EXPECT_EQ(f.count("select kd from mtl where id=2"), 3);
    EXPECT_EQ(f.count("select count(*) from stacion where kdmtl is null"), 1);
    tr.commit();

    const auto stays = f.rows("select id, kd, kdfmtl, kdoms, kdmes from mtl order by id");
    const std::vector<std::vector<std::int64_t>> expected = {{1, 5, 5, 4, 4}, {2, 3, 3, 3, 3}, {3, 7, 0, 0, 0}};
    // The sizes must match before the loop, which indexes both lists by the same number. Stay 3's
    // zeros are columns left null, read through intOr(0).
    ASSERT_EQ(stays.size(), expected.size());
    for (std::size_t i = 0; i < stays.size(); ++i)
        for (std::size_t c = 0; c < 5; ++c)
            EXPECT_EQ(stays[i].at(c).intOr(0), expected[i][c]) << i << "," << c;
    EXPECT_EQ(f.count("select kdf from stacion where id_ill=10"), 8);
    EXPECT_EQ(f.count("select kdmtl from stacion where id_ill=10"), 8);
    EXPECT_EQ(f.count("select kdf from stacion where id_ill=20"), 7);
    EXPECT_EQ(f.ui.progress().text, "Расчет кол-ва койко-дней...");
    EXPECT_EQ(f.ui.progress().maximum, 1);
}
