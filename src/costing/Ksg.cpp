#include "costing/Ksg.h"

#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/CostDriver.h"
#include "costing/DiagStatus.h"
#include "costing/KsgCoefficients.h"
#include "costing/KsgQueries.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quorin::costing {
namespace {

constexpr const char* kServiceCost = "update operat o set o.cost=:cost where o.id=:id";

constexpr const char* kStep = "Группировка КСГ";

// Dialysis: paid by its services alone when they have tariffs.
constexpr const char* kDialysisKsg = "ds18.001";
constexpr const char* kDialysisComment =
    "КСГ ds18.001 игнорируется, диализ (без услуг A25.28.001.00X), стоимость только по услугам, пункт. "
    "Инструкции 4.4 (для 10%)";

// Both services on one stay add the criterion "rbs".
constexpr const char* kRbsServices[] = {"B05.069.005", "B05.069.006"};
constexpr const char* kRbs = "rbs";

// The columns of the service query, for the one pass of a stay that has no
// row there.
const std::vector<std::string> kServiceColumns = {
    "mid",       "stan_obsl", "stan_lecen", "pr_oms", "profil_bed", "copkf", "id",      "uslug",     "USLcost",
    "date_oper", "anaesthes", "npr",        "usl_koef", "g_cnt",    "type",  "subtype", "IS_HIR_KSG"};

// Made once: the names of a row are looked up through them.
const std::shared_ptr<const db::Columns>& serviceColumns()
{
    static const auto columns = std::make_shared<const db::Columns>(kServiceColumns);
    return columns;
}

db::Row emptyServiceRow()
{
    return db::Row(serviceColumns(), std::vector<db::Value>(kServiceColumns.size()));
}

// The one row the service query gives a stay without services: its own
// columns, the accompanying-disease coefficient that fits it, and the factor
// of paired operations at 1 (coalesce(koef, 1)); the rest is null.
db::Row rowWithoutServices(const db::Row& stay, db::Value copkf, KsgVersion version)
{
    std::vector<db::Value> values(kServiceColumns.size());
    const auto set = [&](std::string_view column, db::Value value) {
        values[static_cast<std::size_t>(serviceColumns()->find(column))] = std::move(value);
    };
    for (const char* column : {"mid", "stan_obsl", "stan_lecen", "pr_oms"})
        set(column, stay[column]);
    if (version == KsgVersion::v2021)
        set("profil_bed", stay["profil_bed"]);
    set("copkf", std::move(copkf));
    set("usl_koef", db::Value(1.0));
    return db::Row(serviceColumns(), std::move(values));
}

// Whether two subgroups of one KSG group pair: a subgroup 0 with any, or
// the next subgroup after the earlier one; from 2021 also the one before it
// when the group's order says so.
bool subgroupsPair(int newSgr, int earlierSgr, int ksgOrder, KsgVersion version)
{
    if (earlierSgr == 0 || newSgr == 0)
        return true;
    if (earlierSgr <= 0)
        return false;
    if (newSgr == earlierSgr + 1)
        return true;
    return version == KsgVersion::v2021 && ksgOrder == 1 && (newSgr - earlierSgr == 1 || earlierSgr - newSgr == 1);
}

// The best candidate of a stay so far.
struct StayBest {
    KsgCandidatePrice price;
    std::int32_t uslId = 0;
    bool accepted = false;
};

// The grouping of one ward stay.
class StayGrouping {
public:
    StayGrouping(CostDriver& driver, const db::Row& row, KsgVersion version)
        : d_(driver), state_(driver.state()), row_(row), version_(version),
          mtlId_(static_cast<std::int32_t>(row["ID"].toInt()))
    {
    }

    void run();

private:
    void collectCriteria();
    void collectDiagnoses();
    std::vector<db::Row> serviceRows(int years);
    int ageGroup() const;
    std::size_t groupOfStay();
    std::vector<DateTime> dayCareDates(const std::vector<db::Row>& services) const;
    void visitServices(const std::vector<db::Row>& services, const std::string& costColumn,
                       CostDriver::KsgQuestion& question);
    void visitCandidate(const db::Row& service, const db::Row& candidate);
    void addAccepted(rGRP candidate, int ksgOrder);
    void finishStay();
    void dropStayCandidates();
    void addZeroCandidate(const std::string& comment);
    // A candidate of this stay: its days, PR_OMS and level of care.
    rGRP stayCandidate() const;
    // The same with a priced KSG found through the service uslId.
    rGRP pricedCandidate(const KsgCandidatePrice& price, std::int32_t uslId) const;
    rLMKB& group() { return state_.lmkbGroups[groupIndex_]; }
    std::string groupComment(const std::string& text) const
    {
        return "MKBG_" + std::to_string(groupIndex_) + "||" + text;
    }

    CostDriver& d_;
    CostingState& state_;
    const db::Row& row_;
    const KsgVersion version_;
    const std::int32_t mtlId_;
    int countedDays_ = 0;
    int ts_ = 1; // TS of the KSG tables: 1 round-the-clock, 5 day care
    std::vector<std::string> criteria_;
    std::vector<std::string> complications_; // DIAGS of status 22, sorted, once each
    std::vector<std::string> secondaries_;   // of status 22 or 23
    std::vector<std::string> diagsAsHeld_;   // of status 22 or 23, blank ones too
    const std::vector<KsgCaseService>* caseServices_ = nullptr;
    std::size_t groupIndex_ = 0;
    Money serviceSum_;
    std::string exclusions_; // REC_KSG lists of the stay's candidates so far
    KsgStayLookups lookups_;
    StayBest best_;
};

void StayGrouping::run()
{
    auto& v = state_.mtlCostVals;
    const common::StacType stacType = stacTypeOf(row_);
    countedDays_ = d_.countTreatmentDays(stacType, row_["STARTD"].toDate(), row_["FINISH"].toDate());
    v.KD = countedDays_;
    if (!hasCareLevel(v.UR_COST) || row_["is_mek"].intOr(0) != 0)
        return;
    // A level that names no cost column stops the stay before it writes anything.
    const std::string costColumn = d_.ksgCostColumn(v.UR_COST);

    collectCriteria();
    groupIndex_ = groupOfStay();
    ts_ = stacType == common::StacType::RoundTheClock ? 1 : 5;
    collectDiagnoses();
    const auto services = serviceRows(static_cast<int>(row_["VOZRAST"].intOr(0)));

    const int lengthClass =
        version_ == KsgVersion::v2021 ? durationClass(countedDays_) : (countedDays_ <= 3 ? 1 : 0);
    if (const auto dates = dayCareDates(services); !dates.empty())
        v.KD = d_.calendar().countWorkingDates(dates, row_["LPU"].toInt());

    CostDriver::KsgQuestion question{.criteria = criteria_,
                                     .complications = complications_,
                                     .secondaries = secondaries_,
                                     .ageGroup = ageGroup(),
                                     .lengthClass = lengthClass,
                                     .mkb = d_.mapMkbCode(row_["STAC_DIAG"].textOr("")),
                                     .sex = row_["POL"].optInt(),
                                     .monthStart = state_.dischargeMonthStart,
                                     .monthEnd = state_.dischargeMonthEnd,
                                     .oplat = static_cast<int>(d_.inputs().payKind),
                                     .lpu = row_["LPU"].optInt(),
                                     .ts = ts_,
                                     .fractions = row_["fractions"].optInt(),
                                     .service = {}};
    visitServices(services, costColumn, question);
    finishStay();
}

// The stay's criteria, and "rbs" when the case's services put both of its
// services on this stay.
void StayGrouping::collectCriteria()
{
    const std::string text = row_["CRITERIES"].textOr("");
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(';', at), text.size());
        if (std::string criterion = common::trimText(std::string_view(text).substr(at, end - at)); !criterion.empty())
            criteria_.push_back(std::move(criterion));
        at = end + 1;
    }
    caseServices_ = &d_.stayFacts().caseServices(static_cast<std::int32_t>(row_["ID_ILL"].toInt()));
    const bool rbs = std::ranges::all_of(kRbsServices, [&](const char* code) {
        return std::ranges::any_of(*caseServices_,
                                   [&](const KsgCaseService& s) { return s.mtlId == mtlId_ && s.code == code; });
    });
    if (rbs)
        criteria_.push_back(kRbs);
}

// The stay's secondary diagnoses that a rule's COMPLIC_MKB or DOP_MKB may
// fit: neither NULL nor blank, each once and sorted, so that stays with the
// same diagnoses ask the same question.
void StayGrouping::collectDiagnoses()
{
    std::set<std::string> complications;
    std::set<std::string> secondaries;
    std::set<std::string> asHeld;
    for (const auto& [diag, status] : d_.stayFacts().diagnoses(mtlId_)) {
        if (diag)
            asHeld.insert(*diag);
        if (!diag || diag->find_first_not_of(' ') == std::string::npos)
            continue;
        if (status == static_cast<int>(DiagStatus::complication))
            complications.insert(*diag);
        secondaries.insert(*diag);
    }
    complications_.assign(complications.begin(), complications.end());
    secondaries_.assign(secondaries.begin(), secondaries.end());
    diagsAsHeld_.assign(asHeld.begin(), asHeld.end());
}

// The rows of the service query for the stay. The query sorts and joins a
// dozen tables for each stay; a stay without services of its own (the case's
// services name none of it), alone under its number in its case, has one row
// there, or one per accompanying-disease coefficient that fits it. With at
// most one such coefficient (kept for the run by what it depends on; none
// without secondary diagnoses) its row is made here; with more, the order of
// the rows is the query's.
std::vector<db::Row> StayGrouping::serviceRows(int years)
{
    const auto own = [this](const KsgCaseService& s) { return s.mtlId == mtlId_; };
    if (!std::ranges::any_of(*caseServices_, own)) {
        const auto& stays = d_.stayFacts().staysOfNumber(static_cast<std::int32_t>(row_["ID_ILL"].toInt()),
                                                         row_["NOM_MTL"].optInt());
        static const std::vector<db::Row> none;
        const auto& coefficients =
            stays.size() != 1 || diagsAsHeld_.empty()
                ? none
                : d_.copKfCoefficients({.age = years,
                                        .monthStart = state_.dischargeMonthStart,
                                        .monthEnd = state_.dischargeMonthEnd,
                                        .diagnoses = diagsAsHeld_});
        if (stays.size() == 1 && coefficients.size() <= 1) {
            const db::Value copkf = coefficients.empty() ? db::Value() : coefficients.front()["kf"];
            return {rowWithoutServices(stays.front(), copkf, version_)};
        }
    }
    auto& serviceQuery = d_.statement(ksgServiceQuery(version_), kStep);
    serviceQuery.set("id_ill", row_["ID_ILL"])
        .set("mtl_id", mtlId_)
        .set("nom_mtl", row_["NOM_MTL"])
        .set("dbeg", state_.dischargeMonthStart)
        .set("dend", state_.dischargeMonthEnd)
        .set("vozr", years)
        .set("ts", ts_);
    return serviceQuery.all();
}

// 1 to 3 for the first year (below 29 days, below 91 days, older), 4 below
// three years, 5 up to 17 years, 6 for adults.
int StayGrouping::ageGroup() const
{
    const auto years = row_["VOZRAST"].intOr(0);
    if (years > 17)
        return 6;
    int group = 5;
    if (years < 3)
        group = 4;
    if (years == 0)
        group = 3;
    if (const auto birth = row_["DR"].optDate()) {
        const int days = daysBetween(*birth, row_["STARTD"].toDate());
        if (days < 91)
            group = 2;
        if (days < 29)
            group = 1;
    }
    return group;
}

// The group of the case's stays whose main diagnoses begin like this one's;
// opened by this stay when there is none.
std::size_t StayGrouping::groupOfStay()
{
    const std::string letter(text::firstCharacters(common::trimText(row_["STAC_DIAG"].textOr("")), 1));
    auto& groups = state_.lmkbGroups;
    const auto found = std::ranges::find(groups, letter, &rLMKB::diagLetter);
    if (found != groups.end())
        return static_cast<std::size_t>(found - groups.begin());
    groups.push_back({letter, mtlId_, {}});
    return groups.size() - 1;
}

// The distinct days of the day-care services that count as treatment days:
// subtype 1 from the period of April 2017 on, subtype 2 from August 2017 on.
std::vector<DateTime> StayGrouping::dayCareDates(const std::vector<db::Row>& services) const
{
    if (ts_ != 5)
        return {};
    const int period = d_.year() * 12 + d_.inputs().month;
    std::set<double> days;
    for (const auto& service : services) {
        const auto subtype = service["subtype"].optInt();
        const auto date = service["date_oper"].optDate();
        if (date && ((subtype == 1 && period >= 2017 * 12 + 4) || (subtype == 2 && period >= 2017 * 12 + 8)))
            days.insert(date->datePart().days());
    }
    std::vector<DateTime> dates;
    for (const double day : days)
        dates.push_back(DateTime(day));
    return dates;
}

// The services from the last to the first (one pass without values when
// there are none): each priced service once, and the candidates of the rows
// that can have rules.
void StayGrouping::visitServices(const std::vector<db::Row>& services, const std::string& costColumn,
                                 CostDriver::KsgQuestion& question)
{
    const std::vector<db::Row> none = {emptyServiceRow()};
    const auto& rows = services.empty() ? none : services;
    // the rows come from the service query, or are made without it: each
    // name keeps its place per kind of row
    static const db::ColumnName idName("id"), costName("USLcost"), codeName("uslug"), dateName("date_oper"),
        rulesName("g_cnt");
    std::optional<std::int64_t> previousId;
    bool firstPass = true;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const db::Row& service = *it;
        const auto id = service[idName].optInt();
        if (id && id != previousId) {
            serviceSum_ += common::roundKopecksHalfUp(service[costName].moneyOr(Money()));
            d_.statement(kServiceCost, kStep).set("cost", service[costName]).set("id", *id).execute();
        }
        previousId = id;
        const std::string code = common::trimText(service[codeName].textOr(""));
        const bool complete = !code.empty() && !service[dateName].isNull();
        const auto rules = service[rulesName].intOr(0);
        if (complete ? (rules > 0 || firstPass) : rules == 0) {
            question.service = code;
            const auto& found = d_.ksgCandidates(version_, costColumn, question);
            for (auto c = found.rbegin(); c != found.rend(); ++c)
                visitCandidate(service, *c);
        }
        firstPass = false;
    }
}

void StayGrouping::visitCandidate(const db::Row& service, const db::Row& candidate)
{
    static const db::ColumnName ksgIdName("KSG_ID"), priorityName("priority"), ovlongName("OVLONG"),
        surgicalName("IS_HIR_KSG"), costName("COST"), exclusionName("REC_KSG"), grName("GR"), sgrName("SGR"),
        serviceIdName("id"), kfName("KF"), orderName("KSG_ORDER");
    auto& v = state_.mtlCostVals;
    KsgCandidatePrice price;
    price.ksgId = candidate[ksgIdName].textOr("");
    price.priority = static_cast<int>(candidate[priorityName].intOr(0));
    price.ovlong = static_cast<int>(candidate[ovlongName].intOr(0));
    price.surgical = candidate[surgicalName].intOr(0) == 1;
    price.baseCost = common::roundKopecksHalfUp(candidate[costName].moneyOr(Money()));
    priceKsgCandidate(d_, {version_, row_, service, candidate, countedDays_, v.KD, ts_, criteria_, lookups_}, price);

    // A KSG marked "R" gives way to one that an earlier candidate listed.
    const std::string exclusion = candidate[exclusionName].textOr("");
    if (common::trimText(exclusion) == "R") {
        if (exclusions_.find("," + price.ksgId + ",") != std::string::npos)
            return;
    } else {
        exclusions_ += exclusion;
    }

    const int gr = static_cast<int>(candidate[grName].intOr(0));
    const int sgr = static_cast<int>(candidate[sgrName].intOr(0));
    const bool accepted = acceptKsgCandidate(gr, sgr, v.KD, common::trimText(row_["STAC_DIAG"].textOr("")));
    const auto uslId = static_cast<std::int32_t>(service[serviceIdName].intOr(0));
    if (accepted) {
        rGRP c = pricedCandidate(price, uslId);
        c.gr = static_cast<std::int16_t>(gr);
        c.sgr = static_cast<std::int16_t>(sgr);
        c.kf = candidate[kfName].doubleOr(0);
        c.comment = groupComment(price.calcText);
        const int ksgOrder = version_ == KsgVersion::v2021 ? static_cast<int>(candidate[orderName].intOr(0)) : 0;
        addAccepted(std::move(c), ksgOrder);
    }
    saveCalcHistory(d_, mtlId_, price.ksgId, price.cost, price.baseCost, price.kfCom, price.calcText);
    if (price.priority > best_.price.priority ||
        (price.priority == best_.price.priority && price.cost > best_.price.cost))
        best_ = {std::move(price), uslId, accepted};
}

// An accepted candidate joins its group of stays. After the group's first
// candidate, a subgroup -1 takes the group coefficient, any other is paired
// with the earlier candidates of other stays it combines with.
void StayGrouping::addAccepted(rGRP candidate, int ksgOrder)
{
    auto& list = group().candidates;
    const bool first = list.empty();
    list.push_back(std::move(candidate));
    if (first)
        return;
    const std::size_t at = list.size() - 1;
    rGRP& added = list[at];
    if (added.sgr == -1) {
        added.appliedKf = added.kf;
        added.kfCom += kfEntry(d_, 11, row_["OUT_STAC"].toDate(), added.kf);
        return;
    }
    for (std::size_t i = 0; i < at; ++i) {
        rGRP& earlier = list[i];
        if (earlier.mtlId == added.mtlId || earlier.gr != added.gr || earlier.uslId == added.uslId ||
            (earlier.appliedKf != 1.0 && added.appliedKf != 1.0))
            continue;
        if (!subgroupsPair(added.sgr, earlier.sgr, ksgOrder, version_))
            continue;
        const Money sum = added.cost + earlier.cost;
        if (added.appliedKf == 1.0 && added.link == -2) {
            added.link = static_cast<std::int16_t>(i);
            added.pairCost = sum;
        }
        if (earlier.appliedKf == 1.0 && earlier.link == -2) {
            earlier.link = static_cast<std::int16_t>(at);
            earlier.pairCost = sum;
        }
    }
}

// The stay's best joins its group when the acceptance left it out; a stay
// without a priced KSG is paid by its services alone.
void StayGrouping::finishStay()
{
    const auto& best = best_.price;
    if (best.cost <= Money()) {
        addZeroCandidate(noKsgComment);
        return;
    }
    // Dialysis with priced services: the stay is paid by the services, so no
    // candidate of it may be chosen in its group.
    if (serviceSum_ > Money() && best.ksgId == kDialysisKsg) {
        dropStayCandidates();
        if (!best_.accepted)
            saveCalcHistory(d_, mtlId_, "0", Money(), Money(), best.kfCom, kDialysisComment);
        addZeroCandidate(kDialysisComment);
        return;
    }
    const std::string comment = groupComment(best.calcText);
    if (!best_.accepted) {
        rGRP c = pricedCandidate(best, best_.uslId);
        c.uslCostSum = serviceSum_;
        c.comment = comment;
        c.link = -1;
        group().candidates.push_back(std::move(c));
        saveCalcHistory(d_, mtlId_, best.ksgId, best.cost, best.baseCost, best.kfCom, comment);
    } else if (serviceSum_ > Money()) {
        for (auto& c : group().candidates)
            if (c.mtlId == mtlId_)
                c.uslCostSum = serviceSum_;
    }
}

// Takes the stay's candidates out of its group, with the pairs they made:
// they are the last of the group, and the earlier ones are left as they were
// before the stay.
void StayGrouping::dropStayCandidates()
{
    auto& list = group().candidates;
    const auto first = std::ranges::find(list, mtlId_, &rGRP::mtlId);
    const auto firstIndex = static_cast<std::int16_t>(first - list.begin());
    list.erase(first, list.end());
    for (auto& c : list)
        if (c.link >= firstIndex) {
            c.link = -2;
            c.pairCost = Money();
        }
}

void StayGrouping::addZeroCandidate(const std::string& comment)
{
    rGRP c = stayCandidate();
    c.ksgId = "0";
    c.appliedKf = 0;
    c.uslCostSum = serviceSum_;
    c.comment = comment;
    c.link = -1;
    group().candidates.push_back(std::move(c));
}

rGRP StayGrouping::stayCandidate() const
{
    const auto& v = state_.mtlCostVals;
    rGRP c;
    c.mtlId = mtlId_;
    c.kd = static_cast<std::int16_t>(v.KD);
    c.prOms = static_cast<std::int16_t>(row_["PR_OMS"].intOr(0));
    c.urCost = v.UR_COST;
    return c;
}

rGRP StayGrouping::pricedCandidate(const KsgCandidatePrice& price, std::int32_t uslId) const
{
    rGRP c = stayCandidate();
    c.uslId = uslId;
    c.ksgId = price.ksgId;
    c.cost = price.cost;
    c.baseCost = price.baseCost;
    c.kslp = price.kslp;
    c.timeFactor = price.timeFactor;
    c.interruptFactor = price.interruptFactor;
    c.costSf = price.costSf;
    c.kfCom = price.kfCom;
    c.priority = static_cast<std::uint8_t>(price.priority);
    return c;
}

} // namespace

void groupKsg2019(CostDriver& driver, const db::Row& row)
{
    StayGrouping(driver, row, KsgVersion::v2019).run();
}

void groupKsg2021(CostDriver& driver, const db::Row& row)
{
    StayGrouping(driver, row, KsgVersion::v2021).run();
}

bool hasCareLevel(std::string_view level)
{
    const std::string trimmed = common::trimText(level);
    return !trimmed.empty() && trimmed != "ERR";
}

bool acceptKsgCandidate(int gr, int sgr, int kd, std::string_view mainDiag)
{
    if (gr <= 0)
        return false;
    if (sgr != 1 || gr != 1)
        return true;
    if (kd >= 6)
        return true;
    if (kd < 2)
        return false;
    static constexpr std::array<std::string_view, 5> kShortBirths = {"O14.1", "O34.2", "O36.3", "O36.4", "O42.2"};
    return std::ranges::find(kShortBirths, common::trimText(mainDiag)) != kShortBirths.end();
}

} // namespace quorin::costing
