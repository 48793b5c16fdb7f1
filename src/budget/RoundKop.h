#pragma once

#include "platform/core/Money.h"

namespace quorin::budget {

// The budget run's kopeck rounding: a half kopeck goes away from zero. A
// negative amount is rounded as its magnitude is, so -1.00 stays -1.00 and
// -0.015 gives -0.02.
Money roundKop(Money amount);
Money roundKop(double amount);

// The kopeck rounding of the sum reconciliation's comparisons and lines:
// Trunc(x × 100 + 0.5000001) / 100. Halves go up for positive amounts; a
// negative amount is cut towards zero (−0.01 gives 0, −0.02 gives −0.01), so
// that a computed sum one kopeck above the invoice is no difference.
double roundKopToZero(double x);

} // namespace quorin::budget
