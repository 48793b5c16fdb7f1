/*
 * Fills the exchange with the packages to be written, from the accepted registries in the
 * database. One query gives a row for each registry, policy code and numbering; each row is turned
 * into a recipient and recorded twice, as a registry in one of the two lists and as a package
 * under the single source. Both recordings skip what they already hold, because several rows can
 * lead to the same registry, recipient or package. The exchange is marked as XML only after the
 * rows are placed.
 */
#include "common/ReportPeriod.h"
#include "exchange/FileKinds.h"
#include "exchange/PackageNames.h"
#include "exchange/SetUpSteps.h"
#include "platform/db/Statement.h"
#include "platform/text/Trim.h"

#include <algorithm>

namespace quorin::exchange::detail {

using common::PartyKind;
using common::StacType;

namespace {

// The accepted registries of a hospital, month and payment kind, once per
// policy code of their cases, with the numbering of each registry's file for
// the recipient of that policy code.
constexpr const char* kRegistriesToForm =
    "select distinct trim(s.polis) polis, l.mcod, l.name, r.tip_stac, r.inogor, r.repn, coalesce(xf.num,0) num,\n"
    "xf.dschet, coalesce(xf.nschet,'0') nschet, coalesce(xf.code,0) code\n"
    "from reports r\n"
    "join lpu l on l.id=r.lpu\n"
    "join stacion s on s.repn = r.repn\n"
    "left join xml_files xf on xf.repn = r.repn and xf.smo_mcod =\n"
    "  (case trim(s.polis) when '2778' then 45001 when '2779' then 45002 else 45 end)\n"
    "where r.see1=1 and r.see2=1 and r.lpu=:lpu and r.date_beg=:dbeg and r.oplat=:oplat\n"
    "order by polis, r.tip_stac, r.repn";

// The recipient of the cases of a policy code: the regional insurers for
// theirs, the fund for any other (also for a code that is no number).
struct PolicyRecipient {
    std::int32_t code;
    std::int32_t partyNo;
    PartyKind kind;
    std::string_view name;
};

// The names are taken from knownParties by position, so the order of that table matters here. The
// two policy codes must stay the same as in the query's case expression, which joins the numbering
// by the same split.
PolicyRecipient recipientOfPolicy(std::string_view polis)
{
    const auto number = wholeNumber(polis);
    if (number == 2778)
        return {common::firstInsurerCode, 1, PartyKind::Insurer, knownParties[0].shortName};
    if (number == 2779)
        return {common::secondInsurerCode, 2, PartyKind::Insurer, knownParties[1].shortName};
    return {common::fundCode, 3, PartyKind::Fund, knownParties[2].shortName};
}

// The registry's entry in the list of its half, made there when the list has
// none yet; it keeps one numbering per recipient.
void addRegistryRow(common::ExchangeState& exchange, bool inog, std::int32_t repn, StacType type, common::rSMOf file)
{
    // A registry whose cases carry both an insurer's policy code and another one comes here with
    // both values of inog, and so gets an entry in each list.
    auto& list = inog ? exchange.repnsInog : exchange.repnsLocal;
    auto entry = std::find_if(list.begin(), list.end(), [repn](const common::rRepn& r) { return r.repn == repn; });
    if (entry == list.end()) {
        common::rRepn registry;
        registry.repn = repn;
        registry.registryStacType = type;
        list.push_back(std::move(registry));
        // push_back may move the elements, so the iterator is taken anew.
        entry = list.end() - 1;
    }
    auto& files = entry->smoFiles;
    const auto same = [&](const common::rSMOf& f) { return f.smoRecipientCode == file.smoRecipientCode; };
    // Several policy codes can lead to the fund, each with its own row; the first numbering for a
    // recipient stays and later ones are dropped.
    if (std::none_of(files.begin(), files.end(), same))
        files.push_back(std::move(file));
}

// The names of the package of a recipient, and its invoice header.
common::rFile formedFileSet(const SetUp& setUp, const PolicyRecipient& recipient, const std::string& mcod,
                            const common::rSMOf& numbering)
{
    const int repeat = setUp.exchange.repeatIndex;
    // For a payment kind without registry files both prefixes are empty, and the names begin with
    // the party letter.
    const auto files = payKindFiles(setUp.request.payKind);
    const std::string casePrefix = files ? std::string(filePrefix(files->caseFile, repeat)) : "";
    const std::string persPrefix = files ? std::string(filePrefix(files->persFile, repeat)) : "";
    const std::string party = recipient.kind == PartyKind::Fund ? "T" : "S";
    // For recipient code 45001, hospital 450001, March of "2019" and file number 2 this is
    // "45001M450001_19032"; a plain ОМС package to an insurer is then "HS45001M450001_19032" and
    // its personal-data file "LS45001M450001_19032".
    const std::string base = std::to_string(recipient.code) + "M" + mcod + "_" +
                             periodPart(setUp.request.month, setUp.request.yearText) +
                             std::to_string(numbering.fileNum);
    common::rFile fileSet;
    fileSet.zipName = casePrefix + party + base;
    fileSet.persFileName = persPrefix + party + base;
    fileSet.caseFileName = casePrefix + party + base;
    fileSet.oncoPersFileName = std::string(filePrefix(FileKind::OncoPers, repeat)) + party + base;
    fileSet.oncoCaseFileName = std::string(filePrefix(FileKind::OncoCase, repeat)) + party + base;
    fileSet.schetDate = numbering.schetDate;
    fileSet.schetNumber = numbering.schetNumber;
    fileSet.schetCode = numbering.schetCode;
    return fileSet;
}

void addRecipientRow(SetUp& setUp, const PolicyRecipient& recipient, const std::string& mcod,
                     const common::rSMOf& numbering)
{
    common::rFile fileSet = formedFileSet(setUp, recipient, mcod, numbering);
    auto& recipients = setUp.exchange.senders[0].recipients;
    // The case file name holds the recipient code, the period and the file number, so registries
    // numbered alike for one recipient share a package, which keeps the invoice header of the
    // first. Another number, say 2 after 1, makes a further entry for the same party.
    const auto same = [&](const common::rAdresat& r) {
        return !r.fileSets.empty() && r.fileSets[0].caseFileName == fileSet.caseFileName;
    };
    if (std::any_of(recipients.begin(), recipients.end(), same))
        return;
    common::rAdresat added;
    added.partyKind = recipient.kind;
    added.partyNo = recipient.partyNo;
    added.partyName = std::string(recipient.name);
    added.fileSets.push_back(std::move(fileSet));
    recipients.push_back(std::move(added));
}

} // namespace

bool formFromDatabase(SetUp& setUp)
{
    auto& exchange = setUp.exchange;
    auto& request = setUp.request;
    db::Statement query(setUp.reading(), kRegistriesToForm, "Выборка реестров для выгрузки");
    // The payment kind goes into the query as its enumerator's number, so the enumeration must
    // agree with the values stored in OPLAT.
    query.set("lpu", request.curLpuId)
        .set("dbeg", common::chosenMonthStart(request.month, request.yearText))
        .set("oplat", static_cast<int>(request.payKind));
    const std::vector<db::Row> rows = query.all();
    // The one source must exist before the rows are placed, since addRecipientRow writes to
    // senders[0]. It replaces earlier sources even when the query finds nothing.
    exchange.senders.assign(1, common::rSender{});
    if (rows.empty()) {
        setUp.ui.message("", "Не найдены данные для выгрузки.\nВнимательно проверьте указанные параметры.");
        exchange.exchangeConfirmed = false;
        return false;
    }

    auto& source = exchange.senders[0];
    for (const auto& row : rows) {
        const std::string mcod(text::trimmed(row["MCOD"].textOr("")));
        source.partyNo = wholeNumber(mcod).value_or(0);
        source.partyName = std::string(text::trimmed(row["NAME"].textOr("")));
        source.partyCode = "M" + mcod;
        source.partyKind = PartyKind::Hospital;

        const PolicyRecipient recipient = recipientOfPolicy(row["POLIS"].textOr(""));
        const auto type = static_cast<StacType>(row["TIP_STAC"].intOr(0));
        common::rSMOf numbering;
        numbering.smoRecipientCode = recipient.code;
        numbering.fileNum = static_cast<std::int32_t>(row["NUM"].toInt());
        numbering.schetNumber = std::string(text::trimmed(row["NSCHET"].toText()));
        numbering.schetCode = static_cast<std::int32_t>(row["CODE"].toInt());
        numbering.schetDate = row["DSCHET"].dateOr(DateTime());
        addRegistryRow(exchange, recipient.kind == PartyKind::Fund, static_cast<std::int32_t>(row["REPN"].toInt()),
                       type, numbering);
        // A type for which the dialog has no box gives null and is passed over.
        if (auto* box = stacTypeChoice(setUp.dialog, type))
            box->enabled = box->checked = true;
        addRecipientRow(setUp, recipient, mcod, numbering);
    }

    showExchangeParties(setUp);
    if (auto* radio = payKindChoice(setUp.dialog, request.payKind))
        radio->enabled = radio->checked = true;
    exchange.xmlExchange = true;
    return true;
}

} // namespace quorin::exchange::detail
