#pragma once

#include <stdexcept>

namespace quorin::common {

// Ends a run whose step has already told the user what went wrong: the
// action stops without a further message. A step that reports every error
// it meets may still show the text, so it is the user's language.
class RunAborted : public std::runtime_error {
public:
    RunAborted() : std::runtime_error("Выполнение прервано.") {}
};

} // namespace quorin::common
