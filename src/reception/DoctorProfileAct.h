#pragma once

#include "reception/Reception.h"

#include <cstdint>

namespace quorin::reception {

// At a hospital's installation, after the conversion of its DBF registry:
// every ward stay whose doctor (VR_FIO) the load found in no row of VRACHI,
// and every one whose profile gives no federal profile (FED_TO_VIDIR and
// PROFIL_BED on the discharge day), listed in the act with the case's
// history number, surname and the package's value that found nothing. Such
// a stay would go out with an empty IDDOKT, CODE_MD or PROFIL, and the fund
// refuses the case for it, so the hospital mends its reference or the case
// before it sends. Nothing is written when every stay has both.
void listStaysWithoutDoctorOrProfile(ReceptionContext& ctx, std::int32_t repn);

} // namespace quorin::reception
