#include "reception/FinalActQueries.h"

#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "reception/CostRunQueries.h"

#include <algorithm>
#include <map>
#include <string>

namespace quorin::reception {
namespace {

// A stay's cost paid by the territory's programme: its cost less the parts
// paid apart, a missing part counting as 0.
constexpr const char* kProgrammeCost =
    "coalesce(m.ocncost, 0) - coalesce(m.mod_ffoms_cost, 0) - coalesce(m.mod_vidir_cost, 0) - "
    "coalesce(m.mod_train_cost, 0)";

// The stays of payment kind :oplat of the registries of both halves
// (:repn1 ... :repn8 local, :inog1 ... :inog8 out-of-territory, 0 naming
// none), each with what the halves' sums and the insurers' take of it; the
// caller sorts each stay into the sums it belongs to, by its case's registry's
// payment kind among them. A case's MEK cost goes with its first stay of that
// kind only, found among the case's stays through MTL_ID_ILL (m2.id+0: by the
// primary key in order, the engine would walk every stay of the database
// before the case's first). The registries' stays are read through MTL_REPN
// first, and their cases by their keys: outer joins fix that order whatever
// the index statistics say, where the engine would read every stay of the
// database. A stay is of its case's registry; the case's is asked all the
// same, which leaves out a stay without its case. `latestLocal` and
// `latestInog` are a half's condition that a case (of registry r) is its
// latest version, empty where every case is; only they read the case's
// registry for each stay.
std::string finalStaysSql(const std::string& latestLocal, const std::string& latestInog)
{
    // The condition comes with its leading " and".
    const auto latestFlag = [](const std::string& condition, const char* name) {
        return condition.empty() ? std::string()
                                 : std::string(",\n case when 1 = 1") + condition + " then 1 else 0 end " + name;
    };
    const std::string repns = "(:repn1, :repn2, :repn3, :repn4, :repn5, :repn6, :repn7, :repn8,\n"
                              " :inog1, :inog2, :inog3, :inog4, :inog5, :inog6, :inog7, :inog8)";
    const bool readsRegistry = !latestLocal.empty() || !latestInog.empty();
    return std::string("select m.repn m_repn, s.repn s_repn, trim(s.polis) polis,\n ") + kProgrammeCost +
           " programme_cost, m.onech_cost, m.cost_trp,\n"
           " case when s.sum_mek is not null and m.id = (select min(m2.id+0) from mtl m2\n"
           "   where m2.id_ill = s.id_ill and m2.oplat = m.oplat) then s.ocncostmtl else 0 end mek" +
           latestFlag(latestLocal, "latest_local") + latestFlag(latestInog, "latest_inog") +
           "\nfrom mtl m\n"
           "left join stacion s on s.id_ill = m.id_ill\n" +
           (readsRegistry ? "left join reports r on r.repn = s.repn\n" : "") +
           "where m.repn in " + repns + " and\n"
           " s.repn in " + repns + " and m.oplat = :oplat";
}

// The payment kind of each of the registries, by their keys.
constexpr const char* kRegistriesPayment =
    "select r.repn, r.oplat from reports r\n"
    "where r.repn in (:repn1, :repn2, :repn3, :repn4, :repn5, :repn6, :repn7, :repn8,\n"
    " :inog1, :inog2, :inog3, :inog4, :inog5, :inog6, :inog7, :inog8)";

constexpr const char* kPrintSummary =
    "select * from print_summary(:repn_m1, :repn_m2, :repn_m3, :repn_m4, :repn_i1, :repn_i2, :repn_i3, :repn_i4)";

template <typename T, std::size_t N>
void setRepns(db::Statement& statement, const std::string& prefix, const std::array<T, N>& repns)
{
    for (std::size_t i = 0; i < N; ++i)
        statement.set(prefix + std::to_string(i + 1), db::Value(repns[i]));
}

} // namespace

FinalSums finalSums(db::Transaction& tr, const std::array<std::int32_t, 8>& local,
                    const std::array<std::int32_t, 8>& inog, int oplat)
{
    const std::string latestLocal = latestVersionAmongEight(tr, local);
    const std::string latestInog = latestVersionAmongEight(tr, inog, "inog");
    db::Statement payment(tr, kRegistriesPayment, "Виды оплаты реестров");
    setRepns(payment, "repn", local);
    setRepns(payment, "inog", inog);
    std::map<std::int64_t, std::int64_t> paymentOf;
    for (const auto& row : payment.all())
        if (!row["OPLAT"].isNull())
            paymentOf[row["REPN"].toInt()] = row["OPLAT"].toInt();
    db::Statement query(tr, finalStaysSql(latestLocal, latestInog), "Итоги реестров");
    setRepns(query, "repn", local);
    setRepns(query, "inog", inog);

    // Each sum is added up stay by stay in the order the engine reads them,
    // as its own sum() did, so that not a bit of it changes.
    struct Sums {
        double ocn = 0, onech = 0, mek = 0, trp = 0;
    };
    const auto add = [](double& sum, const db::Value& value) {
        if (!value.isNull())
            sum += value.toDouble();
    };
    const auto among = [](const db::Value& repn, const auto& repns, std::size_t first) {
        if (repn.isNull())
            return false;
        const auto value = repn.toInt();
        return std::find(repns.begin(), repns.begin() + static_cast<std::ptrdiff_t>(first), value) !=
               repns.begin() + static_cast<std::ptrdiff_t>(first);
    };
    Sums localSums, inogSums;
    // By trim(s.polis) in the engine's order: NULL before every code.
    std::map<std::optional<std::string>, Sums> byPolis;
    for (const auto& row : query.set("oplat", oplat).all()) {
        const db::Value& mRepn = row["M_REPN"];
        const db::Value& sRepn = row["S_REPN"];
        // The stay's kind (:oplat) is its case's registry's.
        const auto registryPayment = sRepn.isNull() ? paymentOf.end() : paymentOf.find(sRepn.toInt());
        const bool ownKind = registryPayment != paymentOf.end() && registryPayment->second == oplat;
        const auto addHalf = [&](Sums& sums, const std::array<std::int32_t, 8>& repns, const char* latest) {
            if (!ownKind || !among(mRepn, repns, 8) || !among(sRepn, repns, 8))
                return;
            if (row.has(latest) && row[latest].toInt() == 0)
                return;
            add(sums.ocn, row["PROGRAMME_COST"]);
            add(sums.onech, row["ONECH_COST"]);
            add(sums.mek, row["MEK"]);
        };
        addHalf(localSums, local, "LATEST_LOCAL");
        addHalf(inogSums, inog, "LATEST_INOG");
        // The insurers' table takes the first four registries of each half.
        const auto inFour = [&](const db::Value& repn) { return among(repn, local, 4) || among(repn, inog, 4); };
        if (inFour(mRepn) && inFour(sRepn)) {
            const db::Value& polis = row["POLIS"];
            Sums& sums = byPolis[polis.isNull() ? std::nullopt : std::optional(polis.toText())];
            add(sums.ocn, row["PROGRAMME_COST"]);
            add(sums.trp, row["COST_TRP"]);
            add(sums.onech, row["ONECH_COST"]);
        }
    }

    FinalSums out;
    const auto half = [](const Sums& sums) {
        return HalfSums{Money::fromDouble(sums.ocn), Money::fromDouble(sums.onech), Money::fromDouble(sums.mek)};
    };
    out.local = half(localSums);
    out.inog = half(inogSums);
    for (const auto& [polis, sums] : byPolis)
        out.insurers.push_back({common::trimText(polis.value_or("")), sums.ocn, sums.trp, sums.onech});
    return out;
}

FulfilmentFigures fulfilmentFigures(db::Transaction& tr, const std::array<std::optional<std::int32_t>, 4>& local,
                                    const std::array<std::optional<std::int32_t>, 4>& inog)
{
    db::Statement query(tr, kPrintSummary, "Исполнение МЗ и сметы");
    setRepns(query, "repn_m", local);
    setRepns(query, "repn_i", inog);
    const db::Row row = query.one();
    const auto number = [&row](const char* name) { return row[name].doubleOr(0); };
    FulfilmentFigures f;
    f.kdMz = row["KD_MZ"].textOr("");
    f.kdPr = row["KD_PR"].textOr("");
    f.kdPrM = row["KD_PR_M"].textOr("");
    f.kdPrI = row["KD_PR_I"].textOr("");
    f.kdPrc = number("KD_PRC");
    f.costMz = number("COST_MZ");
    f.costPrM = number("COST_PR_M");
    f.costPrI = number("COST_PR_I");
    f.costPrPrc = number("COST_PR_PRC");
    f.costKdMz = number("COST_KD_MZ");
    f.costKdPr = number("COST_KD_PR");
    f.costKdPrM = number("COST_KD_PR_M");
    f.costKdPrI = number("COST_KD_PR_I");
    f.costKdPrc = number("COST_KD_PRC");
    return f;
}

} // namespace quorin::reception
