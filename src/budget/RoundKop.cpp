#include "budget/RoundKop.h"

#include <cmath>

namespace quorin::budget {

double roundKop(double x)
{
    return std::trunc(x * 100 + 0.5000001) / 100;
}

} // namespace quorin::budget
