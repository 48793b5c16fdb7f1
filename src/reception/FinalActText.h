#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <string>
#include <vector>

// The lines that end the act of a reception: the refusal banner, the summary
// of both population halves, the verdict on the sums, the table by insurer
// (79 characters wide) and the table of the state assignment's fulfilment
// (90 wide).
namespace quorin::reception {

// The three sums of one half's ward stays (itog): the cost less the parts
// paid apart, the separately paid part, and the cost of its cases with MEK.
struct HalfSums {
    Money ocn;   // OCNCOST
    Money onech; // ONECH_COST
    Money mek;   // SUM_MEK
};

// What the summary prints besides the two halves' sums.
struct SummaryInput {
    Money invoiceLocal;
    Money separatePartLocal;
    Money invoiceInog;
    Money separatePartInog;
    HalfSums local;
    HalfSums inog;
};

// A number with two decimals after "." (an amount is first taken to four
// decimals, then a half kopeck goes away from zero): 2.675 gives "2.68".
std::string fixedText(double value);
// The same, right-aligned in `width` characters.
std::string realText(double value, std::size_t width);

// 83 "*", the refusal and 83 "*" again.
std::vector<std::string> refusalBanner();

// The totals of the report by half, both modes.
std::vector<std::string> summaryLines(const SummaryInput& in);

// Whether the hospital's and the computed sums of both halves agree, each
// pair cut to whole kopecks; the verdict line and an empty line.
std::vector<std::string> verdictLines(Money submittedLocal, Money computedLocal, Money submittedInog,
                                      Money computedInog);

// One row of itogBySMO.
struct InsurerSums {
    std::string polis; // trimmed
    double ocncost = 0;
    double baseTrp = 0;
    double okFin = 0;
};
// The table by insurer: the two insurers of the territory by name, every
// other policy code together as "Иногородние" when their cost is above 0.
std::vector<std::string> insurerTable(const std::vector<InsurerSums>& rows);

// One row of PRINT_SUMMARY: the day counts as the procedure's own texts.
struct FulfilmentFigures {
    std::string kdMz, kdPr, kdPrM, kdPrI;
    double kdPrc = 0;
    double costMz = 0, costPrM = 0, costPrI = 0, costPrPrc = 0;
    double costKdMz = 0, costKdPr = 0, costKdPrM = 0, costKdPrI = 0, costKdPrc = 0;
};
// The fulfilment table of the month of dPP in the year of dPS.
std::vector<std::string> fulfilmentTable(DateTime dPS, DateTime dPP, const FulfilmentFigures& figures);

} // namespace quorin::reception
