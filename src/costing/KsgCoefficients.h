#pragma once

#include "costing/KsgLookups.h"
#include "costing/KsgQueries.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorin::db {
class Row;
}

namespace quorin::costing {

class CostDriver;

// What the rules of a stay's candidates look up once for the stay, at the
// first candidate that needs it.
struct KsgStayLookups {
    std::optional<double> antimicrobial;
    std::optional<bool> polytrauma;
    std::optional<PolytraumaKsg> polytraumaKsg;
    std::optional<std::string> ecoStages;
};

// What the rules of a KSG candidate see.
struct KsgCandidateContext {
    KsgVersion version;
    const db::Row& stay;      // the cost cursor row
    const db::Row& service;   // the row of the service query it was found through
    const db::Row& candidate; // the row of the candidate query
    int countedDays = 0;      // countTreatmentDays of the stay
    int kd = 0;               // the stay's days (the working days of its day-care services)
    int ts = 1;               // 1 round-the-clock care, 5 day care
    const std::vector<std::string>& criteria; // the stay's criteria, "rbs" included
    KsgStayLookups& lookups;                  // kept by the grouping for the stay
};

// A KSG candidate as its rules price it.
struct KsgCandidatePrice {
    std::string ksgId;
    int priority = 0;
    bool surgical = false;
    int ovlong = 0;
    Money baseCost; // the KSG's cost at the stay's level of care, rounded to kopecks
    Money cost;
    Money costSf;   // the stay's cost as the hospital claims it, rounded to kopecks
    double kslp = 1.0;
    double timeFactor = 1.0;
    double interruptFactor = 1.0;
    std::string calcText; // calculation text
    std::string kfCom;    // coefficient list
};

// The special rules and factors of a candidate, by the rules of the
// context's version: price holds what the grouping read from the candidate
// row (KSG, priority, surgical flag, OVLONG, base cost) and leaves with the
// candidate's KSG (polytrauma may replace it), priority, factors, kslp (at
// most 1.8), interruption factor, cost, calculation text and coefficient list.
void priceKsgCandidate(CostDriver& driver, const KsgCandidateContext& context, KsgCandidatePrice& price);

// The length class of a stay of so many days: 1 up to 3 days, 2 up to 10,
// 3 up to 20, 4 up to 30, and 255 (no class) above.
int durationClass(int days);

// The id of the KOEFF row of the type (NPR or VIDIR_NPR) valid on the date
// whose value lies closest to the value, within 1.1e-7; empty when none.
std::string findKoeffId(CostDriver& driver, int type, DateTime date, double value);

// A coefficient as calculation texts and coefficient lists write it: the
// shortest text of at most 15 significant digits, with ".".
std::string coefficientText(double value);

// One entry of a coefficient list: "t=" id ",k=" value ";".
std::string kfEntry(CostDriver& driver, int type, DateTime date, double value);

} // namespace quorin::costing
