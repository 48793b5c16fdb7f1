#pragma once

#include "platform/office/Sheet.h"

#include <string_view>

namespace quorin::office {

// Frames a table: thin continuous lines in the automatic colour on the left,
// top, bottom and right edges, in this order, then inside horizontally and
// vertically. A failure on an outer edge goes to the caller; the inside
// edges are best effort (a range one cell deep has none).
void setCellsBorders(Sheet& sheet, int row1, int column1, int row2, int column2);
// The same for a range given by its corner cells, for example "A16", "I17".
void setRangeBorders(Sheet& sheet, std::string_view firstCell, std::string_view lastCell);

} // namespace quorin::office
