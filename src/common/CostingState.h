#pragma once

#include "common/KsgCase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorin::common {

// A ward stay left without a price, with the reason the act prints.
struct rNull {
    std::int32_t idIll = 0; // case (ID_ILL)
    std::int32_t mtlId = 0; // ward stay (MTL.ID)
    std::string message;
};

// The values of the ward stay being priced, one per MTL column they fill.
struct MtlCostVals {
    int KD = 0; // treatment days; also written as KDFMTL
    int KDOMS = 0;
    int KDMES = 0;
    int KDSvMES = 0;
    int KDNOT = 0;
    int MOD_KD = 0;
    Money OCNCOST; // cost of the stay
    Money OCNCOSTPOMES;
    Money OCNCOSTSVMES;
    Money COSTINTENSIV;
    Money FFOMS_COST; // column MOD_FFOMS_COST
    Money VIDIR_COST; // column MOD_VIDIR_COST
    Money MOD_TRAIN_COST;
    Money ONECH_COST;
    double COP1COST = 0; // additional costs; DOPCOST is their sum
    double COP2COST = 0;
    double COP3COST = 0;
    double DOPCOST = 0;
    double KF = 0;              // group coefficient, column KF_COST
    std::string KSG_ID;         // chosen KSG or high-tech tariff id; "0" when none
    std::string UR_COST;        // level of care
    std::string CALC_COMMENT;
    std::string CALC_KF;        // applied coefficients

    // Every stay starts from nothing: no value of the previous stay may reach
    // the row of this one.
    void resetForStay() { *this = MtlCostVals{}; }
};

// The running totals of the case whose stays are being priced.
struct CaseCostVals {
    int KDMTL = 0;           // the stays' days
    Money OCNCOSTMTL;        // the stays' costs
    double COPALLCOSTMTL = 0; // the stays' additional costs
    double MTLCOSTMTL = 0;   // both together
};

// What the costing carries from one ward stay to the next during a run, and
// from one run to the next where the actions that start runs say so.
struct CostingState {
    // The operation-cost analysis file of round-the-clock care.
    bool analizOperatOn = false;
    std::string analizOperatPath;

    MtlCostVals mtlCostVals;
    CaseCostVals caseCostVals;
    std::int32_t lastCostedCase = 0; // case of the previous call
    bool ksgPending = false;         // the grouping holds a case that is not finished yet
    std::int32_t ksgCaseId = 0;      // the case the grouping holds
    std::int32_t curCaseId = 0;      // case the grouping or the high-tech tariff handled last
    DateTime dischargeMonthStart;    // the discharge month of the current case: the
    DateTime dischargeMonthEnd;      // validity window of every reference look-up

    // The case lists of the KSG grouping: the held case's groups of stays
    // with their candidates, and the (stay, KSG) pairs of its history.
    std::vector<rLMKB> lmkbGroups;
    std::vector<ksgCombo> writtenKsgPairs;

    // Stays left without a price; emptied by the actions that start runs.
    std::vector<rNull> zeroCostCases;

    // Before each cost loop.
    void startCostLoop()
    {
        ksgPending = false;
        ksgCaseId = 0;
        curCaseId = 0;
        clearKsgCase();
    }

    // The grouping starts collecting the stays of a case.
    void startKsgCase(std::int32_t idIll)
    {
        clearKsgCase();
        ksgCaseId = idIll;
        ksgPending = true;
    }

private:
    void clearKsgCase()
    {
        lmkbGroups.clear();
        writtenKsgPairs.clear();
    }
};

} // namespace quorin::common
