/*
 * Builds registry packages in memory and writes them out through RegistryPairWriter. packageStay
 * and packageCase supply valid records, insurerRecipient and fundRecipient supply the named file
 * pairs that a test fills with cases, and ReceivedPackage::unpack saves those pairs and describes
 * them in an ExchangeState. The file names, folder names and invoice dates in that state must
 * match what is on disk, so both are taken from the same PackageRecipient. addPackageReferences
 * inserts the database rows whose codes the sample records use.
 */
#include "XmlPackage.h"

#include "exchange/RegistryWriter.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace quorin::test {

using common::PartyKind;
using exchange::RegistryCase;
using exchange::WardStay;

// The stay number also serves as the id, so a case with several stays needs a different number for
// each. The other values agree with one another and should be changed together: 3 to 12 March
// gives the 9 of kdoms.
exchange::WardStay packageStay(std::int64_t nomMtl)
{
    WardStay s;
    s.id = nomMtl;
    s.nomMtl = nomMtl;
    s.vidmtl = 0;
    s.oplat = common::PaymentKind::Oms;
    s.extren = 0;
    s.podr = 3701;
    s.prFed = 29;
    s.profilBed = 12;
    s.startd = DateTime::fromDate(2021, 3, 3);
    s.startdT = "09:05";
    s.finish = DateTime::fromDate(2021, 3, 12);
    s.finishT = "14:00";
    s.kdoms = 9;
    s.firstDiag = "I20.0";
    s.stacDiag = "I20.0";
    s.kodMes = "st13.002";
    s.ksgId = "13002";
    s.ksgCodeKind = "0";
    s.urKoef = 0.95;
    s.kashMes = 1;
    s.rslt = 101;
    s.ishod = 101;
    s.prvs = 76;
    s.versSpec = "V021";
    s.iddokt = "12345678901";
    s.tarif = 28601.25;
    // Raw money counts ten-thousandths: 286012500 is 28601.25, the same amount as tarif, and the
    // 12000000 below is 1200.00.
    s.ocncost = Money::fromRaw(286012500);
    s.costSf = s.ocncost;
    s.onechCost = Money::fromRaw(12000000);
    return s;
}

// Only idPac, the family name and nomib, which is built from idPac, differ between cases; idcase
// stays 1 unless the test sets it. Dates, times, results and cost repeat those of packageStay(1),
// so a test that changes the stay may have to change the case too.
exchange::RegistryCase packageCase(const std::string& idPac, const std::string& family)
{
    RegistryCase c;
    c.idPac = idPac;
    c.stacType = common::StacType::RoundTheClock;
    c.payKind = common::PaymentKind::Oms;
    c.family = family;
    c.name = "ПЁТР";
    c.father = "СЕРГЕЕВИЧ";
    c.pol = 1;
    c.dr = DateTime::fromDate(1956, 11, 20);
    c.fDocs = 14;
    c.dSeria = "24 05";
    c.dNomber = "123456";
    c.okatog = "24401000000";
    c.prNov = 1;
    c.vpolis = 3;
    c.number = "3755310829000123";
    c.enp = "3755310829000123";
    c.smo = "45001";
    c.smoOk = "37000";
    c.novor = 0;
    // Full years at admission: born on 20 November 1956, the patient is still 64 on 3 March 2021.
    c.vozrast = 64;
    c.idcase = 1;
    c.forPom = 3;
    c.podr = 3701;
    c.nomib = "Н-" + idPac;
    c.inStac = DateTime::fromDate(2021, 3, 3);
    c.inStacT = "09:05";
    c.outStac = DateTime::fromDate(2021, 3, 12);
    c.outStacT = "14:00";
    c.kdmtl = 9;
    c.rslt = 101;
    c.ishod = 101;
    c.mtlcostmtl = 28601.25;
    c.stays.push_back(packageStay(1));
    return c;
}

namespace {

// The day the hospital writes the invoice of a month: the 2nd of the next.
DateTime invoiceDay(int year, int month)
{
    // December rolls over into the next year: 2021 and 12 give 2 January 2022, while 2021 and 3
    // give 2 April 2021.
    return month == 12 ? DateTime::fromDate(year + 1, 1, 2) : DateTime::fromDate(year, month + 1, 2);
}

} // namespace

// The invoice code 12 and number 7 are literals equal to the defaults in PackageRecipient.
// Changing those fields on a recipient alters the exchange state that unpack fills, not the
// documents written here.
void PackagePair::save(const std::filesystem::path& folder) const
{
    exchange::PairHeader header;
    header.persFileName = persFileName;
    header.caseFileName = caseFileName;
    header.schetCode = 12;
    header.schetNumber = "7";
    header.schetDate = invoiceDay(year, month);
    header.year = year;
    header.month = month;
    exchange::RegistryPairWriter writer(context, header);
    Money mek;
    for (const auto& c : cases) {
        writer.addCase(c);
        mek += c.sumMek;
    }
    // The total is summed from the cases before edit runs, so an edit that changes amounts in the
    // documents leaves this total as it was. Edit comes after finish to see the completed
    // documents and before save so that its changes reach the files.
    writer.finish(mek);
    if (edit)
        edit(writer.persDocument().root(), writer.caseDocument().root());
    std::filesystem::create_directories(folder);
    writer.save(folder);
}

namespace {

exchange::RegistryContext hospitalContext(std::int32_t mcod, int year, int month)
{
    exchange::RegistryContext c;
    c.role = common::Role::Hospital;
    c.mode = common::Mode::Form;
    c.yearText = std::to_string(year);
    c.month = month;
    c.lpuMcod = std::to_string(mcod);
    c.calcVersions = "2.0.1/2021.03";
    // The same day as the invoice date that PackagePair::save puts in the header.
    c.writtenOn = invoiceDay(year, month);
    return c;
}

PackageRecipient recipient(const std::string& code, PartyKind kind, std::int32_t partyNo, std::int32_t mcod, int year,
                           int month)
{
    PackageRecipient r;
    r.partyCode = code;
    r.partyKind = kind;
    r.partyNo = partyNo;
    r.schetDate = invoiceDay(year, month);
    // Two digits of the year and two of the month, padded by splitting them into tens and units:
    // 2021 and 3 give "2103".
    const std::string yymm = std::to_string(year % 100 / 10) + std::to_string(year % 10) +
                             std::to_string(month / 10) + std::to_string(month % 10);
    // For the first insurer this is "M370001S45001_2103", so the package is named
    // "HM370001S45001_21031". The final 1 is added to every name below.
    const std::string parties = "M" + std::to_string(mcod) + code + "_" + yymm;
    r.zipName = "H" + parties + "1";
    r.main.persFileName = "L" + parties + "1";
    r.main.caseFileName = "H" + parties + "1";
    r.main.context = hospitalContext(mcod, year, month);
    r.main.year = year;
    r.main.month = month;
    // Set before the oncology pair copies the context, so both pairs of a fund package are marked
    // out of territory.
    r.main.context.outOfTerritory = kind == PartyKind::Fund;
    PackagePair onco;
    onco.persFileName = "LC" + parties + "1";
    onco.caseFileName = "C" + parties + "1";
    onco.context = r.main.context;
    onco.year = year;
    onco.month = month;
    r.onco = onco;
    return r;
}

} // namespace

PackageRecipient insurerRecipient(int insurer, std::int32_t mcod, int year, int month)
{
    // The number is appended as it is, so it has to be a single digit to give a code such as
    // "S45001".
    return recipient("S4500" + std::to_string(insurer), PartyKind::Insurer, insurer, mcod, year, month);
}

PackageRecipient fundRecipient(std::int32_t mcod, int year, int month)
{
    return recipient("T45", PartyKind::Fund, 1, mcod, year, month);
}

// Replaces the senders and registries that the state held before. If a save throws, the state is
// left with no sender, because the sender is added only after the loop.
void ReceivedPackage::unpack(const std::filesystem::path& workDir, common::ExchangeState& exchange) const
{
    exchange.workDir = workDir.string() + "/";
    exchange.xmlExchange = true;
    exchange.senders.clear();
    common::rSender sender;
    sender.partyCode = "M" + std::to_string(packageMcod);
    sender.partyKind = PartyKind::Hospital;
    sender.partyNo = packageMcod;
    sender.lpuId = packageLpuId;
    for (const auto& r : recipients) {
        // The folder is named after the package, so recipients need distinct zip names or their
        // files land in one folder.
        const auto folder = workDir / "temp" / r.zipName;
        r.main.save(folder);
        common::rFile files;
        files.zipName = r.zipName;
        files.schetNumber = r.schetNumber;
        files.schetCode = r.schetCode;
        files.schetDate = r.schetDate;
        files.persFileName = r.main.persFileName;
        files.caseFileName = r.main.caseFileName;
        // A test that resets onco gets no oncology files, and the two oncology names in the file
        // set are left unset.
        if (r.onco) {
            r.onco->save(folder);
            files.oncoPersFileName = r.onco->persFileName;
            files.oncoCaseFileName = r.onco->caseFileName;
        }
        common::rAdresat adresat;
        adresat.partyCode = r.partyCode;
        adresat.partyKind = r.partyKind;
        adresat.partyNo = r.partyNo;
        adresat.fileSets.push_back(files);
        sender.recipients.push_back(adresat);
    }
    exchange.senders.push_back(sender);
    exchange.repnsLocal.clear();
    exchange.repnsInog.clear();
    for (const auto type : localTypes)
        exchange.repnsLocal.push_back(common::rRepn{0, type, {}, {}, {}});
    for (const auto type : inogTypes)
        exchange.repnsInog.push_back(common::rRepn{0, type, {}, {}, {}});
}

// The hospital row repeats packageLpuId and packageMcod as literals, and the insurer, outcome,
// result and standard codes repeat those of packageCase and packageStay. Change them in both
// places. Result 101 has two rows split at the turn of 2021, and the sample stay, ending 12 March
// 2021, falls in the second, with old code 4.
void addPackageReferences(db::Transaction& expertise)
{
    for (const char* sql : {
             "insert into lpu (id, mcod, name) values (7, '370001', 'ГБ1')",
             "insert into smo (o_cod, o_terr, smocod, terr_okato) values ('2778', '1137', '45001', '37000')",
             "insert into smo (o_cod, o_terr, smocod, terr_okato) values ('2779', '1137', '45002', '37000')",
             "insert into smo (o_cod, o_terr, smocod, terr_okato) values ('', '1145', '45005', '45000')",
             "insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')",
             "insert into result_fed (idrmp, old_result, datebeg, dateend) values (101, 3, '01.01.2011', '31.12.2020')",
             "insert into result_fed (idrmp, old_result, datebeg) values (101, 4, '01.01.2021')",
             // The standard of the package stays, covering their diagnosis.
             "insert into mes (kod, datefrom, nozolog) values ('st13.002', '01.01.2000', 'I20.0')",
         })
        db::Statement(expertise, sql, "test references").execute();
}

// An existing child keeps its place and only its text changes; a missing one is appended.
xml::Node setChild(const xml::Node& parent, std::string_view name, std::string_view text)
{
    xml::Node child = parent.child(name);
    if (!child)
        child = xml::Node(parent).appendElement(name);
    child.setText(text);
    return child;
}

// Takes the second root that PackagePair::edit receives, so an edit can pick a case and alter it
// with setChild.
std::vector<xml::Node> records(const xml::Node& casesRoot)
{
    return casesRoot.children("ZAP");
}

} // namespace quorin::test
