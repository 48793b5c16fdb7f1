/*
 * Makes one package out of the insurers' subfolders of the registry folder and hands it to the
 * ordinary reception. The first insurer's files, or those of the next one with a usable package,
 * become the base; the other insurers' workbooks and rows are merged into it, and the
 * out-of-territory workbooks are put beside it. The three assembling steps must run in their
 * order, because each builds on what the one before left in the registry folder. The office of the
 * merges is ended before the reception starts.
 */
#include "budget/CombinedReport.h"

#include "budget/CombinedRows.h"
#include "budget/CombinedWorkbooks.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "reception/MainButton.h"
#include "reception/RunOffice.h"

#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

constexpr const char* firstInsurer = "2778";
constexpr const char* secondInsurer = "2779";
constexpr const char* thirdInsurer = "2989";
constexpr const char* outOfTerritory = "Иногородние";

std::optional<fs::path> subfolder(const CombinedRun& run, std::string_view name)
{
    return os::findFolderCaseInsensitive(run.folder, name);
}

// A package that can give the report its DBF files.
bool usable(const std::optional<fs::path>& folder)
{
    // These three tables alone decide; a missing workbook is found later by require or passed over
    // by copyInto. The optional is tested first because the other tests dereference it.
    return folder && CombinedRun::holds(*folder, "stacion.dbf") && CombinedRun::holds(*folder, "mtl.dbf") &&
           CombinedRun::holds(*folder, "operat.dbf");
}

// Copies a file of the folder into the registry folder; a file already
// there, or one the folder lacks, is skipped without a word.
void copyInto(const CombinedRun& run, const fs::path& from, const std::string& name)
{
    // The third insurer's merge passes the registry folder itself as the base side, and its files
    // need no copy. Otherwise the first file to arrive under a name stays.
    if (from == run.folder || CombinedRun::holds(run.folder, name))
        return;
    if (const auto source = CombinedRun::find(from, name))
        os::copyFile(*source, run.folder / name, true);
}

void copyBasePackage(const CombinedRun& run, const fs::path& from)
{
    for (const char* name : {"stacion.dbf", "mtl.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf", "onechcost.dat"})
        copyInto(run, from, name);
}

void copyPackageWorkbooks(const CombinedRun& run, const fs::path& from)
{
    for (const auto& [stem, suffix] : std::vector<std::pair<const char*, const char*>>{
             {"sfakt", ""}, {"profils", ""}, {"sreestr", ""}, {"sfakt", "_FF"}, {"sfakt", "_TF"},
             {"sfakt", "_Neprik"}, {"sreestr", "_Neprik"}, {"sfakt", "_ON"}})
        copyInto(run, from, run.workbookName(stem, suffix));
}

// A workbook a merge cannot do without; `shown` is the folder as the message
// names it ("\2778\" or "\").
void require(const CombinedRun& run, const fs::path& folder, const std::string& shown, const std::string& name)
{
    if (!CombinedRun::holds(folder, name))
        run.stop("Файл не найден", "Не найден файл " + shown + name);
}

std::string shownSubfolder(const char* code)
{
    return std::string("\\") + code + "\\";
}

// A variant that both sides hold is merged (the base side's file copied in
// first); one that only one side holds is copied.
template <typename Merge>
void byPairRule(const CombinedRun& run, const fs::path& baseSide, const fs::path& insurer, const std::string& name,
                Merge merge)
{
    // The merge is given no base side: it works on the registry folder's file, so that copy has to
    // be made first. A file in neither folder is passed over.
    const bool inBase = CombinedRun::holds(baseSide, name);
    const bool inInsurer = CombinedRun::holds(insurer, name);
    if (inBase)
        copyInto(run, baseSide, name);
    if (inBase && inInsurer)
        merge();
    else if (inInsurer)
        copyInto(run, insurer, name);
}

// The variants both merge routes take alike.
void mergeVariants(CombinedRun& run, const fs::path& baseSide, const fs::path& insurer)
{
    for (InvoiceVariant variant : {InvoiceVariant::SfaktNeprik, InvoiceVariant::SfaktFF, InvoiceVariant::SfaktTF,
                                   InvoiceVariant::SfaktTR})
        byPairRule(run, baseSide, insurer, run.workbookName("sfakt", suffixOf(variant)),
                   [&] { mergeInvoiceWorkbook(run, insurer, variant); });
}

// The second insurer's part added to the base copied from the first.
void mergeSecondInsurer(CombinedRun& run, const fs::path& first, const fs::path& second)
{
    const std::string sreestr = run.workbookName("sreestr");
    // Unlike under byPairRule, a workbook that either side lacks stops the assembly instead of
    // being copied or skipped.
    require(run, first, shownSubfolder(firstInsurer), sreestr);
    require(run, second, shownSubfolder(secondInsurer), sreestr);
    copyInto(run, first, sreestr);
    mergeRegisterWorkbook(run, second, RegisterVariant::Sreestr, 7);
    byPairRule(run, first, second, run.workbookName("sreestr", "_Neprik"),
               [&] { mergeRegisterWorkbook(run, second, RegisterVariant::SreestrNeprik, 7); });

    const std::string sfakt = run.workbookName("sfakt");
    require(run, first, shownSubfolder(firstInsurer), sfakt);
    require(run, second, shownSubfolder(secondInsurer), sfakt);
    copyInto(run, first, sfakt);
    mergeInvoiceWorkbook(run, second, InvoiceVariant::Sfakt);
    // A separate-payment invoice counts only when the first insurer has one.
    const std::string sfaktOn = run.workbookName("sfakt", "_ON");
    if (CombinedRun::holds(first, sfaktOn)) {
        copyInto(run, first, sfaktOn);
        mergeInvoiceWorkbook(run, second, InvoiceVariant::SfaktOn);
    }
    mergeVariants(run, first, second);

    const std::string profils = run.workbookName("profils");
    require(run, first, shownSubfolder(firstInsurer), profils);
    require(run, second, shownSubfolder(secondInsurer), profils);
    copyInto(run, first, profils);
    mergeProfileWorkbook(run, second);
    appendInsurerRows(run, second, secondInsurer, true);
}

// The out-of-territory workbooks are listed too. Any file left from an earlier assembly would be
// kept by copyInto, and a left profils workbook would make mergeThirdInsurerFolder merge into it
// instead of copying.
std::vector<std::string> setUpDeletions(const CombinedRun& run)
{
    std::vector<std::string> names = {"mtl.dbf", "stacion.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf"};
    for (const auto& [stem, suffix] : std::vector<std::pair<const char*, const char*>>{
             {"sfakt", ""},        {"sreestr", ""},         {"profils", ""},     {"sfakti", ""},
             {"sreestri", ""},     {"profilsi", ""},        {"sfakt", "_FF"},    {"sfakt", "_TF"},
             {"sfakt", "_TR"},     {"sfakti", "_FF"},       {"sfakti", "_TF"},   {"sfakt", "_Neprik"},
             {"sreestr", "_Neprik"}, {"sfakt", "_ON"},      {"sfakti", "_ON"}})
        names.push_back(run.workbookName(stem, suffix));
    names.push_back("onechcost.dat");
    return names;
}

bool attachedHospital(const common::RunRequest& request)
{
    // No hospital row, a row without the column and an empty or zero value all mean not attached.
    return request.hospital && request.hospital->has("ATTACH") && (*request.hospital)["ATTACH"].intOr(0) != 0;
}

// The main button's preparations of a DBF reception.
void prepareReception(reception::ReceptionContext& ctx)
{
    reception::clearPreviousRun(ctx.run);
    ctx.run.exchange.sourceFormat = common::SourceFormat::None;
}

} // namespace

// Chooses the base by which packages are usable. With 2778 and 2779 the first is copied and the
// second merged into it; with one of the two, that one is copied; with 2989 alone the folder is
// just cleared, and mergeThirdInsurerFolder then copies that package in.
void assembleFirstInsurers(CombinedRun& run)
{
    const auto first = subfolder(run, firstInsurer);
    const auto second = subfolder(run, secondInsurer);
    const auto third = subfolder(run, thirdInsurer);
    const auto inog = subfolder(run, outOfTerritory);
    // A folder without any of the four subfolders is a plain package: nothing is deleted, the two
    // later steps find nothing to add, and the reception gets it as it stands.
    if (!first && !second && !third && !inog)
        return;
    // Without a package of an insurer nothing could take the place of what
    // the set-up deletes.
    if (!usable(first) && !usable(second) && !usable(third))
        run.stop("Файл не найден", "Не найден пакет ни одной страховой компании");

    // Comes after the check above, which can still stop with the folder untouched, and before any
    // copy, since copyInto keeps a file it finds in place.
    for (const std::string& name : setUpDeletions(run))
        if (const auto file = CombinedRun::find(run.folder, name))
            os::deleteFile(*file);

    if (usable(first)) {
        copyBasePackage(run, *first);
        if (usable(second))
            mergeSecondInsurer(run, *first, *second);
        else
            copyPackageWorkbooks(run, *first);
    } else if (usable(second)) {
        copyBasePackage(run, *second);
        copyPackageWorkbooks(run, *second);
    }
}

void mergeThirdInsurerFolder(CombinedRun& run)
{
    const auto third = subfolder(run, thirdInsurer);
    if (!usable(third))
        return;
    const fs::path& insurer = *third;
    const std::string profils = run.workbookName("profils");
    // After the set-up's deletions a profils workbook here comes from the first or second
    // insurer's package. Its absence is read as no base yet, and the third package becomes the
    // base.
    if (!CombinedRun::holds(run.folder, profils)) {
        copyBasePackage(run, insurer);
        copyPackageWorkbooks(run, insurer);
        return;
    }
    const std::string sreestr = run.workbookName("sreestr");
    require(run, insurer, shownSubfolder(thirdInsurer), sreestr);
    require(run, run.folder, "\\", sreestr);
    mergeRegisterWorkbook(run, insurer, RegisterVariant::Sreestr, 8);

    const std::string sfakt = run.workbookName("sfakt");
    require(run, insurer, shownSubfolder(thirdInsurer), sfakt);
    require(run, run.folder, "\\", sfakt);
    mergeInvoiceWorkbook(run, insurer, InvoiceVariant::Sfakt);

    byPairRule(run, run.folder, insurer, run.workbookName("sreestr", "_Neprik"),
               [&] { mergeRegisterWorkbook(run, insurer, RegisterVariant::SreestrNeprik, 7); });
    // Here a separate-payment invoice of the third insurer is taken even when the base has none,
    // while mergeSecondInsurer goes by the first insurer's.
    byPairRule(run, run.folder, insurer, run.workbookName("sfakt", "_ON"),
               [&] { mergeInvoiceWorkbook(run, insurer, InvoiceVariant::SfaktOn); });
    mergeVariants(run, run.folder, insurer);

    require(run, insurer, shownSubfolder(thirdInsurer), profils);
    require(run, run.folder, "\\", profils);
    mergeProfileWorkbook(run, insurer);
    appendInsurerRows(run, insurer, thirdInsurer, false);
}

// Puts the out-of-territory workbooks beside the merged ones under names of their own (sfakti
// beside sfakt), so no workbooks are merged, and then appends the rows. It runs last because the
// base package must be in place by then.
void mergeOutOfTerritoryFolder(CombinedRun& run)
{
    const auto inog = subfolder(run, outOfTerritory);
    if (!usable(inog))
        return;
    const std::vector<std::string> required = {run.workbookName("sreestri"), run.workbookName("sfakti"),
                                               run.workbookName("profilsi")};
    // All three are looked for before the first is copied, so an incomplete set leaves the
    // registry folder as it was and the run goes on without it.
    for (const auto& name : required)
        if (!CombinedRun::holds(*inog, name))
            return;
    for (const auto& name : required)
        copyInto(run, *inog, name);
    for (const char* suffix : {"_FF", "_TF", "_ON"})
        copyInto(run, *inog, run.workbookName("sfakti", suffix));
    appendOutOfTerritoryRows(run, *inog);
}

// Clears the stay's costs and the act's totals field by field, so a field added to either keeps
// its value unless it is named here too; the case's costs are replaced as a whole.
void resetRunValues(common::RunState& run)
{
    auto& exchange = run.exchange;
    exchange.repnLocal = 0;
    exchange.repnInog = 0;
    exchange.curRepn = 0;
    exchange.curIdIll = 0;

    auto& stay = run.costing.mtlCostVals;
    stay.KD = stay.KDOMS = stay.KDMES = stay.KDSvMES = stay.KDNOT = 0;
    stay.OCNCOST = stay.OCNCOSTPOMES = stay.OCNCOSTSVMES = stay.COSTINTENSIV = Money();
    stay.COP1COST = stay.COP2COST = stay.COP3COST = 0;

    run.costing.caseCostVals = common::CaseCostVals{};
    run.costing.lastCostedCase = 0;

    auto& totals = run.act.actTotals;
    totals.workbookInvoiceSum = Money();
    totals.computedTotal = Money();
    totals.invoiceLocal = totals.invoiceInog = Money();
    totals.computedSum = totals.computedLocal = Money();
    totals.invoiceBedDays = 0;
}

CombinedReportHooks CombinedReportHooks::standard()
{
    CombinedReportHooks hooks;
    // obQuorinClick reaches the reception through this hook, so a caller can replace it and keep
    // the merges.
    hooks.receiveReport = [](reception::ReceptionContext& ctx) { reception::receiveReport(ctx); };
    return hooks;
}

void obQuorinClick(reception::ReceptionContext& ctx, const CombinedReportHooks& hooks)
{
    reception::setRunPeriod(ctx);
    CombinedRun run(ctx.ui, ctx.request.folder, ctx.request.stacType, attachedHospital(ctx.request));
    // Passed as a function, so no office is started at this point. A start function set in the
    // context takes the place of the usual one; either must leave the office in ctx.office, which
    // is dereferenced right after.
    run.startOffice = [&ctx]() -> office::Office& {
        if (ctx.startOffice)
            ctx.startOffice(ctx);
        else
            reception::startRunOffice(ctx);
        return *ctx.office;
    };
    {
        // The merges' office goes before the reception, on every way out.
        struct OfficeEnd {
            reception::ReceptionContext& ctx;
            ~OfficeEnd() { reception::endRunOffice(ctx); }
        } officeEnd{ctx};
        try {
            assembleFirstInsurers(run);
            mergeThirdInsurerFolder(run);
            mergeOutOfTerritoryFolder(run);
        } catch (const CombinedStop&) {
            // A stop ends the click: officeEnd still ends the office, the reception is not begun,
            // and prepareReception has not yet cleared the previous run.
            return;
        }
    }

    prepareReception(ctx);
    if (!reception::connectActsDatabase(ctx))
        return;
    // Made once the connection has succeeded, so a failed one is not disconnected; it also covers
    // an exception out of the reception.
    struct ActsEnd {
        reception::ReceptionContext& ctx;
        ~ActsEnd() { reception::disconnectActsDatabase(ctx); }
    } actsEnd{ctx};
    reception::openOperationAnalysis(ctx);
    hooks.receiveReport(ctx);
    // Reached when the reception returns normally; an exception from it skips the reset. The acts
    // database is disconnected after this, when actsEnd is destroyed.
    resetRunValues(ctx.run);
}

} // namespace quorin::budget
