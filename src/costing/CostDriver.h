#pragma once

#include "common/Choices.h"
#include "common/CostingState.h"
#include "common/KeptAnswers.h"
#include "costing/KsgQueries.h"
#include "costing/StayFacts.h"
#include "costing/TreatmentDays.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::db {
class Row;
class Statement;
class Transaction;
}
namespace quorin::ui {
class Ui;
}
namespace quorin::common {
struct ActTotals;
}

namespace quorin::costing {

// The costing's part of the run state and the records it keeps.
using common::CaseCostVals;
using common::CostingState;
using common::KsgCaseService;
using common::ksgCombo;
using common::MtlCostVals;
using common::rGRP;
using common::rLMKB;
using common::rNull;

// What the run tells the costing about the stays of one cost loop.
struct CostRunInputs {
    common::PaymentKind payKind = common::PaymentKind::Oms; // of the stays
    // The two flags of ExchangeState as the cost stage finds them; they are
    // not one fact said twice. xmlExchange is the run's route at that point:
    // set, a stay is priced whatever its PROFILE. sourceFormat is where the
    // registry came from: Xml counts a service's stents by its MULTI. An
    // accepted registry of DBF origin is priced with xmlExchange set and
    // sourceFormat Dbf; the same registry formed at the hospital, with
    // xmlExchange clear.
    bool xmlExchange = false;
    common::SourceFormat sourceFormat = common::SourceFormat::None;
    std::int64_t curLpuId = 0; // the hospital of the run
    std::string yearText{};    // the year field of the main window
    int month = 1;             // the month chosen in the main window, 1-12
    DateTime periodStart{};    // dPS of the reporting period
};

class CostDriver;

// The KSG grouping of a stay and the completion of a case. The driver calls
// them through this table, so that a test can watch them.
struct KsgSeams {
    std::function<void(CostDriver&, const db::Row&)> groupKsg2019;
    std::function<void(CostDriver&, const db::Row&)> groupKsg2021;
    std::function<void(CostDriver&)> finishCaseKsg;

    // groupKsg2019, groupKsg2021 and finishCaseKsg of Ksg.h.
    static KsgSeams standard();
};

// The hospital type of a cost cursor row: its registry's TIP_STAC.
common::StacType stacTypeOf(const db::Row& row);

// The ward-stay update of a run: the full form, or for the year 2014 the form
// without the coefficient, comment, coefficient list and base cost.
const char* mtlUpdateSql(std::string_view yearText);

// The update of a case's totals (ibqUpStac): KDMTL and COPALLCOSTMTL as
// given (:p_KDMTL, :p_CopAllCostMTL), OCNCOSTMTL and MTLCOSTMTL the sums of
// the costs of its stays of payment kind :oplat; the case is :p_id_ill.
const char* caseTotalsSql();

// Prices the ward stays of a cost loop, one call per row of the cost cursor,
// in the cursor's order (by discharge, case and stay number). Statements are
// prepared at their first use and kept for the loop. Database errors pass to
// the caller.
class CostDriver {
public:
    // yearText must be a year; the inputs stay fixed for the driver's life.
    CostDriver(db::Transaction& transaction, ui::Ui& ui, CostingState& state, common::ActTotals& actTotals,
               CostRunInputs inputs, KsgSeams seams = KsgSeams::standard());
    ~CostDriver();
    CostDriver(const CostDriver&) = delete;
    CostDriver& operator=(const CostDriver&) = delete;

    // Prices the stay of the cursor row. The caller has reset the stay values
    // and counted KD. Null means the cursor has passed its last row while a
    // case is pending: the call then only completes that case.
    void calcMtlCost(const db::Row* row);

    // The level of care of the stay, also kept as UR_COST; "ERR" (and an
    // entry in zeroCostCases) when the plan gives none.
    std::string getCareLevel(const db::Row& row);
    // The high-tech care tariff of the stay.
    void calcVmp(const db::Row& row);
    // The diagnosis code used for reference look-ups.
    std::string mapMkbCode(std::string_view diag);

    // Treatment days at the run's hospital.
    int countTreatmentDays(common::StacType stacType, DateTime dateBegin, DateTime dateEnd);

    CostingState& state() { return state_; }
    ui::Ui& ui() { return ui_; }
    const CostRunInputs& inputs() const { return inputs_; }
    int year() const { return year_; }
    HolidayCalendar& calendar() { return calendar_; }
    db::Transaction& transaction() { return transaction_; }
    // What the grouping and the writing ask of the loop's stays and cases.
    StayFacts& stayFacts() { return stayFacts_; }
    // The run's ward-stay update (mtlUpdateSql).
    db::Statement& ibqUpMTL();
    // Writes the totals of a case of the run's payment kind: its bed days and
    // additional costs as given, its costs as the sums of its stays'.
    void ibqUpStac(std::int32_t idIll, int kdMtl, double copAllCostMtl);

    // The statement of this SQL text, prepared at its first use and kept for
    // the loop.
    db::Statement& statement(const std::string& sql, const char* step);
    // The rows of a reference table the program never writes, read at the
    // first use and kept for the loop.
    const std::vector<db::Row>& referenceRows(const std::string& sql, const char* step);
    // The column of SPR_KSG_COST that holds the costs of a level of care: a
    // cost column the database lists, matched to the trimmed level without
    // regard to case, as the database spells it. A level that names none is
    // an error that names the level.
    std::string ksgCostColumn(std::string_view level);

    // What the KSG candidate query binds (ksgCandidateQuery), each value
    // under its parameter.
    struct KsgQuestion {
        std::vector<std::string> criteria;
        std::vector<std::string> complications;
        std::vector<std::string> secondaries; // secondary diagnoses
        int ageGroup = 0;
        int lengthClass = 0;
        std::string mkb;
        std::optional<std::int64_t> sex;
        DateTime monthStart; // of the discharge
        DateTime monthEnd;
        int oplat = 0;
        std::optional<std::int64_t> lpu;
        int ts = 0;
        std::optional<std::int64_t> fractions;
        std::string service; // USLUG
        auto operator<=>(const KsgQuestion&) const = default;
        auto parameters() const
        {
            using common::named;
            return std::tuple{named(kCriterionParam, criteria), named(kComplicationParam, complications),
                              named(kSecondaryParam, secondaries), named("vozr", ageGroup),
                              named("LOS", lengthClass), named("MKB", mkb), named("POL", sex),
                              named("DBEG", monthStart), named("DEND", monthEnd), named("OPLAT", oplat),
                              named("lpu", lpu), named("TS", ts), named("fractions", fractions),
                              named("USLUG", service)};
        }
    };
    using KsgAnswers = common::KeptAnswers<std::vector<db::Row>, KsgQuestion>;
    // The KSG rules that fit a stay of these values, priced in the cost
    // column: read at the first stay that asks and kept for the loop, since
    // many stays of a month ask the same.
    const std::vector<db::Row>& ksgCandidates(KsgVersion version, const std::string& costColumn,
                                              const KsgQuestion& question);

    // What the accompanying-disease coefficients question binds
    // (ksgCopKfQuery), each value under its parameter.
    struct CopKfQuestion {
        int age = 0; // in years
        DateTime monthStart; // of the discharge
        DateTime monthEnd;
        std::vector<std::string> diagnoses; // secondary, as DIAGS holds them, each once
        auto operator<=>(const CopKfQuestion&) const = default;
        auto parameters() const
        {
            using common::named;
            return std::tuple{named("vozr", age), named("dbeg", monthStart), named("dend", monthEnd),
                              named(kCopDiagnosisParam, diagnoses)};
        }
    };
    // The distinct coefficients (KF) of COP_KF that fit a stay of these
    // values: read at the first stay that asks and kept for the loop.
    const std::vector<db::Row>& copKfCoefficients(const CopKfQuestion& question);

private:
    // What the plan, hospital and level tables answered the loop, each under
    // the parameters of its statement.
    struct CareLevelAnswers {
        // The level by the plan of the discharge month (before 2020).
        struct PlanByMonth {
            std::int64_t lpu;
            int ts;
            int oplat;
            std::optional<std::int64_t> profile;
            int month;
            int year;
            auto operator<=>(const PlanByMonth&) const = default;
            auto parameters() const
            {
                using common::named;
                return std::tuple{named("lpu", lpu), named("ts", ts), named("oplat", oplat), named("prof", profile),
                                  named("M", month), named("year", year)};
            }
        };
        common::KeptAnswers<std::optional<std::string>, PlanByMonth> planByMonth;
        // Whether the hospital is of federal subordination.
        struct Federal {
            std::int64_t lpu;
            auto operator<=>(const Federal&) const = default;
            auto parameters() const { return std::tuple{common::named("lpu", lpu)}; }
        };
        common::KeptAnswers<bool, Federal> federal;
        // The plan's level (from 2020).
        struct PlanLevel {
            std::int64_t lpu;
            int oplat;
            int ts;
            std::optional<std::int64_t> profile;
            int year;
            auto operator<=>(const PlanLevel&) const = default;
            auto parameters() const
            {
                using common::named;
                return std::tuple{named("LPU", lpu), named("OPLAT", oplat), named("TS", ts), named("PROF", profile),
                                  named("year", year)};
            }
        };
        common::KeptAnswers<std::optional<std::int64_t>, PlanLevel> planLevel;
        // The level of care of a plan's level on the discharge day at the
        // hospital (its code as a text).
        struct LevelOfPlan {
            std::int64_t levelPlan;
            DateTime outStac;
            std::string lpuCode;
            auto operator<=>(const LevelOfPlan&) const = default;
            auto parameters() const
            {
                using common::named;
                return std::tuple{named("LEVEL_PLAN", levelPlan), named("OUT_STAC", outStac),
                                  named("LPU_CODE", lpuCode)};
            }
        };
        common::KeptAnswers<std::optional<std::string>, LevelOfPlan> levelOfPlan;
    };

    void priceStay(const db::Row& row);
    void leaveUndated(const db::Row& row, const std::string& missing);
    void zeroDaysAndCosts();
    void groupKsg(const db::Row& row);
    void writeStay(const db::Row& row);
    void writeCaseTotals(const db::Row& row);
    void keepMekBedDays(const db::Row& row);

    db::Transaction& transaction_;
    ui::Ui& ui_;
    CostingState& state_;
    common::ActTotals& actTotals_;
    const CostRunInputs inputs_;
    const KsgSeams seams_;
    const int year_;
    const bool year2014_;
    HolidayCalendar calendar_;
    StayFacts stayFacts_;
    // Prepared statements by their SQL text.
    std::unordered_map<std::string, std::unique_ptr<db::Statement>> statements_;
    std::unordered_map<std::string, std::vector<db::Row>> referenceRows_;
    CareLevelAnswers careLevels_;
    // The KSG candidates by the version and cost column of their query.
    std::map<std::pair<KsgVersion, std::string>, KsgAnswers> ksgCandidates_;
    common::KeptAnswers<std::vector<db::Row>, CopKfQuestion> copKfCoefficients_;
};

} // namespace quorin::costing
