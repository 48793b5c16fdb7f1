#pragma once

#include "reception/Reception.h"

#include <cstdint>

namespace quorin::reception {

// At a hospital's installation, after the conversion of its DBF registry:
// every case whose own or whose ward stays' federal result (RSLT) or outcome
// (ISHOD) the conversion left empty, listed in the act with its history
// number, surname and the package's code that found no federal one. Such a
// case would go out with an empty code and the fund refuses the whole file
// for it, so the hospital mends its reference or the case before it sends.
// Nothing is written when every code was converted.
void listCasesWithoutFederalCodes(ReceptionContext& ctx, std::int32_t repn);

} // namespace quorin::reception
