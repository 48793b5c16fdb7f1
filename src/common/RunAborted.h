#pragma once

#include <stdexcept>

namespace quorin::common {

// Ends a run whose step has already told the user what went wrong: the
// action stops without a further message.
class RunAborted : public std::runtime_error {
public:
    RunAborted() : std::runtime_error("run aborted") {}
};

} // namespace quorin::common
