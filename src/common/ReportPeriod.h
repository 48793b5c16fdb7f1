#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"

#include <cstdint>

#include <string_view>

namespace quorin::common {

// The reporting period of a run: first and last day of the report, normally the
// calendar month; compulsory insurance in the first quarter of 2012 had fixed
// boundaries, some of them per hospital.
struct ReportPeriod {
    DateTime dPS; // start
    DateTime dPP; // end
};

// month 1-12, yearText the year field's text (a text that is not an integer
// fails with std::invalid_argument), payKind the payment kind, lpuId the
// chosen hospital.
ReportPeriod setReportPeriod(int month, std::string_view yearText, PaymentKind payKind, std::int64_t lpuId);

// The first day of the chosen month (1-12) of the year field's text, blanks
// around it ignored; a text that is not an integer fails with
// std::invalid_argument.
DateTime chosenMonthStart(int month, std::string_view yearText);

// dPS itself when it is the first day of a month, else the first day of the next month.
DateTime periodStartMonth(DateTime dPS);
// The last day of the month of dPP.
DateTime periodEndMonth(DateTime dPP);

} // namespace quorin::common
