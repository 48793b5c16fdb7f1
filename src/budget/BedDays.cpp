/*
 * Fills in missing bed days in two steps. recalcBedDays has countBudgetStayDays count each stay
 * from its dates and writes the result to the ward stays. It then sums the stays into their cases,
 * so the stays must be written first. One holiday calendar serves all stays of the run.
 */
#include "budget/BedDays.h"

#include "common/DateUtils.h"
#include "costing/TreatmentDays.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"

#include <cstdlib>

namespace quorin::budget {

namespace {

// The stays of a registry without bed days; sorted (m.ID+0), where the
// engine would walk the primary key of every stay of the database in order.
constexpr const char* kSzKD = "select m.ID, m.ID_ILL, m.STARTD, m.FINISH from MTL m\n"
                              "where m.REPN=:repn and m.KD is null\n"
                              "order by m.ID+0";
// The one bound value goes into all four columns, so they agree for every stay filled here.
constexpr const char* kSzUpKD = "update MTL set KD=:kd, KDFMTL=:kd, KDOMS=:kd, KDMES=:kd where ID=:id";
// The sums take in every stay of the case, including those whose KD was there before this run.
constexpr const char* kSzUpStac =
    "update STACION s set\n"
    "  s.KDF=(select sum(m.KD) from MTL m where m.ID_ILL=s.ID_ILL),\n"
    "  s.KDMTL=(select sum(m.KD) from MTL m where m.ID_ILL=s.ID_ILL)\n"
    "where s.REPN=:repn and s.KDMTL is null";

// The hospitals that worked on 11.01.2009 by the budget run's count.
bool workedJanuary2009(std::int64_t lpuId)
{
    return lpuId == 25 || lpuId == 27;
}

} // namespace

int countBudgetStayDays(costing::HolidayCalendar& calendar, common::StacType stacType, DateTime start, DateTime finish,
                        std::int64_t lpuId)
{
    const std::int64_t first = common::flooredDays(start);
    const std::int64_t last = common::flooredDays(finish);
    // From the 1st to the 5th this gives 4, the final count for round-the-clock care.
    std::int64_t n = std::llabs(last - first);
    if (stacType != common::StacType::RoundTheClock) {
        const std::int64_t january2009 = common::flooredDays(DateTime::fromDate(2009, 1, 11));
        for (std::int64_t d = first; d <= last; ++d) {
            if (calendar.isDayOff(DateTime(static_cast<double>(d)), lpuId))
                --n;
            if (d == january2009 && workedJanuary2009(lpuId))
                ++n;
        }
        // The loop took days off from both end days too, so the difference becomes an inclusive
        // count: five days with two off give 4 - 2 + 1 = 3.
        ++n;
    }
    // This compares the time of day as well and overrides the count: a stay of equal moments
    // counts 1 even on a day off.
    if (start.days() == finish.days())
        n = 1;
    else if (start.days() > finish.days())
        n = 0;
    return static_cast<int>(std::max<std::int64_t>(n, 0));
}

void recalcBedDays(db::Transaction& ibtr, ui::Ui& ui, common::StacType stacType, std::int64_t lpuId,
                   std::int32_t repn)
{
    db::Statement stays(ibtr, kSzKD, "Расчет кол-ва койко-дней");
    stays.set("repn", repn);
    const auto rows = stays.all();
    ui.setProgressText("Расчет кол-ва койко-дней...");
    ui.setProgressPosition(0);
    ui.setProgressMax(static_cast<int>(rows.size()));
    costing::HolidayCalendar calendar(ibtr);
    db::Statement update(ibtr, kSzUpKD, "Расчет кол-ва койко-дней");
    // A stay lacking both dates thus has equal moments and gets 1 day.
    const DateTime empty(0.0);
    for (const db::Row& row : rows) {
        const int days = countBudgetStayDays(calendar, stacType, row["STARTD"].dateOr(empty),
                                             row["FINISH"].dateOr(empty), lpuId);
        // A count of 0 is stored too, so the stay no longer has an empty KD and a later run skips
        // it.
        update.set("kd", days).set("id", row["ID"].toInt()).execute();
        ui.stepProgress();
        ui.processMessages();
    }
    ibtr.commitRetaining();
    db::Statement(ibtr, kSzUpStac, "Расчет кол-ва койко-дней").set("repn", repn).execute();
}

} // namespace quorin::budget
