#include "costing/CostDriver.h"

#include "common/TextUtils.h"
#include "platform/db/Row.h"

#include <algorithm>
#include <stdexcept>

namespace quorin::costing {
namespace {

// The columns of SPR_KSG_COST as the database lists them.
constexpr const char* kCostColumns =
    "select trim(rf.rdb$field_name) name\n"
    "from rdb$relation_fields rf\n"
    "where rf.rdb$relation_name = 'SPR_KSG_COST'\n"
    "order by rf.rdb$field_position";

// The columns that are no level of care.
constexpr const char* kOtherColumns[] = {"ID", "KSG", "TS", "DBEG", "DEND", "KZ", "KZ2"};

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

// The level of care becomes a column name of the KSG cost look-ups; only a
// name the database itself lists may reach the SQL text.
std::string CostDriver::ksgCostColumn(std::string_view level)
{
    const std::string wanted = upperAscii(common::trimText(level));
    const bool other = std::ranges::find(kOtherColumns, wanted) != std::end(kOtherColumns);
    if (!wanted.empty() && !other)
        for (const auto& row : referenceRows(kCostColumns, "Столбцы стоимости КСГ")) {
            std::string name = row["name"].toText();
            if (upperAscii(name) == wanted)
                return name;
        }
    throw std::runtime_error("Уровень оказания помощи «" + std::string(level) +
                             "» не назван ни одним столбцом стоимости КСГ (SPR_KSG_COST)");
}

} // namespace quorin::costing
