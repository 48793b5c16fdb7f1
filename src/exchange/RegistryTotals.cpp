/*
 * Reads two things for a registry export: the money and bed-day totals of a recipient's
 * registries, and the sanctions of a single case. The totals text carries a marker for the
 * registry list, so recipientTotalsSql has to be called with the same number of registries that
 * readTotals later binds from its selection. The sanctions query has a fixed text, and
 * ActsSanctions keeps one transaction and one statement for it, which successive calls of its
 * method share.
 */
#include "exchange/RegistryOutputDetail.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace quorin::exchange::detail {

namespace {

// The totals of a recipient per hospital type, each case once with the sums
// of its stays. A case whose ID_PR names another case is not counted.
constexpr const char* kRecipientTotals =
    "select t.tip_stac, sum(t.ocn) ocn, sum(t.kdoms) kdoms,\n"
    " sum(case when t.onco > 0 then t.sum_mek else 0 end) sum_mek_onco,\n"
    " sum(case when t.onco > 0 then 0 else t.sum_mek end) sum_mek_not_onco\n"
    "from (select r.tip_stac, coalesce(s.sum_mek, 0) sum_mek,\n"
    "  (select sum(m.ocncost) from mtl m where m.id_ill = s.id_ill) ocn,\n"
    "  (select sum(m.kdoms) from mtl m where m.id_ill = s.id_ill) kdoms,\n"
    "  (select count(*) from mtl m where m.id_ill = s.id_ill and m.mtl_onco_status = 1) onco\n"
    " from stacion s join reports r on r.repn = s.repn\n"
    " where r.repn in (%REPNS%)\n"
    " and ((0 = :inogor and s.polis = :smo) or (1 = :inogor and r.inogor = '1'))\n"
    " and (s.id_pr is null or s.id_pr = s.id_ill)) t\n"
    "group by t.tip_stac";

// The sanctions of a case in the acts database: those of its registry and
// report date, for the in-patient kinds of care, of the MEK kind.
constexpr const char* kCaseSanctions =
    "select distinct s.S_CODE, s.S_SUM, s.S_OSN, s.S_COM, s.S_IST, s.s_tip, s.s_penalty, a.ActNumber, a.DateStarts\n"
    "from sank s\n"
    "join Acts a on a.Id = s.ID_AKT\n"
    "where s.IDCASE = :idcase and s.DATE_REPORT = :dend and s.ID_REPORT = :repn\n"
    "and s.usl_ok in (1, 11, 12, 22, 23, 24) and s.s_tip = 1\n"
    "order by s.S_CODE";

} // namespace

// Puts numbered parameters in place of the marker. The marker must stay in the query text: without
// it find gives npos and replace throws std::out_of_range.
std::string recipientTotalsSql(std::size_t repnCount)
{
    std::string text = kRecipientTotals;
    const std::string_view marker = "%REPNS%";
    text.replace(text.find(marker), marker.size(), db::numberedParams("repn", repnCount));
    return text;
}

// The query gives one row per hospital type. The money is summed over these rows, while the bed
// days stay apart by type.
RecipientTotals readTotals(db::Transaction& expertise, const std::string& sql, const CaseSelection& selection)
{
    RecipientTotals totals;
    db::Statement query(expertise, sql, "Итоги выгрузки реестра");
    db::bindNumbered(query, "repn", selection.repns);
    query.set("smo", selection.smo).set("inogor", selection.inogor);
    for (const auto& row : query.all()) {
        totals.ocn += row["OCN"].moneyOr(Money());
        totals.mekOnco += row["SUM_MEK_ONCO"].moneyOr(Money());
        totals.mekNotOnco += row["SUM_MEK_NOT_ONCO"].moneyOr(Money());
        // Types 1 to 4 go to slots 0 to 3, so the days of type 3 are added to bedDays[2]. A row
        // with no type or another type still counts in the money sums above but adds no bed days.
        const std::int64_t type = row["TIP_STAC"].intOr(0);
        if (type >= 1 && type <= 4)
            totals.bedDays[static_cast<std::size_t>(type - 1)] += row["KDOMS"].intOr(0);
    }
    return totals;
}

// The order of the members matters: the statement is built on the transaction, so the transaction
// is declared first and is destroyed last.
struct ActsSanctions::State {
    db::Transaction reading;
    db::Statement query;
    explicit State(db::Connection& acts)
        : reading(acts),
          query(reading, kCaseSanctions, "Выгрузка санкций")
    {
    }
};

ActsSanctions::ActsSanctions(db::Connection& acts) : state_(std::make_unique<State>(acts)) {}

// Defined here because the unique_ptr can destroy State only where that type is complete.
ActsSanctions::~ActsSanctions() = default;

std::vector<Sanction> ActsSanctions::of(std::int64_t idIll, const std::optional<DateTime>& registryEnd,
                                        std::int32_t repn)
{
    db::Statement& query = state_->query;
    // All three parameters are set again on each call, so nothing of the previous case remains in
    // the shared statement.
    query.set("idcase", idIll).set("dend", registryEnd).set("repn", repn);
    std::vector<Sanction> sanctions;
    for (const auto& row : query.all())
        sanctions.push_back({row["S_CODE"].textOr(""), row["S_SUM"].moneyOr(Money()), row["S_OSN"].textOr(""),
                             row["DATESTARTS"].textOr(""), row["ACTNUMBER"].textOr(""), row["S_COM"].textOr(""),
                             row["S_IST"].textOr("")});
    return sanctions;
}

} // namespace quorin::exchange::detail
