#pragma once

#include <stdexcept>
#include <string>

namespace quorin::common {

// Ends a run whose step has already told the user what went wrong: the
// action stops without a further message.
class RunAborted : public std::runtime_error {
public:
    RunAborted() : std::runtime_error("run aborted") {}
    // `shown`: the text of the step's box, which the run's act keeps too.
    explicit RunAborted(std::string shown) : std::runtime_error("run aborted"), shown_(std::move(shown)) {}

    const std::string& shown() const { return shown_; }

private:
    std::string shown_;
};

} // namespace quorin::common
