#include "costing/Ksg.h"

#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/CostDriver.h"
#include "costing/KsgLookups.h"
#include "platform/db/Statement.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorin::costing {
namespace {

constexpr const char* kHistory =
    "insert into MTL_CALC_HISTORY (ID_MTL, KSG_ID, BASE_COST, CALC_COMMENT, CALC_KF, OCNCOST)\n"
    "values (:ID_MTL, :KSG_ID, :BASE_COST, :CALC_COMMENT, :CALC_KF, :OCNCOST)";
constexpr const char* kDeleteKslp = "delete from MTL_KSLP where MTL_ID = :MTL_ID";
constexpr const char* kInsertKslp =
    "INSERT INTO MTL_KSLP (MTL_ID, KOEF_ID, KOEF_VALUE)\n"
    "VALUES (:MTL_ID, :KOEF_ID, :KOEF_VALUE)";

constexpr const char* kStep = "Запись стоимости случая КСГ";

// The share the factors of a KSG may add up to, the group coefficient
// included, before the price is capped.
constexpr double kFactorCap = 1.8;
constexpr std::size_t kCommentLength = 150;

// The KSG's price with these factors, to kopecks.
Money price(const rGRP& c, double factor)
{
    return common::roundKopecksHalfUp(Money::fromDouble(c.baseCost.toDouble() * factor * c.interruptFactor));
}

// The final choice's price: the group coefficient counts only against the
// cap. The factors are decimal, so their sum is taken to ten places.
Money finalPrice(const rGRP& c)
{
    const double share = std::round((c.appliedKf + c.kslp - 1) * 1e10) / 1e10;
    return price(c, share <= kFactorCap ? c.kslp : kFactorCap);
}

// A real number of a coefficient list, "." before the decimals; empty is 0.
double realNumber(std::string_view text)
{
    const std::string trimmed = common::trimText(text);
    if (trimmed.empty())
        return 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        throw std::invalid_argument("«" + trimmed + "» не является числом");
    return value;
}

// A part of a coefficient entry after its "t=" or "k=".
std::string_view afterMark(std::string_view part)
{
    return part.size() > 2 ? part.substr(2) : std::string_view();
}

// The choice of one group of a case's stays: which candidate the group's KSG
// payment goes to, the candidate paired with it, and the candidate (with its
// note) by which each other stay is written.
class GroupChoice {
public:
    GroupChoice(std::vector<rGRP>& candidates, std::vector<std::string>& chosenKsgs)
        : c_(candidates), chosenKsgs_(chosenKsgs)
    {
    }

    void run();
    void write(CostDriver& driver, int& kdMtl) const;

private:
    struct Loss {
        std::size_t candidate = 0;
        std::string note;
    };

    void serviceSums();
    void choose(std::size_t j);
    void replaceChoice(std::size_t j);
    void stayEnds(std::size_t last);
    void lastCandidate();
    bool chosenBefore(const rGRP& c) const
    {
        return std::ranges::find(chosenKsgs_, c.ksgId) != chosenKsgs_.end();
    }
    std::optional<std::size_t> paired() const
    {
        return c_[choice_].link >= 0 ? std::optional<std::size_t>(c_[choice_].link) : std::nullopt;
    }

    std::vector<rGRP>& c_;
    std::vector<std::string>& chosenKsgs_;
    std::size_t choice_ = 0;
    std::size_t stayStart_ = 0;                        // the first candidate of the stay being walked
    std::optional<std::size_t> choiceAtStayStart_;     // the choice when that stay began
    std::map<std::int32_t, Loss> losses_;              // by stay
    std::map<std::int32_t, Loss> lossesAtStayStart_;
    Money chosenPrice_;                                // of the final choice
    std::optional<std::size_t> pairedFinal_;
    Money pairedPrice_;
};

void GroupChoice::run()
{
    for (auto& c : c_)
        c.cost = price(c, c.kslp);
    serviceSums();
    choose(0);
    for (std::size_t j = 1; j < c_.size(); ++j) {
        if (c_[j].mtlId != c_[j - 1].mtlId) {
            stayEnds(j - 1);
            stayStart_ = j;
            choiceAtStayStart_ = choice_;
            lossesAtStayStart_ = losses_;
        }
        const rGRP& x = c_[choice_];
        const rGRP& candidate = c_[j];
        if (candidate.mtlId == x.mtlId) {
            if (candidate.priority < x.priority || (candidate.priority == x.priority && candidate.cost <= x.cost))
                continue;
            // A stay that took the choice from an earlier one keeps it only
            // at no less than the earlier choice's cost.
            if (choiceAtStayStart_ && candidate.cost < c_[*choiceAtStayStart_].cost) {
                losses_ = lossesAtStayStart_;
                choose(*choiceAtStayStart_);
            } else {
                choose(j);
            }
        } else if (candidate.cost > x.cost && (!chosenBefore(candidate) || candidate.link == -1)) {
            replaceChoice(j);
        }
    }
    lastCandidate();
}

// Every candidate of a stay carries the stay's largest service sum.
void GroupChoice::serviceSums()
{
    for (std::size_t first = 0; first < c_.size();) {
        std::size_t end = first;
        Money sum;
        for (; end < c_.size() && c_[end].mtlId == c_[first].mtlId; ++end)
            sum = std::max(sum, c_[end].uslCostSum);
        for (; first < end; ++first)
            c_[first].uslCostSum = sum;
    }
}

void GroupChoice::choose(std::size_t j)
{
    choice_ = j;
    if (c_[j].link >= 0 && !chosenBefore(c_[j]))
        chosenKsgs_.push_back(c_[j].ksgId);
}

// A candidate of a later stay takes the choice: the stay of the choice loses,
// and with it the stay of its paired candidate when that stay is over.
void GroupChoice::replaceChoice(std::size_t j)
{
    const rGRP& x = c_[choice_];
    const rGRP& winner = c_[j];
    losses_[x.mtlId] = {choice_, "; ZERO(" + x.cost.toString() + " (P-" + std::to_string(x.priority) + ") <" +
                                     winner.cost.toString() + " (P-" + std::to_string(winner.priority) + "))"};
    if (const auto y = paired(); y && *y < stayStart_)
        losses_[c_[*y].mtlId] = {*y, "; ZERO(" + c_[*y].cost.toString() + "<" + winner.cost.toString() + ")"};
    choose(j);
}

// A stay that holds neither the choice nor its paired candidate loses by its
// last candidate.
void GroupChoice::stayEnds(std::size_t last)
{
    const std::int32_t stay = c_[last].mtlId;
    const auto y = paired();
    if (c_[choice_].mtlId == stay || (y && c_[*y].mtlId == stay))
        return;
    losses_[stay] = {last, "; ZERO(" + c_[last].cost.toString() + "<" + c_[choice_].cost.toString() + ")"};
}

// The final choice and its paired candidate are priced; the last stay loses
// when it holds neither.
void GroupChoice::lastCandidate()
{
    const rGRP& f = c_[choice_];
    chosenPrice_ = finalPrice(f);
    pairedFinal_ = paired();
    if (pairedFinal_)
        pairedPrice_ = price(c_[*pairedFinal_], c_[*pairedFinal_].kslp);
    const std::size_t last = c_.size() - 1;
    const rGRP& w = c_[last];
    if (w.mtlId != f.mtlId && (!pairedFinal_ || w.mtlId != c_[*pairedFinal_].mtlId)) {
        const Money weighted = Money::fromDouble(w.cost.toDouble() * w.appliedKf);
        losses_[w.mtlId] = {last, "; ZERO(" + weighted.toString() + "<" + f.cost.toString() + ")"};
    }
}

// Each stay once, in the order of the group: the final choice and its pair
// with their prices, every other stay with its losing candidate at cost 0.
void GroupChoice::write(CostDriver& driver, int& kdMtl) const
{
    for (std::size_t first = 0; first < c_.size();) {
        std::size_t end = first;
        while (end < c_.size() && c_[end].mtlId == c_[first].mtlId)
            ++end;
        const std::int32_t stay = c_[first].mtlId;
        rGRP written;
        if (stay == c_[choice_].mtlId) {
            written = c_[choice_];
            written.cost = chosenPrice_;
        } else if (pairedFinal_ && stay == c_[*pairedFinal_].mtlId) {
            written = c_[*pairedFinal_];
            written.cost = pairedPrice_;
        } else {
            const auto loss = losses_.find(stay);
            written = c_[loss != losses_.end() ? loss->second.candidate : end - 1];
            written.cost = Money();
            if (loss != losses_.end())
                written.comment += loss->second.note;
        }
        written.comment = std::string(text::firstCharacters(written.comment, kCommentLength));
        writeMtlCost(driver, written);
        kdMtl += written.kd;
        first = end;
    }
}

// Sets a parameter the statement's text may leave out.
void setIfPresent(db::Statement& statement, std::string_view name, db::Value value)
{
    const auto& names = statement.paramNames();
    if (std::ranges::any_of(names, [&](const std::string& n) { return text::equalsIgnoringAsciiCase(n, name); }))
        statement.set(name, std::move(value));
}

} // namespace

void finishCaseKsg(CostDriver& driver)
{
    auto& state = driver.state();
    int kdMtl = 0;
    std::vector<std::string> chosenKsgs; // spans the groups of the case
    for (auto& group : state.lmkbGroups) {
        if (group.candidates.empty())
            continue;
        GroupChoice choice(group.candidates, chosenKsgs);
        choice.run();
        choice.write(driver, kdMtl);
    }
    driver.ibqUpStac(state.ksgCaseId, kdMtl, 0);
    state.ksgPending = false;
}

void writeMtlCost(CostDriver& driver, const rGRP& c)
{
    auto& up = driver.ibqUpMTL();
    // KF_COST and whatever the update of a run does not bind are written as null.
    up.clearParams();
    up.set("p_KD", c.kd)
        .set("p_KDFMTL", c.kd)
        .set("p_KDOMS", c.kd)
        .set("p_KDMES", c.kd)
        .set("p_KDSvMES", c.kd)
        .set("p_OCNCOST", common::roundKopecksHalfUp(c.cost + c.uslCostSum))
        .set("p_DOPCOST", 0)
        .set("p_COP1COST", 0)
        .set("p_COP2COST", 0)
        .set("p_COP3COST", 0)
        .set("p_KDNOT", 0)
        .set("p_OCNCOSTSVMES", 0)
        .set("p_COSTINTENSIV", 0)
        .set("p_APP_COST", 0)
        .set("p_FFOMS_COST", 0)
        .set("p_VIDIR_COST", 0)
        .set("p_MOD_KD", 0)
        .set("p_MOD_TRAIN_COST", 0)
        .set("p_onech_cost", 0)
        .set("p_OMS", c.prOms)
        .set("p_OCNCOSTPOMES", c.cost)
        .set("p_ksg_id", c.ksgId)
        .set("UR_COST", c.urCost)
        .set("P_TARIF", common::roundKopecksHalfUp(c.cost))
        .set("p_id", c.mtlId);
    // The update of the year 2014 has no comment, coefficient list or base cost.
    setIfPresent(up, "p_baseCost", c.baseCost);
    setIfPresent(up, "comment", c.comment);
    setIfPresent(up, "KF_COM", c.kfCom);
    up.execute();
    // A stay written again keeps only the coefficients of this writing; one
    // that never had any has none to delete.
    if (driver.stayFacts().mayHaveCoefficients(c.mtlId))
        driver.statement(kDeleteKslp, kStep).set("MTL_ID", c.mtlId).execute();
    saveMtlKslp(driver, c.mtlId, c.kfCom);
}

void saveMtlKslp(CostDriver& driver, std::int32_t mtlId, const std::string& kfCom)
{
    if (kfCom.empty())
        return;
    auto& insert = driver.statement(kInsertKslp, kStep);
    for (const std::string& entry : common::splitText(kfCom, ';')) {
        if (entry.empty())
            continue;
        const auto parts = common::splitText(entry, ',');
        insert.set("MTL_ID", mtlId)
            .set("KOEF_ID", wholeNumber(afterMark(parts[0])))
            .set("KOEF_VALUE", parts.size() > 1 ? realNumber(afterMark(parts[1])) : 0.0)
            .execute();
        driver.stayFacts().wroteCoefficients(mtlId);
    }
}

void saveCalcHistory(CostDriver& driver, std::int32_t mtlId, const std::string& ksgId, Money cost, Money baseCost,
                     const std::string& kfCom, const std::string& calcText)
{
    auto& pairs = driver.state().writtenKsgPairs;
    if (std::ranges::any_of(pairs, [&](const ksgCombo& p) { return p.mtlId == mtlId && p.ksgId == ksgId; }))
        return;
    pairs.push_back({mtlId, ksgId});
    driver.statement(kHistory, "История расчёта КСГ")
        .set("ID_MTL", mtlId)
        .set("KSG_ID", ksgId)
        .set("BASE_COST", baseCost)
        .set("CALC_COMMENT", calcText)
        .set("CALC_KF", kfCom)
        .set("OCNCOST", cost)
        .execute();
}

} // namespace quorin::costing
