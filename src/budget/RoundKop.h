#pragma once

#include "platform/core/Money.h"

namespace quorin::budget {

// The budget run's kopeck rounding: a half kopeck goes away from zero. A
// negative amount is rounded as its magnitude is, so -1.00 stays -1.00 and
// -0.015 gives -0.02.
Money roundKop(Money amount);
Money roundKop(double amount);

} // namespace quorin::budget
