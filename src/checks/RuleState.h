#pragma once

#include <memory>

namespace quorin::checks {

// What a rule of the catalogue keeps between rows (prepared statements above
// all), made on the first row for the database object it works on and made
// anew should another one come. It lives with the stage's rules, which must
// not outlast the stage's databases.
template <typename T, typename Source>
class RuleState {
public:
    T& of(Source& source)
    {
        if (source_ != &source || !kept_) {
            kept_.reset();
            kept_ = std::make_unique<T>(source);
            source_ = &source;
        }
        return *kept_;
    }

private:
    Source* source_ = nullptr;
    std::unique_ptr<T> kept_;
};

} // namespace quorin::checks
