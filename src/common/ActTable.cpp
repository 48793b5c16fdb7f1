/*
 * Builds act table rows by padding each cell on the left and closing it with a bar.
 */
#include "common/ActTable.h"

#include "platform/text/Utf8.h"

namespace quorin::common {

std::string rightAligned(std::string_view text, std::size_t width)
{
    const std::size_t length = quorin::text::characterCount(text);
    // The test keeps the unsigned subtraction from wrapping when the text is longer than the
    // width.
    std::string out(length < width ? width - length : 0, ' ');
    out += text;
    return out;
}

std::string actTableRow(std::initializer_list<ActCell> cells)
{
    std::string row = "|";
    for (const ActCell& cell : cells)
        row += rightAligned(cell.text, cell.width) + "|";
    return row;
}

} // namespace quorin::common
