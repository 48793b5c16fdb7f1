// A registry's two file pairs written whole, compared with the expected files,
// and read back the way the import reads them.
#include "exchange/RegistryWriter.h"
#include "exchange/XmlNodes.h"

#include "platform/text/Codepage.h"

#include "RegistrySamples.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quorin;
using namespace quorin::exchange;
using namespace quorin::exchange::samples;

namespace {

// A child with a representative, an operation and services, and a sanction.
RegistryCase childWithSanction()
{
    // The fields not assigned below keep the values from plainCase. The read-back tests check some
    // of those too, such as the policy number and the case history "1234/21", so a change to
    // plainCase can break expectations for this case.
    RegistryCase c = plainCase(601);
    // Names go in as capitals and are expected back as "Смирнова", "Ольга", "Петровна". The
    // doctor's name in the operation below is expected unchanged, in capitals, so the change of
    // case applies to the person's names and not to every text.
    c.family = "СМИРНОВА";
    c.name = "ОЛЬГА";
    c.father = "ПЕТРОВНА";
    c.pol = 2;
    c.dr = DateTime::fromDate(2015, 4, 2);
    // The last member is a list closed by a semicolon: "1;" is expected back as DOST_P[0] with the
    // value "1", without the separator.
    c.parent = {"СМИРНОВ", "ПЁТР", "ИВАНОВИЧ", 1, DateTime::fromDate(1985, 7, 15), "1;"};
    c.fDocs = 3;
    c.dSeria = "I-ФО";
    c.dNomber = "654321";
    c.docDate = "10.04.2015";
    c.docOrg = "ЗАГС г. Иваново";
    // The five address parts are joined in this order without separators: 37 + 000 + 001 + 000 +
    // 0123 is expected as KLADRG "370000010000123". The leading zeros carry the position of each
    // part, so the values must stay strings of these widths.
    c.klReg = "37";
    c.klRay = "000";
    c.klG = "001";
    c.klPunkt = "000";
    c.klStreet = "0123";
    // This one code is expected in the person's record under both OKATOG and OKATOP.
    c.okatop = "24401000000";
    c.mcod = "370001";
    c.prikStart = DateTime::fromDate(2020, 1, 15);
    c.prikFinish = DateTime::fromDate(2021, 12, 31);
    c.vozrast = 6;
    c.vozrastm = 73;
    c.napravlen = 370002;
    c.naprDate = DateTime::fromDate(2021, 4, 28);
    c.diagnoses = {{13, "J45.0", ""}, {12, "J96.0", ""}};
    c.diseTime = 3;
    // Raw money has four decimal places: 15000000 is 1500.00, which the tests write as
    // rub(150000). It equals the sum of the single sanction below and the amount SetUp passes to
    // finish() for the main pair, so the three must be changed together.
    c.sumMek = Money::fromRaw(15000000);
    c.hasSanctions = true;
    c.sanctions = {{"5.3.1", Money::fromRaw(15000000), "53", "01.06.2021", "17/21", "", "1"}};

    // The reference relies on plainCase supplying at least one stay, since front() of an empty
    // vector is undefined. It stays valid to the end of the function because no stay is added to
    // or removed from the vector here.
    WardStay& s = c.stays.front();
    // A stay with its own slId is expected to carry it as SL_ID. Compare the third stay of the
    // next case, which sets none here and is expected to show its number, "3".
    s.slId = "a1b2c3d4-0000-4000-8000-000000006011";
    s.stacDiag = "J18.9";
    s.firstDiag = "J18.9";
    // The number in front decides the element: the entry with 23 is expected as DS2, together with
    // its CODE_MES "st23.004", and the entry with 22 as DS3.
    s.diagnoses = {{23, "J45.0", "st23.004"}, {22, "J96.0", ""}};
    s.talD = DateTime::fromDate(2021, 4, 29);
    s.talNum = "37.0001.00123.001";
    s.talP = DateTime::fromDate(2021, 4, 30);
    s.pPer = 1;
    s.kodMesIt = "it1";
    // These two are expected in the intensive care elements: the diagnosis as DS_IT and the 2 as
    // KD_IT, separate from the stay's own DS1 and KD.
    s.dreanim = "J96.0";
    s.intensiv = 2;
    s.stanLecen = 1;
    s.recomment = "VMP_GROUP=12";
    s.coefficients = {{5, 1.1}};
    s.criteries = "it1";
    s.stanObsl = 1;
    s.appKd = 2;
    s.cZab = 1;
    s.oplatRmis = 2;
    s.telemed = 1;
    s.kuracia = 1;
    // Expected as SUM_M, 2710125 kopecks. That is 150000 kopecks below the SUMV expected for the
    // case, the same amount as the sanction.
    s.costSf = Money::fromRaw(271012500);
    // In order, the values are expected as MNN, TNN, FORMA, the unit and value of DOZ, the unit
    // and value of KOL, then DATE_1 and DATE_2. The numbers differ from each other so that two
    // swapped fields would show up in the read-back.
    s.medicines = {{101, 2001, 3, 4, 0.25, 5, 14, DateTime::fromDateTime(2021, 5, 4, 8, 0, 0),
                    DateTime::fromDateTime(2021, 5, 10, 20, 0, 0)}};
    Operation op;
    op.id = 60111;
    op.vidVme = "A11.08.004";
    op.uslug = "A11.08.004";
    op.diagUsl = "J18.9";
    op.fio = "КУЗНЕЦОВ А.А.";
    op.iddokt = "11122233344";
    // Date and time are set separately but are expected together in one element: DATE_OUT of the
    // operation yields the date 05.05.2021 when read as a date and "11:50" when its time is taken.
    op.dateOper = DateTime::fromDate(2021, 5, 5);
    op.timeOper = "11:20";
    op.dateEnd = DateTime::fromDate(2021, 5, 5);
    op.timeEnd = "11:50";
    op.anaesthes = 2;
    op.prvs = 49;
    op.npl = 3;
    op.multi = 1;
    op.cost = Money::fromRaw(25000000);
    // Both rows repeat the same operation, as a join of operations and services would. It is
    // expected once: the operation is USL[0] and the second service USL[2], which would be USL[3]
    // if the operation were written for each row. That service is also expected with the
    // operation's cost, 250000 kopecks, as its SUMV_USL.
    s.serviceRows = {{op, Service{60121, DateTime::fromDate(2021, 5, 4), "B01.031.001", 1}},
                     {op, Service{60122, DateTime::fromDate(2021, 5, 6), "A06.09.007", 1}}};
    return c;
}

// An adult without a representative whose second stay is merged into the first.
RegistryCase adultWithMergedStay()
{
    // Unlike the first case, this one sets no representative, so FAM_P is expected back as empty
    // text and DR_P as a null value.
    RegistryCase c = plainCase(602);
    c.enp = "";
    // One number stands for several marks: 3 is expected as two OS_SLUCH elements, 1 and 2.
    c.osSluch = 3;
    c.inv = 2;
    c.vbP = 1;
    c.kdmtl = 27;
    c.stays.front().extren = 1;
    c.stays.front().kdoms = 5;
    // Of this stay, the money and the service are expected to survive inside the first SL. Its
    // 800000 kopecks are part of the 3660125 expected as SUM_M there, leaving 2860125 for the
    // first stay, and its service A05.10.006 is expected as that SL's USL.
    WardStay merged = plainStay(6022, 2);
    merged.vidmtl = 1;
    merged.kdoms = 4;
    merged.ocncost = Money::fromRaw(80000000);
    merged.costSf = Money::fromRaw(80000000);
    merged.onechCost = Money::fromRaw(4000000);
    merged.serviceRows = {{std::nullopt, Service{60221, DateTime::fromDate(2021, 5, 8), "A05.10.006", 1}}};
    WardStay last = plainStay(6023, 3);
    last.startd = DateTime::fromDate(2021, 5, 12);
    last.finish = DateTime::fromDate(2021, 5, 21);
    last.finishT = "";
    // With prFed empty, PROFIL is expected to take the bed's profile, 97. The first case has both
    // values and shows them apart, as PROFIL 29 and PROFIL_K 12.
    last.prFed = std::nullopt;
    last.profilOfBed = 97;
    // The braces copy all three stays before the vector is assigned, so reading front() of the
    // vector being replaced is valid. The order matters: the stay to be merged has to follow the
    // one that receives it.
    c.stays = {c.stays.front(), merged, last};
    // The end of the case is kept equal to the finish of its last stay, both in the date and in
    // the empty time.
    c.outStac = DateTime::fromDate(2021, 5, 21);
    // An empty time does not drop the time from the file: DATE_Z_2 of this case is expected to
    // give "00:00".
    c.outStacT = "";
    return c;
}

// A day hospital case of a newborn's mother with a reference cost date.
RegistryCase dayHospitalCase()
{
    RegistryCase c = plainCase(603);
    // The type of hospital determines USL_OK: 22 is expected here, against 1 for the first case.
    c.stacType = common::StacType::DayPolyclinic;
    c.family = "КОЗЛОВА";
    c.name = "МАРИЯ";
    c.father = "";
    c.pol = 2;
    c.dr = DateTime::fromDate(1990, 1, 31);
    c.novor = 2;
    c.vozrast = 31;
    // The two weights land on different levels of the file: vnovD is expected under PACIENT as
    // VNOV_D, vnovM under Z_SL as VNOV_M.
    c.vnovD = 3200;
    c.vnovM = 2900;
    c.spravDate = DateTime::fromDate(2021, 1, 1);
    // The trailing blank is deliberate input: CODE_MES1 is expected back as "ds02.001" without it.
    c.kodMess = "ds02.001 ";
    c.stays.front().kodMes = "ds02.001";
    return c;
}

// An oncology case: referral, councils and the oncology data of its stay.
RegistryCase oncologyCase()
{
    RegistryCase c = plainCase(604);
    c.family = "ФЁДОРОВ";
    c.name = "ИГОРЬ";
    c.father = "ЮРЬЕВИЧ";
    WardStay& s = c.stays.front();
    s.firstDiag = "C50.4";
    s.stacDiag = "C50.4";
    // Zero is a real value here and must not be treated as missing: DS_ONK is expected as 0, and
    // so is ONK_M from idMetas below. A field left unset, such as the one behind MTSTZ, is
    // expected as null instead.
    s.dsOnk = 0;
    s.kodMes = "st19.027";
    s.directions = {{DateTime::fromDate(2021, 5, 11), 370003, 3, 2, "A06.09.005"}};
    s.councils = {{1, DateTime::fromDate(2021, 5, 4)}};
    Oncology onco;
    onco.idCause = 1;
    onco.idStage = 12;
    onco.idTumor = 3;
    onco.idNodus = 1;
    onco.idMetas = 0;
    onco.weight = 82;
    onco.height = 176;
    onco.bsa = 1.99;
    // The two empty members leave a gap before the final 1, which is expected as REC_RSLT. The
    // three numbers after the date are expected as DIAG_TIP 1, DIAG_CODE 4 and DIAG_RSLT 11.
    onco.diagnostics = {{DateTime::fromDate(2021, 4, 20), 1, 4, 11, std::nullopt, std::nullopt, 1}};
    // The two drug entries differ in date alone. They are expected to be grouped into one LEK_PR
    // with two dates, which is why the test reads the second day as DATE_INJ[1] of the first
    // LEK_PR.
    onco.services = {{2, std::nullopt, 1, 4, std::nullopt, std::nullopt,
                      {{"000712", "sh0101", DateTime::fromDate(2021, 5, 5)},
                       {"000712", "sh0101", DateTime::fromDate(2021, 5, 6)}}}};
    s.oncology = onco;
    return c;
}

// Works on its own copy of the header and gives both pairs the same fixed totals. They are not
// computed from the cases, so adding a case does not change them.
PairHeader withTotals(PairHeader header)
{
    header.summav = Money::fromRaw(1716075000);
    header.bedDays = {36, 9, 0, 0};
    return header;
}

const std::filesystem::path expectedFolder()
{
    return test::sourceDir() / "tests/fixtures/exchange/pair";
}

// The expected files are kept as UTF-8 text with LF line ends; the program
// writes Windows-1251 with CR LF.
std::string expectedFile(const std::string& name)
{
    // The CR is added before the conversion, while the text is still UTF-8. Going byte by byte is
    // sound because no byte of a multibyte UTF-8 character equals the line feed. The fixtures must
    // really have LF ends: an existing CR LF would become CR CR LF and the comparison would fail.
    std::string crlf;
    for (char c : test::readFile(expectedFolder() / name)) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return text::toCp1251(crlf);
}

// Writes both pairs into a fresh directory before each test, so the tests do not depend on one
// another or on their order. If writing throws, the test body is not run.
class RegistryPair : public testing::Test {
protected:
    void SetUp() override
    {
        // The order is part of the expectations: it decides which person is PERS[0], [1], [2] and
        // which case is ZAP[0], [1], [2] in the paths below.
        cases = {childWithSanction(), adultWithMergedStay(), dayHospitalCase()};
        oncoCases = {oncologyCase()};
        // The writer is used in a fixed sequence: header, cases, finish() with the sanctioned sum,
        // save(). The oncology case goes through a second writer because it belongs to a pair of
        // its own.
        RegistryPairWriter main(fundForming(), withTotals(mainHeader()));
        for (const RegistryCase& c : cases)
            main.addCase(c);
        main.finish(Money::fromRaw(15000000));
        main.save(dir.path());
        RegistryPairWriter onco(fundForming(), withTotals(oncoHeader()));
        for (const RegistryCase& c : oncoCases)
            onco.addCase(c);
        onco.finish(Money());
        // Both pairs share the directory and stay apart by their file names: LM and HM for the
        // main pair, LCM and CM for the oncology one.
        onco.save(dir.path());
    }

    test::TempDir dir;
    std::vector<RegistryCase> cases;
    std::vector<RegistryCase> oncoCases;
};

TEST_F(RegistryPair, TheFilesAreTheExpectedOnes)
{
    // This is the broadest check: it covers every byte, including encoding, line ends, element
    // order and the elements no read-back test mentions. EXPECT lets the loop go on, so one run
    // reports all the files that differ.
    for (const std::string name : {"LM370001S45001_2105101.xml", "HM370001S45001_2105101.xml",
                                   "LCM370001S45001_2105101.xml", "CM370001S45001_2105101.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::readFile(dir / name), expectedFile(name));
    }
}

// The value the import reads at a path of elements below `node`: "ZAP[1]/Z_SL/SL/KD"
// takes the second ZAP, its first Z_SL and SL, and reads KD.
db::Value readAt(xml::Node node, std::string_view path, XmlValueKind kind)
{
    // Each round consumes one step of the path and goes one level down; the last step returns. For
    // "PERS[0]/DOST_P[0]" the first round picks the first PERS and leaves "DOST_P[0]", which the
    // second round reads.
    while (true) {
        const std::size_t slash = path.find('/');
        // Without a slash the position is npos, and substr then yields the whole remaining path as
        // the last step.
        std::string_view step = path.substr(0, slash);
        int index = 0;
        if (const std::size_t bracket = step.find('['); bracket != std::string_view::npos) {
            // The text passed on still ends in the bracket, as "1]"; stoi stops at the first
            // character that is not a digit. A step without brackets keeps index 0.
            index = std::stoi(std::string(step.substr(bracket + 1)));
            step = step.substr(0, bracket);
        }
        // For the last step the whole list goes to readXmlValue together with the index, even if
        // it is empty, so that the import's own reader decides what a missing element means. A
        // missing element on the way there is an error in the path and throws.
        const std::vector<xml::Node> list = node.children(step);
        if (slash == std::string_view::npos)
            return readXmlValue(list, index, "", kind, false);
        if (static_cast<std::size_t>(index) >= list.size())
            throw std::runtime_error("no element " + std::string(step) + " in " + node.name());
        node = list[static_cast<std::size_t>(index)];
        path = path.substr(slash + 1);
    }
}

// One expectation. The kind must match the type of the expected value, since it decides how the
// text is converted: the same digits are a string as Text and a number as Integer.
struct Read {
    const char* path;
    XmlValueKind kind;
    db::Value written;
};

void expectReadBack(const xml::Document& doc, const std::vector<Read>& reads)
{
    // A wrong value is reported with its path and the loop continues, but an exception from readAt
    // ends the whole test.
    for (const Read& r : reads)
        EXPECT_EQ(readAt(doc.root(), r.path, r.kind), r.written) << r.path;
}

using K = XmlValueKind;

// Converts to the raw scale used by the samples: rub(150000) is raw 15000000, or 1500.00.
Money rub(std::int64_t kopecks)
{
    return Money::fromRaw(kopecks * 100);
}

TEST_F(RegistryPair, ThePersonalDataReadBackAsWritten)
{
    // The list covers both directions of an optional value: a missing text is expected as an empty
    // string, a missing date as a null value.
    const xml::Document pers = xml::Document::load(dir / "LM370001S45001_2105101.xml");
    expectReadBack(pers, {
        {"ZGLV/FILENAME1", K::Text, "HM370001S45001_2105101"},
        {"ZGLV/DATA_FORMAT", K::Text, ""},
        {"PERS[0]/ID_PAC", K::Text, "601"},
        {"PERS[0]/FAM", K::Text, "Смирнова"},
        {"PERS[0]/IM", K::Text, "Ольга"},
        {"PERS[0]/OT", K::Text, "Петровна"},
        {"PERS[0]/W", K::Integer, 2},
        {"PERS[0]/DR", K::DateText, "02.04.2015"},
        {"PERS[0]/DOST", K::Text, ""},
        {"PERS[0]/FAM_P", K::Text, "Смирнов"},
        {"PERS[0]/IM_P", K::Text, "Пётр"},
        {"PERS[0]/OT_P", K::Text, "Иванович"},
        {"PERS[0]/W_P", K::Integer, 1},
        {"PERS[0]/DR_P", K::DateText, "15.07.1985"},
        {"PERS[0]/DOST_P[0]", K::Text, "1"},
        {"PERS[0]/DOCTYPE", K::Text, "3"},
        {"PERS[0]/DOCSER", K::Text, "I-ФО"},
        {"PERS[0]/DOCNUM", K::Text, "654321"},
        {"PERS[0]/DOCDATE", K::DateText, "10.04.2015"},
        {"PERS[0]/DOCORG", K::Text, "ЗАГС г. Иваново"},
        {"PERS[0]/SNILS", K::Text, ""},
        {"PERS[0]/OKATOG", K::Text, "24401000000"},
        {"PERS[0]/KLADRG", K::Text, "370000010000123"},
        {"PERS[0]/OKATOP", K::Text, "24401000000"},
        {"PERS[1]/ID_PAC", K::Text, "602"},
        {"PERS[1]/FAM_P", K::Text, ""},
        {"PERS[1]/DR_P", K::DateText, db::Value()},
        {"PERS[1]/KLADRG", K::Text, ""},
        {"PERS[2]/OT", K::Text, ""},
        {"PERS[2]/DR", K::DateText, "31.01.1990"},
    });
}

TEST_F(RegistryPair, TheCasesReadBackAsWritten)
{
    // Paths without an index take the first element, so "Z_SL/SL/KD" under ZAP[0] reads its first
    // stay. Only ZAP[1] needs an index on SL, because two stays remain there.
    const xml::Document doc = xml::Document::load(dir / "HM370001S45001_2105101.xml");
    expectReadBack(doc, {
        {"SCHET/CODE", K::Integer, 12},
        {"SCHET/NSCHET", K::Text, "7"},
        {"SCHET/DSCHET", K::DateText, "01.06.2021"},
        {"ZGLV/EXPR_VER", K::Text, "1.0.56/2021.05"},
        {"ZAP[0]/PR_NOV", K::Integer, 1},
        {"ZAP[0]/PACIENT/ID_PAC", K::Text, "601"},
        {"ZAP[0]/PACIENT/VPOLIS", K::IntegerOrNull, 3},
        {"ZAP[0]/PACIENT/SPOLIS", K::Text, ""},
        {"ZAP[0]/PACIENT/NPOLIS", K::Text, "3755310829000123"},
        {"ZAP[0]/PACIENT/ENP", K::Text, "3755310829000123"},
        {"ZAP[0]/PACIENT/ST_OKATO", K::Text, "37000"},
        {"ZAP[0]/PACIENT/SMO", K::IntegerOrNull, 37001},
        {"ZAP[0]/PACIENT/SMO_OK", K::Text, "37000"},
        {"ZAP[0]/PACIENT/MCOD", K::Text, "370001"},
        {"ZAP[0]/PACIENT/PR_DATE_1", K::DateText, "15.01.2020"},
        {"ZAP[0]/PACIENT/PR_DATE_2", K::DateText, "31.12.2021"},
        {"ZAP[0]/PACIENT/NOVOR", K::Text, "0"},
        {"ZAP[0]/Z_SL/IDCASE", K::Integer, 601},
        {"ZAP[0]/Z_SL/USL_OK", K::Integer, 1},
        {"ZAP[0]/Z_SL/VIDPOM", K::Integer, 31},
        {"ZAP[0]/Z_SL/FOR_POM", K::IntegerOrNull, 3},
        {"ZAP[0]/Z_SL/NPR_MO", K::IntegerOrNull, 370002},
        {"ZAP[0]/Z_SL/NPR_DATE", K::DateText, "28.04.2021"},
        {"ZAP[0]/Z_SL/LPU", K::Text, "370001"},
        {"ZAP[0]/Z_SL/DATE_Z_1", K::DateText, "03.05.2021"},
        {"ZAP[0]/Z_SL/DATE_Z_2", K::DateText, "12.05.2021"},
        {"ZAP[0]/Z_SL/KD_Z", K::Integer, 9},
        {"ZAP[0]/Z_SL/RSLT", K::Integer, 101},
        {"ZAP[0]/Z_SL/ISHOD", K::Integer, 101},
        {"ZAP[0]/Z_SL/SUMV", K::Money, rub(2860125)},
        {"ZAP[0]/Z_SL/DISE_TIME", K::IntegerOrNull, 3},
        {"ZAP[0]/Z_SL/SANK_IT", K::Money, rub(150000)},
        {"ZAP[0]/Z_SL/SANK/S_SUM", K::Money, rub(150000)},
        {"ZAP[0]/Z_SL/SANK/S_TIP", K::Integer, 1},
        {"ZAP[0]/Z_SL/SANK/S_OSN", K::Integer, 53},
        {"ZAP[0]/Z_SL/SANK/S_COM", K::Text, ""},
        {"ZAP[0]/Z_SL/SANK/S_IST", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/SL_ID", K::Text, "a1b2c3d4-0000-4000-8000-000000006011"},
        {"ZAP[0]/Z_SL/SL/COMENTSL", K::Text, "VMP_GROUP=12"},
        {"ZAP[0]/Z_SL/SL/EXTR", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/PODR", K::IntegerOrNull, 3701},
        {"ZAP[0]/Z_SL/SL/PROFIL", K::Integer, 29},
        {"ZAP[0]/Z_SL/SL/PROFIL_K", K::Integer, 12},
        {"ZAP[0]/Z_SL/SL/TAL_D", K::DateText, "29.04.2021"},
        {"ZAP[0]/Z_SL/SL/TAL_NUM", K::Text, "37.0001.00123.001"},
        {"ZAP[0]/Z_SL/SL/TAL_P", K::DateText, "30.04.2021"},
        {"ZAP[0]/Z_SL/SL/NHISTORY", K::Text, "1234/21"},
        {"ZAP[0]/Z_SL/SL/P_PER", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/DATE_1", K::DateText, "03.05.2021"},
        {"ZAP[0]/Z_SL/SL/DATE_2", K::DateText, "12.05.2021"},
        {"ZAP[0]/Z_SL/SL/KD", K::Integer, 9},
        {"ZAP[0]/Z_SL/SL/DS0", K::Text, "J18.9"},
        {"ZAP[0]/Z_SL/SL/DS1", K::Text, "J18.9"},
        {"ZAP[0]/Z_SL/SL/DS2/CODE_DS", K::Text, "J45.0"},
        {"ZAP[0]/Z_SL/SL/DS2/CODE_MES", K::Text, "st23.004"},
        {"ZAP[0]/Z_SL/SL/DS3", K::Text, "J96.0"},
        {"ZAP[0]/Z_SL/SL/CODE_MES1", K::Text, "st13.002"},
        {"ZAP[0]/Z_SL/SL/KSG_KPG/N_KSG", K::Integer, 13002},
        {"ZAP[0]/Z_SL/SL/KSG_KPG/KOEF_U", K::Real, 0.95},
        {"ZAP[0]/Z_SL/SL/KSG_KPG/CRIT", K::Text, "it1"},
        {"ZAP[0]/Z_SL/SL/QUALITY_MES1", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/MES_IT", K::Text, "it1"},
        {"ZAP[0]/Z_SL/SL/DS_IT", K::Text, "J96.0"},
        {"ZAP[0]/Z_SL/SL/KD_IT", K::Integer, 2},
        {"ZAP[0]/Z_SL/SL/TELEMED", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/RSLT", K::Integer, 101},
        {"ZAP[0]/Z_SL/SL/ISHOD", K::Integer, 101},
        {"ZAP[0]/Z_SL/SL/CURATION", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/PRVS", K::Integer, 76},
        {"ZAP[0]/Z_SL/SL/VERS_SPEC", K::Text, "V021"},
        {"ZAP[0]/Z_SL/SL/IDDOKT", K::Text, "12345678901"},
        {"ZAP[0]/Z_SL/SL/STAN_OBSL", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/STAN_LECEN", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/SOVM_P", K::Integer, 2},
        {"ZAP[0]/Z_SL/SL/C_ZAB", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/SUM_M", K::Money, rub(2710125)},
        {"ZAP[0]/Z_SL/SL/SUMV_ONE", K::Money, rub(120000)},
        {"ZAP[0]/Z_SL/SL/SUM_M_RMIS", K::Money, rub(2860125)},
        {"ZAP[0]/Z_SL/SL/FUNDING", K::Integer, 2},
        {"ZAP[0]/Z_SL/SL/LEKAR/MNN", K::Integer, 101},
        {"ZAP[0]/Z_SL/SL/LEKAR/TNN", K::Integer, 2001},
        {"ZAP[0]/Z_SL/SL/LEKAR/FORMA", K::Integer, 3},
        {"ZAP[0]/Z_SL/SL/LEKAR/DOZ/ED", K::Integer, 4},
        {"ZAP[0]/Z_SL/SL/LEKAR/DOZ/VALUE", K::Real, 0.25},
        {"ZAP[0]/Z_SL/SL/LEKAR/KOL/ED", K::Integer, 5},
        {"ZAP[0]/Z_SL/SL/LEKAR/KOL/VALUE", K::Real, 14.0},
        {"ZAP[0]/Z_SL/SL/LEKAR/DATE_1", K::DateText, "04.05.2021"},
        {"ZAP[0]/Z_SL/SL/LEKAR/DATE_2", K::DateText, "10.05.2021"},
        {"ZAP[0]/Z_SL/SL/USL[0]/VID_VME", K::Text, "A11.08.004"},
        {"ZAP[0]/Z_SL/SL/USL[0]/DATE_IN", K::DateText, "05.05.2021"},
        {"ZAP[0]/Z_SL/SL/USL[0]/DATE_OUT", K::DateText, "05.05.2021"},
        {"ZAP[0]/Z_SL/SL/USL[0]/DS", K::Text, "J18.9"},
        {"ZAP[0]/Z_SL/SL/USL[0]/CODE_USL", K::Text, "A11.08.004"},
        {"ZAP[0]/Z_SL/SL/USL[0]/CODE_ANEST", K::Integer, 2},
        {"ZAP[0]/Z_SL/SL/USL[0]/KOL_USL", K::Integer, 1},
        {"ZAP[0]/Z_SL/SL/USL[0]/SUMV_USL", K::Money, rub(250000)},
        {"ZAP[0]/Z_SL/SL/USL[0]/PRVS", K::Integer, 49},
        {"ZAP[0]/Z_SL/SL/USL[0]/VR_FIO", K::Text, "КУЗНЕЦОВ А.А."},
        {"ZAP[0]/Z_SL/SL/USL[0]/CODE_MD", K::Text, "11122233344"},
        {"ZAP[0]/Z_SL/SL/USL[0]/NPL", K::Integer, 3},
        {"ZAP[0]/Z_SL/SL/USL[2]/CODE_USL", K::Text, "A06.09.007"},
        {"ZAP[0]/Z_SL/SL/USL[2]/DATE_IN", K::DateText, "06.05.2021"},
        {"ZAP[0]/Z_SL/SL/USL[2]/SUMV_USL", K::Money, rub(250000)},
        {"ZAP[1]/PACIENT/ENP", K::Text, ""},
        {"ZAP[1]/PACIENT/INV", K::IntegerOrNull, 2},
        {"ZAP[1]/Z_SL/OS_SLUCH[0]", K::Integer, 1},
        {"ZAP[1]/Z_SL/OS_SLUCH[1]", K::Integer, 2},
        {"ZAP[1]/Z_SL/VB_P", K::IntegerOrNull, 1},
        {"ZAP[1]/Z_SL/SL[0]/SUM_M", K::Money, rub(3660125)},
        {"ZAP[1]/Z_SL/SL[0]/USL/CODE_USL", K::Text, "A05.10.006"},
        {"ZAP[1]/Z_SL/SL[1]/SL_ID", K::Text, "3"},
        {"ZAP[1]/Z_SL/SL[1]/PROFIL", K::Integer, 97},
        {"ZAP[2]/PACIENT/NOVOR", K::Text, "2"},
        {"ZAP[2]/PACIENT/VNOV_D", K::IntegerOrNull, 3200},
        {"ZAP[2]/Z_SL/USL_OK", K::Integer, 22},
        {"ZAP[2]/Z_SL/VNOV_M", K::IntegerOrNull, 2900},
        {"ZAP[2]/Z_SL/REF_COST_DATE", K::DateText, "01.01.2021"},
        {"ZAP[2]/Z_SL/CODE_MES1", K::Text, "ds02.001"},
    });
    // Three stays go in and two must come out. The paths above would not notice a third SL left
    // behind, so the number is checked separately.
    EXPECT_EQ(doc.root().children("ZAP").at(1).child("Z_SL").children("SL").size(), 2u); // one stay merged

    // The times the import keeps beside the dates.
    const auto time = [&](const char* path) {
        // The element is read as plain text because reading it as DateText gives just the date.
        // The argument 2 makes normalizeDateText return the time part.
        return normalizeDateText(readAt(doc.root(), path, K::Text).toText(), 2);
    };
    EXPECT_EQ(time("ZAP[0]/Z_SL/DATE_Z_1"), "09:05");
    EXPECT_EQ(time("ZAP[0]/Z_SL/DATE_Z_2"), "14:00");
    EXPECT_EQ(time("ZAP[0]/Z_SL/SL/USL[0]/DATE_OUT"), "11:50");
    EXPECT_EQ(time("ZAP[1]/Z_SL/DATE_Z_2"), "00:00");
}

TEST_F(RegistryPair, TheOncologyDataReadBackAsWritten)
{
    // This pair holds a single case, so its paths need no index on ZAP.
    const xml::Document doc = xml::Document::load(dir / "CM370001S45001_2105101.xml");
    expectReadBack(doc, {
        {"ZAP/Z_SL/SL/NAPR/NAPR_DATE", K::DateText, "11.05.2021"},
        {"ZAP/Z_SL/SL/NAPR/NAPR_MO", K::Text, "370003"},
        {"ZAP/Z_SL/SL/NAPR/NAPR_V", K::Integer, 3},
        {"ZAP/Z_SL/SL/NAPR/MET_ISSL", K::IntegerOrNull, 2},
        {"ZAP/Z_SL/SL/NAPR/NAPR_USL", K::Text, "A06.09.005"},
        {"ZAP/Z_SL/SL/CONS/PR_CONS", K::Integer, 1},
        {"ZAP/Z_SL/SL/CONS/DT_CONS", K::DateText, "04.05.2021"},
        {"ZAP/Z_SL/SL/DS_ONK", K::Integer, 0},
        {"ZAP/Z_SL/SL/ONK_SL/DS1_T", K::Integer, 1},
        {"ZAP/Z_SL/SL/ONK_SL/STAD", K::IntegerOrNull, 12},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_T", K::IntegerOrNull, 3},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_N", K::IntegerOrNull, 1},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_M", K::IntegerOrNull, 0},
        {"ZAP/Z_SL/SL/ONK_SL/MTSTZ", K::IntegerOrNull, db::Value()},
        {"ZAP/Z_SL/SL/ONK_SL/WEI", K::Real, 82.0},
        {"ZAP/Z_SL/SL/ONK_SL/HEI", K::Integer, 176},
        {"ZAP/Z_SL/SL/ONK_SL/BSA", K::Real, 1.99},
        {"ZAP/Z_SL/SL/ONK_SL/B_DIAG/DIAG_DATE", K::DateText, "20.04.2021"},
        {"ZAP/Z_SL/SL/ONK_SL/B_DIAG/DIAG_TIP", K::Integer, 1},
        {"ZAP/Z_SL/SL/ONK_SL/B_DIAG/DIAG_CODE", K::Integer, 4},
        {"ZAP/Z_SL/SL/ONK_SL/B_DIAG/DIAG_RSLT", K::Integer, 11},
        {"ZAP/Z_SL/SL/ONK_SL/B_DIAG/REC_RSLT", K::Integer, 1},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/USL_TIP", K::Integer, 2},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/LEK_TIP_L", K::Integer, 1},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/LEK_TIP_V", K::Integer, 4},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/LEK_PR/REGNUM", K::Text, "000712"},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/LEK_PR/CODE_SH", K::Text, "sh0101"},
        {"ZAP/Z_SL/SL/ONK_SL/ONK_USL/LEK_PR/DATE_INJ[1]", K::DateText, "06.05.2021"},
    });
}

} // namespace
