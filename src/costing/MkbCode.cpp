#include "costing/CostDriver.h"

#include "common/TextUtils.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"

namespace quorin::costing {
namespace {

constexpr const char* kOldCode =
    "select mk.mkb_old, mk.mkb_new from mkb_to_mkb14 mk\n"
    "where mk.mkb_old=:mkb";

} // namespace

std::string CostDriver::mapMkbCode(std::string_view diag)
{
    std::string code = common::trimText(diag);
    if (code.empty())
        return std::string(diag);
    // The periods of early 2015 still carried codes of the old classification.
    if (year_ < 2016 && inputs_.month >= 1 && inputs_.month <= 3) {
        const auto rows = statement(kOldCode, "Перекодировка МКБ").set("mkb", std::string(diag)).all();
        return rows.empty() ? code : rows.front()["mkb_new"].textOr("");
    }
    // A mark after the code (A41.9+, K35.8*) is no part of it.
    if (const char last = code.back(); last < '0' || last > '9') {
        size_t cut = code.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(code[cut]) & 0xC0) == 0x80)
            --cut;
        code.erase(cut);
    }
    return code;
}

} // namespace quorin::costing
