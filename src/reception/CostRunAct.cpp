/*
 * Builds the text lines of two act tables and returns them as strings, keeping no state and
 * writing nothing itself. The cost stage writes an opening, then a row for each case or stay, then
 * a closing, so a table is whole only when called in that order. Comparison rows may be followed
 * by notes that span the full width. Column widths are repeated in the openings, rows and closings
 * and must change together.
 */
#include "reception/CostRunAct.h"

#include "common/ActTable.h"
#include "common/TextUtils.h"
#include "common/MoneyUtils.h"
#include "platform/text/Utf8.h"

namespace quorin::reception {

using common::actRuler;
using common::actTableRow;
using common::rightAligned;

namespace {

// The five cells take 10+30+15+15+16 = 86 characters and their six borders the rest.
constexpr std::size_t comparisonWidth = 92;
// Three cells, 10+22+50 = 82, and four borders.
constexpr std::size_t zeroCostWidth = 86;

// The first letter of the trimmed text.
std::string initial(std::string_view text)
{
    // Cut by character, not by byte: a Cyrillic letter takes two bytes in UTF-8.
    return std::string(text::firstCharacters(common::trimText(text), 1));
}

} // namespace

std::string actAmount(Money roubles)
{
    return common::plainAmountText(roubles);
}

std::string comparisonName(std::string_view family, std::string_view name, std::string_view father)
{
    return common::trimText(family) + " " + initial(name) + "." + initial(father) + ".";
}

// The difference is that of the registry sums, so it need not equal the closing total, which adds
// up only the listed cases.
std::vector<std::string> comparisonOpening(Half half, Money difference)
{
    const bool local = half == Half::Local;
    const std::string population = local ? "местному" : "иногороднему";
    return {
        "Обнаружена разница в сумме по ошибкам и в расчитанной сумме по " + population + " населению: " +
            actAmount(difference),
        "В связи с этим проведено сравнение реестров пролеченных больных по " + population +
            " населению, предоставленного ЛПУ и",
        "сформированного в VA RAZ.",
        local ? "Получены следующие результаты (найденные случаи будут отклонены по МЭК):"
              : "Получены следующие результаты (разницы в сумме будут отклонены по МЭК):",
        actRuler(comparisonWidth),
        actTableRow({{"Ист.бол.", 10}, {"Фамилия И.О.", 30}, {"Сумма в ЛПУ", 15}, {"Сумма в ОМС", 15},
                     {"Разница в суммах", 16}}),
        actRuler(comparisonWidth),
    };
}

// The last column is negative where the computed cost is the higher: 1000 against 1200 gives -200.
std::string comparisonRow(std::string_view nomib, std::string_view name, Money incoming, Money computed)
{
    return actTableRow({{nomib, 10}, {name, 30}, {actAmount(incoming), 15}, {actAmount(computed), 15},
                        {actAmount(incoming - computed), 16}});
}

std::string comparisonNote(std::string_view text)
{
    // One cell across the table, less its two borders.
    return actTableRow({{text, comparisonWidth - 2}});
}

// A day count that is null in the database arrives here as empty text.
std::string bedDayNote(std::string_view submittedDays, std::string_view computedDays)
{
    return comparisonNote("Расхождение КД (Входящие " + std::string(submittedDays) + ", Рассчитанные " +
                          std::string(computedDays) + "). ");
}

std::vector<std::string> comparisonClosing(Money total)
{
    // 73 covers the first four columns and the three borders between them (10+30+15+15+3), which
    // puts the total under the differences.
    return {actRuler(comparisonWidth), actTableRow({{"ИТОГО", 73}, {actAmount(total), 16}}),
            actRuler(comparisonWidth)};
}

std::vector<std::string> zeroCostOpening(Half half)
{
    const bool local = half == Half::Local;
    return {
        "",
        local ? "Внимание: некоторые записи по местному населению"
              : "Внимание: некоторые записи по иногороднему населению",
        local ? "          были рассчитаны с нулевой стоимостью КСГ" : "          были рассчитаны с нулевой стоимостью",
        actRuler(zeroCostWidth),
        actTableRow({{"Ист.бол.", 10}, {"Фамилия И.О.", 22}, {"Возможная ошибка", 50}}),
        actRuler(zeroCostWidth),
    };
}

std::string zeroCostRow(std::string_view nomib, std::string_view family, std::string_view name,
                        std::string_view father, std::string_view reason)
{
    // Unlike comparisonName, the second initial is followed by a space instead of a dot.
    const std::string who = common::trimText(family) + " " + initial(name) + "." + initial(father) + " ";
    return actTableRow({{common::trimText(nomib) + " ", 10}, {who, 22}, {reason, 50}});
}

std::string zeroCostClosing()
{
    return actRuler(zeroCostWidth);
}

} // namespace quorin::reception
