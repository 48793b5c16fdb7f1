#pragma once

#include <stdexcept>
#include <string>

namespace quorin::common {

// Ends a run whose step has already told the user what went wrong: the
// action stops without a further message. A step that reports every error
// it meets may still show the text, so it is the user's language.
class RunAborted : public std::runtime_error {
public:
    RunAborted() : std::runtime_error("Выполнение прервано.") {}
    // `shown`: the text of the step's box, which the run's act keeps too.
    explicit RunAborted(std::string shown) : std::runtime_error("Выполнение прервано."), shown_(std::move(shown)) {}

    const std::string& shown() const { return shown_; }

private:
    std::string shown_;
};

} // namespace quorin::common
