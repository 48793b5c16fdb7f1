#pragma once

#include <stdexcept>

namespace quorin::exchange {

// A text of a registry file that does not convert to what the reader needs, or
// a value that cannot be written in the registry format (a date column that is
// no date). The message names the element and its text; it ends the action.
class XmlValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorin::exchange
