#include "checks/CheckErrors.h"

#include <charconv>
#include <stdexcept>

namespace quorin::checks {

void addCheckError(shell::RunState& state, const RunContext& ctx, const std::string& text1, const std::string& text2,
                   std::int16_t code, std::int32_t caseId, std::string& caseText, bool keepCost)
{
    const bool registers = (ctx.whoDetail == 2 && ctx.mode == 0) || ctx.mode == 1;
    if (!registers) {
        state.caseBlockingError = false;
        state.caseSoftError = false;
        return;
    }
    caseText = text1 + text2;
    shell::rMEK entry;
    entry.idIll = caseId;
    entry.errorCode = code;
    entry.errorText = text2.empty() ? text1 : text2;
    entry.processed = false;
    entry.keepCost = keepCost;
    entry.prNov = state.curPrNov;
    state.checkErrors.push_back(std::move(entry));
}

bool writesSanctions(const RunContext& ctx)
{
    return (ctx.whoDetail == 2 && ctx.mode == 0) || (ctx.whoDetail < 2 && ctx.mode == 1);
}

int uslOkFor(int stacType, int payKind)
{
    switch (stacType) {
    case 1:
        return payKind == 1 ? 1 : payKind == 6 ? 11 : payKind == 7 ? 12 : 10;
    case 2:
        return 22;
    case 3:
        return 23;
    case 4:
        return 24;
    default:
        return 0;
    }
}

int sanctionSmo(const std::string& smo)
{
    const std::string text = smo.empty() ? "0" : smo;
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + text + "' не является целым числом");
    return value == 45001 || value == 45002 ? static_cast<int>(value) : 45;
}

} // namespace quorin::checks
