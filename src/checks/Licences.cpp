/*
 * Reads a hospital's licence periods from PASS_LPU and answers two questions with them. Periods
 * loaded by openLic can be kept by the caller and tested for many dates by isInLicencePeriod
 * without another query. The expiry warning runs its own query, in which the server picks the
 * licences about to end, and its result goes both to the returned lines and to the user's screen.
 */
#include "checks/Licences.h"

#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/ui/Ui.h"

namespace quorin::checks {

namespace {

constexpr const char* kLic = "select p.date_beg as DB,p.date_end as DE from pass_lpu p\n"
                             " where p.lpu_code=:lpu and\n"
                             "       p.tip_stac=:ts and\n"
                             "       p.prof_code=:prf \n"
                             " order by p.date_beg";

// The reception date is bound, and cast so that the subtraction gives days
// between two moments.
constexpr const char* kExpiringLicences = "select p.NAME, pl.DATE_END\n"
                                          "from PASS_LPU pl, PROFIL p\n"
                                          "where\n"
                                          "  (pl.MZ in (:mz,3)) and\n"
                                          "  (pl.PROF_CODE=p.TIP_PROF) and\n"
                                          "  (pl.LPU_CODE=:lpu) and\n"
                                          "  (pl.TIP_STAC=:ts) and\n"
                                          "  (pl.DATE_END>=:d) and\n"
                                          "  (pl.DATE_BEG<=:d) and\n"
                                          "  (pl.DATE_END-cast(:d as timestamp))<=30";

} // namespace

std::vector<LicencePeriod> openLic(db::Transaction& expertise, std::int64_t lpuId, common::StacType stacType,
                                   int profile)
{
    db::Statement lic(expertise, kLic, "Лицензии ЛПУ");
    lic.set("lpu", lpuId).set("ts", static_cast<int>(stacType)).set("prf", profile);
    std::vector<LicencePeriod> periods;
    // A NULL date stays an empty optional, and isInLicencePeriod treats an empty start and an
    // empty end differently.
    for (const db::Row& row : lic.all())
        periods.push_back({row["DB"].optDate(), row["DE"].optDate()});
    return periods;
}

bool isInLicencePeriod(const std::vector<LicencePeriod>& lic, DateTime date)
{
    // An empty start counts as already begun, but an empty end fails the test. Periods may
    // overlap, as the first one that fits decides.
    for (const LicencePeriod& period : lic)
        if ((!period.DB || *period.DB <= date) && period.DE && *period.DE >= date)
            return true;
    return false;
}

std::vector<std::string> warnExpiringLicences(db::Transaction& expertise, std::int64_t lpuId,
                                              common::StacType stacType, DateTime receptionDate, ui::Ui& ui,
                                              LicenceKind kind)
{
    db::Statement qLic(expertise, kExpiringLicences, "Поиск заканчивающихся лицензий");
    // The time of day is cut off so that the limit counts from midnight: for a reception on 1
    // March, a licence ending 31 March is 30 days away and listed, one ending 1 April is not.
    qLic.set("lpu", lpuId)
        .set("ts", static_cast<int>(stacType))
        .set("d", receptionDate.datePart())
        .set("mz", static_cast<int>(kind));
    std::vector<std::string> act;
    std::string box;
    for (const db::Row& row : qLic.all()) {
        // The heading is added with the first row only, so an empty act still means nothing was
        // found, which the test after the loop relies on.
        if (act.empty())
            act.push_back("Обнаружены заканчивающиеся лицензии:");
        // A missing name becomes an empty text. DATE_END needs no such care, since the query's
        // comparisons drop rows where it is NULL.
        const std::string line = common::trimText(row["NAME"].textOr("")) +
                                 ". Окончание лицензии: " + row["DATE_END"].toDate().toDateText();
        act.push_back(line);
        box += line + "\n";
    }
    if (!act.empty()) {
        ui.message("Внимание, обнаружены заканчивающиеся лицензии...", box, ui::MessageIcon::Information);
        ui.beep();
    }
    return act;
}

} // namespace quorin::checks
