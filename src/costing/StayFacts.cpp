#include "costing/StayFacts.h"

#include "costing/DiagStatus.h"
#include "platform/db/PackedRows.h"
#include "platform/db/Statement.h"

#include <algorithm>
#include <memory>

namespace quorin::costing {
namespace {

// The cost run's step, as the cursor's statements name it.
constexpr const char* kStep = "Расчёт стоимости лечения";

constexpr const char* kDiagnoses =
    "select d.mtl_id, d.diag, d.status from diags d where d.mtl_id between :first and :last";
constexpr const char* kCoefficients = "select k.mtl_id from mtl_kslp k where k.mtl_id between :first and :last";
// Every stay of the cases, whatever its registry or payment kind.
constexpr const char* kStays =
    "select m.id mid, m.id_ill, m.nom_mtl, m.stan_obsl, m.stan_lecen, m.pr_oms, m.profil_bed from mtl m\n"
    "where m.id_ill between :first and :last";
// The services of the cases with their stays, from the services: the outer
// join keeps that order, and a service without its stay is left out as the
// inner join left it.
constexpr const char* kServices =
    "select o.id_ill, m.id MTL_ID, trim(o.uslug) USL_CODE from operat o\n"
    "left join mtl m on m.id_ill=o.id_ill and m.nom_mtl=o.nom_mtl\n"
    "where o.id_ill between :first and :last";

std::vector<db::Row> rowsBetween(db::Statement& statement, std::pair<std::int64_t, std::int64_t> keys)
{
    return statement.set("first", keys.first).set("last", keys.second).all();
}

// Keys further apart than this start a new range: the rows of the keys
// between cost less to read than a statement of their own.
constexpr std::int64_t kWidestGap = 64;

bool inRange(std::pair<std::int64_t, std::int64_t> keys, std::int64_t key)
{
    return keys.first <= key && key <= keys.second;
}

std::int32_t id32(const db::Value& value)
{
    return static_cast<std::int32_t>(value.toInt());
}

} // namespace

std::vector<KeyRange> keyRanges(std::vector<std::int64_t> keys)
{
    std::ranges::sort(keys);
    std::vector<KeyRange> ranges;
    for (const std::int64_t key : keys)
        if (ranges.empty() || key - ranges.back().second > kWidestGap)
            ranges.push_back({key, key});
        else
            ranges.back().second = key;
    return ranges;
}

std::vector<db::Row> diagnosesIn(db::Transaction& transaction, const std::vector<KeyRange>& stays)
{
    db::Statement statement(transaction, kDiagnoses, kStep);
    std::vector<db::Row> rows;
    for (const KeyRange& range : stays) {
        auto read = rowsBetween(statement, range);
        rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    return rows;
}

// Each of the reads prepared once, for the loop's ranges and the keys asked alone.
db::Statement& StayFacts::statement(const char* sql)
{
    auto& slot = statements_[sql];
    if (!slot)
        slot = std::make_unique<db::Statement>(transaction_, sql, kStep);
    return *slot;
}

bool StayFacts::covered(const std::vector<Range>& ranges, std::int64_t key)
{
    return std::ranges::any_of(ranges, [key](const Range& keys) { return inRange(keys, key); });
}

void StayFacts::read(const db::PackedRows& cursor)
{
    std::vector<std::int64_t> stays;
    std::vector<std::int64_t> cases;
    for (auto walk = cursor.walk(); walk.next();) {
        stays.push_back(walk.row()["MTL_ID"].toInt());
        cases.push_back(walk.row()["ID_ILL"].toInt());
    }
    for (const Range& range : keyRanges(std::move(stays)))
        readStays(range);
    for (const Range& range : keyRanges(std::move(cases)))
        readCases(range);
}

// A range read again (a loop after a stay asked alone) replaces what was kept of it.
void StayFacts::readStays(Range stays)
{
    std::erase_if(diagnoses_, [stays](const auto& entry) { return inRange(stays, entry.first); });
    for (const auto& row : rowsBetween(statement(kDiagnoses), stays)) {
        const auto status = row["STATUS"].optInt();
        if (status == static_cast<int>(DiagStatus::complication) ||
            status == static_cast<int>(DiagStatus::accompanying))
            diagnoses_[id32(row["MTL_ID"])].push_back({row["DIAG"].optText(), status});
    }
    for (const auto& row : rowsBetween(statement(kCoefficients), stays))
        coefficients_.insert(id32(row["MTL_ID"]));
    staysRead_.push_back(stays);
}

void StayFacts::readCases(Range cases)
{
    const auto within = [cases](const auto& entry) { return inRange(cases, entry.first); };
    std::erase_if(stays_, within);
    std::erase_if(services_, within);
    for (auto& row : rowsBetween(statement(kStays), cases)) {
        const auto nomMtl = row["NOM_MTL"].optInt();
        if (nomMtl)
            stays_[id32(row["ID_ILL"])][*nomMtl].push_back(std::move(row));
    }
    for (const auto& row : rowsBetween(statement(kServices), cases))
        if (!row["MTL_ID"].isNull())
            services_[id32(row["ID_ILL"])].push_back({id32(row["MTL_ID"]), row["USL_CODE"].textOr("")});
    casesRead_.push_back(cases);
}

const std::vector<StayFacts::Diagnosis>& StayFacts::diagnoses(std::int32_t mtlId)
{
    if (!covered(staysRead_, mtlId))
        readStays({mtlId, mtlId});
    static const std::vector<Diagnosis> none;
    const auto found = diagnoses_.find(mtlId);
    return found != diagnoses_.end() ? found->second : none;
}

bool StayFacts::mayHaveCoefficients(std::int32_t mtlId)
{
    if (!covered(staysRead_, mtlId))
        readStays({mtlId, mtlId});
    return coefficients_.contains(mtlId);
}

const std::vector<db::Row>& StayFacts::staysOfNumber(std::int32_t idIll, std::optional<std::int64_t> nomMtl)
{
    if (!covered(casesRead_, idIll))
        readCases({idIll, idIll});
    static const std::vector<db::Row> none;
    const auto found = stays_.find(idIll);
    if (!nomMtl || found == stays_.end())
        return none;
    const auto number = found->second.find(*nomMtl);
    return number != found->second.end() ? number->second : none;
}

const std::vector<common::KsgCaseService>& StayFacts::caseServices(std::int32_t idIll)
{
    if (!covered(casesRead_, idIll))
        readCases({idIll, idIll});
    static const std::vector<common::KsgCaseService> none;
    const auto found = services_.find(idIll);
    return found != services_.end() ? found->second : none;
}

} // namespace quorin::costing
