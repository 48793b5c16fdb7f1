#pragma once

#include "common/KeptAnswers.h"
#include "platform/core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace quorin::exchange {

// The statement that turns a code through a table of federal outcome or
// result codes (ISHOD_FED, RESULT_FED) on a day: the column `to` of the row
// valid on :out (an empty begin or end is open) whose column `from` is
// :code. The load of a DBF package asks it one way, that of an XML registry
// the other.
std::string codeOnDaySql(std::string_view table, std::string_view from, std::string_view to);

// Its question, by which the loads keep its answers.
struct CodeOnDay {
    std::int64_t code;
    DateTime out;
    auto operator<=>(const CodeOnDay&) const = default;
    auto parameters() const { return std::tuple{common::named("code", code), common::named("out", out)}; }
};

} // namespace quorin::exchange
