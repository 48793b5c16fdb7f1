#include "reception/FinalActQueries.h"

#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "reception/CostRunQueries.h"

#include <string>

namespace quorin::reception {
namespace {

// A stay's cost paid by the territory's programme: its cost less the parts
// paid apart, a missing part counting as 0.
constexpr const char* kProgrammeCost =
    "coalesce(m.ocncost, 0) - coalesce(m.mod_ffoms_cost, 0) - coalesce(m.mod_vidir_cost, 0) - "
    "coalesce(m.mod_train_cost, 0)";

// The stays of payment kind :oplat that is also their registry's; a case's
// MEK cost goes with its first such stay only, found among the case's stays
// through MTL_ID_ILL (m2.id+0: by the primary key in order, the engine
// would walk every stay of the database before the case's first). The
// registries' stays are read through MTL_REPN first, and their cases and
// registries by their keys: outer joins fix that order whatever the index
// statistics say, where the engine would read every stay of the database. A
// stay is of its case's registry; the case's is asked all the same, which
// leaves out a stay without its case.
std::string itogSql(const std::string& latestVersion)
{
    return std::string("select coalesce(sum(") + kProgrammeCost + "), 0) ocncost,\n"
           " coalesce(sum(m.onech_cost), 0) onech_cost,\n"
           " coalesce(sum(case when s.sum_mek is not null and m.id = (select min(m2.id+0) from mtl m2\n"
           "   where m2.id_ill = s.id_ill and m2.oplat = r.oplat) then s.ocncostmtl else 0 end), 0) sum_mek\n"
           "from mtl m\n"
           "left join stacion s on s.id_ill = m.id_ill\n"
           "left join reports r on r.repn = s.repn\n"
           "where m.repn in (:repn1, :repn2, :repn3, :repn4, :repn5, :repn6, :repn7, :repn8) and\n"
           " s.repn in (:repn1, :repn2, :repn3, :repn4, :repn5, :repn6, :repn7, :repn8) and\n"
           " m.oplat = r.oplat and m.oplat = :oplat" +
           latestVersion;
}

// The stays read as itogSql reads them.
std::string itogBySmoSql()
{
    return std::string("select trim(s.polis) polis, coalesce(sum(") + kProgrammeCost + "), 0) ocncost,\n"
           " coalesce(sum(m.cost_trp), 0) base_trp, coalesce(sum(m.onech_cost), 0) ok_fin\n"
           "from mtl m\n"
           "left join stacion s on s.id_ill = m.id_ill\n"
           "where m.repn in (:repn_m1, :repn_m2, :repn_m3, :repn_m4, :repn_i1, :repn_i2, :repn_i3, :repn_i4) and\n"
           " s.repn in (:repn_m1, :repn_m2, :repn_m3, :repn_m4, :repn_i1, :repn_i2, :repn_i3, :repn_i4) and\n"
           " m.oplat = :oplat\n"
           "group by trim(s.polis)\n"
           "order by 1";
}

constexpr const char* kPrintSummary =
    "select * from print_summary(:repn_m1, :repn_m2, :repn_m3, :repn_m4, :repn_i1, :repn_i2, :repn_i3, :repn_i4)";

template <typename T, std::size_t N>
void setRepns(db::Statement& statement, const std::string& prefix, const std::array<T, N>& repns)
{
    for (std::size_t i = 0; i < N; ++i)
        statement.set(prefix + std::to_string(i + 1), db::Value(repns[i]));
}

} // namespace

HalfSums halfSums(db::Transaction& tr, const std::array<std::int32_t, 8>& repns, int oplat)
{
    db::Statement query(tr, itogSql(latestVersionAmongEight(tr, repns)), "Итоги реестров");
    setRepns(query, "repn", repns);
    const db::Row row = query.set("oplat", oplat).one();
    return {row["OCNCOST"].toMoney(), row["ONECH_COST"].toMoney(), row["SUM_MEK"].toMoney()};
}

std::vector<InsurerSums> insurerSums(db::Transaction& tr, const std::array<std::int32_t, 4>& local,
                                     const std::array<std::int32_t, 4>& inog, int oplat)
{
    db::Statement query(tr, itogBySmoSql(), "Итоги по СМО");
    setRepns(query, "repn_m", local);
    setRepns(query, "repn_i", inog);
    std::vector<InsurerSums> out;
    for (const auto& row : query.set("oplat", oplat).all())
        out.push_back({common::trimText(row["POLIS"].textOr("")), row["OCNCOST"].toDouble(),
                       row["BASE_TRP"].toDouble(), row["OK_FIN"].toDouble()});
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
