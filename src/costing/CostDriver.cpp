/*
 * Takes the stays of a costing run one at a time, prices each and writes the results to the stay
 * and its case. A stay with a MEK mark keeps its days, one without a date is written unpriced, and
 * the others go to grouping or to the VMP calculation. The steps share state_: the values of the
 * current stay, the running totals of its case and the case the grouping holds. The stays of a
 * case must come together, and a last call with a null row is needed to finish a case still held.
 * Statements and reference answers are kept for the whole run.
 */
#include "costing/CostDriver.h"

#include "common/ActState.h"
#include "common/DateUtils.h"
#include "common/ReportPeriod.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/Ksg.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorin::costing {
namespace {

// The ward-stay update; the form of 2014 leaves out the coefficient, the
// comment, the coefficient list and the base cost.
const std::string kUpMtlHead =
    "update mtl set KD = :p_KD, KDFMTL=:p_KDFMTL, OCNCOST = :p_Ocncost, DOPCOST = :p_dopcost,\n"
    "COP1COST= :p_cop1cost, COP2COST= :p_cop2cost, COP3COST= :p_cop3cost, PR_OMS = :p_OMS,\n"
    "KDOMS = :p_KDOMS, KDMES = :p_KDMES, KDSvMES = :p_KDSvMES, KDNOT = :p_KDNOT,\n"
    "OCNCOSTPOMES = :p_OCNCOSTPOMES, OCNCOSTSVMES = :p_OCNCOSTSVMES, COSTINTENSIV = :p_COSTINTENSIV,\n"
    "APP_COST = :p_APP_COST, mod_ffoms_cost = :p_FFOMS_COST, mod_vidir_cost = :p_VIDIR_COST,\n"
    "mod_kd = :p_MOD_KD, MOD_TRAIN_COST = :p_MOD_TRAIN_COST, KSG_ID=:p_ksg_id,\n";
const std::string kUpMtl = kUpMtlHead +
                           "ONECH_COST=:p_onech_cost, KF_COST=:KF, UR_COST=:UR_COST,\n"
                           "CALC_COMMENT=:comment, CALC_KF=:KF_COM, ksg_base_cost = :p_baseCost, TARIF = :P_TARIF\n"
                           "where id = :p_id";
const std::string kUpMtl2014 = kUpMtlHead +
                               "ONECH_COST=:p_onech_cost, UR_COST=:UR_COST,\n"
                               "TARIF = :P_TARIF\n"
                               "where id = :p_id";
// The sum of the case's stays is read once for both columns that take it.
constexpr const char* kUpStac =
    "merge into stacion s\n"
    "using (select sum(m.ocncost) ocncost from mtl m where m.id_ill=:p_id_ill and m.oplat=:oplat) t\n"
    "on s.id_ill = :p_id_ill\n"
    "when matched then update set\n"
    "s.KDMTL = :p_KDMTL,\n"
    "s.OCNCOSTMTL = t.ocncost,\n"
    "s.COPALLCOSTMTL = :p_CopAllCostMTL,\n"
    "s.MTLCOSTMTL = t.ocncost";
constexpr const char* kUpKdMekMtl =
    "update MTL m set m.kdoms=:KD, m.kd=:KD, m.KDFMTL=:KD, m.KDMES=:KD where m.id=:id";
constexpr const char* kUpKdMekStac = "update STACION s set s.KDMTL=:KDMTL where s.id_ill=:id_ill";
// A stay left without a price: no days, no costs, no KSG, and why.
constexpr const char* kUpUnpricedMtl =
    "update MTL m set m.KD=0, m.KDFMTL=0, m.KDOMS=0, m.KDMES=0, m.KDSVMES=0, m.KDNOT=0, m.MOD_KD=0,\n"
    "m.OCNCOST=0, m.DOPCOST=0, m.COP1COST=0, m.COP2COST=0, m.COP3COST=0, m.OCNCOSTPOMES=0, m.OCNCOSTSVMES=0,\n"
    "m.COSTINTENSIV=0, m.APP_COST=0, m.MOD_FFOMS_COST=0, m.MOD_VIDIR_COST=0, m.MOD_TRAIN_COST=0, m.ONECH_COST=0,\n"
    "m.KSG_ID=null, m.UR_COST=null, m.CALC_COMMENT=:comment where m.id=:id";

// Accepts surrounding blanks but nothing else around the number: "2019 " gives 2019, while
// "2019г", an empty text and a number too large for int throw. The constructor calls it, so a
// driver never exists with an unreadable year.
int parseYear(const std::string& yearText)
{
    const std::string text = common::trimText(yearText);
    int year = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    // The error code alone is not enough: from_chars reports success on "2019г" and merely stops
    // at the letter.
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("Год расчёта «" + yearText + "» не является числом");
    return year;
}

std::int32_t id32(const db::Value& value)
{
    return static_cast<std::int32_t>(value.toInt());
}

// KSG_ID of a stay without a KSG or tariff.
const std::string kNoKsg = "0";

double additionalCosts(const MtlCostVals& v)
{
    return v.COP1COST + v.COP2COST + v.COP3COST;
}

// The dates of the stay that are missing, as the act names them; empty when
// it has all three.
std::string missingDates(const db::Row& row)
{
    // Names are joined in the order of the list, so a stay lacking both ends gives "дата начала
    // МТЛ, дата окончания МТЛ". The text goes unchanged into the stay's comment.
    std::string missing;
    for (const auto& [column, name] : {std::pair{"STARTD", "дата начала МТЛ"}, std::pair{"FINISH", "дата окончания МТЛ"},
                                       std::pair{"OUT_STAC", "дата выписки"}})
        if (row[column].isNull())
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

} // namespace

KsgSeams KsgSeams::standard()
{
    return {costing::groupKsg2019, costing::groupKsg2021, costing::finishCaseKsg};
}

const char* caseTotalsSql()
{
    return kUpStac;
}

// Compares the text untrimmed, exactly as the constructor does for year2014_. The two must agree,
// since one picks the statement and the other decides which parameters writeStay binds.
const char* mtlUpdateSql(std::string_view yearText)
{
    return (yearText == "2014" ? kUpMtl2014 : kUpMtl).c_str();
}

common::StacType stacTypeOf(const db::Row& row)
{
    return common::StacType{static_cast<int>(row["tip_stac"].toInt())};
}

// The years are read from the member inputs_, as the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so inputs_ must stay declared
// ahead of year_ and year2014_.
CostDriver::CostDriver(db::Transaction& transaction, ui::Ui& ui, CostingState& state, common::ActTotals& actTotals,
                       CostRunInputs inputs, KsgSeams seams)
    : transaction_(transaction),
      ui_(ui),
      state_(state),
      actTotals_(actTotals),
      inputs_(std::move(inputs)),
      seams_(std::move(seams)),
      year_(parseYear(inputs_.yearText)),
      year2014_(inputs_.yearText == "2014"),
      calendar_(transaction),
      stayFacts_(transaction)
{
}

CostDriver::~CostDriver() = default;

// Keeps one prepared statement for each SQL text. Callers with the same text share it along with
// any values bound earlier, and the step name counts only when the statement is first made.
db::Statement& CostDriver::statement(const std::string& sql, const char* step)
{
    auto& slot = statements_[sql];
    // If preparing throws, the slot stays empty and the next call tries again.
    if (!slot)
        slot = std::make_unique<db::Statement>(transaction_, sql, step);
    return *slot;
}

// The SQL text is the whole key and nothing is bound, so this suits only queries without
// parameters on tables that do not change during the run.
const std::vector<db::Row>& CostDriver::referenceRows(const std::string& sql, const char* step)
{
    // Looked up by presence, so a query that returned no rows is remembered too and not run again.
    const auto found = referenceRows_.find(sql);
    if (found != referenceRows_.end())
        return found->second;
    auto rows = db::Statement(transaction_, sql, step).all();
    return referenceRows_.emplace(sql, std::move(rows)).first->second;
}

// Answers are kept apart by version and cost column, then by question. The SQL also varies with
// the number of criteria, complications and secondary diagnoses, so each combination of sizes has
// a statement of its own.
const std::vector<db::Row>& CostDriver::ksgCandidates(KsgVersion version, const std::string& costColumn,
                                                      const KsgQuestion& question)
{
    auto& answers = ksgCandidates_[{version, costColumn}];
    const auto prepare = [&]() -> db::Statement& {
        return statement(ksgCandidateQuery(version, costColumn, question.criteria.size(),
                                           question.complications.size(), question.secondaries.size()),
                         "Группировка КСГ");
    };
    return answers(question, prepare, [](db::Statement& s) { return s.all(); });
}

const std::vector<db::Row>& CostDriver::copKfCoefficients(const CopKfQuestion& question)
{
    const auto prepare = [&]() -> db::Statement& {
        return statement(ksgCopKfQuery(question.diagnoses.size()), "Группировка КСГ");
    };
    return copKfCoefficients_(question, prepare, [](db::Statement& s) { return s.all(); });
}

db::Statement& CostDriver::ibqUpMTL()
{
    return statement(mtlUpdateSql(inputs_.yearText), "Запись стоимости МТЛ");
}

int CostDriver::countTreatmentDays(common::StacType stacType, DateTime dateBegin, DateTime dateEnd)
{
    return calendar_.countTreatmentDays(stacType, dateBegin, dateEnd, inputs_.curLpuId);
}

void CostDriver::calcMtlCost(const db::Row* row)
{
    if (!row) {
        if (state_.ksgPending)
            seams_.finishCaseKsg(*this);
        return;
    }
    auto& v = state_.mtlCostVals;
    const std::string missing = missingDates(*row);
    // The level needs the discharge date, so it is asked only when no date is missing. This comes
    // before the MEK test, so a MEK stay with all its dates has its level worked out too.
    if (missing.empty())
        v.UR_COST = getCareLevel(*row);
    const bool isMek = (*row)["is_mek"].intOr(0) == 1;
    if (isMek) {
        // The stay keeps its days and is not priced; a case still pending
        // before it is complete now.
        if (state_.ksgPending)
            seams_.finishCaseKsg(*this);
        // Read again because finishing the case may have changed it; days are written only when
        // the grouping holds nothing.
        if (!state_.ksgPending)
            keepMekBedDays(*row);
    } else if (!missing.empty()) {
        leaveUndated(*row, missing);
    } else {
        priceStay(*row);
        // Must follow priceStay, which sets the month's end. A discharge in December 2015 ends its
        // month before 2016 and is written here; from January 2016 only VMP stays are, and the
        // rest are left to the grouping.
        const bool directWrite =
            state_.dischargeMonthEnd < DateTime::fromDate(2016, 1, 1) || inputs_.payKind == common::PaymentKind::Vmp;
        if (!state_.ksgPending && directWrite) {
            writeStay(*row);
            writeCaseTotals(*row);
        }
    }
    // Set last, because the totals compare a stay with it to see whether a new case begins. Set
    // earlier, a new case would go on adding to the sums of the one before.
    state_.lastCostedCase = id32((*row)["ID_ILL"]);
}

// Without one of its dates a stay has no days and no period for the rules:
// it is written without a price, the act's list of such stays names the
// date, and the rest of the loop goes on.
void CostDriver::leaveUndated(const db::Row& row, const std::string& missing)
{
    const std::int32_t idIll = id32(row["ID_ILL"]);
    // A held case is finished only when this stay belongs to another one; further stays of the
    // same case may still come.
    if (state_.ksgPending && state_.ksgCaseId != idIll)
        seams_.finishCaseKsg(*this);
    const std::string note = "Не указана " + missing;
    statement(kUpUnpricedMtl, "Запись стоимости МТЛ").set("comment", note).set("id", row["ID"]).execute();
    state_.zeroCostCases.push_back({idIll, id32(row["ID"]), note});
    // A case the grouping holds gets its totals when it is finished.
    if (!state_.ksgPending)
        writeCaseTotals(row);
}

void CostDriver::zeroDaysAndCosts()
{
    auto& v = state_.mtlCostVals;
    v.KD = v.KDOMS = v.KDMES = v.KDSvMES = v.KDNOT = 0;
    v.OCNCOST = Money();
    v.COP1COST = v.COP2COST = v.COP3COST = v.DOPCOST = 0;
}

// Clears what the previous stay left in the shared values, then prices by payment kind. A payment
// kind without a branch keeps a zero cost and no KSG, and so loses its days at the end.
void CostDriver::priceStay(const db::Row& row)
{
    auto& v = state_.mtlCostVals;
    // In an XML exchange run a stay is priced even without a bed profile.
    const bool hasBedProfile = row["PROFILE"].intOr(0) != 0 || inputs_.xmlExchange;
    if (hasBedProfile && !common::trimText(row["KOD_MES"].textOr("")).empty())
        v.COP1COST = v.COP2COST = v.COP3COST = v.DOPCOST = 0;
    if (hasBedProfile) {
        v.KSG_ID = kNoKsg;
        v.OCNCOST = Money();
        v.CALC_COMMENT.clear();
        v.CALC_KF.clear();
        v.KF = 1.0;
        // The month's bounds are set once for a case: while curCaseId names it, later stays keep
        // the month of the stay that set them, so one case is not split between rule sets.
        if (id32(row["ID_ILL"]) != state_.curCaseId) {
            const DateTime outStac = row["OUT_STAC"].toDate();
            state_.dischargeMonthStart = monthStart(outStac);
            state_.dischargeMonthEnd = common::monthEndDate(outStac);
        }
        switch (inputs_.payKind) {
        case common::PaymentKind::Oms:
        case common::PaymentKind::Rehab: groupKsg(row); break;
        case common::PaymentKind::Vmp: calcVmp(row); break;
        default: break;
        }
        v.COSTINTENSIV = Money();
    } else {
        zeroDaysAndCosts();
    }
    // A stay without a price has no days either.
    if (v.OCNCOST == Money() && v.KSG_ID == kNoKsg)
        zeroDaysAndCosts();
    if (inputs_.payKind == common::PaymentKind::Vmp)
        v.ONECH_COST = Money();
}

// The collection of a KSG case: a case is complete when a stay of another
// case comes (or the cursor ends, see calcMtlCost); a stay with a level of
// care and without MEK sums starts a case the grouping does not hold yet.
void CostDriver::groupKsg(const db::Row& row)
{
    const std::int32_t idIll = id32(row["ID_ILL"]);
    // The held case has to be finished before startKsgCase below takes up the new one.
    if (state_.ksgPending && idIll != state_.ksgCaseId)
        seams_.finishCaseKsg(*this);
    if (hasCareLevel(state_.mtlCostVals.UR_COST) && row["is_mek"].intOr(0) == 0 && state_.ksgCaseId != idIll)
        state_.startKsgCase(idIll);
    // The month's end picks the rules: a discharge in December 2020 gives 31.12.2020 and the 2019
    // grouping, one in January 2021 gives 31.01.2021 and the 2021 grouping.
    if (state_.dischargeMonthEnd < DateTime::fromDate(2021, 1, 1))
        seams_.groupKsg2019(*this, row);
    else
        seams_.groupKsg2021(*this, row);
    state_.curCaseId = idIll;
}

void CostDriver::writeStay(const db::Row& row)
{
    auto& v = state_.mtlCostVals;
    // From the period of June 2013 amounts are rounded in place, so the stay's row, the act's
    // total and the case totals that follow start from the same figures. Earlier periods keep them
    // unrounded.
    if (common::periodStartMonth(inputs_.periodStart) >= DateTime::fromDate(2013, 6, 1)) {
        for (Money* amount : {&v.OCNCOST, &v.OCNCOSTPOMES, &v.OCNCOSTSVMES, &v.COSTINTENSIV, &v.FFOMS_COST,
                              &v.VIDIR_COST, &v.MOD_TRAIN_COST, &v.ONECH_COST})
            *amount = common::roundKopecksHalfUp(*amount);
        for (double* amount : {&v.COP1COST, &v.COP2COST, &v.COP3COST})
            *amount = common::roundHalfUp(2, *amount);
    }
    auto& up = ibqUpMTL();
    up.clearParams(); // what this write does not bind is written as null
    // KD fills two columns, and DOPCOST is summed afresh from the three additional costs, not
    // taken from the DOPCOST value in the state.
    up.set("p_KD", v.KD)
        .set("p_KDFMTL", v.KD)
        .set("p_OCNCOST", v.OCNCOST)
        .set("p_DOPCOST", additionalCosts(v))
        .set("p_COP1COST", v.COP1COST)
        .set("p_COP2COST", v.COP2COST)
        .set("p_COP3COST", v.COP3COST)
        .set("p_OMS", row["OMS"])
        .set("p_KDOMS", v.KDOMS)
        .set("p_KDMES", v.KDMES)
        .set("p_KDSvMES", v.KDSvMES)
        .set("p_KDNOT", v.KDNOT)
        .set("p_id", row["ID"])
        .set("p_OCNCOSTPOMES", v.OCNCOSTPOMES)
        .set("p_OCNCOSTSVMES", v.OCNCOSTSVMES)
        .set("p_COSTINTENSIV", v.COSTINTENSIV)
        .set("p_APP_COST", 0)
        .set("p_FFOMS_COST", v.FFOMS_COST)
        .set("p_VIDIR_COST", v.VIDIR_COST)
        .set("p_MOD_KD", v.MOD_KD)
        .set("p_MOD_TRAIN_COST", v.MOD_TRAIN_COST)
        .set("p_ksg_id", v.KSG_ID)
        .set("p_onech_cost", v.ONECH_COST);
    // The 2014 form has no KF or comment parameter. Its UR_COST is left unbound and so is written
    // as null.
    if (!year2014_)
        up.set("KF", v.KF).set("UR_COST", v.UR_COST).set("comment", v.CALC_COMMENT);
    up.execute();
    // priceStay clears the comment only for stays it prices, so without this a stay lacking a bed
    // profile would be written with the comment of the one before.
    if (!year2014_)
        v.CALC_COMMENT.clear();
    actTotals_.computedTotal += v.OCNCOST + Money::fromDouble(additionalCosts(v));
}

// Adds the stay to its case and writes the totals so far, so the last stay's write stands: stays
// of 3 and 4 days leave 3, then 7. The stay itself must be written first, because the statement
// sums the main cost from the stays' rows.
void CostDriver::writeCaseTotals(const db::Row& row)
{
    const auto& v = state_.mtlCostVals;
    auto& c = state_.caseCostVals;
    const std::int32_t idIll = id32(row["ID_ILL"]);
    if (idIll != state_.lastCostedCase)
        c = CaseCostVals{};
    c.KDMTL += v.KD;
    c.OCNCOSTMTL += v.OCNCOST;
    c.COPALLCOSTMTL += additionalCosts(v);
    c.MTLCOSTMTL += v.OCNCOST.toDouble() + additionalCosts(v);
    ibqUpStac(idIll, c.KDMTL, c.COPALLCOSTMTL);
}

void CostDriver::ibqUpStac(std::int32_t idIll, int kdMtl, double copAllCostMtl)
{
    // The inner sum covers only stays of the run's payment kind. Having no grouping, it yields one
    // row even when no stay matches, so the case is still updated, with null sums.
    statement(kUpStac, "Запись итогов случая")
        .set("p_KDMTL", kdMtl)
        .set("p_CopAllCostMTL", copAllCostMtl)
        .set("p_id_ill", idIll)
        .set("oplat", static_cast<int>(inputs_.payKind))
        .execute();
}

void CostDriver::keepMekBedDays(const db::Row& row)
{
    const auto& v = state_.mtlCostVals;
    auto& c = state_.caseCostVals;
    const std::int32_t idIll = id32(row["ID_ILL"]);
    // Only the days are reset here, as this path writes no costs.
    if (idIll != state_.lastCostedCase)
        c.KDMTL = 0;
    c.KDMTL += v.KD;
    // The one KD value goes into four day columns of the stay; the case gets the running sum.
    statement(kUpKdMekMtl, "Койко-дни случая с МЭК").set("KD", v.KD).set("id", row["ID"]).execute();
    statement(kUpKdMekStac, "Койко-дни случая с МЭК").set("KDMTL", c.KDMTL).set("id_ill", idIll).execute();
}

} // namespace quorin::costing
