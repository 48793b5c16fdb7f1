/*
 * Forms the zipped registry for one recipient and marks its registries as uploaded. The entry
 * point turns the selection text and the population half into a recipient of the first sender and
 * a set of case filters. A per-recipient object then reads the cases and totals, completes each
 * case, and feeds them to one or two XML file pairs. Files reach the disk only after every case
 * has been completed. The exchange state is shared throughout: file names, patients and registry
 * numbers come from it, and the source format is written back to it. An empty result means no
 * package was made.
 */
#include "exchange/RegistryOutput.h"

#include "exchange/ExchangeSetUp.h"
#include "exchange/RegistryOutputDetail.h"
#include "exchange/RegistryWriter.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileNames.h"
#include "platform/os/Files.h"
#include "platform/zip/Package.h"

#include <algorithm>
#include <unordered_map>

namespace fs = std::filesystem;

namespace quorin::exchange {

using common::PartyKind;
using detail::CaseSelection;
using detail::OutputCase;

namespace {

// The registries sent out, with the moment they left.
constexpr const char* kMarkUploaded =
    "update reports r set r.uploaded = 1, r.date_time_out_mek = :sent, r.date_time_lock = :sent\n"
    "where r.repn in (%REPNS%)";

// The recipient a selection names: its policy code, its number among the
// regional insurers (0: none) and its folder.
struct Addressee {
    std::string policyCode;
    std::int32_t partyNo = 0;
    std::string folder;
};

// The out-of-territory half ignores the selection text. For the local half the text is only
// searched for a known code, so " and (s.polis='2779')" gives number 2 and folder "2779". If
// several codes occur in it, the first in the list below wins.
std::optional<Addressee> addresseeOf(std::string_view selection, PopulationHalf half)
{
    if (half == PopulationHalf::Inog)
        return Addressee{"0", 0, std::string(outOfTerritoryFolder)};
    for (const Addressee& a : {Addressee{"2778", 1, "2778"}, Addressee{"2779", 2, "2779"}, Addressee{"2989", 0, "2989"}})
        if (selection.find(a.policyCode) != std::string_view::npos)
            return a;
    return std::nullopt;
}

// The recipient of the first source: a regional insurer by its number (never
// the fund, whose received number can be the same), or the fund.
std::optional<std::size_t> recipientIndex(const common::ExchangeState& exchange, PopulationHalf half,
                                          std::int32_t partyNo)
{
    if (exchange.senders.empty())
        return std::nullopt;
    const auto& recipients = exchange.senders[0].recipients;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const auto& r = recipients[i];
        // Callers take fileSets[0] of the recipient found here without checking again, so one with
        // no file set must not be returned.
        if (r.fileSets.empty())
            continue;
        // Number 0 matches no insurer, so an addressee without a regional number finds no
        // recipient in the local half. The fund is matched by kind alone, whatever its number.
        if (half == PopulationHalf::Inog ? r.partyKind == PartyKind::Fund
                                         : partyNo != 0 && r.partyKind == PartyKind::Insurer && r.partyNo == partyNo)
            return i;
    }
    return std::nullopt;
}

// A package unpacked at reception under the recipient's package name goes.
void removeUnpackedPackage(const fs::path& temp, const common::rFile& files)
{
    // With an empty name the path below would be the temp folder itself, and the files would be
    // looked for and deleted there.
    if (files.zipName.empty())
        return;
    const fs::path unpacked = temp / files.zipName;
    std::error_code ec;
    // The error code overload makes a missing folder an ordinary "nothing to do" instead of an
    // exception.
    if (!fs::is_directory(unpacked, ec))
        return;
    for (const std::string* name :
         {&files.persFileName, &files.caseFileName, &files.oncoPersFileName, &files.oncoCaseFileName})
        if (!name->empty())
            if (auto file = os::findFileCaseInsensitive(unpacked, *name + ".xml"))
                os::deleteFile(*file);
    fs::remove(unpacked, ec); // only when empty
}

// The registries of both halves, each once, the local ones first.
std::vector<std::int32_t> registryNumbers(const common::ExchangeState& exchange)
{
    // Zeros and repeats are dropped while the order is kept: local 5, 7 and out-of-territory 7, 0,
    // 9 give 5, 7, 9. The size of this list later sets the number of SQL parameters, so the same
    // list must be used for building and binding.
    std::vector<std::int32_t> repns;
    for (const auto* list : {&exchange.repnsLocal, &exchange.repnsInog})
        for (const auto& registry : *list)
            if (registry.repn != 0 && std::find(repns.begin(), repns.end(), registry.repn) == repns.end())
                repns.push_back(registry.repn);
    return repns;
}

// The two file pairs of a recipient: the cases, and the oncology cases when
// the file set names an oncology pair.
class RecipientPairs {
public:
    // The file set is kept by reference and must outlive this object; the context and header are
    // the object's own.
    RecipientPairs(const common::rFile& files, RegistryContext context, PairHeader header)
        : files_(files), context_(std::move(context)), header_(std::move(header))
    {
    }

    void add(const OutputCase& c)
    {
        // With both pairs named, only oncology cases go to the oncology pair. With only the
        // oncology pair named, all cases go there. With no oncology name, all cases, oncology ones
        // included, go to the main pair.
        const bool onco = !files_.oncoCaseFileName.empty() && (c.onco || files_.caseFileName.empty());
        Pair& pair = onco ? onco_ : main_;
        // The writer is made on the first case of its pair, so a pair that receives no cases
        // produces no files.
        if (!pair.writer)
            createRegistryXml(pair, onco);
        pair.writer->addCase(c.record);
    }

    // Completes and saves the pairs written; the files saved so far are
    // listed in `saved` also when saving fails.
    void finishAndSave(const detail::RecipientTotals& totals, const fs::path& folder, std::vector<fs::path>& saved)
    {
        for (Pair* pair : {&main_, &onco_}) {
            if (!pair->writer)
                continue;
            // Each pair is closed with its own part of the MEK sum, and must be finished before it
            // is saved.
            finishRegistryXml(*pair, pair == &onco_ ? totals.mekOnco : totals.mekNotOnco);
            saveRegistryXml(*pair, folder, saved);
        }
    }

private:
    // An empty writer means that the pair has had no case yet or has already been saved.
    struct Pair {
        std::optional<RegistryPairWriter> writer;
        std::string persName, caseName;
    };

    void createRegistryXml(Pair& pair, bool onco)
    {
        pair.persName = onco ? files_.oncoPersFileName : files_.persFileName;
        pair.caseName = onco ? files_.oncoCaseFileName : files_.caseFileName;
        // A copy, because both pairs start from the same header but each puts its own file names
        // into it.
        PairHeader header = header_;
        header.persFileName = pair.persName;
        header.caseFileName = pair.caseName;
        pair.writer.emplace(context_, std::move(header));
    }

    static void finishRegistryXml(Pair& pair, Money mekSum) { pair.writer->finish(mekSum); }

    static void saveRegistryXml(Pair& pair, const fs::path& folder, std::vector<fs::path>& saved)
    {
        // Both paths are listed before the save, so that a file left half-written by a failed save
        // is also deleted by the caller.
        saved.push_back(folder / (pair.persName + ".xml"));
        saved.push_back(folder / (pair.caseName + ".xml"));
        pair.writer->save(folder);
        pair.writer.reset();
    }

    const common::rFile& files_;
    RegistryContext context_;
    PairHeader header_;
    Pair main_, onco_;
};

// The work of one recipient.
class RecipientOutput {
public:
    // The index must come from recipientIndex(), which guarantees a first sender and a non-empty
    // file set. files_ points into the exchange state, so the recipients must not be rebuilt while
    // this object is working.
    RecipientOutput(RegistryOutput& output, PopulationHalf half, std::size_t recipient, fs::path temp, fs::path folder)
        : out_(output), half_(half), recipient_(recipient), temp_(std::move(temp)), folder_(std::move(folder)),
          files_(output.exchange.senders[0].recipients[recipient].fileSets[0])
    {
    }

    std::optional<fs::path> run(const CaseSelection& selection)
    {
        detail::RecipientCases read = detail::readRecipientCases(*out_.expertise, selection);
        if (read.cases.empty())
            return std::nullopt;
        // This changes the shared exchange state, and does so even if a later step ends without a
        // package.
        out_.exchange.sourceFormat = read.dbfSourced ? common::SourceFormat::Dbf : common::SourceFormat::Xml;

        const std::string totalsSql = detail::recipientTotalsSql(selection.repns.size());
        detail::RecipientTotals totals;
        try {
            totals = detail::readTotals(*out_.expertise, totalsSql, selection);
        } catch (const db::DbError& e) {
            // Invoices with zero totals would go out as if complete.
            out_.ui.message("", e.what(), ui::MessageIcon::Error);
            return std::nullopt;
        }

        const RegistryContext context = contextOf(read);
        // All cases are completed before the pairs are created, so a refusal here leaves no XML
        // behind.
        if (!completeCases(read.cases, context))
            return std::nullopt;

        RecipientPairs pairs(files_, context, headerOf(read, totals));
        for (const OutputCase& c : read.cases)
            pairs.add(c);
        return writePackage(pairs, totals, selection.repns);
    }

private:
    RegistryContext contextOf(const detail::RecipientCases& read) const
    {
        // The clock is read once, so year, month and day belong to the same moment even around
        // midnight.
        const DateTime now = out_.now();
        RegistryContext context;
        context.role = out_.request.role;
        context.mode = out_.request.mode;
        context.dbfSourced = read.dbfSourced;
        context.outOfTerritory = half_ == PopulationHalf::Inog;
        context.runPayKind = out_.request.payKind;
        context.yearText = out_.request.yearText;
        context.month = out_.request.month;
        context.lpuMcod = read.lpuMcod;
        context.calcVersions = out_.calcVersions;
        context.writtenOn = DateTime::fromDate(now.year(), now.month(), now.day());
        context.insurers = detail::readInsurers(*out_.expertise);
        return context;
    }

    PairHeader headerOf(const detail::RecipientCases& read, const detail::RecipientTotals& totals) const
    {
        PairHeader header;
        header.schetCode = files_.schetCode;
        header.schetNumber = files_.schetNumber;
        // A default DateTime stands for "no date" in the file set; the header field is then left
        // as it was constructed.
        if (files_.schetDate != DateTime())
            header.schetDate = files_.schetDate;
        // The header period comes from the first registry's end date, not from the month of the
        // request. Without that date the header keeps its initial year and month.
        if (read.firstRegistryEnd) {
            header.year = read.firstRegistryEnd->year();
            header.month = read.firstRegistryEnd->month();
        }
        header.summav = totals.ocn;
        header.bedDays = totals.bedDays;
        return header;
    }

    // ID_PAC and the sanctions of each case. False when a case cannot be
    // written (said to the user): the recipient then gets nothing. Without
    // the acts database a case with a MEK sum is only noted in the output.
    bool completeCases(std::vector<OutputCase>& cases, const RegistryContext& context)
    {
        // When this is true the case's own number serves as the patient ID. Otherwise the ID
        // received with the exchange has to be found again through that number.
        const bool ownIds = context.fundOrInsurerForming() || context.dbfSourced;
        std::unordered_map<std::int64_t, std::string> received;
        if (!ownIds)
            for (const auto& patient : out_.exchange.patients)
                received.emplace(patient.idIll, patient.idPac);
        std::optional<detail::ActsSanctions> acts;
        for (OutputCase& c : cases) {
            RegistryCase& record = c.record;
            if (ownIds) {
                record.idPac = std::to_string(record.idIll);
            } else if (const auto found = received.find(record.idIll); found != received.end()) {
                record.idPac = found->second;
            } else {
                // One unmatched case stops the whole recipient, including the cases already
                // completed in this loop.
                out_.ui.message("", "Запись не найдена в архиве: " + std::to_string(record.idIll));
                return false;
            }
            if (!context.fundOrInsurerForming())
                continue;
            if (out_.actsDbOn && out_.acts) {
                // Created at the first case that needs it and then reused for the rest.
                if (!acts)
                    acts.emplace(*out_.acts);
                record.sanctions = acts->of(record.idIll, c.registryEnd, c.repn);
                record.hasSanctions = !record.sanctions.empty();
            } else {
                // The MEK sum still goes out (SANK_IT): only its sanction rows
                // live in the acts database.
                record.hasSanctions = record.sumMek > Money();
                if (record.hasSanctions)
                    out_.sanctionsWithoutActs.push_back(record.idIll);
            }
        }
        return true;
    }

    // The pairs, the package, the mark and the removal of the XML files. On a
    // failure nothing of the recipient stays: no file, no package, no mark
    // (the run's transaction rolls the mark back with the rest).
    fs::path writePackage(RecipientPairs& pairs, const detail::RecipientTotals& totals,
                          const std::vector<std::int32_t>& repns)
    {
        fs::create_directories(folder_);
        const fs::path package = folder_ / (packageName(files_) + ".zip");
        std::vector<fs::path> saved;
        try {
            pairs.finishAndSave(totals, folder_, saved);
            // A separate list, because the extra files added below come from the temp folder and
            // must not be deleted with the pair files on failure.
            std::vector<fs::path> packed = saved;
            const std::string n = std::to_string(out_.exchange.senders[0].partyNo);
            // These lists are optional: each is packed only if found, ignoring letter case. For
            // sender number 5 the first name is EMP_LIST_5.XML.
            for (const std::string& name : {"EMP_LIST_" + n + ".XML", "DEP_LIST_" + n + ".XML", std::string("HOLDING.XML")})
                if (auto file = os::findFileCaseInsensitive(temp_, name))
                    packed.push_back(*file);
            zip::writePackage(package, packed);
            // Marking comes after the package is written but inside the try block, so a database
            // error also removes the package.
            markUploaded(repns);
        } catch (...) {
            for (const fs::path& file : saved)
                os::deleteFile(file);
            os::deleteFile(package);
            throw;
        }
        deleteSenderXml(out_.exchange, folder_, recipient_);
        return package;
    }

    void markUploaded(const std::vector<std::int32_t>& repns)
    {
        std::string sql = kMarkUploaded;
        const std::string_view marker = "%REPNS%";
        // The list must not be empty, which buildInsurerRegistry() ensures. The parameter names
        // generated here have to match those bound below in prefix and count.
        sql.replace(sql.find(marker), marker.size(), db::numberedParams("repn", repns.size()));
        db::Statement mark(*out_.expertise, sql, "Отметка выгрузки реестров");
        db::bindNumbered(mark, "repn", repns);
        mark.set("sent", out_.now()).execute();
    }

    RegistryOutput& out_;
    PopulationHalf half_;
    std::size_t recipient_;
    fs::path temp_;
    fs::path folder_;
    const common::rFile& files_;
};

} // namespace

// The main case file gives the name when there is one. Otherwise the first letter of the oncology
// name is replaced: "C123" gives "H123". If both names are empty, the result is empty too.
std::string packageName(const common::rFile& fileSet)
{
    if (!fileSet.caseFileName.empty() || fileSet.oncoCaseFileName.empty())
        return fileSet.caseFileName;
    return "H" + fileSet.oncoCaseFileName.substr(1);
}

std::optional<fs::path> buildInsurerRegistry(RegistryOutput& output, std::string_view selection, PopulationHalf half)
{
    auto& exchange = output.exchange;
    const auto addressee = addresseeOf(selection, half);
    // Without a work folder the exchange was never set up.
    if (!addressee || exchange.workDir.empty())
        return std::nullopt;
    const fs::path temp = fs::path(exchange.workDir) / "temp";
    const fs::path folder = temp / addressee->folder;
    // Created before the remaining checks, so the folder can exist even when no package is
    // returned.
    fs::create_directories(folder);

    const auto& registries = half == PopulationHalf::Local ? exchange.repnsLocal : exchange.repnsInog;
    // The requested half must have registries of its own, although the case selection below lists
    // the registries of both halves.
    if (!exchange.xmlExchange || registries.empty())
        return std::nullopt;
    const auto recipient = recipientIndex(exchange, half, addressee->partyNo);
    if (!recipient || !output.expertise)
        return std::nullopt;
    removeUnpackedPackage(temp, exchange.senders[0].recipients[*recipient].fileSets[0]);

    CaseSelection cases;
    cases.repns = registryNumbers(exchange);
    if (cases.repns.empty())
        return std::nullopt;
    cases.smo = addressee->policyCode;
    cases.inogor = half == PopulationHalf::Inog ? 1 : 0;
    // The fund's batch forms only the halves whose boxes are ticked.
    const auto& request = output.request;
    // The boxes matter only in a batch run; elsewhere the half is formed whatever their state.
    if (exchange.batchRun && (half == PopulationHalf::Local ? !request.cbMest : !request.cbInog)) {
        cases.smo = "-1";
        cases.inogor = -1;
    }
    return RecipientOutput(output, half, *recipient, temp, folder).run(cases);
}

std::optional<fs::path> splitDbfByInsurer(RegistryOutput& output, std::string_view policyCode)
{
    // The text takes the form of an SQL condition, but here it only carries the code to
    // addresseeOf(). A code not known there gives no package.
    return buildInsurerRegistry(output, " and (s.polis='" + std::string(policyCode) + "')", PopulationHalf::Local);
}

} // namespace quorin::exchange
