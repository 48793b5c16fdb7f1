/*
 * Loads registry packages of hospital cases into the database from end to end and reads the result
 * back. A test describes a package in the fixture, as case structures plus optional edits of the
 * XML nodes, calls unpack, and then calls load for one population half. What the package is to
 * hold must therefore be set before unpack. The load returns the number of the stored report, or 0
 * when the half had no registries. Results are checked in the table rows, in the lines of the act,
 * and in the exchange object, which gathers patients and errors across the halves.
 */
#include "ActsDb.h"
#include "ImportFixture.h"
#include "SqlHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quorin;
using exchange::PopulationHalf;
using test::ImportFixture;

namespace {

// Matches a fragment inside a single line of the act, so a message that the act splits over two
// lines is not found.
bool actHas(const ImportFixture& f, const std::string& part)
{
    return std::any_of(f.actLines.begin(), f.actLines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

} // namespace

TEST(XmlImport, LoadsEachHalfFromItsRecipientsWithRegistryRowsAndSums)
{
    ImportFixture f;
    // The Local half reads the first recipient and the Inog half the second, so the three cases of
    // this package end up under two reports.
    auto& local = f.package.recipients[0].main;
    local.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВА")};
    auto& second = local.cases[1];
    // The added stay comes second in the package but begins on 1 March, before the case's other
    // stay. It must therefore be stored as NOM_MTL 1, which the checks on mtl, operat and
    // wardStays rely on.
    second.stays.push_back(test::packageStay(2));
    second.stays[1].startd = DateTime::fromDate(2021, 3, 1); // first in date order
    second.stays[1].finish = DateTime::fromDate(2021, 3, 3);
    second.stays[1].ocncost = Money::fromRubles(1000);
    // Kind 23 is expected back in ACCOMP1 and kind 22 in COMP1 of the stay, and each also gets a
    // row of its own in diags.
    second.stays[1].diagnoses = {{23, "E11.9", "st36.001"}, {22, "J18.0", ""}};
    second.stays[1].medicines.push_back({1, 2, 3, 4, 0.5, 5, 10.0, DateTime::fromDate(2021, 3, 1), DateTime::fromDate(2021, 3, 2)});
    exchange::Operation op;
    op.id = 1;
    op.uslug = "A16.12.004";
    op.diagUsl = "I20.0";
    op.dateOper = DateTime::fromDate(2021, 3, 2);
    op.timeOper = "10:30";
    op.multi = 1;
    op.cost = Money::fromRubles(500);
    second.stays[1].serviceRows.push_back({op, std::nullopt});
    second.parent.family = "ПЕТРОВ";
    second.parent.name = "ИВАН";
    auto& inog = f.package.recipients[1].main;
    inog.cases = {test::packageCase("P9", "СИДОРОВ")};
    // Without an insurer's code the case can be placed only by the territory code, which the edit
    // below writes into the PACIENT node.
    inog.cases[0].smo = "";
    inog.edit = [](const xml::Node&, const xml::Node& cases) {
        test::setChild(test::records(cases)[0].child("PACIENT"), "ST_OKATO", "45000");
    };

    f.unpack();
    const auto repnLocal = f.load(PopulationHalf::Local);
    EXPECT_TRUE(f.exchange.halfHasData);
    f.exchange.halfHasData = false; // as the reception clears it before each half
    const auto repnInog = f.load(PopulationHalf::Inog);
    // The queries below order by repn, so index 0 is the local report only as long as the second
    // load gets the higher number.
    ASSERT_GT(repnInog, repnLocal);

    const auto reports = f.seen("select * from reports order by repn");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["REPN"].toInt(), repnLocal);
    EXPECT_EQ(reports[0]["INOGOR"].toText(), "0");
    EXPECT_EQ(reports[1]["INOGOR"].toText(), "1");
    EXPECT_EQ(reports[0]["LPU"].toInt(), 7);
    EXPECT_EQ(reports[0]["OPLAT"].toInt(), 1);
    EXPECT_EQ(reports[0]["TIP_STAC"].toInt(), 1);
    EXPECT_EQ(reports[0]["DATE_BEG"].toDate(), DateTime::fromDate(2021, 3, 1));
    EXPECT_EQ(reports[0]["DATE_END"].toDate(), DateTime::fromDate(2021, 3, 31));
    EXPECT_EQ(reports[0]["PR_NOV"].toInt(), 1);
    EXPECT_EQ(reports[0]["XMLREP"].toInt(), 1);
    EXPECT_EQ(reports[0]["WHO_PRIN"].toText(), "WORKSTATION-NUM");
    EXPECT_EQ(reports[0]["FILE_OSH"].toText(), f.act.actFilePath);
    // The local report adds up the stays of both its cases: 28601.25 for each of the two
    // ready-made stays and 1000 for the added one, 58202.50 in all. The case of the other half
    // must not be counted in.
    EXPECT_DOUBLE_EQ(reports[0]["SUM_SF"].toDouble(), 28601.25 * 2 + 1000);

    const auto files = f.seen("select * from xml_files order by repn");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["SMO_MCOD"].toInt(), 45001);
    // The file row keeps the recipient of the package, here 45, while the case inside it is stored
    // under the insurer found for it, 45005.
    EXPECT_EQ(files[1]["SMO_MCOD"].toInt(), 45);
    EXPECT_EQ(files[0]["NUM"].toInt(), 1);
    EXPECT_EQ(files[0]["CODE"].toInt(), 12);
    EXPECT_EQ(files[0]["NSCHET"].toText(), "7");
    EXPECT_EQ(files[0]["DSCHET"].toDate(), DateTime::fromDate(2021, 4, 2));
    EXPECT_EQ(files[0]["DATE_BEG"].toDate(), DateTime::fromDate(2021, 3, 1));
    EXPECT_EQ(files[0]["LPU_MCOD"].toInt(), 370001);

    const auto cases = f.seen("select * from stacion order by id_ill");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]["FAMILY"].toText(), "ИВАНОВ");
    EXPECT_EQ(cases[0]["REPN"].toInt(), repnLocal);
    EXPECT_EQ(cases[0]["POLIS"].toText(), "2778");
    EXPECT_EQ(cases[0]["POL_OBL"].toText(), "1137");
    EXPECT_EQ(cases[0]["SMO"].toText(), "45001");
    EXPECT_EQ(cases[0]["IN_STAC"].toDate(), DateTime::fromDate(2021, 3, 3));
    EXPECT_EQ(cases[0]["IN_STAC_T"].toText(), "09:05");
    EXPECT_EQ(cases[0]["SRES_LECHEN"].toInt(), 1);
    EXPECT_EQ(cases[0]["SISHOD_LECE"].toInt(), 4); // the code valid on the discharge date
    EXPECT_EQ(cases[0]["VOZRAST"].toInt(), 64);
    EXPECT_EQ(cases[0]["F_DOCS"].toInt(), 14);
    EXPECT_EQ(cases[0]["MTLCNT"].toInt(), 1);
    EXPECT_TRUE(cases[0]["SUM_MEK"].isNull()); // the fund accepting keeps no MEK sum
    EXPECT_DOUBLE_EQ(cases[0]["OCNCOSTMTL"].toDouble(), 28601.25);
    // Counts the stays of the case: P2 has its ready-made stay and the added one.
    EXPECT_EQ(cases[1]["MTLCNT"].toInt(), 2);
    EXPECT_EQ(cases[2]["REPN"].toInt(), repnInog);
    EXPECT_EQ(cases[2]["SMO"].toText(), "45005"); // found by its territory
    EXPECT_EQ(cases[2]["POLIS"].toText(), "45");
    EXPECT_EQ(cases[2]["POL_OBL"].toText(), "1145");

    // The stays of a case in date order, with what hangs off them.
    const auto stays = f.seen("select * from mtl order by id_ill, nom_mtl");
    // Four stays sorted by case and then by number: index 0 is the stay of P1, 1 and 2 are those
    // of P2, and 3 is that of P9.
    ASSERT_EQ(stays.size(), 4u);
    EXPECT_EQ(stays[1]["STARTD"].toDate(), DateTime::fromDate(2021, 3, 1));
    EXPECT_EQ(stays[1]["NOM_MTL"].toInt(), 1);
    EXPECT_EQ(stays[1]["KDGUZO"].toInt(), 2);
    EXPECT_EQ(stays[1]["ACCOMP1"].toText(), "E11.9");
    EXPECT_EQ(stays[1]["COMP1"].toText(), "J18.0");
    EXPECT_EQ(stays[2]["NOM_MTL"].toInt(), 2);
    EXPECT_EQ(stays[0]["STAC_DIAG"].toText(), "I20.0");
    EXPECT_EQ(stays[0]["KSG_ID"].toText(), "13002");
    // The diagnosis rows hang on the generated ID of the stay, not on its number within the case,
    // so the ID has to be read from the stored row first.
    EXPECT_EQ(f.seen("select * from diags where mtl_id = " + std::to_string(stays[1]["ID"].toInt()) +
                     " order by status desc").size(), 2u);
    // The one medicine of the added stay; the other stays bring none.
    EXPECT_EQ(f.count("lekar"), 1);
    const auto services = f.seen("select * from operat");
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0]["USLUG"].toText(), "A16.12.004");
    // The service follows its stay to the number given by date order. Had the order in the package
    // been used, this would be 2.
    EXPECT_EQ(services[0]["NOM_MTL"].toInt(), 1);
    EXPECT_EQ(services[0]["TIME_OPER"].toText(), "10:30");
    // The test sets no end time for the operation, and the column then holds midnight as text
    // rather than null.
    EXPECT_EQ(services[0]["TIME_END"].toText(), "00:00");
    const auto parents = f.seen("select * from parents");
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0]["FAMILY"].toText(), "ПЕТРОВ");
    // The parent's row gets the same region code that a local patient has in POL_OBL.
    EXPECT_EQ(parents[0]["OBL"].toText(), "1137");

    // Both halves in one list, the hospital's sums with them.
    ASSERT_EQ(f.exchange.patients.size(), 3u);
    EXPECT_EQ(f.exchange.patients[1].idPac, "P2");
    EXPECT_EQ(f.exchange.patients[1].nhistory, "Н-P2");
    ASSERT_EQ(f.exchange.patients[1].wardStays.size(), 2u);
    // The list in memory keeps the stays in date order too, with the 1000 rouble stay first.
    EXPECT_EQ(f.exchange.patients[1].wardStays[0].sumM, Money::fromRubles(1000));
    EXPECT_DOUBLE_EQ(f.exchange.patients[1].wardStays[0].sumvOne, 1200);
    // The flag was cleared between the two loads, so it can be true here only because the second
    // half set it again.
    EXPECT_TRUE(f.exchange.halfHasData);
    // The list holds one entry although no case was refused. The first real error lands at index
    // 1, as the row "unknown territory" below shows.
    EXPECT_EQ(f.exchange.loadErrors.size(), 1u);
    EXPECT_EQ(f.act.fileVersions, "2.0.1/2021.03");
    EXPECT_EQ(f.exchange.sourceFormat, common::SourceFormat::Xml);
    // The unpacked packages are gone; the progress counted the persons.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "work" / "temp" / f.package.recipients[0].zipName));
    // The progress text is that of the half loaded last.
    EXPECT_EQ(f.ui.progress().text, "Загрузка данных (иногор.)...");
    f.ui.verify();
}

// One case of the first insurer's package, changed by the test, loaded in the
// local half.
struct RecordCase {
    const char* name;
    // Changes the case before the package is made from it. An empty function is skipped.
    std::function<void(exchange::RegistryCase&)> change;
    // Changes the XML nodes, for values that must differ between the two files or occur more than
    // once. It gets the persons' node and the record of the only case, and may be empty too.
    std::function<void(const xml::Node& pers, const xml::Node& zap)> edit;
    // Must be given in each row: the loop calls it unconditionally, and calling an empty
    // std::function throws.
    std::function<void(ImportFixture&)> check;
};

TEST(XmlImport, CaseRecords)
{
    // Takes the first row without looking at the number of rows, so use it only where the case is
    // expected to be stored.
    const auto column = [](ImportFixture& f, const char* name) {
        return f.rows("select * from stacion")[0][name];
    };
    // An address code whose every part has digits of its own, so that a part
    // cut one character early or late shows.
    const auto address = [](std::string street) {
        // The inner function runs long after this one has returned, so it has to hold its own copy
        // of street; a reference would dangle.
        return [street](exchange::RegistryCase& c) {
            c.klReg = "37";
            c.klRay = "012";
            c.klG = "345";
            c.klPunkt = "678";
            c.klStreet = street;
        };
    };
    const auto addressParts = [column](std::vector<std::string> parts) {
        return [column, parts](ImportFixture& f) {
            // The order must match that of the expected parts, which are compared by position, and
            // there can be no more than five of them.
            const char* names[] = {"KL_REG", "KL_RAY", "KL_G", "KL_PUNKT", "KL_STREET"};
            for (std::size_t i = 0; i < parts.size(); ++i)
                EXPECT_EQ(column(f, names[i]).toText(), parts[i]) << names[i];
        };
    };
    // Empty braces in a row stand for an empty function, that is, no change of that kind. The two
    // passport rows expect one stored form, 45 10, whether the series arrives without a blank or
    // with two.
    const std::vector<RecordCase> table = {
        {"home OKATO matched by the insurer's code", [](auto& c) { c.smo = "45002"; }, {},
         [&](ImportFixture& f) {
             // The insurer's own code is enough here: both its number and its home OKATO, 37000,
             // are found from 45002.
             EXPECT_EQ(column(f, "POLIS").toText(), "2779");
             EXPECT_EQ(column(f, "SMO_OK").toText(), "37000");
         }},
        {"no insurer's code nor territory", [](auto& c) { c.smo = ""; }, {},
         [](ImportFixture& f) {
             EXPECT_EQ(f.count("stacion"), 0);
             EXPECT_TRUE(actHas(f, "Не заполнены обязательные поля кода страховой (SMO) и ОКАТО территории "
                                   "страхования (ST_OKATO), ID_PAC = P1. "));
             // Once there is something to report, the act opens and closes with a rule of 95
             // equals signs, so the messages lie between the first and the last line.
             EXPECT_EQ(f.actLines.front(), std::string(95, '='));
             EXPECT_EQ(f.actLines.back(), std::string(95, '='));
         }},
        {"unknown territory", [](auto& c) { c.smo = ""; },
         [](auto&, const xml::Node& zap) { test::setChild(zap.child("PACIENT"), "ST_OKATO", "99000"); },
         [](ImportFixture& f) {
             // A territory that leads to no insurer keeps the case out of the database, but it is
             // reported in two more ways: through the flag and through an error entry naming the
             // history number and the family name.
             EXPECT_EQ(f.count("stacion"), 0);
             EXPECT_TRUE(f.exchange.unknownInsurerFound);
             // ASSERT leaves only this function, so a wrong size skips the rest of this row's
             // checks, including the access at index 1, while the loop goes on with the next row.
             ASSERT_EQ(f.exchange.loadErrors.size(), 2u);
             EXPECT_EQ(f.exchange.loadErrors[1].errorText, "Неизвестная СМО;");
             EXPECT_EQ(f.exchange.loadErrors[1].nomib, "Н-P1");
             EXPECT_EQ(f.exchange.loadErrors[1].family, "ИВАНОВ");
             // The refused case still counts among the patients in memory, so that list can be
             // longer than the table.
             EXPECT_EQ(f.exchange.patients.size(), 1u);
         }},
        {"ended last month, not repeated", [](auto& c) {
             // The reporting period is March. A case that ended on 27 February and is not marked
             // as repeated is passed over in silence, with no row and no line in the act; the next
             // row keeps the mark and the same date is accepted.
             c.prNov = 0;
             c.outStac = DateTime::fromDate(2021, 2, 27);
         }, {}, [](ImportFixture& f) { EXPECT_EQ(f.count("stacion"), 0); EXPECT_TRUE(f.actLines.empty()); }},
        {"ended last month, repeated", [](auto& c) { c.outStac = DateTime::fromDate(2021, 2, 27); }, {},
         [](ImportFixture& f) { EXPECT_EQ(f.count("stacion"), 1); }},
        {"person missing from the personal-data file", {},
         [](const xml::Node&, const xml::Node& zap) { test::setChild(zap.child("PACIENT"), "ID_PAC", "P404"); },
         [](ImportFixture& f) {
             // The edit renames the person in the case file only. The persons' file still holds
             // P1, so the link between the two files breaks, and the message names the file that
             // was searched.
             EXPECT_EQ(f.count("stacion"), 0);
             EXPECT_TRUE(actHas(f, "Пациент с идентификатором P404 не найден в файле персональных данных "
                                   "LM370001S45001_21031.xml"));
         }},
        {"passport series of four digits", [](auto& c) { c.dSeria = "4510"; }, {},
         [&](ImportFixture& f) { EXPECT_EQ(column(f, "D_SERIA").toText(), "45 10"); }},
        {"passport series with two blanks", [](auto& c) { c.dSeria = "45  10"; }, {},
         [&](ImportFixture& f) { EXPECT_EQ(column(f, "D_SERIA").toText(), "45 10"); }},
        {"address code of a settlement", address(""), {}, addressParts({"37", "012", "345", "678", ""})},
        {"address code down to the street", address("9012"), {}, addressParts({"37", "012", "345", "678", "9012"})},
        {"address code of one character", [](auto& c) { c.klReg = "3"; }, {},
         [&](ImportFixture& f) {
             // A code too short to be cut leaves all five columns null; the single digit is not
             // stored as a region.
             const auto row = f.rows("select * from stacion")[0];
             for (const char* name : {"KL_REG", "KL_RAY", "KL_G", "KL_PUNKT", "KL_STREET"})
                 EXPECT_TRUE(row[name].isNull()) << name;
         }},
        {"two special-case marks", {},
         [](const xml::Node&, const xml::Node& zap) {
             // Two elements of one name are needed, hence appendElement and not setChild. The
             // column has room for one number, and the marks 2 and 3 are expected in it as their
             // sum, 5.
             xml::Node zsl = zap.child("Z_SL");
             zsl.appendElement("OS_SLUCH").setText("2");
             zsl.appendElement("OS_SLUCH").setText("3");
         },
         [&](ImportFixture& f) { EXPECT_EQ(column(f, "OS_SLUCH").toInt(), 5); }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so act lines, errors and table rows of one case cannot reach
        // the checks of the next.
        ImportFixture f;
        // With one recipient left, the first row of each table belongs to the case under test.
        f.package.recipients.resize(1);
        auto& pair = f.package.recipients[0].main;
        pair.cases = {test::packageCase("P1", "ИВАНОВ")};
        if (row.change)
            row.change(pair.cases[0]);
        // The edit is wrapped so that a row of the table deals with the record of its case and
        // need not search the list of cases.
        if (row.edit)
            pair.edit = [&](const xml::Node& pers, const xml::Node& cases) { row.edit(pers, test::records(cases)[0]); };
        f.unpack();
        f.load(PopulationHalf::Local);
        row.check(f);
        f.ui.verify();
    }
}

TEST(XmlImport, RegistryOfDbfOriginKeepsItsOwnColumnsAndHasNoInvoiceDate)
{
    ImportFixture f;
    f.package.recipients.resize(1);
    auto& pair = f.package.recipients[0].main;
    pair.context.dbfSourced = true;
    // The recipient carries a second package, onco, and both are marked so that the origin is the
    // same throughout.
    f.package.recipients[0].onco->context.dbfSourced = true;
    pair.caseFileName = "HM370001S45001_2103"; // nothing after year and month: file number 0
    pair.cases = {test::packageCase("P1", "ИВАНОВ")};
    pair.cases[0].dz = DateTime::fromDate(2021, 3, 2);
    // DOPFOND sits on the completed case and VR_FIO on the stay below it, so they are expected in
    // stacion and mtl respectively.
    pair.edit = [](const xml::Node&, const xml::Node& cases) {
        const xml::Node zap = test::records(cases)[0];
        test::setChild(zap.child("Z_SL"), "DOPFOND", "2");
        test::setChild(zap.child("Z_SL").child("SL"), "VR_FIO", "Сидоров А.А.");
    };
    f.unpack();
    f.load(PopulationHalf::Local);
    const auto row = f.rows("select * from stacion")[0];
    EXPECT_EQ(row["DOPFOND"].toInt(), 2);
    EXPECT_EQ(row["DZ"].toDate(), DateTime::fromDate(2021, 3, 2));
    EXPECT_EQ(f.rows("select * from mtl")[0]["VR_FIO"].toText(), "Сидоров А.А.");
    const auto files = f.rows("select * from xml_files");
    ASSERT_EQ(files.size(), 1u);
    // The invoice date stays null instead of getting a substitute, while an XML registry in the
    // first test stores 2 April.
    EXPECT_TRUE(files[0]["DSCHET"].isNull());
    EXPECT_EQ(files[0]["NUM"].toInt(), 0);
    // The origin is kept in two places: XMLREP is 0 here and 1 for an XML registry, and
    // sourceFormat in the exchange object changes with it.
    EXPECT_EQ(f.rows("select * from reports")[0]["XMLREP"].toInt(), 0);
    EXPECT_EQ(f.exchange.sourceFormat, common::SourceFormat::Dbf);
}

TEST(XmlImport, HalfWithoutRegistriesLoadsNothingAndMayCreateRepeatRegistries)
{
    struct Case { bool repeat; bool roundClock; bool dayCare; bool called; };
    // Repeat registries are created only if a repeat was asked for and just one kind of care is
    // chosen. The first row lacks the repeat, the second meets both conditions, and the third has
    // round-the-clock and day care together and so gets no call.
    for (const Case c : {Case{false, true, false, false}, Case{true, true, false, true}, Case{true, true, true, false}}) {
        ImportFixture f;
        f.package.localTypes.clear();
        f.unpack();
        f.exchange.isRepeatRegistry = c.repeat;
        f.exchange.withRoundClock = c.roundClock;
        f.exchange.withDayCare = c.dayCare;
        EXPECT_EQ(f.load(PopulationHalf::Local), 0);
        // Neither count can be negative, so a sum of 0 means that both tables are empty.
        EXPECT_EQ(f.count("stacion") + f.count("reports"), 0);
        // Exactly one call with the argument 0 is expected where the call is due, so a repeated
        // call would fail as well.
        EXPECT_EQ(f.repeatCalls, c.called ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST(XmlImport, SanctionsOfTheFileAtAHospitalAndAnInsurerButNotAtTheFund)
{
    QUORIN_REQUIRE_PG();
    for (const common::Role role : {common::Role::Hospital, common::Role::FirstInsurer, common::Role::Fund}) {
        SCOPED_TRACE(static_cast<int>(role));
        // Declared before the fixture because the fixture only borrows the connection through a
        // raw pointer; locals are destroyed in reverse order, so the connection outlives its user.
        test::ActsDb acts;
        ImportFixture f;
        // This is the role of the side that loads. The role set in the package's context below is
        // that of the sender, and it stays the fund in all three rounds.
        f.request.role = role;
        f.acts = acts.connection.get();
        f.package.recipients.resize(1);
        auto& pair = f.package.recipients[0].main;
        pair.context.role = common::Role::Fund; // the fund sends its findings on
        pair.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВ")};
        auto& fined = pair.cases[0];
        // The total must agree with the two sanctions below: 1000 + 500 = 1500.
        fined.sumMek = Money::fromRubles(1500);
        fined.hasSanctions = true;
        fined.sanctions = {{"1", Money::fromRubles(1000), "53", "2021-04-01", "12", "Дубль", "2"},
                           {"2", Money::fromRubles(500), "54", "2021-04-01", "12", "", "2"}};
        f.unpack();
        const auto repn = f.load(PopulationHalf::Local);

        const auto cases = f.rows("select * from stacion order by id_ill");
        const auto stored = acts.sanctions();
        // The fund ignores sanctions in the file completely: the sums on the case stay null and
        // nothing goes to the acts database. The checks after this block are for the other two
        // roles.
        if (role == common::Role::Fund) {
            EXPECT_TRUE(cases[0]["SUM_MEK"].isNull());
            EXPECT_TRUE(cases[0]["EXPERT"].isNull());
            EXPECT_TRUE(stored.empty());
            continue;
        }
        EXPECT_DOUBLE_EQ(cases[0]["SUM_MEK"].toDouble(), 1500);
        EXPECT_EQ(cases[0]["EXPERT"].toText(), "4");
        // With sanctions on the case both columns carry the 1500 of the findings. In the first
        // test OCNCOSTMTL holds the 28601.25 of a case that has none.
        EXPECT_DOUBLE_EQ(cases[0]["OCNCOSTMTL"].toDouble(), 1500);
        EXPECT_DOUBLE_EQ(cases[0]["MTLCOSTMTL"].toDouble(), 1500);
        EXPECT_TRUE(cases[0]["SUM_MEE"].isNull());
        // A case without sanctions keeps null, not 0, so the two can be told apart later.
        EXPECT_TRUE(cases[1]["SUM_MEK"].isNull());
        EXPECT_TRUE(cases[1]["MTLCOSTMTL"].isNull());
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0]["usl_ok"].toInt(), 1);
        // The sanctions lie in another database than the registry, so the report number and the
        // case's ID_ILL below are what ties a sanction to its case.
        EXPECT_EQ(stored[0]["id_report"].toInt(), repn);
        // The date is the last day of the reporting period, not the 2021-04-01 given with the
        // sanction.
        EXPECT_EQ(stored[0]["date_report"].toDate(), DateTime::fromDate(2021, 3, 31));
        EXPECT_EQ(stored[0]["idcase"].toInt(), cases[0]["ID_ILL"].toInt());
        EXPECT_EQ(stored[0]["mcod"].toInt(), 370001);
        EXPECT_EQ(stored[0]["smo"].toInt(), 45001);
        EXPECT_DOUBLE_EQ(stored[0]["s_sum"].toDouble(), 1000);
        EXPECT_DOUBLE_EQ(stored[1]["s_sum"].toDouble(), 500);
        // s_sum is the amount of the single sanction, while sumv repeats the total of the case, so
        // adding up sumv over the rows would count it twice.
        EXPECT_DOUBLE_EQ(stored[0]["sumv"].toDouble(), 1500);
        EXPECT_EQ(stored[0]["s_osn"].toInt(), 53);
        EXPECT_EQ(stored[0]["s_com"].toText(), "Дубль");
        EXPECT_EQ(stored[0]["s_ist"].toInt(), 2);
        EXPECT_EQ(stored[0]["s_tip"].toInt(), 1);
        EXPECT_EQ(stored[0]["pr_nov"].toInt(), 1);
        EXPECT_EQ(stored[0]["param_group"].toInt(), 0);
    }
}

// The small reference tables the import asks per case and per stay (the
// insurers, the outcome and result codes, the bed profiles, the levels of
// care, the KSG groups of the diagnoses) are read once for each question:
// twelve cases asking what three cases ask read no more of them, and every
// case gets the answers of its own question: two stays that differ only in
// their bed's profile get each its own, and an insurer found by a territory's
// code is not the one whose own code is the same.
TEST(XmlImport, TheReferenceTablesAreReadOncePerQuestion)
{
    // Returns how many records the load read from each table, for a package of the given number of
    // cases.
    const auto load = [](int count) {
        ImportFixture f;
        // The two beds share profile 29 but lead to different old beds, 5 and 6, of which only the
        // first has oms 1. The insurer 45000 lies in region 1137, while the territory with the
        // same code belongs to 1145.
        for (const char* sql : {
                 "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (12, 29, 5, '01.01.2020')",
                 "insert into lst_koiki (tip, oms, datebeg) values (5, 1, '01.01.2020')",
                 "insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (13, 29, 6, '01.01.2020')",
                 "insert into lst_koiki (tip, oms, datebeg) values (6, 0, '01.01.2020')",
                 "insert into smo (o_cod, o_terr, smocod, terr_okato) values ('2780', '1137', '45000', '37000')",
                 "insert into ur_koef (koef, level_result, date_beg) values (0.95, 'ур2', '01.01.2020')",
                 "insert into spr_ksg_group (id, ksg_id, ts, dop_mkb, dbeg) values (1, 'K1', 1, 'E11.9', '01.01.2020')",
                 "insert into spr_ksg_group (id, ksg_id, ts, dop_mkb, dbeg) values (2, 'K2', 1, 'J18.0', '01.01.2020')"})
            f.run(sql);
        f.tr->commit();
        f.package.recipients.resize(1);
        auto& pair = f.package.recipients[0].main;
        // Three cases already bring the days 10, 11 and 12 and both kinds of insurance, but not
        // each pairing of them: case 3 is the first to join day 10 with the other region. The
        // counts stay equal only if the date and the insurer are looked up separately.
        for (int i = 0; i < count; ++i) {
            auto c = test::packageCase("P" + std::to_string(i), "ИВАНОВ");
            // Three discharge days, and every other case insured in another region.
            c.outStac = c.stays[0].finish = DateTime::fromDate(2021, 3, 10 + i % 3);
            c.stays[0].diagnoses = {{23, "E11.9", ""}, {22, "J18.0", ""}};
            // A second stay on another bed of the same profile.
            c.stays.push_back(c.stays[0]);
            // The stay was copied after its finish date and diagnoses were set, so the two differ
            // only in id, number and bed.
            c.stays[1].id = 2;
            c.stays[1].nomMtl = 2;
            c.stays[1].profilBed = 13;
            pair.cases.push_back(c);
        }
        // Every other case insured in another region, the others by an
        // insurer whose own code is that region's.
        pair.edit = [](const xml::Node&, const xml::Node& cases) {
            const auto records = test::records(cases);
            // The same text goes into one of two elements: records 0, 2 and so on get it as the
            // insurer's code, the others as the territory. Their SMO is not cleared, and the
            // territory is still expected to decide the region.
            for (std::size_t i = 0; i < records.size(); ++i)
                test::setChild(records[i].child("PACIENT"), i % 2 == 0 ? "SMO" : "ST_OKATO", "45000");
        };
        f.unpack();
        // Taken after the seeding and unpacking and just before the load, so that only the reads
        // of the load remain in the difference.
        const auto before = test::recordReads(*f.ibdb);
        f.load(PopulationHalf::Local);
        auto reads = test::recordReads(*f.ibdb);
        // A table that had not been read before has no entry in the first reading and starts from
        // 0.
        for (auto& [table, n] : reads)
            n -= before.count(table) ? before.at(table) : 0;

        const auto stays = f.rows("select s.pol_obl, s.sres_lechen, s.sishod_lece, m.profile, m.pr_oms, m.ur_cost,\n"
                                  " m.accomp1, m.comp1, m.res_lechen, m.ishod_lece\n"
                                  "from stacion s join mtl m on m.id_ill = s.id_ill order by s.id_ill, m.nom_mtl");
        EXPECT_EQ(stays.size(), static_cast<std::size_t>(2 * count));
        for (std::size_t i = 0; i < stays.size(); ++i) {
            SCOPED_TRACE(i);
            // Each case has two stays, so i / 2 is the case and i % 2 the stay. Row 5, for
            // example, is the second stay of case 2: region 1137, profile 6, oms 0.
            EXPECT_EQ(stays[i]["POL_OBL"].toText(), i / 2 % 2 == 0 ? "1137" : "1145");
            EXPECT_EQ(stays[i]["PROFILE"].toInt(), i % 2 == 0 ? 5 : 6);
            EXPECT_EQ(stays[i]["PR_OMS"].toInt(), i % 2 == 0 ? 1 : 0);
            EXPECT_EQ(stays[i]["UR_COST"].toText(), "ур2");
            EXPECT_EQ(stays[i]["ACCOMP1"].toText(), "E11.9");
            EXPECT_EQ(stays[i]["COMP1"].toText(), "J18.0");
            for (const char* code : {"SRES_LECHEN", "RES_LECHEN"})
                EXPECT_EQ(stays[i][code].toInt(), 1) << code;
            for (const char* code : {"SISHOD_LECE", "ISHOD_LECE"})
                EXPECT_EQ(stays[i][code].toInt(), 4) << code;
        }
        return reads;
    };
    const auto few = load(3);
    const auto many = load(12);
    for (const char* table : {"SMO", "ISHOD_FED", "RESULT_FED", "PROFIL_BED", "LST_KOIKI", "UR_KOEF", "SPR_KSG_GROUP"}) {
        SCOPED_TRACE(table);
        // Without this check a table that is not asked at all would pass the comparison below with
        // 0 against 0.
        EXPECT_GT(few.count(table) ? few.at(table) : 0, 0);
        // Equal counts mean that nine further cases caused no new reads of the table.
        EXPECT_EQ(many.count(table) ? many.at(table) : 0, few.count(table) ? few.at(table) : 0);
    }
}
