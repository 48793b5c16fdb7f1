/*
 * Works out the first and last day of a report from the chosen month and year, and leads such
 * boundaries back to calendar months. The fixed periods of 2012 may start in the month before the
 * one they belong to, which is why periodStartMonth moves forward.
 */
#include "common/ReportPeriod.h"

#include "common/TextUtils.h"

namespace quorin::common {
namespace {

// Day and month of the start and end of the fixed 2012 periods.
struct FixedPeriod { int startDay, startMonth, endDay, endMonth; };

// Takes months 1 to 3 only, since month - 1 indexes the table. Within a row each period starts the
// day after the previous one ends, so the quarter has neither gap nor overlap.
FixedPeriod fixed2012(int month, std::int64_t lpuId)
{
    // Rows: hospital 25, 30, 33, any other; columns: January, February, March.
    static constexpr FixedPeriod table[4][3] = {
        {{1, 1, 28, 1}, {29, 1, 28, 2}, {29, 2, 31, 3}},
        {{1, 1, 27, 1}, {28, 1, 27, 2}, {28, 2, 31, 3}},
        {{1, 1, 30, 1}, {31, 1, 26, 2}, {27, 2, 31, 3}},
        {{1, 1, 27, 1}, {28, 1, 26, 2}, {27, 2, 31, 3}},
    };
    const int row = lpuId == 25 ? 0 : lpuId == 30 ? 1 : lpuId == 33 ? 2 : 3;
    return table[row][month - 1];
}

} // namespace

DateTime chosenMonthStart(int month, std::string_view yearText)
{
    return DateTime::fromDate(strToInt(trimText(yearText)), month, 1);
}

ReportPeriod setReportPeriod(int month, std::string_view yearText, PaymentKind payKind, std::int64_t lpuId)
{
    const int year = strToInt(yearText);
    if (payKind != PaymentKind::Oms || year != 2012 || month > 3)
        return {DateTime::fromDate(year, month, 1), DateTime::fromDate(year, month, DateTime::daysInMonth(year, month))};
    // For hospital 30, February gives 28.01.2012 to 27.02.2012.
    const FixedPeriod p = fixed2012(month, lpuId);
    return {DateTime::fromDate(2012, p.startMonth, p.startDay), DateTime::fromDate(2012, p.endMonth, p.endDay)};
}

DateTime periodStartMonth(DateTime dPS)
{
    // A start of 28.01.2012 gives 01.02.2012, and 15.12.2012 gives 01.01.2013.
    if (dPS.day() == 1)
        return dPS;
    const int month = dPS.month();
    return month == 12 ? DateTime::fromDate(dPS.year() + 1, 1, 1) : DateTime::fromDate(dPS.year(), month + 1, 1);
}

DateTime periodEndMonth(DateTime dPP)
{
    const int year = dPP.year();
    const int month = dPP.month();
    // An end of 27.02.2012 becomes 29.02.2012.
    return DateTime::fromDate(year, month, DateTime::daysInMonth(year, month));
}

} // namespace quorin::common
