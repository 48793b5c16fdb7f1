/*
 * Takes a registry that is already in the database and numbers, repairs and converts it for XML
 * output, all inside the caller's transaction. One query yields a row per insurer group with the
 * numbers used so far; the rows of the regional insurers become recipients, numberings and
 * folders, and the numberings are then inserted into xml_files. After that the registry's own data
 * is completed in a fixed order: newborn codes, stays of operations, conversion procedure,
 * oncology flags. Sender and registry are built in local copies and put into the exchange state
 * only after the commit, while workDir is set at the start and keeps its value even if a later
 * step throws.
 */
#include "exchange/PrepareDbfRegistry.h"

#include "exchange/FileKinds.h"
#include "exchange/PackageNames.h"
#include "exchange/SetUpSteps.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Trim.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace quorin::exchange {

using common::PartyKind;

namespace {

// One row per insurer group of the registry's cases that have a ward stay
// (the policy code 2778 or 2779, any other 45), with the largest numbers the
// hospital's earlier files of the month for that recipient used. The invoice
// number is text: compared as text "9" would beat "10"; one that is no
// number is left out. Each group asks for its first case with a stay, and
// the registry's row is read once, not once per case.
constexpr const char* kNumbering =
    "select c.mcod, c.lpu_id, c.name, c.date_beg, c.inogor, c.insurer, xf.smo_mcod, xf.lpu_mcod,\n"
    "  coalesce(max(iif(trim(xf.nschet) similar to '[0-9]{1,9}', cast(trim(xf.nschet) as integer), null)), 0) nschet,\n"
    "  coalesce(max(xf.code), 0) code, coalesce(max(xf.num), 100) num\n"
    "from (select trim(l.mcod) mcod, l.id lpu_id, l.name, r.date_beg, r.inogor, g.insurer\n"
    "      from (select 2778 insurer from rdb$database union all select 2779 from rdb$database\n"
    "            union all select 45 from rdb$database) g\n"
    "      cross join reports r\n"
    "      join lpu l on l.id = r.lpu\n"
    "      where r.repn = :repn and\n"
    "        exists (select 1 from stacion s\n"
    "                where s.repn = :repn and\n"
    "                  case trim(s.polis) when '2778' then 2778 when '2779' then 2779 else 45 end = g.insurer and\n"
    "                  exists (select 1 from mtl m where m.id_ill = s.id_ill))) c\n"
    "left join xml_files xf on xf.date_beg = c.date_beg and xf.lpu_mcod = cast(c.mcod as integer) and\n"
    "  xf.smo_mcod = case when c.inogor = '1' then 45 when c.insurer = 2778 then 45001\n"
    "                     when c.insurer = 2779 then 45002 end\n"
    "group by c.mcod, c.lpu_id, c.name, c.date_beg, c.inogor, c.insurer, xf.smo_mcod, xf.lpu_mcod\n"
    "order by xf.lpu_mcod, xf.smo_mcod, c.insurer";
constexpr const char* kInsertXmlFiles =
    "insert into xml_files (repn, smo_mcod, num, nschet, code, dschet, date_beg, lpu_mcod)\n"
    "values (:repn, :smo_mcod, :num, :nschet, :code, :dschet, :date_beg, :lpu_mcod)";
// Runs before kConvert, so the conversion procedure meets no null novor among the registry's
// cases.
constexpr const char* kZeroNovor = "update stacion s set s.novor=0 where s.novor is null and s.repn=:repn";
// The registry's stays are read through MTL_REPN, and its operations through
// its cases (STACION_REPN, then OPERAT_ID_ILL), and only then what they join:
// outer joins fix that order whatever the index statistics say, where the
// engine would read every stay or operation of the database. A stay is of
// its case's registry, which is asked all the same.
constexpr const char* kStaysWithOperations =
    "select m.id_ill, m.nom_mtl, m.startd, m.finish, m.oplat from mtl m\n"
    "left join stacion s on s.id_ill = m.id_ill\n"
    "where m.repn = :repn and s.repn = :repn and exists (select 1 from operat o where o.id_ill = m.id_ill)\n"
    "order by m.id_ill, m.nom_mtl";
// A case without operations comes out of the outer join as one row with a null o.id, which the
// last condition drops. The order by date within a case matters to operationStays, which takes the
// last match in a stay to be the latest one.
constexpr const char* kOperations =
    "select o.id, o.id_ill, o.date_oper from stacion s\n"
    "left join operat o on o.id_ill = s.id_ill\n"
    "where s.repn = :repn and o.id is not null\n"
    "order by o.id_ill, o.date_oper, o.id";
constexpr const char* kSetOperationStay = "update operat o set o.nom_mtl=:nom_mtl where o.id=:id";
// Runs after novor and nom_mtl are filled in and before onco_sluch is set. It sees those updates
// uncommitted because all of them share one transaction.
constexpr const char* kConvert = "execute procedure sp_conv_dbftoxml(:repn)";
// The registry's payment kind is asked once, not once per case.
constexpr const char* kOncoCases =
    "update stacion s set s.onco_sluch = 1\n"
    "where s.repn = :repn and (select r.oplat from reports r where r.repn = :repn) <> 6 and\n"
    "  (exists (select 1 from mtl m where m.id_ill = s.id_ill and m.stac_diag starting with 'C') or\n"
    "   exists (select 1 from oncology o where o.id_ill = s.id_ill))";

// The regional insurer of an insurer group, with its recipient code and
// working folder; none for any other group.
struct GroupInsurer {
    // Points at an element of knownParties and does not own it.
    const KnownParty* party;
    std::int32_t recipientCode;
    const char* folder;
};

// The position in knownParties, the recipient code and the folder of a group belong together and
// must be changed together. The recipient code is what ends up in xml_files.smo_mcod. Group 45
// gives nothing, so its row uses up no number.
std::optional<GroupInsurer> insurerOfGroup(std::int64_t group)
{
    if (group == 2778)
        return GroupInsurer{&knownParties[0], common::firstInsurerCode, "2778"};
    if (group == 2779)
        return GroupInsurer{&knownParties[1], common::secondInsurerCode, "2779"};
    return std::nullopt;
}

// The recipient of one numbering row, with its one file set.
common::rAdresat recipientOf(const common::RunRequest& request, const common::rSender& source,
                             const KnownParty& party, const common::rSMOf& numbering, int month)
{
    // A payment kind without its own file kinds leaves both prefixes empty; the case and person
    // files then carry the bare package name. The oncology names below do not depend on it.
    const auto files = payKindFiles(request.payKind);
    const std::string casePrefix = files ? std::string(filePrefix(files->caseFile, 0)) : "";
    const std::string persPrefix = files ? std::string(filePrefix(files->persFile, 0)) : "";
    common::rFile fileSet;
    // The sender's code comes first, so source.partyCode must be filled before this call. For
    // hospital 123 and its first file the name is "M123", the insurer's code, "_", the period part
    // and "101". The other four names are this one with a prefix, which keeps a set's files
    // recognisable as one package.
    fileSet.zipName = source.partyCode + std::string(party.code) + "_" + periodPart(month, request.yearText) +
                      std::to_string(numbering.fileNum);
    fileSet.caseFileName = casePrefix + fileSet.zipName;
    fileSet.persFileName = persPrefix + fileSet.zipName;
    fileSet.oncoCaseFileName = std::string(filePrefix(FileKind::OncoCase, 0)) + fileSet.zipName;
    fileSet.oncoPersFileName = std::string(filePrefix(FileKind::OncoPers, 0)) + fileSet.zipName;
    fileSet.schetNumber = numbering.schetNumber;
    fileSet.schetCode = numbering.schetCode;
    common::rAdresat recipient;
    recipient.partyCode = std::string(party.code);
    recipient.partyKind = PartyKind::Insurer;
    recipient.partyNo = party.partyNo;
    recipient.partyName = std::string(party.shortName);
    recipient.fileSets.push_back(std::move(fileSet));
    return recipient;
}

// Loads the stays and operations of the registry, lets operationStays pair them in memory, and
// writes back only the pairs found. An operation that falls in no stay keeps the nom_mtl it had.
void assignOperationStays(db::Transaction& t, std::int32_t repn)
{
    std::vector<StaySpan> stays;
    // A null stay number is taken as 0, while null dates stay empty and make the stay take no
    // operation.
    for (const db::Row& row : db::Statement(t, kStaysWithOperations, "Движения операций").set("repn", repn).all())
        stays.push_back({row["ID_ILL"].toInt(), static_cast<int>(row["NOM_MTL"].intOr(0)), row["STARTD"].optDate(),
                         row["FINISH"].optDate(), row["OPLAT"].optInt()});
    // The query returns only stays of cases that have an operation, so an empty result means
    // nothing can be assigned and the second query is spared.
    if (stays.empty())
        return;
    std::vector<OperationDate> operations;
    for (const db::Row& row : db::Statement(t, kOperations, "Движения операций").set("repn", repn).all())
        operations.push_back({row["ID"].toInt(), row["ID_ILL"].toInt(), row["DATE_OPER"].optDate()});
    db::Statement update(t, kSetOperationStay, "Движения операций");
    for (const auto& [id, nomMtl] : operationStays(stays, operations))
        update.set("nom_mtl", nomMtl).set("id", id).execute();
}

} // namespace

// Walks the stays once and remembers whether the previous one took its last day. Example: stay 1
// runs from the 1st to the 5th, stay 2 from the 5th to the 9th, with an operation on the 5th. Stay
// 1 is not the last, so it leaves the operation and stay 2 takes it. If stay 1 is high-tech it
// takes the operation, endTaken becomes true and stay 2 refuses it.
std::map<std::int64_t, int> operationStays(const std::vector<StaySpan>& stays,
                                           const std::vector<OperationDate>& operations)
{
    // The pointers refer into the caller's vector, which does not change during the call.
    // Operations without a date are left out here, so the dereference of the date below always has
    // a value.
    std::map<std::int64_t, std::vector<const OperationDate*>> byCase;
    for (const OperationDate& o : operations)
        if (o.date)
            byCase[o.idIll].push_back(&o);
    // The last stay of a case is the one with the highest number, not the latest end. It is worked
    // out in a pass of its own because the main loop has to know it while still at the earlier
    // stays.
    std::map<std::int64_t, int> lastStay;
    for (const StaySpan& stay : stays) {
        auto [it, added] = lastStay.try_emplace(stay.idIll, stay.nomMtl);
        if (!added)
            it->second = std::max(it->second, stay.nomMtl);
    }
    std::map<std::int64_t, int> assigned;
    // Whether the previous stay of the case took an operation on its last
    // day: the next stay, which begins that day, then leaves it.
    bool endTaken = false;
    std::optional<std::int64_t> currentCase;
    for (const StaySpan& stay : stays) {
        // Without this reset the last day of one case could block the first stay of the next. The
        // empty optional differs from every id, so the first stay resets it too.
        if (stay.idIll != currentCase)
            endTaken = false;
        currentCase = stay.idIll;
        bool lastOnEnd = false;
        const bool takesItsEnd = stay.nomMtl == lastStay.at(stay.idIll) ||
                                 stay.oplat == static_cast<std::int64_t>(common::PaymentKind::Vmp);
        const auto found = byCase.find(stay.idIll);
        // A stay that lacks either date takes nothing and also leaves endTaken false for the stay
        // after it.
        if (stay.start && stay.finish && found != byCase.end()) {
            for (const OperationDate* o : found->second) {
                const DateTime date = *o->date;
                // For a stay that begins and ends on the same date both halves apply: the previous
                // stay must not have taken that day, and this one must be entitled to its end.
                if ((date > *stay.start || (date == *stay.start && !endTaken)) &&
                    (date < *stay.finish || (date == *stay.finish && takesItsEnd))) {
                    // If stays overlap, the later one in the list overwrites the earlier
                    // assignment.
                    assigned[o->id] = stay.nomMtl;
                    // Overwritten by each match; as the operations come in date order and none
                    // matches beyond the finish, the final value tells whether any fell on the
                    // last day.
                    lastOnEnd = date == *stay.finish;
                }
            }
        }
        endTaken = lastOnEnd;
    }
    return assigned;
}

// Commits the transaction itself, so anything the caller wrote in it beforehand is committed too.
void prepareDbfRegistry(db::Transaction& t, const common::RunRequest& request, common::ExchangeState& exchange,
                        std::int32_t repn)
{
    if (exchange.workDir.empty())
        exchange.workDir = request.folder + "/";
    const fs::path temp = fs::path(exchange.workDir) / "temp";
    fs::create_directories(temp);

    // Fetched in full before any insert, so the new xml_files rows cannot influence the maxima
    // they are derived from.
    const std::vector<db::Row> rows = db::Statement(t, kNumbering, "Нумерация файлов реестра").set("repn", repn).all();
    // Taken once, so that every numbering and xml_files row of this run carries the same date.
    const DateTime now = DateTime::now();
    common::rRepn registry{repn, request.stacType, {}, {}, {}};
    // Works on a copy; the sender in the exchange stays untouched until the commit has succeeded.
    common::rSender source = exchange.senders.empty() ? common::rSender{} : exchange.senders[0];
    // Only a missing sender is built from the query. The code "123" gives partyCode "M123" and
    // partyNo 123; a code that is no whole number gives partyNo 0.
    if (exchange.senders.empty() && !rows.empty()) {
        const std::string mcod(text::trimmed(rows[0]["MCOD"].textOr("")));
        source.partyCode = "M" + mcod;
        source.partyKind = PartyKind::Hospital;
        source.partyNo = detail::wholeNumber(mcod).value_or(0);
        source.lpuId = rows[0]["LPU_ID"].toInt();
        source.partyName = std::string(text::trimmed(rows[0]["NAME"].textOr("")));
    }
    for (const db::Row& row : rows) {
        const auto insurer = insurerOfGroup(row["INSURER"].toInt());
        if (!insurer)
            continue; // not distributed to an insurer
        common::rSMOf numbering;
        numbering.smoRecipientCode = insurer->recipientCode;
        // The query has already replaced missing maxima by 100, 0 and 0, so adding one needs no
        // null check. An earlier file 104 with invoice "9" gives 105 and "10".
        numbering.fileNum = static_cast<std::int32_t>(row["NUM"].toInt() + 1);
        numbering.schetNumber = std::to_string(row["NSCHET"].toInt() + 1);
        numbering.schetCode = static_cast<std::int32_t>(row["CODE"].toInt() + 1);
        numbering.schetDate = now;
        // The numbering must be complete by now, because the file names and invoice fields of the
        // recipient are copied from it.
        source.recipients.push_back(
            recipientOf(request, source, *insurer->party, numbering, row["DATE_BEG"].toDate().month()));
        registry.smoFiles.push_back(numbering);
        fs::create_directories(temp / insurer->folder);
    }

    db::Statement files(t, kInsertXmlFiles, "Нумерация файлов реестра");
    // The loop body runs only if some row produced a numbering, so the first row exists for its
    // date_beg.
    for (const common::rSMOf& numbering : registry.smoFiles)
        files.set("repn", repn)
            .set("smo_mcod", numbering.smoRecipientCode)
            .set("num", numbering.fileNum)
            .set("nschet", numbering.schetNumber)
            .set("code", numbering.schetCode)
            .set("dschet", now.datePart())
            .set("date_beg", rows.at(0)["DATE_BEG"].toDate())
            .set("lpu_mcod", source.partyNo)
            .execute();
    db::Statement(t, kZeroNovor, "Коды новорожденных").set("repn", repn).execute();
    assignOperationStays(t, repn);
    db::Statement(t, kConvert, "Подготовка реестра к выгрузке в XML").set("repn", repn).execute();
    db::Statement(t, kOncoCases, "Онкологические случаи").set("repn", repn).execute();
    t.commit();

    // An unknown payment kind leaves the folder name empty rather than failing, as the work is
    // already committed here.
    const auto* kind = common::paymentKindInfo(request.payKind);
    exchange.payKindFolder = kind ? std::string(kind->folder) : "";
    exchange.repnsLocal.assign(1, std::move(registry));
    // With neither rows nor an earlier sender the list stays empty instead of gaining a blank
    // sender.
    if (!rows.empty() || !exchange.senders.empty())
        exchange.senders.assign(1, std::move(source));
}

} // namespace quorin::exchange
