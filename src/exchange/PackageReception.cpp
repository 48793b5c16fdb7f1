/*
 * Takes in the packages of the work folder: it finds those of the chosen hospital, reads source
 * and recipient from each name, looks them up and unpacks the files the import needs. Archives are
 * opened only when all names were placed without a finding, so a wrong name stops the run before
 * anything is unpacked. The repeat flag and index are set right after the search, because cutting
 * the names, choosing prefixes and finding the kind letter depend on them. Findings travel as
 * strings, an empty one meaning success.
 */
#include "exchange/FileKinds.h"
#include "exchange/PackageNames.h"
#include "exchange/SetUpSteps.h"
#include "platform/db/Statement.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/text/Trim.h"
#include "platform/zip/Archive.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace quorin::exchange {

using common::PartyKind;

namespace {

// A hospital as a source is found by its own code, as a recipient by any of
// its registry codes.
constexpr const char* kSourceHospital =
    "select l.mcod, l.id, l.name from lpu l\n"
    "where l.mcod=:mcod";
constexpr const char* kRecipientHospital =
    "select lm.mcod, l.id, l.name from lpu l\n"
    "join lpu_mcod lm on lm.lpu_id=l.id\n"
    "where lm.mcod=:mcod";

constexpr const char* kKeepOnlyNeeded = "Оставьте в каталоге только необходимые файлы и запустите приём отчётов повторно.";

// A hospital's registry code looked up with the statement; the row when there
// is exactly one.
std::optional<db::Row> hospitalOfCode(detail::SetUp& setUp, const char* sql, std::int32_t mcod)
{
    db::Statement query(setUp.reading(), sql, "Определение ЛПУ по коду файла");
    query.set("mcod", std::to_string(mcod));
    auto rows = query.all();
    // No row and several rows are treated alike: an ambiguous code identifies no hospital, and the
    // callers then leave the party's number and name as they were.
    if (rows.size() != 1)
        return std::nullopt;
    return std::move(rows.front());
}

void identifySource(detail::SetUp& setUp, common::rSender& source)
{
    if (const auto number = hospitalCodeNumber(source.partyCode)) {
        // The kind is set before the look-up, so a hospital code the query does not find still has
        // a known kind and gets past the check for an unknown type in placeSource.
        source.partyKind = PartyKind::Hospital;
        if (const auto row = hospitalOfCode(setUp, kSourceHospital, *number)) {
            source.partyNo = *number;
            source.partyName = std::string(text::trimmed((*row)["NAME"].textOr("")));
        }
    } else if (const KnownParty* party = knownParty(source.partyCode)) {
        source.partyKind = party->kind;
        source.partyNo = party->partyNo;
        source.partyName = std::string(party->shortName);
    }
}

void identifyRecipient(detail::SetUp& setUp, common::rAdresat& recipient)
{
    if (const auto number = hospitalCodeNumber(recipient.partyCode)) {
        recipient.partyKind = PartyKind::Hospital;
        if (const auto row = hospitalOfCode(setUp, kRecipientHospital, *number)) {
            // Text that is no number gives 0, which placeRecipient reports as an unidentified
            // recipient.
            recipient.partyNo = detail::wholeNumber((*row)["MCOD"].textOr("")).value_or(0);
            recipient.partyName = (*row)["NAME"].textOr("");
        }
    } else if (const KnownParty* party = knownParty(recipient.partyCode)) {
        recipient.partyKind = party->kind;
        recipient.partyNo = party->partyNo;
        recipient.partyName = std::string(party->fullName);
    }
}

// The source of a package: found among the sources so far, or added and
// identified. A finding when there are several or it is not identified.
std::string placeSource(detail::SetUp& setUp, const std::string& code, common::rSender*& source)
{
    // The caller's pointer is set on both ways before a finding is returned, because placePackages
    // dereferences it even then. It points into this list, so adding another source may make it
    // invalid.
    auto& senders = setUp.exchange.senders;
    const auto found =
        std::find_if(senders.begin(), senders.end(), [&](const common::rSender& s) { return s.partyCode == code; });
    if (found != senders.end()) {
        source = &*found;
    } else {
        common::rSender added;
        added.partyCode = code;
        added.lpuId = setUp.request.curLpuId;
        identifySource(setUp, added);
        senders.push_back(std::move(added));
        source = &senders.back();
    }
    if (senders.size() > 1)
        return std::string("Каталог содержит несколько получателей.\n") + kKeepOnlyNeeded;
    if (source->partyKind == PartyKind::Unknown)
        return "Не определён тип источника: " + code;
    if (source->partyNo == 0)
        return "Не определён источник: " + code;
    return {};
}

// The recipient of a package among the source's: a second package for a
// recipient is taken only when it is of another kind letter.
std::string placeRecipient(detail::SetUp& setUp, common::rSender& source, const std::string& code,
                           const std::string& packageName, const std::string& message)
{
    auto& recipients = source.recipients;
    auto found = std::find_if(recipients.begin(), recipients.end(),
                              [&](const common::rAdresat& r) { return r.partyCode == code; });
    if (found != recipients.end()) {
        // Only the first characters of the two names are compared: after a package beginning with
        // "H", one beginning with "T" is taken, but another "H" or a third package is not.
        const bool secondOfAnotherKind =
            found->fileSets.size() == 1 && found->fileSets[0].zipName.substr(0, 1) != packageName.substr(0, 1);
        // A finding about the source takes precedence over the one about the duplicate.
        if (!secondOfAnotherKind)
            return message.empty() ? std::string("Каталог содержит несколько одинаковых получаетелей.\n") +
                                         kKeepOnlyNeeded
                                   : message;
    } else {
        common::rAdresat added;
        added.partyCode = code;
        identifyRecipient(setUp, added);
        recipients.push_back(std::move(added));
        found = recipients.end() - 1;
    }
    // The package is recorded before the source's finding is returned, so the recipient is already
    // in the exchange when the parties are shown.
    common::rFile fileSet;
    fileSet.zipName = packageName;
    found->fileSets.push_back(std::move(fileSet));
    if (!message.empty())
        return message;
    if (found->partyKind == PartyKind::Unknown)
        return "Не определён тип адресата: " + code;
    if (found->partyNo == 0)
        return "Не определён адресат: " + code;
    return {};
}

// Sources and recipients from the package names, up to the first finding.
std::string placePackages(detail::SetUp& setUp, const std::vector<std::string>& names)
{
    const auto& request = setUp.request;
    // For the fund accepting "HM450001T45_19031.ZIP" the source is M450001 and the recipient T45;
    // for an insurer accepting "HS45001M450001_19031.ZIP" the source M450001 comes second.
    const bool sourceFirst = firstCodeIsSource(request.role, request.mode);
    for (const auto& name : names) {
        const PartyCodes codes = cutPartyCodes(name, setUp.exchange.isRepeatRegistry);
        const std::string& sourceCode = sourceFirst ? codes.first : codes.second;
        const std::string& recipientCode = sourceFirst ? codes.second : codes.first;
        common::rSender* source = nullptr;
        const std::string message = placeSource(setUp, sourceCode, source);
        const std::string finding = placeRecipient(setUp, *source, recipientCode, name, message);
        // Packages placed before the finding stay in the exchange; those after it are not looked
        // at.
        if (!finding.empty())
            return finding;
    }
    return {};
}

// A package's files are named after it, with its kind letter(s) replaced.
struct ExpectedFile {
    std::string name;
    std::string common::rFile::*field;
};

std::vector<ExpectedFile> expectedFiles(const detail::SetUp& setUp, const std::string& zipName)
{
    const int repeat = setUp.exchange.repeatIndex;
    const std::string stem = zipName.substr(0, zipName.rfind('.'));
    const std::string rest = stem.substr(std::min<std::size_t>(stem.size(), repeat == 1 ? 2 : 1));
    // The payment kind has files here: without them packageMasks gives no masks, and no package
    // gets this far.
    const auto files = payKindFiles(setUp.request.payKind);
    // For ОМС, "HM450001T45_19031.ZIP" leaves "M450001T45_19031", expected after "H", "L", "C" and
    // "LC". The order matters, as unpackPackage takes elements 0 and 1, and 2 and 3, as pairs of
    // cases and persons.
    return {
        {std::string(filePrefix(files->caseFile, repeat)) + rest, &common::rFile::caseFileName},
        {std::string(filePrefix(files->persFile, repeat)) + rest, &common::rFile::persFileName},
        {std::string(filePrefix(FileKind::OncoCase, repeat)) + rest, &common::rFile::oncoCaseFileName},
        {std::string(filePrefix(FileKind::OncoPers, repeat)) + rest, &common::rFile::oncoPersFileName},
    };
}

// Unpacks the registry files of a package and the source's reference files
// into "<workDir>temp/<package>/", and reads the invoice headers.
void unpackPackage(detail::SetUp& setUp, const common::rSender& source, common::rFile& fileSet, bool inog)
{
    const fs::path workDir = setUp.exchange.workDir;
    // zipName keeps its ".ZIP" here, so the folder's name ends with it too.
    const fs::path folder = workDir / "temp" / fileSet.zipName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const zip::Archive archive = zip::Archive::open(workDir / fileSet.zipName);

    const auto expected = expectedFiles(setUp, fileSet.zipName);
    // Emptied first, so that a filled name means the archive holds the file; the steps after the
    // extraction rely on that.
    for (const auto& file : expected)
        fileSet.*file.field = "";
    const std::string references[] = {empListName(source.partyNo), depListName(source.partyNo),
                                      std::string(holdingName)};
    std::vector<std::size_t> chosen;
    // Entries that match no expected or reference name stay in the archive. The comparison ignores
    // letter case and the field takes the expected spelling, which xmlFilePath then finds whatever
    // the case on disk.
    for (const auto& entry : archive.entries()) {
        if (entry.isFolder)
            continue;
        for (const auto& file : expected) {
            if (text::equalsIgnoringCase(entry.baseName, file.name + ".xml")) {
                chosen.push_back(entry.index);
                fileSet.*file.field = file.name;
            }
        }
        for (const auto& reference : references)
            if (text::equalsIgnoringCase(entry.baseName, reference))
                chosen.push_back(entry.index);
    }
    archive.extract(chosen, folder);

    // A repeat name begins with "R", so its kind letter is the second character.
    const char letter = fileSet.zipName[setUp.exchange.repeatIndex == 1 ? 1 : 0];
    if (!fileSet.caseFileName.empty())
        detail::readSchetHeader(setUp, xmlFilePath(folder, fileSet.caseFileName), fileSet, inog, letter);
    // The header of an oncology case file is read only in an "H" package, after the main one and
    // into the same file set.
    if (letter == 'H' && !fileSet.oncoCaseFileName.empty())
        detail::readSchetHeader(setUp, xmlFilePath(folder, fileSet.oncoCaseFileName), fileSet, inog, letter);
    // The import reads a pair from its personal-data file: without it the
    // pair's cases would be lost unsaid.
    for (const auto& [cases, persons] : {std::pair{expected[0], expected[1]}, std::pair{expected[2], expected[3]}})
        if (!(fileSet.*cases.field).empty() && (fileSet.*persons.field).empty())
            throw std::runtime_error("Файл " + fileSet.zipName + ": нет файла персональных данных " + persons.name +
                                     ".xml к файлу случаев " + fileSet.*cases.field + ".xml");
}

void unpackPackages(detail::SetUp& setUp)
{
    // The lists and the dialog's choices start empty: only what the case
    // files offer is added.
    auto& source = setUp.exchange.senders.at(0);
    // Packages for the fund are read with inog true, those for other recipients with false.
    for (auto& recipient : source.recipients)
        for (auto& fileSet : recipient.fileSets)
            unpackPackage(setUp, source, fileSet, recipient.partyKind == PartyKind::Fund);
}

} // namespace

std::vector<std::string> findLpuFiles(const fs::path& folder, std::string_view mask, bool repeat,
                                      std::string_view mcod, std::string_view hospitalName, ui::Ui& ui)
{
    // A name that merely contains the code may belong to another hospital
    // (M4500012 holds M450001): one of its party codes must be the code.
    const std::string own = "M" + std::string(mcod);
    std::vector<std::string> names;
    for (const auto& path : os::findFilesByMask(folder, mask)) {
        std::string name = path.filename().string();
        const PartyCodes codes = cutPartyCodes(name, repeat);
        // An empty MCOD would leave a bare "M" as the code, so it matches no package and each file
        // is skipped with a log line.
        if (!mcod.empty() && (codes.first == own || codes.second == own))
            names.push_back(std::move(name));
        else
            ui.addLogLine("Файл " + name + " пропущен: он не относится к ЛПУ " + std::string(hospitalName), false);
    }
    return names;
}

namespace detail {

void receivePackages(SetUp& setUp)
{
    auto& exchange = setUp.exchange;
    const auto& request = setUp.request;
    std::vector<std::string> found;
    if (const auto masks = packageMasks(request.role, request.mode, request.payKind, request.month, request.yearText)) {
        // The test stands inside the branch because a payment kind without registries needs no
        // hospital.
        if (!request.hospital)
            throw std::runtime_error("Не выбрано ЛПУ: пакеты реестров не с чем сопоставить.");
        const std::string mcod(text::trimmed((*request.hospital)["MCOD"].textOr("")));
        const std::string name(text::trimmed((*request.hospital)["NAME"].textOr("")));
        // The repeat argument must suit the mask, as it sets where the codes begin: after "H" in a
        // plain name, after "RH" in a repeat one.
        found = findLpuFiles(exchange.workDir, masks->plain, false, mcod, name, setUp.ui);
        const auto repeats = findLpuFiles(exchange.workDir, masks->repeat, true, mcod, name, setUp.ui);
        if (!repeats.empty()) {
            exchange.isRepeatRegistry = true;
            exchange.repeatIndex = 1;
        }
        found.insert(found.end(), repeats.begin(), repeats.end());
    }
    // Finding no packages is no error: the exchange is marked as not XML, and neither parties nor
    // a message are shown.
    if (found.empty()) {
        exchange.xmlExchange = false;
        return;
    }

    const std::string finding = placePackages(setUp, found);
    // This comes before the test of the finding, so the parties placed up to it are shown as well.
    showExchangeParties(setUp);
    if (!finding.empty()) {
        setUp.ui.message("", finding);
        setUp.messageShown = true;
    } else {
        unpackPackages(setUp);
    }
    if (!exchange.xmlExchange)
        exchange.zipKindFound = false;
}

} // namespace detail

} // namespace quorin::exchange
