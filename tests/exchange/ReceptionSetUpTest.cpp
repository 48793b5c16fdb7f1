/*
 * Runs the reception's set-up over packages written into a registry folder and checks what it
 * leaves in the exchange state, the work folder, the database and the scripted UI. Most tests keep
 * one order: create the fixture and its database, write the packages, queue the expected box or
 * dialog answer, call prepare(), then verify() the script before looking at the results. The
 * answers must be queued beforehand because prepare() asks for them while it runs. The last test
 * goes on into the import, which takes over the case files the set-up has read.
 */
#include "SetUpFixture.h"
#include "SqlHelpers.h"

#include "exchange/XmlImport.h"
#include "platform/db/Transaction.h"
#include "platform/zip/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

using namespace quorin;
using common::Mode;
using common::PartyKind;
using common::PaymentKind;
using common::Role;
using common::StacType;
using test::Stay;
namespace fs = std::filesystem;

namespace {

// The finding test compares whole message texts, so this sentence has to match the set-up's
// wording to the letter.
const char* const kKeepOnly = "Оставьте в каталоге только необходимые файлы и запустите приём отчётов повторно.";

// Keeps the order of the list, so a comparison with the result checks the places of the registries
// as well as their types.
std::vector<int> types(const std::vector<common::rRepn>& list)
{
    std::vector<int> result;
    for (const auto& r : list)
        result.push_back(static_cast<int>(r.registryStacType));
    return result;
}

} // namespace

// Each case gets a fixture of its own; `arrange` writes the files and queues the answers before
// prepare(), and `check` looks at the state after it.
TEST(ReceptionSetUp, EdgeCasesOfTheRegistryFolder)
{
    struct Case {
        const char* name;
        Role role;
        std::function<void(test::SetUpFixture&)> arrange;
        std::function<void(test::SetUpFixture&)> check;
    };
    const Case cases[] = {
        {"a folder without packages takes the DBF route", Role::Fund,
         [](auto& f) { test::writeFile(f.folder() / "stacion.dbf", ""); },
         [](auto& f) {
             // The two flags tell the outcomes apart: without packages zipKindFound is true and
             // xmlExchange false, while a finding that stops the set-up leaves both false.
             EXPECT_FALSE(f.exchange.xmlExchange);
             EXPECT_TRUE(f.exchange.zipKindFound);
             EXPECT_TRUE(f.ui.journal().empty());
             EXPECT_TRUE(fs::is_directory(f.temp()));
         }},
        {"packages of other hospitals are skipped as if absent, also one whose code holds the MCOD", Role::Fund,
         [](auto& f) {
             // The hospital's number 450001 is the beginning of 4500012, so the codes have to be
             // compared whole; a search for the number inside the name would take this package.
             test::writePackage(f.folder(), "HM4500012T45_21031.ZIP", {{}});
             test::writePackage(f.folder(), "HM450002T45_21031.ZIP", {{}});
         },
         [](auto& f) {
             EXPECT_FALSE(f.exchange.xmlExchange);
             EXPECT_TRUE(f.exchange.zipKindFound);
             EXPECT_TRUE(f.exchange.senders.empty());
             EXPECT_EQ(f.ui.logLines(),
                       (std::vector<std::string>{"Файл HM4500012T45_21031.ZIP пропущен: он не относится к ЛПУ ГБ1",
                                                 "Файл HM450002T45_21031.ZIP пропущен: он не относится к ЛПУ ГБ1"}));
         }},
        {"two plain packages to one insurer", Role::FirstInsurer,
         [](auto& f) {
             test::writePackage(f.folder(), "HS45001M450001_21031.ZIP", {{}});
             // The names differ only in the digit after the period 2103, so both are cut to S45001
             // and M450001 and the same recipient turns up twice.
             test::writePackage(f.folder(), "HS45001M450001_21032.ZIP", {{}});
             f.ui.expectMessage("Каталог содержит несколько одинаковых получаетелей.");
         },
         [](auto& f) {
             EXPECT_TRUE(f.unpacked().empty());
             EXPECT_FALSE(f.exchange.zipKindFound);
         }},
        {"a plain and a repeat package: the plain name is cut as a repeat one", Role::Fund,
         [](auto& f) {
             test::writePackage(f.folder(), "HM450001T45_21031.ZIP", {{}});
             // One repeat package makes the whole folder be read as repeat. The plain name then
             // loses HM instead of H, and 450001, left without a kind letter, is what the message
             // complains of.
             test::writePackage(f.folder(), "RHM450001T45_21032.ZIP", {{}});
             f.ui.expectMessage("Не определён тип источника: 450001");
         },
         [](auto& f) {
             EXPECT_TRUE(f.exchange.isRepeatRegistry);
             EXPECT_EQ(f.exchange.repeatIndex, 1);
             EXPECT_TRUE(f.unpacked().empty());
             EXPECT_FALSE(f.exchange.xmlExchange);
         }},
        {"an insurer receives the fund's package: the hospital is the source", Role::FirstInsurer,
         [](auto& f) {
             test::writePackage(f.folder(), "HS45001M450001_21031.ZIP", {{}});
             // An empty answer is a dialog that was not confirmed: the senders are still filled in
             // and xmlExchange is true, but exchangeConfirmed stays false.
             f.ui.expectFileChoice({});
         },
         [](auto& f) {
             // The name puts S45001 first, yet the sender is the second code, M450001. The
             // hospital's partyNo is the number in its code, while the insurer's is 1 and not
             // 45001.
             const auto& source = f.exchange.senders.at(0);
             EXPECT_EQ(source.partyCode, "M450001");
             EXPECT_EQ(source.partyKind, PartyKind::Hospital);
             EXPECT_EQ(source.partyNo, 450001);
             EXPECT_EQ(source.partyName, "ГБ1");
             EXPECT_EQ(source.lpuId, 7);
             const auto& recipient = source.recipients.at(0);
             EXPECT_EQ(recipient.partyCode, "S45001");
             EXPECT_EQ(recipient.partyKind, PartyKind::Insurer);
             EXPECT_EQ(recipient.partyNo, 1);
             EXPECT_EQ(f.ui.fileChoiceRequests().at(0).source, "ГБ1");
             EXPECT_EQ(f.ui.fileChoiceRequests().at(0).recipients, "Орлинта-МС");
             EXPECT_TRUE(f.exchange.xmlExchange);
             EXPECT_FALSE(f.exchange.exchangeConfirmed);
         }},
        {"a repeat package names its files with the repeat prefixes", Role::FirstInsurer,
         [](auto& f) {
             // The last item has the plain prefix H. It is missing from the unpacked files below,
             // since a repeat package is searched only for names with the repeat prefixes.
             test::writePackage(f.folder(), "RHS45001M450001_21031.ZIP", {{}},
                                {{"RCS45001M450001_21031.XML", test::caseFileXml({{22}})},
                                 {"RLCS45001M450001_21031.XML", "<PERS_LIST/>"},
                                 {"HS45001M450001_21031.XML", "a plain file in a repeat package"}});
             f.ui.expectFileChoice({});
         },
         [](auto& f) {
             EXPECT_EQ(f.exchange.repeatIndex, 1);
             const auto& files = f.exchange.senders.at(0).recipients.at(0).fileSets.at(0);
             // These names are kept without their extension.
             EXPECT_EQ(files.caseFileName, "RHS45001M450001_21031");
             EXPECT_EQ(files.persFileName, "RLS45001M450001_21031");
             EXPECT_EQ(files.oncoCaseFileName, "RCS45001M450001_21031");
             EXPECT_EQ(files.oncoPersFileName, "RLCS45001M450001_21031");
             EXPECT_EQ(f.unpacked(), (std::vector<std::string>{
                                         "RHS45001M450001_21031.ZIP/RCS45001M450001_21031.XML",
                                         "RHS45001M450001_21031.ZIP/RHS45001M450001_21031.XML",
                                         "RHS45001M450001_21031.ZIP/RLCS45001M450001_21031.XML",
                                         "RHS45001M450001_21031.ZIP/RLS45001M450001_21031.XML"}));
             // The default stay in the main file gives type 1, and the stay with USL_OK 22 in the
             // oncology file gives type 2.
             EXPECT_EQ(types(f.exchange.repnsLocal), (std::vector<int>{1, 2})); // the oncology file's stays too
         }},
        {"unticking round-the-clock moves the day-care registry to the first place", Role::FirstInsurer,
         [](auto& f) {
             // Three stays make two registries, types 1 and 2, because stays of the same type
             // share one.
             test::writePackage(f.folder(), "HS45001M450001_21031.ZIP", {{1}, {22}, {1}});
             // The first argument is the place of the payment kind in the dialog, with -1 for
             // none; the four ticks stand for the types 1 to 4.
             f.ui.expectFileChoice(test::confirmed(0, {false, true, false, false}));
         },
         [](auto& f) {
             EXPECT_EQ(types(f.exchange.repnsLocal), (std::vector<int>{2}));
             EXPECT_TRUE(f.exchange.exchangeConfirmed);
             EXPECT_FALSE(f.exchange.withRoundClock);
             EXPECT_TRUE(f.exchange.withDayCare);
         }},
        {"packages to the fund alone leave the local list empty", Role::Hospital,
         [](auto& f) {
             // The recipient T45 is the fund, whose registries go into the out-of-territory list,
             // and the ticks for types 1 and 3 keep both of them.
             test::writePackage(f.folder(), "HT45M450001_21031.ZIP", {{1}, {23}});
             f.ui.expectFileChoice(test::confirmed(0, {true, false, true, false}));
         },
         [](auto& f) {
             EXPECT_EQ(f.exchange.senders.at(0).recipients.at(0).partyName, "VARAZ (иногородние)");
             EXPECT_TRUE(f.exchange.repnsLocal.empty());
             EXPECT_EQ(types(f.exchange.repnsInog), (std::vector<int>{1, 3}));
         }},
        {"a confirmation without payment kind is refused and the dialog stays open", Role::FirstInsurer,
         [](auto& f) {
             // The stay carries the rehabilitation flag while the package name starts with the ОМС
             // letter H, so the dialog can offer no payment kind at all.
             test::writePackage(f.folder(), "HS45001M450001_21031.ZIP", {{1, false, true}}); // no ОМС stay
             f.request.payKind = PaymentKind::Oms;
             // Two answers are needed: the first, with -1 for the payment kind, is refused, and
             // the dialog, still open, then takes the second, which leaves it unconfirmed.
             f.ui.expectFileChoice(test::confirmed(-1, {true, false, false, false})).expectFileChoice({});
         },
         [](auto& f) {
             EXPECT_EQ(test::choiceStates(f.ui.fileChoiceRequests().at(0)), "--- x---");
             // Entry 0 of the journal is the dialog itself, so the refusal comes right after it.
             EXPECT_EQ(f.ui.journal().at(1), std::string("file-choice.refused: ") + ui::fileChoiceNoPayKindText);
             EXPECT_FALSE(f.exchange.exchangeConfirmed);
             EXPECT_EQ(f.request.payKind, PaymentKind::Oms);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetUpFixture f(c.role);
        f.database();
        c.arrange(f);
        f.prepare();
        f.ui.verify();
        c.check(f);
    }
}

// Covers names that match the masks but whose parties make no sense together or are unknown. The
// set-up must stop at the first finding, before the dialog and before any file is unpacked.
TEST(ReceptionSetUp, AFindingIsShownAndNothingIsUnpacked)
{
    struct Case {
        Role role;
        std::vector<std::string> packages;
        std::string message;
    };
    // A finding of an unknown kind and one of an unknown party differ. HMM450001 is cut to a bare
    // M, which gives no kind, and X is no kind letter; M450003 and M450009 have a good kind but
    // belong to no known hospital.
    const Case cases[] = {
        {Role::Fund, {"HM450001T45_21031.ZIP", "HM450002M450001_21031.ZIP"},
         std::string("Каталог содержит несколько получателей.\n") + kKeepOnly},
        {Role::Fund, {"HMM450001_21031.ZIP"}, "Не определён тип источника: M"},
        {Role::Fund, {"HM450003M450001_21031.ZIP"}, "Не определён источник: M450003"},
        {Role::FirstInsurer, {"HS45001M450001_21031.ZIP", "HS45001M450001_21032.ZIP"},
         std::string("Каталог содержит несколько одинаковых получаетелей.\n") + kKeepOnly},
        {Role::FirstInsurer, {"HX45001M450001_21031.ZIP"}, "Не определён тип адресата: X45001"},
        {Role::Fund, {"HM450001M450009_21031.ZIP"}, "Не определён адресат: M450009"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test::SetUpFixture f(c.role);
        f.database();
        for (const auto& package : c.packages)
            test::writePackage(f.folder(), package, {{}});
        // Queued without a text, so any message is accepted here; the whole text is compared
        // below.
        f.ui.expectMessage();
        f.prepare();
        f.ui.verify();
        // Stops the test unless there is exactly one message, since the next line takes the first.
        ASSERT_EQ(f.ui.messages().size(), 1u);
        EXPECT_EQ(f.ui.messages()[0].request.text, c.message);
        EXPECT_EQ(f.ui.journal().size(), 1u); // no dialog
        EXPECT_FALSE(f.exchange.xmlExchange);
        EXPECT_FALSE(f.exchange.zipKindFound);
        EXPECT_TRUE(f.unpacked().empty());
    }
}

// Checks the step from the stays in the case file to the choices in the dialog: which payment
// kinds and which types can be ticked, and which registries are made from them.
TEST(ReceptionSetUp, TheDialogOffersWhatThePackagesHold)
{
    struct Case {
        const char* name;
        PaymentKind payKind;
        const char* package;
        std::vector<Stay> stays;
        // For example, "x-- x-x-" offers ОМС but not the other two payment kinds, and types 1 and
        // 3 of the four.
        const char* states; // payment kinds "ОМС Реаб ВМП", then the four types
        std::vector<int> local;
    };
    // USL_OK 1, 11 and 12 give type 1, 23 gives type 3 and 24 type 4. The second field of a stay
    // marks high-tech care and overrides this: 22 with the mark counts as type 1, not 2. USL_OK 0
    // gives no type, so no registry is made although ОМС is still offered.
    const Case cases[] = {
        {"ОМС, round-the-clock and at home", PaymentKind::Oms, "HS45001M450001_21031.ZIP", {{1}, {23}, {1}},
         "x-- x-x-", {1, 3}},
        {"ОМС with a high-tech stay at a polyclinic: round-the-clock", PaymentKind::Oms, "HS45001M450001_21031.ZIP",
         {{22, true}, {24}}, "x-- x--x", {1, 4}},
        {"rehabilitation round-the-clock as USL_OK 12", PaymentKind::Rehab, "BS45001M450001_21031.ZIP",
         {{12, false, true}}, "-x- x---", {1}},
        {"ОМС round-the-clock as USL_OK 11", PaymentKind::Oms, "HS45001M450001_21031.ZIP", {{11}}, "x-- x---", {1}},
        {"high-tech care: round-the-clock only", PaymentKind::Vmp, "TS45001M450001_21031.ZIP",
         {{22, true}, {11, true}}, "--x x---", {1}},
        {"a stay without care condition offers no type", PaymentKind::Oms, "HS45001M450001_21031.ZIP", {{0}},
         "x-- ----", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetUpFixture f(Role::FirstInsurer);
        f.database();
        f.request.payKind = c.payKind;
        test::writePackage(f.folder(), c.package, c.stays);
        // The dialog is left unconfirmed, so the list below holds all that the package offers and
        // not what some ticks left of it.
        f.ui.expectFileChoice({});
        f.prepare();
        f.ui.verify();
        EXPECT_EQ(test::choiceStates(f.ui.fileChoiceRequests().at(0)), c.states);
        EXPECT_EQ(types(f.exchange.repnsLocal), c.local);
        EXPECT_TRUE(f.exchange.repnsInog.empty());
    }
}

// Follows one full package through the set-up: which entries are taken out and under what names,
// what is read from the invoice header, and what the later clean-up removes.
TEST(ReceptionSetUp, UnpacksTheRegistryAndReferenceFilesAndReadsTheInvoice)
{
    test::SetUpFixture f(Role::Fund);
    f.database();
    const std::string base = "M450001T45_21031";
    // The entries mix folders, letter case and strangers on purpose. The folders Реестры\март are
    // dropped, so the file lands directly under the package's folder; lower-case names are found
    // and keep their spelling; another hospital's list and the text file stay in the archive.
    test::writeZip(f.folder() / ("H" + base + ".ZIP"),
                   {
                       {"Реестры\\март\\H" + base + ".XML", test::caseFileXml({{1}})},
                       {"L" + base + ".xml", "<PERS_LIST/>"},
                       {"C" + base + ".XML", test::caseFileXml({{24}})},
                       {"LC" + base + ".XML", "<PERS_LIST/>"},
                       {"EMP_LIST_450001.XML", "<EMP/>"},
                       {"dep_list_450001.xml", "<DEP/>"},
                       {"HOLDING.XML", "<HOLDING/>"},
                       {"EMP_LIST_450002.XML", "another hospital's"},
                       {"readme.txt", "not a registry file"},
                   });
    f.ui.expectFileChoice(test::confirmed(0, {true, false, false, true}));
    f.prepare();
    f.ui.verify();

    const std::string folder = "H" + base + ".ZIP/";
    // The order is that of byte values: LC comes before LM, and the lower-case dep_list after all
    // names in capitals.
    EXPECT_EQ(f.unpacked(), (std::vector<std::string>{folder + "C" + base + ".XML", folder + "EMP_LIST_450001.XML",
                                                       folder + "H" + base + ".XML", folder + "HOLDING.XML",
                                                       folder + "LC" + base + ".XML", folder + "L" + base + ".xml",
                                                       folder + "dep_list_450001.xml"}));
    const auto& recipient = f.exchange.senders.at(0).recipients.at(0);
    EXPECT_EQ(recipient.partyKind, PartyKind::Fund);
    const auto& files = recipient.fileSets.at(0);
    EXPECT_EQ(files.zipName, "H" + base + ".ZIP");
    EXPECT_EQ(files.caseFileName, "H" + base);
    EXPECT_EQ(files.persFileName, "L" + base);
    EXPECT_EQ(files.oncoCaseFileName, "C" + base);
    EXPECT_EQ(files.oncoPersFileName, "LC" + base);
    // The number, code and date are those caseFileXml writes when it is given nothing but stays.
    EXPECT_EQ(files.schetCode, 17);
    EXPECT_EQ(files.schetNumber, "12");
    EXPECT_EQ(files.schetDate, DateTime::fromDate(2021, 3, 31));

    EXPECT_TRUE(f.exchange.exchangeConfirmed);
    EXPECT_EQ(f.request.payKind, PaymentKind::Oms);
    EXPECT_EQ(f.exchange.payKindFolder, "ОМС");
    EXPECT_TRUE(f.exchange.withRoundClock);
    // True although the tick for type 2 is off: the tick for type 4 is enough to set it.
    EXPECT_TRUE(f.exchange.withDayCare);
    EXPECT_TRUE(f.exchange.repnsLocal.empty());
    // Type 4 comes from the oncology file alone. Both registries are in this list because the
    // recipient is the fund.
    EXPECT_EQ(types(f.exchange.repnsInog), (std::vector<int>{1, 4}));

    // The import and the output delete a package's files once they used them.
    const fs::path unpacked = f.temp() / ("H" + base + ".ZIP");
    // Between them the two calls remove the four registry files and the hospital's EMP_LIST and
    // DEP_LIST files, whatever the letter case of their names; HOLDING.XML is left in place.
    exchange::deleteSenderXml(f.exchange, unpacked, 0);
    exchange::deleteSenderListFiles(f.exchange, unpacked);
    EXPECT_EQ(f.unpacked(), (std::vector<std::string>{folder + "HOLDING.XML"}));
}

// Missing leading zeros, a time after the date, the dotted order and surrounding blanks must all
// give 5 March 2021, and the time must not stay in the value.
TEST(ReceptionSetUp, TheInvoiceDateIsReadInTheFormsTheExchangeWrites)
{
    for (const char* text : {"2021-3-5", "2021-03-05 9:07", "05.03.2021", " 2021-03-05 "}) {
        SCOPED_TRACE(text);
        test::SetUpFixture f(Role::FirstInsurer);
        f.database();
        test::writeZip(f.folder() / "HS45001M450001_21031.ZIP",
                       {{"HS45001M450001_21031.XML", test::caseFileXml({{1}}, "17", "", text)},
                        {"LS45001M450001_21031.XML", "<PERS_LIST/>"}});
        f.ui.expectFileChoice({});
        f.prepare();
        f.ui.verify();
        const auto& files = f.exchange.senders.at(0).recipients.at(0).fileSets.at(0);
        EXPECT_EQ(files.schetDate, DateTime::fromDate(2021, 3, 5));
        EXPECT_EQ(files.schetNumber, "0"); // an empty invoice number
    }
}

// An error in the invoice header is thrown out of prepare() and not shown in a box, and its text
// must name what is wrong so that the file can be found and corrected.
TEST(ReceptionSetUp, AnUnreadableInvoiceHeaderEndsTheSetUp)
{
    struct Case {
        std::string xml;
        const char* says;
    };
    // `says` is the part the error must contain: the file name for broken XML, the element's name
    // when it is missing, and the text itself when it cannot be read. 1x shows that a number
    // followed by a letter is refused and not read as 1.
    const Case cases[] = {
        {"<ZL_LIST><SCHET><CODE>1</CODE>", "HS45001M450001_21031.XML"},
        {"<ZL_LIST><ZGLV/></ZL_LIST>", "SCHET"},
        {"<ZL_LIST><SCHET><CODE>1</CODE><NSCHET>1</NSCHET></SCHET></ZL_LIST>", "DSCHET"},
        {"<ZL_LIST><SCHET><NSCHET>1</NSCHET><DSCHET>2021-03-31</DSCHET></SCHET></ZL_LIST>", "CODE"},
        {"<ZL_LIST><SCHET><CODE>1x</CODE><DSCHET>2021-03-31</DSCHET></SCHET></ZL_LIST>", "1x"},
        {"<ZL_LIST><SCHET><CODE>1</CODE><DSCHET>31 марта</DSCHET></SCHET></ZL_LIST>", "31 марта"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        test::SetUpFixture f(Role::FirstInsurer);
        f.database();
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
        // The bytes have to be in the encoding the declaration names, or the Russian date would
        // not come back as the text searched for in the error.
        test::writeZip(f.folder() / "HS45001M450001_21031.ZIP",
                       {{"HS45001M450001_21031.XML", text::toCp1251(declaration + c.xml)}});
        try {
            f.prepare();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        f.ui.verify(); // no dialog
    }
}

// The names try the ways out of a folder: a parent step with either slash, a path from the root
// and one with a drive letter. The last item has a harmless name and carries the outward path in
// its content.
TEST(ReceptionSetUp, APackageWithAnEntryLeadingOutIsRefusedAndNothingOfItIsUnpacked)
{
    for (const test::ZipItem& bad : {test::ZipItem{"../x.XML", "x"}, test::ZipItem{"..\\x.XML", "x"},
                                     test::ZipItem{"/x.XML", "x"}, test::ZipItem{"C:\\x.XML", "x"},
                                     test::ZipItem{"x.XML", "../../x.XML", test::ZipItem::Naming::Cp866, true}}) {
        SCOPED_TRACE(bad.name);
        test::SetUpFixture f(Role::FirstInsurer);
        f.database();
        // The bad entry lies beside the package's ordinary files, which shows that the whole
        // package is refused and not just the one entry.
        test::writePackage(f.folder(), "HS45001M450001_21031.ZIP", {{}}, {bad});
        try {
            f.prepare();
            ADD_FAILURE() << "not refused";
        } catch (const zip::ZipError& e) {
            // The error must name both the package and the entry, since a folder may hold several
            // packages.
            EXPECT_NE(std::string(e.what()).find("HS45001M450001_21031.ZIP"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad.name), std::string::npos) << e.what();
        }
        f.ui.verify(); // no dialog
        EXPECT_TRUE(f.unpacked().empty());
        // A file that got out would lie above the folder it was meant for, so the whole temporary
        // directory is searched and not only the work folder.
        for (const auto& entry : fs::recursive_directory_iterator(f.dir.path()))
            EXPECT_NE(entry.path().filename(), "x.XML") << entry.path();
    }
}

// An act that registries name lies in the work folder (its run could not
// move it out): the set-up moves it into the registry folder under a free
// name and the registries follow it, however they spelled its path; an act
// that cannot go (the folder is read-only, or the registries cannot be told,
// when it is put back) stays where it is, and a box says so. Nothing else of
// the work folder stays.
TEST(ReceptionSetUp, TheWorkFolderIsEmptiedButAnActARegistryNamesIsKept)
{
    // Writable lets the act be moved. ReadOnly makes moving the file itself fail. CommitFails lets
    // the file go but refuses the registries' new paths, so the file has to be brought back.
    enum class Folder { Writable, ReadOnly, CommitFails };
    for (const Folder kind : {Folder::Writable, Folder::ReadOnly, Folder::CommitFails}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const bool readOnly = kind != Folder::Writable; // the act stays
        test::SetUpFixture f(Role::Fund);
        auto& ibdb = f.database();
        const fs::path act = f.temp() / "ОМС_0503_0905.txt";
        fs::create_directories(f.temp() / "HM450001T45_21031.ZIP");
        test::writeFile(act, "акт");
        // No registry row names this act, so it must vanish with the rest of the work folder in
        // all three cases.
        test::writeFile(f.temp() / "ОМС_0503_0906.txt", "акт, который не хранит ни один реестр");
        test::writeFile(f.temp() / "HM450001T45_21031.ZIP" / "HM450001T45_21031.XML", "<ZL_LIST/>");
        // Takes the name the act would get in the registry folder, which forces the free name with
        // _1 and shows that the earlier act is not overwritten.
        test::writeFile(f.folder() / "ОМС_0503_0905.txt", "акт прежнего приёма");
        // The same file written with an extra "." in its path: a comparison of the path texts
        // alone would miss registry 2.
        const std::string otherSpelling = (f.folder() / "." / "temp" / act.filename()).string();
        // The same file name in another folder. Registry 3 must keep this path, so matching by
        // file name alone would be wrong.
        const std::string elsewhere = (f.dir / "ОМС_0503_0905.txt").string();
        {
            // Committed and closed before prepare(), so that the set-up finds the three rows.
            db::Transaction tr(ibdb);
            db::Statement insert(tr, "insert into reports (repn, inogor, file_osh) values (:repn, '0', :act)", "t");
            for (const auto& [repn, path] : std::vector<std::pair<int, std::string>>{
                     {1, act.string()}, {2, otherSpelling}, {3, elsewhere}})
                insert.set("repn", repn).set("act", path).execute();
            tr.commit();
        }
        if (kind == Folder::CommitFails) {
            // The registries' new paths are refused when they are committed.
            db::Transaction tr(ibdb);
            // The exception is committed first, so that the trigger created in the next
            // transaction can refer to it.
            test::execSql(tr, "create exception act_moved 'отказ'");
            tr.commit();
            db::Transaction trigger(ibdb);
            // The trigger runs at each commit but raises only when a stored path contains _0905_1,
            // which appears once the act got its new name. Its own commit and others before the
            // move therefore go through.
            test::execSql(trigger, "create trigger act_moved_refused on transaction commit as begin "
                                   "if (exists(select 1 from reports where file_osh containing '_0905_1')) then "
                                   "exception act_moved; end");
            trigger.commit();
        }
        // Only registries 1 and 2 are named, as 3 points elsewhere. The text stops at the colon
        // because the reason after it differs between the two failures.
        if (readOnly)
            f.ui.expectMessage("Акт реестров 1, 2 не удалось перенести в " + f.folder().string() + ": ");
        {
            // The lock lasts only for prepare(); the folder is writable again when the block ends,
            // before the checks and the removal of the fixture.
            std::optional<test::ReadOnlyFolder> locked;
            if (kind == Folder::ReadOnly)
                locked.emplace(f.folder());
            f.prepare();
        }
        f.ui.verify();
        if (readOnly) {
            const std::string box = f.ui.messages().back().request.text;
            EXPECT_TRUE(box.ends_with(". Акт остался в файле " + act.string() + ".")) << box;
            // The reason is passed on from where it arose: the system's error for the folder, or
            // the exception's name, which Firebird stores in capitals because it was created
            // without quotes.
            EXPECT_NE(box.find(kind == Folder::ReadOnly ? "Permission denied" : "ACT_MOVED"), std::string::npos) << box;
        }

        const fs::path now = readOnly ? act : f.folder() / "ОМС_0503_0905_1.txt";
        EXPECT_EQ(test::readFile(now), "акт");
        // The unpacked package and the act without a registry are gone in each case; at most the
        // named act is left.
        EXPECT_EQ(f.unpacked(), readOnly ? std::vector<std::string>{"ОМС_0503_0905.txt"} : std::vector<std::string>{});
        EXPECT_EQ(test::readFile(f.folder() / "ОМС_0503_0905.txt"), "акт прежнего приёма");
        db::Transaction tr(ibdb);
        std::vector<std::string> stored;
        for (const auto& row : db::Statement(tr, "select file_osh from reports order by repn", "t").all())
            stored.push_back(row["FILE_OSH"].toText());
        // After a move, both spellings are replaced by the one new path. When the act stays,
        // registry 2 keeps its own spelling, so the failed attempt leaves no trace in the rows.
        EXPECT_EQ(stored, (std::vector<std::string>{now.string(), readOnly ? otherSpelling : now.string(), elsewhere}));
    }
}

// The act of a run ended before it wrote a line is empty: nothing to keep,
// so it goes with the work folder rather than into the registry folder.
TEST(ReceptionSetUp, AnEmptyActARegistryNamesGoesWithTheWorkFolder)
{
    test::SetUpFixture f(Role::Fund);
    auto& ibdb = f.database();
    const fs::path act = f.temp() / "ОМС_0503_0905.txt";
    // prepare() has not run yet, so the work folder has to be made here.
    fs::create_directories(f.temp());
    test::writeFile(act, "");
    {
        db::Transaction tr(ibdb);
        db::Statement(tr, "insert into reports (repn, inogor, file_osh) values (1, '0', :act)", "t")
            .set("act", act.string())
            .execute();
        tr.commit();
    }
    // No message is queued: dropping an empty act is not reported to the user.
    f.prepare();
    f.ui.verify();
    EXPECT_FALSE(fs::exists(act));
    // Checked apart from the work folder, because moving the empty file out would also have
    // removed it from there.
    EXPECT_FALSE(fs::exists(f.folder() / "ОМС_0503_0905.txt"));
    EXPECT_TRUE(f.unpacked().empty());
}

// The import takes the case files as the set-up read them for the dialog,
// and reads each only then: what the dialog offered is what is loaded.
TEST(ReceptionSetUp, TheImportLoadsTheCaseFilesAsTheSetUpReadThem)
{
    test::SetUpFixture f(Role::Fund);
    f.database();
    f.request.dPS = DateTime::fromDate(2021, 3, 1);
    f.request.dPP = DateTime::fromDate(2021, 3, 31);
    const std::string base = "M450001T45_21031";
    // The persons file names its case file in FILENAME1 but lists nobody, so no record can find
    // its patient and each leaves a line in the act.
    const std::string persons = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                "<PERS_LIST><ZGLV><FILENAME1>H" + base + "</FILENAME1></ZGLV></PERS_LIST>";
    // The two stays make the two records counted at the end.
    test::writeZip(f.folder() / ("H" + base + ".ZIP"),
                   {{"H" + base + ".XML", test::caseFileXml({{1}, {1}})}, {"L" + base + ".XML", persons}});
    f.ui.expectFileChoice(test::confirmed(0, {true, false, false, false}));
    f.prepare();
    f.ui.verify();
    // The file as it lies in the work folder no longer holds the records.
    test::writeFile(f.temp() / ("H" + base + ".ZIP") / ("H" + base + ".XML"), test::caseFileXml({}));

    db::Transaction tr(f.database());
    common::ActState act;
    std::vector<std::string> actLines;
    exchange::XmlImport im{f.request, f.exchange, act, tr, f.ui, [&](const std::vector<std::string>& lines) {
                               actLines.insert(actLines.end(), lines.begin(), lines.end());
                           }};
    std::int32_t repn = 0;
    // The package goes to the fund, so its records belong to the out-of-territory half. Reading
    // the file on disk again would find no records and give no act lines; two lines prove that the
    // set-up's copy was used.
    exchange::loadXmlRegistry(im, exchange::PopulationHalf::Inog, repn);
    // Each record, without a patient, is named in the act.
    EXPECT_EQ(std::count_if(actLines.begin(), actLines.end(),
                            [](const std::string& line) { return line.find("ID_PAC") != std::string::npos; }),
              2);
    // The load takes the case files out of the exchange state, so they are not kept after their
    // use.
    EXPECT_TRUE(f.exchange.readCaseFiles.empty());
}
