#pragma once

#include <stdexcept>
#include <string>

namespace quorin::common {

// What the act of a run stopped by a request to end the program says.
inline constexpr const char* kRunStoppedReason = "Приём прерван: программа закрывается.";

// Ends a run whose step has already told the user what went wrong, or a run
// stopped by a request to end the program (the window's "Закрыть", a
// termination signal), which nobody is told of: the action stops without a
// further message. A step that reports every error it meets may still show
// the text, so it is the user's language.
class RunAborted : public std::runtime_error {
public:
    // A stop at a request to end the program.
    RunAborted() : std::runtime_error("Выполнение прервано.") {}
    // `shown`: the text of the step's box, which the run's act keeps too.
    explicit RunAborted(std::string shown) : std::runtime_error("Выполнение прервано."), shown_(std::move(shown)) {}

    const std::string& shown() const { return shown_; }
    // Why the run ended, for its act: the step's box, or the request to end.
    std::string reason() const { return shown_.empty() ? kRunStoppedReason : shown_; }

private:
    std::string shown_;
};

} // namespace quorin::common
