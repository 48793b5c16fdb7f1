/*
 * Makes repeat registries in the expertise database from accepted ones that had refusals.
 * createRepeatReports checks the role and turns exceptions into a message and a false result,
 * while createFromSelection reads the candidates and handles them one after another. For each it
 * takes a number, inserts the REPORTS row, lets addRepeatXmlFiles insert the rows per recipient
 * and commits. The number ties the rows of the two tables together. Both the hospital and its
 * recipients come from the first sender of the exchange state.
 */
#include "exchange/RepeatRegistries.h"

#include "common/RegistryRemoval.h"
#include "common/ReportPeriod.h"
#include "common/RunRecord.h"
#include "exchange/SetUpSteps.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <stdexcept>

namespace quorin::exchange {

namespace {

// One row per hospital type, payment kind and half of the hospital's
// accepted registries of the month: those whose new registry had MEK
// refusals and none of whose repeat registries was accepted yet.
constexpr const char* kRepeatCandidates =
    "select r.lpu lpu_id, l.mcod, r.tip_stac, r.oplat, r.inogor,\n"
    "  max(iif(r.pr_nov = 1 and s.sum_mek is not null, 1, 0)) new_mek, max(r.pr_nov) sum_pr_nov,\n"
    "  max(iif(s.sum_mek is not null and coalesce(s.is_over_plan, 0) = 0 and trim(s.polis) = '2778', 1, 0))\n"
    "    has_orlin_mek,\n"
    "  max(iif(s.sum_mek is not null and coalesce(s.is_over_plan, 0) = 0 and trim(s.polis) = '2779', 1, 0))\n"
    "    has_norvel_mek\n"
    "from reports r\n"
    "join stacion s on s.repn = r.repn\n"
    "join lpu l on l.id = r.lpu\n"
    "where r.inogor = :inog and l.mcod = :mcod and r.oplat = :oplat and r.see1 = 1 and r.see2 = 1 and\n"
    "  r.month_n = :mon and r.year_n = :year\n"
    "group by r.lpu, l.mcod, r.tip_stac, r.oplat, r.inogor\n"
    "having max(r.pr_nov) = 1 and max(iif(r.pr_nov = 1 and s.sum_mek is not null, 1, 0)) = 1";
// The zero SEE flags keep the new row out of kRepeatCandidates, which looks only at rows with SEE1
// and SEE2 at 1.
constexpr const char* kInsertRepeatReport =
    "insert into REPORTS (REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, DATE_PR, SEE1, SEE2, SEE3, PR_NOV,\n"
    " FILE_OSH, SUM_SF, SUM_DBF, WHO_PRIN)\n"
    "values (:REPN, :LPU, :OPLAT, :TIP_STAC, :INOGOR, :DATE_BEG, :DATE_END, :DATE_PR, 0, 0, 0, 2, :FILE_OSH, 0, 0,\n"
    " :WHO_PRIN)";
constexpr const char* kInsertRepeatXmlFiles = "insert into xml_files (repn,smo_mcod)\nvalues (:repn,:smo_mcod)";

// Decides from the recipient's code, the half and the two refusal flags. S45001 needs the local
// half and its own flag, so a refusal at the other insurer does not help it. A code starting with
// "T" passes only for the out-of-territory half, and a code such as S45003 passes for both halves.
bool recipientGetsRow(const std::string& code, PopulationHalf half, bool hasOrlinMek, bool hasNorvelMek)
{
    const bool local = half == PopulationHalf::Local;
    if (code == "S45001")
        return local && hasOrlinMek;
    if (code == "S45002")
        return local && hasNorvelMek;
    if (code.starts_with("T"))
        return !local;
    return true;
}

void createFromSelection(XmlImport& im, PopulationHalf half)
{
    auto& t = im.expertise;
    const auto& request = im.request;
    // Must come before the query, which reads senders[0]. This check and the one on the year both
    // throw before anything is written.
    if (im.exchange.senders.empty())
        throw std::runtime_error("Не определён источник повторного реестра");
    const auto year = detail::wholeNumber(request.yearText);
    if (!year)
        throw std::runtime_error("Год указан неверно: " + request.yearText);
    db::Statement selection(t, kRepeatCandidates, "Повторные реестры");
    selection.set("inog", half == PopulationHalf::Inog ? "1" : "0")
        .set("mcod", std::to_string(im.exchange.senders[0].partyNo))
        .set("oplat", static_cast<int>(request.payKind))
        .set("mon", request.month)
        .set("year", *year);
    // The candidates are held in memory before the loop starts, so the inserts and commits inside
    // it do not run against a half-read selection.
    const std::vector<db::Row> rows = selection.all();
    db::Statement report(t, kInsertRepeatReport, "Повторные реестры");
    // Cut to 15 characters before the change to upper case.
    const std::string who = text::upperCase(text::firstCharacters(im.computerName, 15));
    for (const db::Row& row : rows) {
        const std::int32_t repn = common::takeRegistryNumber(t, im.runRecord);
        // The text goes into REPORTS and also picks the half for the recipients below: "1" is out
        // of territory, and every other value is local.
        const std::string inogor = row["INOGOR"].textOr("0");
        report.set("REPN", repn)
            .set("LPU", row["LPU_ID"].toInt())
            .set("OPLAT", row["OPLAT"].toInt())
            .set("TIP_STAC", row["TIP_STAC"].toInt())
            .set("INOGOR", inogor)
            .set("DATE_BEG", common::periodStartMonth(request.dPS))
            .set("DATE_END", common::periodEndMonth(request.dPP))
            .set("DATE_PR", DateTime::now())
            .set("FILE_OSH", im.act.actFilePath)
            .set("WHO_PRIN", who)
            .execute();
        // The REPORTS row is already inserted at this point, so a failure among the recipients has
        // to take it back. A failure of that insert itself happens outside the try and leaves no
        // row to remove.
        try {
            addRepeatXmlFiles(t, im.exchange, repn, inogor == "1" ? PopulationHalf::Inog : PopulationHalf::Local,
                              row["HAS_ORLIN_MEK"].toInt() == 1, row["HAS_NORVEL_MEK"].toInt() == 1);
        } catch (...) {
            // A repeat registry without its files is not left for the next commit.
            common::deleteRegistryRows(t, repn);
            // Passing the error on ends the loop, so the remaining candidates are not tried.
            throw;
        }
        // Committing inside the loop makes each registry final by itself. With three candidates
        // and a failure on the third, the first two are already stored.
        t.commitRetaining();
    }
}

} // namespace

void addRepeatXmlFiles(db::Transaction& t, const common::ExchangeState& exchange, std::int32_t repn,
                       PopulationHalf half, bool hasOrlinMek, bool hasNorvelMek)
{
    db::Statement insert(t, kInsertRepeatXmlFiles, "Повторные реестры");
    // The call at(0) throws std::out_of_range when there is no sender.
    for (const common::rAdresat& recipient : exchange.senders.at(0).recipients) {
        const std::string& code = recipient.partyCode;
        if (!recipientGetsRow(code, half, hasOrlinMek, hasNorvelMek))
            continue;
        // "S45001" gives 45001. The test for an empty code comes first because substr(1) throws on
        // an empty text.
        const auto number = code.empty() ? std::nullopt : detail::wholeNumber(std::string_view(code).substr(1));
        // Recipients handled earlier may have their rows by now; createFromSelection removes them
        // together with the registry.
        if (!number)
            throw std::runtime_error("Код получателя не является кодом СМО или фонда: " + code);
        // The index is not stored: a recipient with three file sets gets three rows with the same
        // two values.
        for (std::size_t i = 0; i < recipient.fileSets.size(); ++i)
            insert.set("repn", repn).set("smo_mcod", *number).execute();
    }
}

// True means that no error occurred, not that something was made: a selection without candidates
// gives true as well.
bool createRepeatReports(XmlImport& im, PopulationHalf half)
{
    if (im.request.role != common::Role::Fund)
        return false;
    try {
        createFromSelection(im, half);
    } catch (const std::exception& e) {
        im.ui.message("", e.what(), ui::MessageIcon::Error);
        return false;
    }
    return true;
}

} // namespace quorin::exchange
