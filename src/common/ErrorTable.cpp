/*
 * Builds the acts' error table as lines of text and hands them back; the order of head, rows and
 * total is the caller's. Messages are cut by messageSlices and padded by messageCell, so the
 * closing bar stays in one column as long as the other cells fit their widths. Further slices go
 * under kBlankColumns.
 */
#include "common/ErrorTable.h"

#include "common/ActTable.h"
#include "platform/core/GeneralNumber.h"
#include "platform/text/Utf8.h"

#include <utility>

namespace quorin::common {

namespace {

// Five bars and the cells: 5 + 15 + 20 + 10 + 65 = 115. A change to one column must be made here,
// in kBlankColumns, in the head and in the rows alike.
constexpr std::size_t kWidth = 115;
constexpr std::size_t kMessageWidth = 65;

// The slice padded with blanks to the message column's width.
std::string messageCell(std::string_view slice)
{
    std::string cell(slice);
    // The slice must not exceed 65 characters: the subtraction is unsigned and would wrap to a
    // huge count.
    cell.append(kMessageWidth - text::characterCount(slice), ' ');
    return cell;
}

// The message in slices of the message column's width; an empty one is one
// empty slice.
std::vector<std::string_view> messageSlices(std::string_view message)
{
    // The slices are views into the caller's text, which must outlive them. A message of 150
    // characters gives slices of 65, 65 and 20.
    std::vector<std::string_view> slices;
    do {
        const std::string_view slice = text::firstCharacters(message, kMessageWidth);
        slices.push_back(slice);
        // Cuts by the slice's bytes, not by 65, since a Cyrillic letter takes two bytes in UTF-8.
        message.remove_prefix(slice.size());
    } while (!message.empty());
    return slices;
}

const std::string kBlankColumns =
    "|" + std::string(15, ' ') + "|" + std::string(20, ' ') + "|" + std::string(10, ' ') + "|";

} // namespace

std::vector<std::string> errorTableHead()
{
    return {actRuler(kWidth),
            "|" + rightAligned("Ист.бол.", 15) + "|" + rightAligned("Фамилия", 20) + "|" + rightAligned("Сумма", 10) +
                "|Ошибка:" + std::string(58, ' ') + "|",
            actRuler(kWidth)};
}

std::vector<std::string> errorTableRows(std::string_view nomib, std::string_view family, std::string_view sum,
                                        std::string_view message)
{
    const auto slices = messageSlices(message);
    // front() needs no check, as even an empty message yields one slice.
    std::vector<std::string> rows = {"|" + rightAligned(nomib, 15) + "|" + rightAligned(family, 20) + "|" +
                                     rightAligned(sum, 10) + "|" + messageCell(slices.front()) + "|"};
    for (std::size_t i = 1; i < slices.size(); ++i)
        rows.push_back(kBlankColumns + messageCell(slices[i]) + "|");
    return rows;
}

std::vector<std::string> errorTableContinuation(std::string_view message)
{
    std::vector<std::string> rows;
    for (const auto slice : messageSlices(message))
        rows.push_back(kBlankColumns + messageCell(slice) + "|");
    return rows;
}

std::vector<std::string> errorTableLaterStay(std::string_view message)
{
    auto rows = errorTableContinuation("Следующий МТЛ:");
    for (auto& row : errorTableContinuation(message))
        rows.push_back(std::move(row));
    return rows;
}

std::vector<std::string> errorTableTotal(double sum)
{
    // The label's 36 characters span the first two columns and the bar between them (15 + 1 + 20),
    // which puts the sum under the sums; the closing rule is 1 + 36 + 1 + 10 + 1 = 49 wide.
    return {actRuler(kWidth),
            "|" + rightAligned("ИТОГО СУММА ", 36) + "|" + rightAligned(generalNumberText(sum), 10) + "|",
            actRuler(49)};
}

} // namespace quorin::common
