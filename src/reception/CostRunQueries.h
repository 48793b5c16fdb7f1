#pragma once

#include "common/Choices.h"
#include "common/ExchangeParties.h"
#include "platform/core/Money.h"
#include "platform/db/Row.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorin::db {
class Transaction;
}

// The queries of the cost stage and its reconciliation on the expertise
// database.
namespace quorin::reception {

// A half's registries as a query's N registry parameters: entry i, else the
// last entry, else 0 for an empty list.
template <std::size_t N>
std::array<std::int32_t, N> repnsOrLast(const std::vector<common::rRepn>& repns)
{
    std::array<std::int32_t, N> out{};
    for (std::size_t i = 0; i < N && !repns.empty(); ++i)
        out[i] = repns[std::min(i, repns.size() - 1)].repn;
    return out;
}

// The same, but 0 beyond the list.
template <std::size_t N>
std::array<std::int32_t, N> repnsOrZero(const std::vector<common::rRepn>& repns)
{
    std::array<std::int32_t, N> out{};
    for (std::size_t i = 0; i < N && i < repns.size(); ++i)
        out[i] = repns[i].repn;
    return out;
}

// The condition, with its leading " and", that case s (of registry r) is the
// latest version among the registries :prefix1 to :prefix8 (the eight are
// passed here as :repn1 ... all the same): no case of its IDCASE stands in a
// registry of the same hospital, month, year, hospital type, payment kind and
// population half with a higher PR_NOV. A case without IDCASE is its only
// version. Empty when no registry of the eight has such a newer one among
// them: then every case is its latest version.
std::string latestVersionAmongEight(db::Transaction& tr, const std::array<std::int32_t, 8>& repns,
                                    const std::string& prefix = "repn");

// What the sum query gives for eight registries: the computed and the
// submitted sum of the latest version of every case, each rounded half up to
// kopecks.
struct RegistrySums {
    Money computed;  // SUMMA
    Money submitted; // COST_SF
};
RegistrySums registrySums(db::Transaction& tr, const std::array<std::int32_t, 8>& repns);

// SUM_SF of the registry row; none when there is no such row.
std::optional<Money> registryInvoice(db::Transaction& tr, std::int32_t repn);

// UpdateReport: the registry's SUM_DBF and SUMM from its ward stays.
void updateReport(db::Transaction& tr, std::int32_t repn);
// Every registry's SUM_DBF from its ward stays of its payment kind, and the
// versions of the received and of this calculation.
void updateRegistryVersions(db::Transaction& tr, const std::vector<common::rRepn>& repns,
                            const std::string& versionIn, const std::string& versionOut);
// SUM_DBF of one registry.
void storeComputedSum(db::Transaction& tr, std::int32_t repn, Money sum);
// up_reports for every registry of the list.
void finishRegistries(db::Transaction& tr, const std::vector<common::rRepn>& repns);

// The cases of four registries as SP_ANALIZ gives them.
std::vector<db::Row> analyseCases(db::Transaction& tr, const std::array<std::int32_t, 4>& repns);

// The ward stays of a payment kind that came out without a KSG price
// (get_nullcost: no KSG, or the "0" of a stay no KSG fits), ordered by the
// patient's name.
std::vector<db::Row> zeroCostStays(db::Transaction& tr, const std::array<std::int32_t, 8>& repns,
                                   common::PaymentKind payKind);

} // namespace quorin::reception
