#pragma once

namespace quorin::budget {

// The budget run's kopeck rounding: Trunc(x × 100 + 0.5000001) / 100. Halves
// go up for positive amounts; a negative amount is cut towards zero, so that
// −0.01 gives 0 and −0.02 gives −0.01, which the act's comparisons rely on.
double roundKop(double x);

} // namespace quorin::budget
