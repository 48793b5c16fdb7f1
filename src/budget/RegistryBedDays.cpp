#include "budget/RegistryBedDays.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <string>

namespace quorin::budget {

namespace {

const std::string kEightRepns = "(:p_repn1, :p_repn2, :p_repn3, :p_repn4, :p_repn5, :p_repn6, :p_repn7, :p_repn8)";

// The registries' stays are read through MTL_REPN first and their cases and
// registries by their keys (outer joins fix that order whatever the index
// statistics say; a stay is of its case's registry, which is asked all the
// same, and "r.REPN is not null" leaves out a stay without it). A newer
// version is looked for by its IDCASE only in the registries of its kind
// (s2.REPN+0: not beside the index of a whole registry), found by their start
// (a month's registries begin within 31 days of each other) rather than
// among every registry the hospital sent (r2.LPU+0).
const std::string qMZkd =
    "select coalesce(sum(m.KDOMS), 0) KD\n"
    "from MTL m\n"
    "left join STACION s on s.ID_ILL = m.ID_ILL\n"
    "left join REPORTS r on r.REPN = s.REPN\n"
    "where m.REPN in " + kEightRepns + " and s.REPN in " + kEightRepns + " and r.REPN is not null and\n"
    "not exists (select * from REPORTS r2\n"
    " where (r2.SEE1 = 1 and r2.SEE2 = 1 or r2.REPN in " + kEightRepns + ") and\n"
    " r2.DATE_BEG between r.DATE_BEG - 31 and r.DATE_BEG + 31 and\n"
    " r2.LPU+0 = r.LPU and r2.OPLAT = r.OPLAT and r2.TIP_STAC = r.TIP_STAC and r2.INOGOR = r.INOGOR and\n"
    " extract(year from r2.DATE_BEG) = extract(year from r.DATE_BEG) and\n"
    " extract(month from r2.DATE_BEG) = extract(month from r.DATE_BEG) and\n"
    " coalesce(r2.PR_NOV, 0) > coalesce(r.PR_NOV, 0) and\n"
    " exists (select * from STACION s2 where s2.IDCASE = s.IDCASE and s2.REPN+0 = r2.REPN))";

constexpr const char* qMZkd_ = "select coalesce(sum(KDOMS), 0) KD from MTL where REPN = :p_repn or REPN = :p_repn_i";

} // namespace

std::int64_t latestVersionBedDays(db::Transaction& tr, const std::array<std::int32_t, 8>& repns)
{
    db::Statement query(tr, qMZkd, "Койко-дни реестров");
    for (std::size_t i = 0; i < repns.size(); ++i)
        query.set("p_repn" + std::to_string(i + 1), repns[i]);
    return query.one()["KD"].toInt();
}

std::int64_t registryBedDays(db::Transaction& tr, std::int32_t repn, std::int32_t repnInog)
{
    db::Statement query(tr, qMZkd_, "Койко-дни реестра");
    return query.set("p_repn", repn).set("p_repn_i", repnInog).one()["KD"].toInt();
}

} // namespace quorin::budget
