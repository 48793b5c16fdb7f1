/*
 * Seeds a small database and checks what the set-up of a forming exchange at the fund derives from
 * it: the recipients, their file names and account numbers, and the registries split into local
 * cases and those of other regions. Each test builds its own FundForming, whose constructor
 * commits the rows, then adjusts request and exchange, runs prepare and reads the outcome from
 * exchange. A dialog or message has to be announced to ui before prepare, and ui.verify follows
 * it; the batch run announces none. The registry lists are compared as text, one line per
 * registry.
 */
#include "SetUpFixture.h"

#include <gtest/gtest.h>

using namespace quorin;
using common::PartyKind;
using common::PaymentKind;
using common::StacType;
using exchange::ExchangeSetUp;

namespace {

// The fund forms the registries of hospital 7 for March 2021: ОМС registries
// 10 (round-the-clock) and 11 (day care at a polyclinic) with cases of both
// insurers and of other regions, numbered for some recipients; a ВМП registry
// 14 without numbering; and registries that are not to be formed.
struct FundForming : test::SetUpFixture {
    FundForming() : SetUpFixture(common::Role::Fund, common::Mode::Form)
    {
        db::Transaction tr(database());
        const auto march = DateTime::fromDate(2021, 3, 1);
        struct Registry { int repn, tipStac, oplat, see2; DateTime dateBeg; };
        // Registries 12 and 13 each differ from 10 in a single column, the month and see2, and
        // have cases of their own, so either condition alone must keep them out.
        for (const auto& r : {Registry{10, 1, 1, 1, march}, Registry{11, 2, 1, 1, march}, Registry{14, 1, 6, 1, march},
                              Registry{12, 1, 1, 1, DateTime::fromDate(2021, 2, 1)}, Registry{13, 1, 1, 0, march}}) {
            db::Statement(tr, "insert into reports (repn, lpu, tip_stac, oplat, see1, see2, date_beg, inogor) "
                              "values (:repn, 7, :tip, :oplat, 1, :see2, :dbeg, '0')", "t")
                .set("repn", r.repn).set("tip", r.tipStac).set("oplat", r.oplat).set("see2", r.see2)
                .set("dbeg", r.dateBeg).execute();
        }
        // Other regions' codes sort before and after the insurers' 2778 and
        // 2779; "27A8", no number, sorts right after the second insurer's.
        int id = 100;
        // Two cases share code 5678 and registry 11 has both 27A8 and 9999, so a recipient or a
        // registry entry repeated per case would show.
        for (const auto& [repn, polis] : std::vector<std::pair<int, std::string>>{
                 {10, "1234"}, {10, "2778"}, {10, "2779"}, {10, "5678"}, {10, "5678"}, {11, "2778"}, {11, "27A8"},
                 {11, "9999"}, {14, "2778"}, {12, "2778"}, {13, "2779"}}) {
            db::Statement(tr, "insert into stacion (id_ill, repn, polis) values (:id, :repn, :polis)", "t")
                .set("id", id++).set("repn", repn).set("polis", polis).execute();
        }
        struct Numbering { int repn, smo, num, code; std::string nschet; DateTime dschet; };
        // The blanks around 7 must be gone from the resulting account number. 45002 gets no row at
        // all, although registry 10 has a case for it, code 2779.
        for (const auto& n : {Numbering{10, 45001, 3, 101, " 7 ", DateTime::fromDate(2021, 4, 2)},
                              Numbering{10, 45, 3, 103, "9", DateTime::fromDate(2021, 4, 3)},
                              Numbering{11, 45001, 3, 111, "8", DateTime::fromDate(2021, 4, 2)},
                              Numbering{11, 45, 3, 113, "10", DateTime::fromDate(2021, 4, 3)}}) {
            db::Statement(tr, "insert into xml_files (repn, smo_mcod, num, code, nschet, dschet) "
                              "values (:repn, :smo, :num, :code, :nschet, :dschet)", "t")
                .set("repn", n.repn).set("smo", n.smo).set("num", n.num).set("code", n.code)
                .set("nschet", n.nschet).set("dschet", n.dschet).execute();
        }
        // Other transactions see the rows only from here on, so the commit has to come before
        // prepare.
        tr.commit();
    }
};

// Flattens a list for comparison: registry and its type, then for each recipient its code, file
// number, account number and account code. "10 type 1: 45001/3/7/101" reads as registry 10 of type
// 1 with file 3 and account 7, code 101, for recipient 45001.
std::vector<std::string> registries(const std::vector<common::rRepn>& list)
{
    std::vector<std::string> result;
    for (const auto& r : list) {
        std::string line = std::to_string(r.repn) + " type " + std::to_string(static_cast<int>(r.registryStacType)) + ":";
        for (const auto& f : r.smoFiles)
            line += " " + std::to_string(f.smoRecipientCode) + "/" + std::to_string(f.fileNum) + "/" + f.schetNumber +
                    "/" + std::to_string(f.schetCode);
        result.push_back(line);
    }
    return result;
}

} // namespace

TEST(FundForming, RecipientsNamesAndRegistriesComeFromTheDatabase)
{
    FundForming f;
    // An empty answer leaves the dialog unconfirmed, and the lists are still checked in full
    // afterwards: nothing is taken out of them.
    f.ui.expectFileChoice({});
    f.prepare();
    f.ui.verify();

    const auto& source = f.exchange.senders.at(0);
    EXPECT_EQ(f.exchange.senders.size(), 1u);
    EXPECT_EQ(source.partyCode, "M450001");
    EXPECT_EQ(source.partyKind, PartyKind::Hospital);
    EXPECT_EQ(source.partyNo, 450001);
    EXPECT_EQ(source.partyName, "ГБ1");

    // Every other region's code, and one that is no number, goes to one fund
    // recipient, whatever its place among the insurers' codes; a recipient
    // without numbering ends in 0.
    struct Expected {
        PartyKind kind;
        int partyNo;
        const char* name;
        const char* base;
        const char* schetNumber;
        int schetCode;
        DateTime schetDate;
    };
    // A base name joins recipient, hospital, year with month, and file number: T45, M450001, 2103
    // and 3 give T45M450001_21033. The fund is numbered in registries 10 and 11, as 9/103 and
    // 10/113; its file set takes the values of registry 10, while the lists further down keep each
    // registry's own.
    const Expected expected[] = {
        {PartyKind::Fund, 3, "ОКЕЛЬ", "T45M450001_21033", "9", 103, DateTime::fromDate(2021, 4, 3)},
        {PartyKind::Insurer, 1, "Орлинта", "S45001M450001_21033", "7", 101, DateTime::fromDate(2021, 4, 2)},
        {PartyKind::Insurer, 2, "ЗМТ", "S45002M450001_21030", "0", 0, DateTime()},
    };
    ASSERT_EQ(source.recipients.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& recipient = source.recipients[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(recipient.partyCode, "");
        EXPECT_EQ(recipient.partyKind, e.kind);
        EXPECT_EQ(recipient.partyNo, e.partyNo);
        EXPECT_EQ(recipient.partyName, e.name);
        ASSERT_EQ(recipient.fileSets.size(), 1u);
        const auto& files = recipient.fileSets[0];
        const std::string base = e.base;
        EXPECT_EQ(files.zipName, "H" + base);
        EXPECT_EQ(files.caseFileName, "H" + base);
        EXPECT_EQ(files.persFileName, "L" + base);
        EXPECT_EQ(files.oncoCaseFileName, "C" + base);
        EXPECT_EQ(files.oncoPersFileName, "LC" + base);
        EXPECT_EQ(files.schetNumber, e.schetNumber);
        EXPECT_EQ(files.schetCode, e.schetCode);
        EXPECT_EQ(files.schetDate, e.schetDate);
    }

    // Registry 10 has cases of both halves: an entry in each list, each with
    // one numbering per recipient.
    EXPECT_EQ(registries(f.exchange.repnsLocal),
              (std::vector<std::string>{"10 type 1: 45001/3/7/101 45002/0/0/0", "11 type 2: 45001/3/8/111"}));
    // Codes 27A8 and 9999 of registry 11 meet in the one entry for 45.
    EXPECT_EQ(registries(f.exchange.repnsInog),
              (std::vector<std::string>{"10 type 1: 45/3/9/103", "11 type 2: 45/3/10/113"}));

    ASSERT_EQ(f.ui.fileChoiceRequests().size(), 1u);
    const auto& dialog = f.ui.fileChoiceRequests()[0];
    EXPECT_EQ(dialog.source, "ГБ1");
    EXPECT_EQ(dialog.recipients, "ОКЕЛЬ\nОрлинта\nЗМТ");
    EXPECT_EQ(test::choiceStates(dialog), "x-- xx--");
    EXPECT_TRUE(f.exchange.xmlExchange);
    EXPECT_FALSE(f.exchange.exchangeConfirmed);
}

TEST(FundForming, TheDialogsChoicesKeepBothHalvesAndTheBatchShowsNoDialog)
{
    FundForming f;
    // The flags drop round-the-clock care and keep day care, so registry 10, type 1, leaves both
    // lists and 11 stays with its numbering intact.
    f.ui.expectFileChoice(test::confirmed(0, {false, true, false, false}));
    f.prepare();
    f.ui.verify();
    EXPECT_TRUE(f.exchange.exchangeConfirmed);
    EXPECT_FALSE(f.exchange.withRoundClock);
    EXPECT_TRUE(f.exchange.withDayCare);
    EXPECT_EQ(f.request.payKind, PaymentKind::Oms);
    EXPECT_EQ(f.exchange.payKindFolder, "ОМС");
    EXPECT_EQ(registries(f.exchange.repnsLocal), (std::vector<std::string>{"11 type 2: 45001/3/8/111"}));
    EXPECT_EQ(registries(f.exchange.repnsInog), (std::vector<std::string>{"11 type 2: 45/3/10/113"}));

    // The batch: no dialog, nothing taken out of the lists.
    FundForming batch;
    batch.request.payKind = PaymentKind::Vmp;
    // Set against the expected outcome: the batch resets it to false, yet registry 14 of type 1
    // stays listed, so the flag does not filter here.
    batch.exchange.withRoundClock = true;
    batch.prepare(ExchangeSetUp::Batch);
    batch.ui.verify();
    EXPECT_TRUE(batch.exchange.xmlExchange);
    EXPECT_FALSE(batch.exchange.withRoundClock);
    const auto& recipients = batch.exchange.senders.at(0).recipients;
    // Registry 14 has one case, of code 2778, hence a single insurer, no fund recipient and no
    // entry for other regions.
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(recipients[0].fileSets[0].caseFileName, "TS45001M450001_21030");
    EXPECT_EQ(recipients[0].fileSets[0].persFileName, "LTS45001M450001_21030");
    EXPECT_EQ(registries(batch.exchange.repnsLocal), (std::vector<std::string>{"14 type 1: 45001/0/0/0"}));
    EXPECT_TRUE(batch.exchange.repnsInog.empty());
}

TEST(FundForming, NoRegistryToFormIsSaidAndEndsTheSetUp)
{
    FundForming f;
    // No seeded registry matches this payment kind; their oplat values are 1 and 6.
    f.request.payKind = PaymentKind::Rehab;
    // Both flags start as true to tell their handling apart: the set-up that finds nothing clears
    // exchangeConfirmed and leaves xmlExchange alone.
    f.exchange.xmlExchange = true; // as the caller left it
    f.exchange.exchangeConfirmed = true;
    f.ui.expectMessage();
    f.prepare();
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.text,
              "Не найдены данные для выгрузки.\nВнимательно проверьте указанные параметры.");
    EXPECT_TRUE(f.ui.fileChoiceRequests().empty());
    EXPECT_FALSE(f.exchange.exchangeConfirmed);
    EXPECT_TRUE(f.exchange.xmlExchange);
    EXPECT_TRUE(f.exchange.repnsLocal.empty());
    // The sender's entry remains, since at(0) would throw on an empty list; only its recipients
    // are missing.
    EXPECT_TRUE(f.exchange.senders.at(0).recipients.empty());
}
