#pragma once

#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <vector>

// What the XML import tells the reception about the cases it loaded: the
// hospital's own sums of each case, and the cases it could not place.
namespace quorin::common {

// One ward stay of a loaded case as the hospital submitted it.
struct oPacientSl {
    int slNo = 0;        // the stay's number in date order, from 1
    Money sumM;          // SL/SUM_M
    double sumvOne = 0;  // SL/SUMV_ONE, 0 when missing or no number
};

// One loaded case.
struct oPacient {
    std::int32_t idIll = 0;       // the new STACION.ID_ILL
    std::string idPac;            // PACIENT/ID_PAC
    std::string nhistory;         // NHISTORY of the case's first ward stay
    std::vector<oPacientSl> wardStays;
};

// A case the import could not place (an unknown insurer).
struct rOsh {
    std::string errorText;
    std::string nomib;
    std::string family; // upper-cased
};

// A case of the run's hospital type, payment kind and population that a load
// leaves out, for the act: the hospital's invoice may still count it.
struct rCaseLeftOut {
    std::string number; // the history number, or the record's own mark when it has none
    std::string family, name, father;
    std::string reason; // "не загружен: ..."
};

} // namespace quorin::common
