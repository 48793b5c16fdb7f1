#pragma once

#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::costing {

// One KSG candidate of a ward stay.
struct rGRP {
    std::int16_t gr = 0;  // KSG group; 0 for a stay's best added without acceptance
    std::int16_t sgr = 0; // subgroup; -1: the group coefficient applies to the candidate itself
    double kf = 0;        // group coefficient
    std::int32_t uslId = 0; // the service (OPERAT.ID) it was found through; 0 without one
    std::int32_t mtlId = 0; // ward stay (MTL.ID)
    std::string ksgId;      // "0" when none
    Money pairCost;         // the sum of both costs once paired
    Money cost;             // base cost × kslp × interruptFactor
    Money baseCost;         // the KSG's cost at the stay's level of care
    double kslp = 0;
    double timeFactor = 0;
    double interruptFactor = 0;
    Money uslCostSum; // the tariffs of the stay's services
    Money costSf;     // the stay's cost as the hospital claims it
    double appliedKf = 1.0;
    std::int16_t kd = 0;   // the stay's treatment days
    std::int16_t prOms = 0;
    std::string urCost;    // the stay's level of care
    std::string comment;   // calculation comment
    std::string kfCom;     // applied coefficients, "t=" id ",k=" value ";" each
    std::uint8_t kfType = 11;
    std::int16_t link = -2; // index of the paired candidate; -2 unpaired, -1 never paired
    std::uint8_t priority = 0;
};

// The ward stays of a case whose main diagnoses begin with one character.
struct rLMKB {
    std::string diagLetter;
    std::int32_t firstMtlId = 0; // the stay that opened the group
    std::vector<rGRP> candidates; // in the order added; a stay's candidates stand together
};

// A (ward stay, KSG) pair already in MTL_CALC_HISTORY for the current case.
struct ksgCombo {
    std::int32_t mtlId = 0;
    std::string ksgId;
};

// A service of the held case: its ward stay and trimmed code.
struct KsgCaseService {
    std::int32_t mtlId = 0;
    std::string code;
};

} // namespace quorin::costing
