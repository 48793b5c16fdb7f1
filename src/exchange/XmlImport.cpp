/*
 * Loads one population half of an unpacked registry package: it takes the registry numbers, walks
 * the recipients of that half, stores their case records and finally adds the registry rows. One
 * HalfLoad carries the current recipient, file names and prepared statements through all these
 * steps. Case records are committed one at a time, so a rollback alone cannot undo a failed half;
 * the cleanup also has to remove rows by registry number. The final registry rows are left
 * uncommitted for the caller.
 */
#include "exchange/XmlImport.h"

#include "common/ReportPeriod.h"
#include "common/Rounding.h"
#include "common/RunRecord.h"
#include "common/TextUtils.h"
#include "exchange/ExchangeSetUp.h"
#include "exchange/ReferenceFiles.h"
#include "exchange/RepeatRegistries.h"
#include "exchange/StayOncology.h"
#include "exchange/XmlImportDetail.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::exchange {

using common::PartyKind;
using detail::HalfLoad;

namespace {

constexpr const char* kConsiliumInsert =
    "insert into CONSILIUM (ID_ILL, NOM_MTL, PR_CONS, DT_CONS) \n"
    "values (:ID_ILL, :NOM_MTL, :PR_CONS, :DT_CONS)";
constexpr const char* kInsertXmlFiles =
    "insert into xml_files ( repn, smo_mcod, num, code, nschet, dschet, date_beg, lpu_mcod) values( :repn, :mcod,\n"
    " :num, :code, :nschet, :dschet, :dbeg, :lpu_mcod)";
// SEE1 to SEE3 start at 0 and PR_NOV at 1 for each new registry; the other columns are bound in
// addRegistryRows.
constexpr const char* kInsertReport =
    "insert into REPORTS (REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, DATE_PR, SEE1, SEE2, SEE3, PR_NOV,\n"
    " FILE_OSH, SUM_SF, XMLREP, WHO_PRIN)\n"
    "values (:REPN, :LPU, :OPLAT, :TIP_STAC, :INOGOR, :DATE_BEG, :DATE_END, :DATE_PR, 0, 0, 0, 1, :FILE_OSH, :SUM_SF,\n"
    " :XMLREP, :WHO_PRIN)";

// The act frames a record's load messages with lines of 95 "=".
const std::string kMessageFrame(95, '=');

// The local half reads the insurers' packages, the out-of-territory half the fund's.
bool readsRecipient(PopulationHalf half, const common::rAdresat& recipient)
{
    // Two yes/no answers are compared, so each recipient belongs to exactly one half: a fund with
    // Inog gives true == true, an insurer with Local gives false == false, and a fund with Local
    // gives true == false and is passed over.
    return (recipient.partyKind == PartyKind::Fund) == (half == PopulationHalf::Inog);
}

std::string progressLabel(PopulationHalf half, const common::rAdresat& recipient)
{
    if (half == PopulationHalf::Inog)
        return "иногор.";
    return recipient.partyNo == 1 ? "Орлинта" : recipient.partyNo == 2 ? "ЗМТ" : "???";
}

const common::rFile& firstFileSet(const common::ExchangeState& exchange, std::size_t recipient)
{
    // A missing sender or recipient throws from at(), and a recipient without file sets gets its
    // own message. Only the first set is used, as in senderFileName, so the folder and the file
    // names come from the same package.
    const auto& fileSets = exchange.senders.at(0).recipients.at(recipient).fileSets;
    if (fileSets.empty())
        throw std::runtime_error("У получателя " + exchange.senders[0].recipients[recipient].partyCode +
                                 " нет пакета реестров");
    return fileSets.front();
}

fs::path workTemp(const common::ExchangeState& exchange)
{
    return fs::path(exchange.workDir) / "temp";
}

fs::path packageFolder(const common::ExchangeState& exchange, std::size_t recipient)
{
    return workTemp(exchange) / firstFileSet(exchange, recipient).zipName;
}

// A registry file of the package must have its header.
void requireHeader(const xml::Document& document, const fs::path& file)
{
    if (!document.root() || !document.root().child("ZGLV"))
        throw std::runtime_error("Файл " + file.filename().string() + ": нет заголовка (ZGLV)");
}

// A registry file of the package: it must be readable and have its header.
xml::Document loadPackageFile(const fs::path& file)
{
    xml::Document document = xml::Document::load(file);
    requireHeader(document, file);
    return document;
}

// A case file as the exchange set-up read it, else read now.
std::shared_ptr<const xml::Document> caseFile(common::ExchangeState& exchange, const fs::path& file)
{
    auto& kept = exchange.readCaseFiles;
    // The lookup uses the normalised path, so temp/./a.xml finds temp/a.xml; a document must be
    // stored under that form to be found.
    if (const auto it = kept.find(file.lexically_normal().string()); it != kept.end()) {
        // The document leaves the map here and lives only as long as the caller holds it. Asking
        // for the same file again reads it from disk.
        std::shared_ptr<const xml::Document> document = std::move(it->second);
        kept.erase(it);
        requireHeader(*document, file);
        return document;
    }
    return std::make_shared<const xml::Document>(loadPackageFile(file));
}

// The case file the personal-data file names: a bare name inside the package.
std::string caseFileName(const xml::Node& persRoot, const std::string& persFile)
{
    const std::string name = detail::xmlText(persRoot, "ZGLV/FILENAME1");
    if (name.empty())
        throw std::runtime_error("Файл " + persFile + ": не указан файл случаев (ZGLV/FILENAME1)");
    // The name comes from the file's content and is joined to the package folder, so separators, a
    // drive colon and ".." are refused: "sub/a.xml", "C:a.xml" and "../a.xml" all throw. A name
    // such as "a..b" is refused too.
    const bool outside = name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos;
    if (outside)
        throw std::runtime_error("Файл " + persFile + ": файл случаев \"" + name +
                                 "\" назван с путём; читаются только файлы пакета");
    return name;
}

void writeMessages(XmlImport& im, const std::string& messages)
{
    std::vector<std::string> lines{kMessageFrame};
    for (const auto& line : common::splitLines(messages))
        lines.push_back(line);
    lines.push_back(kMessageFrame);
    im.writeAct(lines);
}

// Steps of one pair of files of a recipient: fileKind 1 the main pair, 2 the oncology pair.
void loadPair(HalfLoad& load, int fileKind)
{
    auto& im = load.import;
    auto& exchange = im.exchange;
    // An empty name means that the recipient has no such pair, which is not an error. The call
    // also sets load.isOncoFile, which therefore has to happen before any record is loaded.
    const std::string name = senderFileName(exchange, load.recipient, fileKind, load.isOncoFile);
    if (name.empty())
        return;
    const fs::path folder = packageFolder(exchange, load.recipient);
    const fs::path persPath = xmlFilePath(folder, name);
    // The personal-data file comes first because it names the case file and supplies the persons
    // that each case record is given.
    const xml::Document pers = loadPackageFile(persPath);
    load.persFileName = persPath.filename().string();
    const std::vector<detail::rPers> persons = detail::readPersons(pers.root());

    const auto& recipient = exchange.senders[0].recipients[load.recipient];
    im.ui.setProgressText("Загрузка данных (" + progressLabel(load.half, recipient) + ")...");
    im.ui.setProgressMax(static_cast<int>(persons.size()));
    im.ui.setProgressPosition(0);
    im.ui.showProgress(im.request.mode == common::Mode::Form ? ui::ProgressCaption::Forming
                                                              : ui::ProgressCaption::Reception);
    // Each pair sets this anew, and anything but "DBF" counts as XML. addRegistryRows later works
    // with the value left by the last pair read.
    exchange.sourceFormat = detail::xmlText(pers.root(), "ZGLV/DATA_FORMAT") == "DBF" ? common::SourceFormat::Dbf
                                                                                      : common::SourceFormat::Xml;
    load.caseName = caseFileName(pers.root(), load.persFileName);
    const auto cases = caseFile(exchange, xmlFilePath(folder, load.caseName));
    // A case file without EXPR_VER leaves the versions found in an earlier file in place.
    if (const std::string versions = detail::xmlText(cases->root(), "ZGLV/EXPR_VER"); !versions.empty())
        im.act.fileVersions = versions;

    for (const auto& zap : cases->root().children("ZAP")) {
        std::string messages;
        detail::loadCaseRecord(load, zap, persons, messages);
        im.ui.stepProgress();
        im.ui.processMessages();
        // The transaction may already have ended inside loadCaseRecord, hence the test. After this
        // commit the record outlives any later rollback, which is why abandonHalf has more to do
        // than roll back.
        if (im.expertise.active())
            im.expertise.commit();
        // What fails from here on is no fault of this patient.
        if (im.loadingPatient)
            im.loadingPatient->clear();
        if (!messages.empty())
            writeMessages(im, messages);
    }
}

// After both pairs of a recipient: its output folder, its reference files,
// and its unpacked package goes.
void finishRecipient(HalfLoad& load)
{
    auto& im = load.import;
    auto& exchange = im.exchange;
    const auto& recipient = exchange.senders[0].recipients[load.recipient];
    // Results of the folder operations land here and are not looked at, so a folder that cannot be
    // made or removed does not stop the import.
    std::error_code ec;
    if (im.request.mode == common::Mode::Form) {
        // Only forming makes an output folder: a fund gets the common one, the two listed codes
        // get their own, and any other recipient gets none.
        const std::string folder = recipient.partyKind == PartyKind::Fund ? "Иногородние"
                                   : recipient.partyCode == "S45001"      ? "2778"
                                   : recipient.partyCode == "S45002"      ? "2779"
                                                                          : "";
        if (!folder.empty())
            fs::create_directories(workTemp(exchange) / folder, ec);
    }
    const fs::path folder = packageFolder(exchange, load.recipient);
    // This step is given the package folder, so it has to run before the XML files and then the
    // folder itself are deleted.
    im.steps.loadReferenceFiles(ReferenceFilesArgs{im.expertise, im.ui, exchange, load.recipient, folder,
                                                   workTemp(exchange)});
    deleteSenderXml(exchange, folder, load.recipient);
    fs::remove(folder, ec); // only when nothing else is left in it
}

// The numbering of the registries' files and the registry rows, committed
// with the reception's next commit.
void addRegistryRows(HalfLoad& load)
{
    auto& im = load.import;
    const auto& exchange = im.exchange;
    const auto& sender = exchange.senders[0];
    // A registry that came from DBF is stored with a null dschet and XMLREP 0, any other with the
    // invoice date and XMLREP 1.
    const bool dbfSourced = exchange.sourceFormat == common::SourceFormat::Dbf;
    // XML_FILES is dated by the month chosen in the request, while REPORTS below takes the period
    // bounds held in HalfLoad; the two need not be equal.
    const DateTime monthStart = common::chosenMonthStart(im.request.month, im.request.yearText);
    db::Statement files(im.expertise, kInsertXmlFiles, "Нумерация файлов реестра");
    db::Statement report(im.expertise, kInsertReport, "Запись реестра");
    // A registry with three files gives three XML_FILES rows and one REPORTS row, all tied by its
    // number. One without files still gets its REPORTS row.
    for (const auto& registry : load.registries) {
        for (const auto& file : registry.smoFiles) {
            files.set("repn", registry.repn)
                .set("mcod", file.smoRecipientCode)
                .set("num", file.fileNum)
                .set("code", file.schetCode)
                .set("nschet", file.schetNumber)
                .set("dschet", dbfSourced ? db::Value() : db::Value(file.schetDate))
                .set("dbeg", monthStart)
                .set("lpu_mcod", sender.partyNo)
                .execute();
        }
        // WHO_PRIN takes at most the first 15 characters of the computer name, in upper case.
        report.set("REPN", registry.repn)
            .set("LPU", sender.lpuId)
            .set("OPLAT", static_cast<int>(im.request.payKind))
            .set("TIP_STAC", static_cast<int>(registry.registryStacType))
            .set("INOGOR", load.half == PopulationHalf::Inog ? "1" : "0")
            .set("DATE_BEG", load.periodStart)
            .set("DATE_END", load.periodEnd)
            .set("DATE_PR", DateTime::now())
            .set("FILE_OSH", im.act.actFilePath)
            .set("SUM_SF", common::roundKopecksHalfUp(registry.invoiceSum))
            .set("XMLREP", dbfSourced ? 0 : 1)
            .set("WHO_PRIN", text::upperCase(text::firstCharacters(im.computerName, 15)))
            .execute();
    }
}

void loadHalf(HalfLoad& load)
{
    const auto& recipients = load.import.exchange.senders.at(0).recipients;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        if (!readsRecipient(load.half, recipients[i]))
            continue;
        // The steps below find their recipient through this field, so it must be set before them.
        load.recipient = i;
        loadPair(load, 1);
        loadPair(load, 2);
        finishRecipient(load);
    }
    // Runs after the last recipient, because the rows need the source format and the invoice data
    // of the finished load. An error in any recipient skips it.
    addRegistryRows(load);
}

// A half that ends early leaves nothing: what it wrote under its new
// registry numbers goes, and its sanctions are not kept. A run with a record
// removes the registries itself, and its act says which went.
void abandonHalf(HalfLoad& load, const std::vector<std::int32_t>& repns)
{
    // The acts transaction is missing when none was opened for this half. It is rolled back in its
    // own try block, so that a failure there does not keep the expertise rows from being removed.
    if (load.acts) {
        try {
            load.acts->rollback();
        } catch (const std::exception&) {
            // A lost connection has kept nothing either.
        }
    }
    try {
        // The rollback drops the unfinished record and any uncommitted registry rows; the removal
        // then takes the records already committed under these numbers.
        load.import.expertise.rollback();
        if (!load.import.runRecord)
            detail::removeRegistries(load.import.expertise, repns);
    } catch (const std::exception& e) {
        // Over a connection that broke nothing more can go; the run's end
        // says which registries stay, and why.
        if (db::isConnectionLost(e))
            return;
        // The failure is shown and not thrown, so the caller still receives the error that ended
        // the half.
        load.import.ui.message("", std::string("Не удалось удалить загруженную часть реестра: ") + e.what(),
                               ui::MessageIcon::Error);
    }
}

} // namespace

namespace detail {

// The import and the registry list are held by reference: both must outlive this object, and
// changes to the registries show in the exchange state directly. The statements are made once
// here, on the run's transaction, and reused for each stay.
HalfLoad::HalfLoad(XmlImport& i, PopulationHalf h, std::vector<common::rRepn>& r)
    : import(i), half(h), registries(r), periodStart(common::periodStartMonth(i.request.dPS)),
      periodEnd(common::periodEndMonth(i.request.dPP)), calendar(i.expertise),
      consiliumInsert(i.expertise, kConsiliumInsert, "Запись консилиума"), oncology(i.expertise)
{
}

} // namespace detail

XmlImportSteps XmlImportSteps::standard()
{
    XmlImportSteps steps;
    // The namespace is needed: inside this member function the bare name would mean the field
    // itself, not the free function.
    steps.loadStayOncology = exchange::loadStayOncology;
    steps.loadReferenceFiles = exchange::loadReferenceFiles;
    steps.createRepeatReports = exchange::createRepeatReports;
    return steps;
}

std::string senderFileName(const common::ExchangeState& exchange, std::size_t recipient, int fileKind,
                           bool& isOncoFile)
{
    // A missing sender, recipient or file set gives an empty name here, where firstFileSet throws;
    // loadPair takes the empty name as nothing to load.
    if (exchange.senders.empty() || recipient >= exchange.senders[0].recipients.size())
        return {};
    const auto& fileSets = exchange.senders[0].recipients[recipient].fileSets;
    if (fileSets.empty())
        return {};
    const common::rFile& files = fileSets.front();
    if (fileKind == 1) {
        isOncoFile = false;
        return files.persFileName;
    }
    if (fileKind == 2 && !files.zipName.starts_with("T")) {
        // The flag is set even when the oncology name that follows is empty.
        isOncoFile = true;
        return files.oncoPersFileName;
    }
    return {};
}

void loadXmlRegistry(XmlImport& im, PopulationHalf half, std::int32_t& repn)
{
    auto& exchange = im.exchange;
    // Results of an earlier call are cleared first. loadErrors restarts with one default entry and
    // not as an empty list, and of the two submitted totals only the one of this half is zeroed.
    // The patients stay, since an earlier half may have filled them.
    exchange.unknownInsurerFound = false;
    exchange.loadErrors.assign(1, common::rOsh{});
    exchange.casesLeftOut.clear();
    im.act.actTotals.workbookInvoiceSum = Money();
    (half == PopulationHalf::Local ? im.act.actTotals.submittedLocal : im.act.actTotals.submittedInog) = Money();
    // The out-of-territory half is loaded last: no case file is read after it.
    struct DropReadCaseFiles {
        // The destructor does the clearing, so it happens on the early return and on an exception
        // as well as at the normal end. `last` can be changed, which lets the error path ask for
        // the clearing after the local half too.
        common::ExchangeState& exchange;
        bool last;
        ~DropReadCaseFiles()
        {
            if (last)
                exchange.readCaseFiles.clear();
        }
    } dropAtEnd{exchange, half == PopulationHalf::Inog};
    auto& registries = half == PopulationHalf::Local ? exchange.repnsLocal : exchange.repnsInog;
    // Without registries no number is taken and `repn` keeps its value. A repeat set covering only
    // round-clock or only day care goes to createRepeatReports; one covering both does nothing
    // here.
    if (registries.empty()) {
        if (exchange.isRepeatRegistry && !(exchange.withRoundClock && exchange.withDayCare))
            im.steps.createRepeatReports(im, half);
        return;
    }

    // Built before the try block: if a statement cannot be made, no number has been taken and
    // there is nothing to remove.
    HalfLoad load(im, half, registries);
    const std::int32_t callersRepn = repn;
    // Marks where this half's patients begin, so that a failure can cut off just those.
    const std::size_t patientsBefore = exchange.patients.size();
    std::vector<std::int32_t> numbers;
    try {
        for (auto& registry : registries) {
            registry.repn = common::takeRegistryNumber(im.expertise, im.runRecord);
            // Noted as soon as it is taken: if taking the third number fails, the first two are
            // still passed to abandonHalf.
            numbers.push_back(registry.repn);
            repn = registry.repn;
        }
        // The sanctions are committed only after the whole half, registry rows included, has gone
        // through. If that commit fails, the handler below removes the half from the expertise
        // database as well.
        loadHalf(load);
        if (load.acts)
            load.acts->commit();
    } catch (...) {
        // The run ends here.
        dropAtEnd.last = true;
        abandonHalf(load, numbers);
        // The lists tell of what was loaded, and nothing of this half was.
        repn = callersRepn;
        // Only the stay type survives; number, files and sums go back to empty. The removal above
        // works from `numbers`, so it does not depend on these entries.
        for (auto& registry : registries)
            registry = common::rRepn{0, registry.registryStacType, {}, {}, {}};
        // With 120 patients from the local half and 30 added by this one, the list returns to the
        // first 120.
        exchange.patients.resize(patientsBefore);
        exchange.loadErrors.assign(1, common::rOsh{});
        exchange.casesLeftOut.clear();
        exchange.unknownInsurerFound = false;
        throw;
    }
    exchange.halfHasData = !exchange.patients.empty();
}

} // namespace quorin::exchange
