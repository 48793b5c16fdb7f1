#include "reception/CostRunQueries.h"

#include "common/Rounding.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace quorin::reception {
namespace {

// The registries of a case's newer versions are those of one hospital, month,
// year, hospital type, payment kind and population half as registry r with a
// higher PR_NOV. The hospital is compared, not searched by (r2.lpu+0): among
// its registries are those of every month it sent.
const std::string kSameRegistryKind =
    " r2.lpu+0 = r.lpu and r2.oplat = r.oplat and r2.tip_stac = r.tip_stac and r2.inogor = r.inogor and\n"
    " extract(year from r2.date_beg) = extract(year from r.date_beg) and\n"
    " extract(month from r2.date_beg) = extract(month from r.date_beg) and\n"
    " coalesce(r2.pr_nov, 0) > coalesce(r.pr_nov, 0)";
// Eight registry parameters named prefix1 ... prefix8.
std::string eightRepns(const std::string& prefix)
{
    std::string list = "(";
    for (int i = 1; i <= 8; ++i)
        list += (i > 1 ? ", :" : ":") + prefix + std::to_string(i);
    return list + ")";
}
const std::string kEightRepns = eightRepns("repn");

// A newer version of case s stands in one of the registries r2 that `which`
// and the kind above leave: those registries are found first, by `which`,
// and a case of the same IDCASE only in them (s2.repn+0 keeps the index of a
// whole registry out of that search). Searched by its IDCASE first, a case
// would read every case of its number in the database, a number every
// month's registries use again.
std::string newerVersion(const std::string& which)
{
    return "exists (select * from reports r2\n"
           " where " + which + " and\n" + kSameRegistryKind + " and\n"
           " exists (select * from stacion s2 where s2.idcase = s.idcase and s2.repn+0 = r2.repn))";
}

// Among the eight registries, by their keys.
std::string latestVersion(const std::string& prefix)
{
    return "not " + newerVersion("r2.repn in " + eightRepns(prefix));
}
// Whether one of the eight registries has a newer version of its kind among
// them; without one every case is its latest version, and a statement need
// not ask it of each stay.
const std::string kNewerRegistryAmongEight =
    "select count(*) from reports r\n"
    "where r.repn in " + kEightRepns + " and\n"
    " exists (select * from reports r2 where r2.repn in " + kEightRepns + " and\n" + kSameRegistryKind + ")";
// Among the accepted registries: those of a month begin within 31 days of
// each other, a window the index of the registries' start finds them in.
const std::string kNoAcceptedNewerVersion =
    "not " + newerVersion("r2.see1 = 1 and r2.see2 = 1 and r2.date_beg between r.date_beg - 31 and r.date_beg + 31");

// The stays of the registries' payment kind, each case counted in its latest
// version (highest PR_NOV) among these registries; a case without IDCASE is
// its only version. The registries' stays are read through MTL_REPN first,
// and their cases and registries by their keys: outer joins fix that order
// whatever the index statistics say, where the engine would read every stay
// of the database. A stay is of its case's registry; the case's is asked all
// the same, which leaves out a stay without its case or registry.
const std::string kGetSumm =
    "select coalesce(sum(m.ocncost), 0) summa, coalesce(sum(coalesce(m.cost_sf, 0)), 0) cost_sf\n"
    "from mtl m\n"
    "left join stacion s on s.id_ill = m.id_ill\n"
    "left join reports r on r.repn = s.repn\n"
    "where m.repn in " + kEightRepns + " and s.repn in " + kEightRepns + " and m.oplat = r.oplat";

// The stays of payment kind :oplat left without a KSG price (none, or "0"
// where no KSG fits), of cases without MEK sums, each case in its latest
// version among its own registry and the registries already accepted; the
// stays read as kGetSumm reads them.
const std::string kGetNullCost =
    "select * from (\n"
    "select s.nomib, s.family, s.name, s.father, m.id, m.ksg_id, m.ocncost, m.app_cost, m.calc_comment,\n"
    " (select coalesce(sum(coalesce(o.cost, 0)), 0) from operat o\n"
    "  where o.id_ill = m.id_ill and o.nom_mtl = m.nom_mtl) cost\n"
    "from mtl m\n"
    "left join stacion s on s.id_ill = m.id_ill\n"
    "left join reports r on r.repn = s.repn\n"
    "where m.repn in " + kEightRepns + " and s.repn in " + kEightRepns + " and m.oplat = r.oplat and\n"
    " m.oplat = :oplat and s.sum_mek is null and\n" +
    kNoAcceptedNewerVersion + "\n"
    ") z\n"
    "where (z.ksg_id is null or z.ksg_id = '0') and\n"
    " (z.ocncost is null or z.ocncost = 0 or z.ocncost = z.app_cost or z.ocncost = z.cost)\n"
    "order by z.family, z.name, z.father";

// Both sums of the registry's stays are read in one pass over its stays.
constexpr const char* kUpdateReport =
    "merge into reports r\n"
    "using (select sum(m.ocncost) sum_dbf, sum(m.ocncost-m.onech_cost) summ from mtl m\n"
    "where m.repn=:repn) t\n"
    "on r.repn=:repn\n"
    "when matched then update set r.sum_dbf=t.sum_dbf, r.summ=t.summ";
constexpr const char* kUpdateVersions =
    "update reports r\n"
    "set r.sum_dbf = (select sum(m.ocncost) from mtl m where m.repn = r.repn and m.oplat = r.oplat),\n"
    " r.version_in = :version_in, r.version_out = :version_out\n"
    "where r.repn = :repn";
constexpr const char* kStoreSumDbf = "update reports set sum_dbf = :sum_dbf where repn = :repn";
constexpr const char* kRegistryInvoice = "select sum_sf from reports where repn = :repn";
constexpr const char* kAnaliz = "select * from sp_analiz (:repn1, :repn2, :repn3, :repn4)";
constexpr const char* kUpRep = "execute procedure up_reports(:repn)";

template <std::size_t N>
void setRepns(db::Statement& statement, const std::array<std::int32_t, N>& repns)
{
    for (std::size_t i = 0; i < N; ++i)
        statement.set("repn" + std::to_string(i + 1), repns[i]);
}

} // namespace

std::string latestVersionAmongEight(db::Transaction& tr, const std::array<std::int32_t, 8>& repns,
                                    const std::string& prefix)
{
    db::Statement query(tr, kNewerRegistryAmongEight, "Новые версии реестров");
    setRepns(query, repns);
    return query.scalar().toInt() == 0 ? std::string() : " and\n" + latestVersion(prefix);
}

RegistrySums registrySums(db::Transaction& tr, const std::array<std::int32_t, 8>& repns)
{
    db::Statement query(tr, kGetSumm + latestVersionAmongEight(tr, repns), "Суммы реестров");
    setRepns(query, repns);
    const db::Row row = query.one();
    return {common::roundKopecksHalfUp(row["SUMMA"].moneyOr(Money())),
            common::roundKopecksHalfUp(row["COST_SF"].moneyOr(Money()))};
}

std::optional<Money> registryInvoice(db::Transaction& tr, std::int32_t repn)
{
    db::Statement query(tr, kRegistryInvoice, "Сумма по счёту реестра");
    const auto row = query.set("repn", repn).maybeOne();
    if (!row)
        return std::nullopt;
    return (*row)["SUM_SF"].moneyOr(Money());
}

void updateReport(db::Transaction& tr, std::int32_t repn)
{
    db::Statement(tr, kUpdateReport, "Суммы реестра").set("repn", repn).execute();
}

void updateRegistryVersions(db::Transaction& tr, const std::vector<common::rRepn>& repns,
                            const std::string& versionIn, const std::string& versionOut)
{
    db::Statement update(tr, kUpdateVersions, "Версии реестров");
    for (const auto& entry : repns)
        update.set("version_in", versionIn).set("version_out", versionOut).set("repn", entry.repn).execute();
}

void storeComputedSum(db::Transaction& tr, std::int32_t repn, Money sum)
{
    db::Statement(tr, kStoreSumDbf, "Рассчитанная сумма реестра").set("sum_dbf", sum).set("repn", repn).execute();
}

void finishRegistries(db::Transaction& tr, const std::vector<common::rRepn>& repns)
{
    db::Statement upRep(tr, kUpRep, "Завершение реестра");
    for (const auto& entry : repns)
        upRep.set("repn", entry.repn).execute();
}

std::vector<db::Row> analyseCases(db::Transaction& tr, const std::array<std::int32_t, 4>& repns)
{
    db::Statement query(tr, kAnaliz, "Сравнение реестров");
    setRepns(query, repns);
    return query.all();
}

std::vector<db::Row> zeroCostStays(db::Transaction& tr, const std::array<std::int32_t, 8>& repns,
                                   common::PaymentKind payKind)
{
    db::Statement query(tr, kGetNullCost, "Записи с нулевой стоимостью");
    setRepns(query, repns);
    return query.set("oplat", static_cast<int>(payKind)).all();
}

} // namespace quorin::reception
