/*
 * Turns sums that are already computed into the finished text lines that close an act; nothing is
 * queried or written here, and the caller gets the lines back in printing order. Money values are
 * formatted directly, while figures that arrive as double pass through one rounding function, so
 * both tables round alike. Table rows join a ready-made label to cells of fixed width, and those
 * widths have to match the headings written out as literals. No state is kept between calls, so
 * the blocks can be built in any order.
 */
#include "reception/FinalActText.h"

#include "common/ActTable.h"
#include "common/Choices.h"
#include "common/MoneyUtils.h"
#include "common/Rounding.h"

#include <cstdlib>

namespace quorin::reception {

using common::actRuler;
using common::actTableRow;

namespace {

const std::string kIndent = "         ";

Money absolute(Money amount)
{
    return amount < Money() ? -amount : amount;
}

// The lines of one half: invoice, sum after MEK (never below 0), computed sum
// and, when the reconciled sum is not the invoice, their difference.
void halfLines(std::vector<std::string>& out, Money invoice, Money separatePart, const HalfSums& sums,
               Money reconciled)
{
    // The separately paid part is added before the MEK sum is taken off, so a large MEK can push
    // the result under zero: 100 + 20 - 150 is -30 and prints as zero.
    const Money afterMek = sums.ocn + separatePart - sums.mek;
    out.push_back(kIndent + "Сумма по счету: " + common::formatMoney(invoice + separatePart));
    out.push_back(kIndent + "Сумма с учётом МЭК: " + common::formatMoney(afterMek < Money() ? Money() : afterMek));
    out.push_back(kIndent + "Сумма по расчетам: " + common::formatMoney(sums.ocn));
    // Both sides of this comparison leave out the half's own separately paid part, although the
    // invoice line above includes it. The difference is printed without a sign, so the act does
    // not tell which side is larger.
    if (reconciled != invoice)
        out.push_back("       Разница в суммах: " + common::formatMoney(absolute(reconciled - invoice)));
}

// The widths 15, 19 and 16 are those of the heading columns in insurerTable. The name must bring
// its own opening bar and be padded to 25 characters, counted as characters and not as UTF-8
// bytes.
std::string insurerRow(std::string_view name, double ocncost, double baseTrp, double okFin)
{
    const std::string ocn = fixedText(ocncost);
    const std::string base = fixedText(baseTrp);
    const std::string fin = fixedText(okFin);
    return std::string(name) + actTableRow({{ocn, 15}, {base, 19}, {fin, 16}});
}

// The cell widths repeat the dash runs of the border in fulfilmentTable after its first column,
// which the label fills with its bar and 18 characters. Changing one means changing the border and
// both heading lines too.
std::string fulfilmentRow(std::string_view label, std::string_view mz, std::string_view pr, std::string_view local,
                          std::string_view inog, std::string_view percent)
{
    return std::string(label) + actTableRow({{mz, 11}, {pr, 13}, {local, 15}, {inog, 15}, {percent, 11}});
}

// A cost of a few hundredths of a kopeck left by the procedure's arithmetic
// prints as nothing.
double withoutDust(double cost)
{
    // The test is made on whole kopecks after rounding, so anything that rounds to -1, 0 or 1
    // kopeck becomes zero: 0.014 is dropped, 0.02 stays. A cost that stays is returned unrounded.
    return std::llabs(common::kopecksTruncated(common::roundKopecksHalfUp(Money::fromDouble(cost)))) < 2 ? 0.0 : cost;
}

} // namespace

std::string fixedText(double value)
{
    // The raw value counts ten-thousandths, so dividing by 100 leaves whole kopecks: 2.68 is 26800
    // raw and 268 kopecks.
    const std::int64_t kopecks = common::roundKopecksHalfAwayFromZero(value).raw() / 100;
    const std::int64_t magnitude = std::llabs(kopecks);
    const std::int64_t cents = magnitude % 100;
    // The sign is written separately because the whole part alone would lose it: -0.05 is -5
    // kopecks, whose whole part is 0, and gives "-0.05". A value that rounds to zero kopecks gets
    // no minus. Cents under 10 need the padding zero, or 3.05 would read as 3.5.
    return (kopecks < 0 ? "-" : "") + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

std::string realText(double value, std::size_t width)
{
    return common::rightAligned(fixedText(value), width);
}

std::vector<std::string> refusalBanner()
{
    const std::string stars(83, '*');
    return {stars, "********  Обнаружены ошибки, из-за которых реестр не может быть принят!   *********", stars};
}

std::vector<std::string> summaryLines(const SummaryInput& in)
{
    std::vector<std::string> out = {"", "Общая сумма по отчету: ", "По местным: "};
    // The local invoice is set against the local stays' cost without their
    // separately paid part, with the out-of-territory separately paid part.
    halfLines(out, in.invoiceLocal, in.separatePartLocal, in.local, in.local.ocn - in.local.onech + in.inog.onech);
    out.push_back("");
    out.push_back("По иногородним: ");
    // Only the separately paid part is taken off here, because the local half above has already
    // taken it in. With an out-of-territory cost of 500 and a separate part of 30, this half is
    // compared at 470 and the 30 counts on the local side.
    halfLines(out, in.invoiceInog, in.separatePartInog, in.inog, in.inog.ocn - in.inog.onech);
    return out;
}

std::vector<std::string> verdictLines(Money submittedLocal, Money computedLocal, Money submittedInog,
                                      Money computedInog)
{
    // Each half has to agree by itself, so a surplus in one cannot hide a shortage in the other.
    // Cutting is not rounding: 100.011 and 100.019 agree, while 100.019 and 100.020 do not.
    const bool agree = common::kopecksTruncated(submittedLocal) == common::kopecksTruncated(computedLocal) &&
                       common::kopecksTruncated(submittedInog) == common::kopecksTruncated(computedInog);
    return {agree ? "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись."
                  : "Суммы предоставленные ЛПУ и посчитанные VA RAZ не сошлись.",
            ""};
}

std::vector<std::string> insurerTable(const std::vector<InsurerSums>& rows)
{
    std::vector<std::string> out = {
        actRuler(79),
        "|    Наименование СМО    | За счет терр. |               В том числе          |",
        "|                        |  программы    |   Базовый тариф   |   Доп. тариф   |",
        actRuler(79),
    };
    InsurerSums others;
    for (const auto& row : rows) {
        // The codes are compared exactly, so a code with trailing blanks would fall into the
        // common row. A named insurer gets one line per input row, in input order, without
        // summing.
        if (row.polis == "2778")
            out.push_back(insurerRow("|     Орлинта-МС         ", row.ocncost, row.baseTrp, row.okFin));
        else if (row.polis == "2779")
            out.push_back(insurerRow("|     ЗМТ-Медицина       ", row.ocncost, row.baseTrp, row.okFin));
        else {
            others.ocncost += row.ocncost;
            others.baseTrp += row.baseTrp;
            others.okFin += row.okFin;
        }
    }
    // The common row follows the named ones wherever its rows stood in the input. Cost alone
    // decides: at zero or below, the row is left out even if the tariff sums are not zero.
    if (others.ocncost > 0)
        out.push_back(insurerRow("|     Иногородние        ", others.ocncost, others.baseTrp, others.okFin));
    out.push_back(actRuler(79));
    return out;
}

std::vector<std::string> fulfilmentTable(DateTime dPS, DateTime dPP, const FulfilmentFigures& f)
{
    const std::string border = "|------------------|-----------|-------------|---------------|---------------|-----------|";
    // Both parts are cleaned before they are added below, so the total drops the same dust as its
    // columns. The percentages come ready-made and are not recalculated from the cleaned costs.
    const double local = withoutDust(f.costPrM);
    const double inog = withoutDust(f.costPrI);
    // The month number is used as an index less one, so dPP must hold a real month. The year is
    // cut from the "dd.mm.yyyy" text of dPS, four characters from position 6.
    return {
        "",
        "Исполнение МЗ и сметы за " + std::string(common::monthNames[static_cast<std::size_t>(dPP.month() - 1)]) + " " +
            dPS.toDateText().substr(6, 4) + " (местное и иногороднее население).",
        border,
        "|    Показатели    |     МЗ    | Предъявлено |в т.ч. местные |в т.ч. иногорд.|  %исп.МЗ  |",
        "|                  |           | (баз. тариф)|  (баз. тариф) |  (баз. тариф) |           |",
        border,
        fulfilmentRow("| Количество к/д   ", f.kdMz, f.kdPr, f.kdPrM, f.kdPrI, fixedText(f.kdPrc) + "%"),
        fulfilmentRow("| Затраты (руб.)   ", fixedText(f.costMz), fixedText(local + inog), fixedText(local),
                      fixedText(inog), fixedText(f.costPrPrc) + "%"),
        fulfilmentRow("| Стоимость 1 к/д  ", fixedText(f.costKdMz), fixedText(f.costKdPr), fixedText(f.costKdPrM),
                      fixedText(f.costKdPrI), fixedText(f.costKdPrc) + "%"),
        border,
    };
}

} // namespace quorin::reception
