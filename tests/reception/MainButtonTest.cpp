/*
 * Presses the reception's main button through bbQuorinClick and checks what it does before and
 * instead of a run. The reception itself is replaced by a counter, so the files, settings and run
 * state a test finds afterwards come from the click. A click clears what the last run registered
 * and saves the choices before it can be refused; then come the connection, the period and the
 * exchange set-up, and the payment kind decides which hook is called. Tests that press twice keep
 * one fixture, because the point is what the second press inherits.
 */
#include "ExchangePackages.h"
#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "SilentServer.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace quorin;
using namespace quorin::reception;
using common::Mode;
using common::PaymentKind;
using common::StacType;
namespace fs = std::filesystem;

namespace {

// The hooks keep a reference to the counter, so runs must outlive them. Everything but the
// reception and the separator stays standard; the separator is fixed to a point so that the
// machine's regional settings cannot stop a run.
MainButtonHooks recordingHooks(int& runs)
{
    MainButtonHooks hooks = MainButtonHooks::standard();
    hooks.receiveReport = [&runs](ReceptionContext&) { ++runs; };
    hooks.decimalSeparator = [] { return std::string("."); };
    return hooks;
}

} // namespace

TEST(MainButton, ACommaSeparatorIsRefusedAfterTheChoicesAreSaved)
{
    test::ReceptionFixture f;
    f.request.payKind = PaymentKind::Vmp;
    f.request.mode = Mode::Form;
    f.request.stacType = StacType::AtHome;
    // What the last run registered goes at once, the cases of written sums
    // and the stays left without a price with it.
    f.run.checks.checkErrors.push_back({});
    f.run.checks.casesWithSanctionSum.insert(101);
    f.run.costing.zeroCostCases.push_back({1, 11, "На данный уровень нет плана."});
    // A part of the text is enough for an expected box; the caption and the icon are checked
    // separately below.
    f.ui.expectMessage("Для корректной работы программы необходимо, чтобы системный разделитель целой и дробной части");
    int runs = 0;
    auto hooks = recordingHooks(runs);
    hooks.decimalSeparator = [] { return std::string(","); };
    auto ctx = f.context();
    bbQuorinClick(*ctx, hooks);

    EXPECT_EQ(runs, 0);
    EXPECT_EQ(f.ui.messages()[0].request.caption, "Предупреждение");
    EXPECT_EQ(f.ui.messages()[0].request.icon, ui::MessageIcon::Warning);
    EXPECT_EQ(f.request.dPS, DateTime()); // no period was set
    EXPECT_TRUE(f.run.checks.checkErrors.empty());
    EXPECT_TRUE(f.run.checks.casesWithSanctionSum.empty());
    EXPECT_TRUE(f.run.costing.zeroCostCases.empty());
    const auto lines = test::readActLines(f.iniFile->path());
    // The chosen values are stored as numbers: Vmp as 6, Form as 1 and AtHome as 3. The lines are
    // compared in their order in the file.
    const std::vector<std::string> expected = {
        "[Options]", "PrevLPU=7", "PrevPath=" + f.request.folder, "PrevOplat=6", "PrevMode=1",
        "PrevMonth=3", "PrevTS=3", "PrevYear=2021",
    };
    EXPECT_EQ(lines, expected);
    f.ui.verify();
}

TEST(MainButton, TheChoicesAreSavedBeforeAMissingHospitalStopsIt)
{
    test::ReceptionFixture f;
    f.request.hospital.reset();
    int runs = 0;
    auto ctx = f.context();
    // A missing hospital reaches the caller as an exception, not as a box, and the reception is
    // not started.
    EXPECT_THROW(bbQuorinClick(*ctx, recordingHooks(runs)), std::runtime_error);
    EXPECT_EQ(runs, 0);
    const auto lines = test::readActLines(f.iniFile->path());
    // Without a hospital the PrevLPU line is left out altogether; the other choices are written as
    // usual.
    const std::vector<std::string> expected = {
        "[Options]", "PrevPath=" + f.request.folder, "PrevOplat=1", "PrevMode=0", "PrevMonth=3", "PrevTS=1",
        "PrevYear=2021",
    };
    EXPECT_EQ(lines, expected);
}

TEST(MainButton, AFormingRunCopiesTheDbfPackageForTwoInsurersWithoutOverwriting)
{
    test::ReceptionFixture f;
    f.request.mode = Mode::Form;
    f.request.stacType = StacType::DayPolyclinic;
    const fs::path root = f.request.folder;
    // The mixed case is deliberate: MTL.DBF has to be found whatever its case and arrive as
    // mtl.dbf. There is no mtlusl.dbf, and its absence must neither stop the copying nor leave an
    // empty file behind.
    for (const char* name : {"stacion.dbf", "MTL.DBF", "operat.dbf", "parents.dbf"})
        test::writeFile(root / name, std::string("new ") + name);
    fs::create_directories(root / "ОМС");
    test::writeFile(root / "ОМС" / "onechcost.dat", "x");
    const fs::path kvarema = root / "Отчет по стационару" / "СтДнПол" / "Кварема";
    fs::create_directories(kvarema);
    // One insurer already has this file, so the same click must keep "old" here and still deliver
    // the new operat.dbf to the other.
    test::writeFile(kvarema / "operat.dbf", "old");

    int runs = 0;
    auto ctx = f.context();
    bbQuorinClick(*ctx, recordingHooks(runs));

    // The hook merely counts, so the copies checked below were made by the click itself.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.run.exchange.stacTypeFolder, "СтДнПол");
    EXPECT_FALSE(fs::exists(root / "ОМС" / "onechcost.dat"));
    for (const char* insurer : {"Орлинта", "Кварема"}) {
        const fs::path folder = root / "Отчет по стационару" / "СтДнПол" / insurer;
        EXPECT_EQ(test::readFile(folder / "stacion.dbf"), "new stacion.dbf") << insurer;
        EXPECT_EQ(test::readFile(folder / "mtl.dbf"), "new MTL.DBF") << insurer;
        EXPECT_TRUE(fs::exists(folder / "parents.dbf")) << insurer;
        EXPECT_FALSE(fs::exists(folder / "mtlusl.dbf")) << insurer;
    }
    EXPECT_EQ(test::readFile(kvarema / "operat.dbf"), "old");
    EXPECT_EQ(test::readFile(root / "Отчет по стационару" / "СтДнПол" / "Орлинта" / "operat.dbf"), "new operat.dbf");
    f.ui.verify();
}

// An acts database that cannot be reached (a server that never answers is
// given up after the connection's bound, with the same box), or a setting
// whose value the driver would read as further keys (never handed to it: a
// box names the key first), is switched off until the program starts again.
TEST(MainButton, AnActsDatabaseThatCannotBeReachedIsSwitchedOffUntilRestart)
{
    // Accepts the attempt and never answers. It has to live through the whole loop, since the
    // third setting points at its port.
    const test::SilentServer silent;
    // The box of a connection that failed names the key and says why.
    const std::string need = "Необходимо подключение к базе актов!Проверьте настройки подключения и перезапустите "
                             "программу\n\nНе удалось подключиться к базе актов ";
    const std::string key = ". Базу задаёт ключ AKTConStr файла настроек quorin.ini.\nСообщение драйвера: ";
    const struct {
        std::string setting;
        std::vector<std::string> boxes;
        // True where a connection was really tried: the last box then continues past the general
        // request with the reason. For the setting that is refused beforehand, a first box names
        // the key and the last one holds the general request alone.
        bool why; // the last box says why the connection failed
    } cases[] = {
        {"Driver={No Such Driver};Server=nowhere;UID=sa;PWD=secret", {": сервер отказал в подключении" + key}, true},
        {"Provider=SQLOLEDB.1;Data Source=srv01;User ID=sa;Password=\"x};UID=secret\"",
         {"ключа \"Password\"", "Необходимо подключение к базе актов!"}, false},
        {"Provider=SQLOLEDB.1;Data Source=127.0.0.1," + silent.portText() + ";User ID=sa;Password=secret",
         {": сервер не ответил за 10 с" + key}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto start = std::chrono::steady_clock::now();
        test::ReceptionFixture f;
        f.request.role = common::Role::Fund;
        // Must be on for the connection to be tried at all; the click turns it off after the
        // failure.
        f.dm.actsDbOn = true;
        f.dm.setActsConnectionString(c.setting);
        for (const auto& box : c.boxes)
            f.ui.expectMessage(box);
        int runs = 0;
        auto ctx = f.context();
        bbQuorinClick(*ctx, recordingHooks(runs));

        EXPECT_EQ(runs, 0);
        // The margin is for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(db::defaultConnectTimeout + 10));
        EXPECT_FALSE(f.dm.actsDbOn);
        EXPECT_EQ(f.dm.con1(), nullptr);
        ASSERT_FALSE(f.ui.messages().empty());
        // Compares two booleans, so a reason that appears where none is due fails the test as
        // well.
        EXPECT_EQ(f.ui.messages().back().request.text.starts_with(need), c.why) << f.ui.messages().back().request.text;
        for (const auto& shown : f.ui.messages()) {
            EXPECT_EQ(shown.request.caption, "Ошибка подключения");
            EXPECT_EQ(shown.request.icon, ui::MessageIcon::Warning);
            // Each setting carries this word in its password, and the second hides it behind a
            // quoted "};UID=", so no box may repeat any of it.
            EXPECT_EQ(shown.request.text.find("secret"), std::string::npos);
        }
        f.ui.verify();
    }
}

TEST(MainButton, DispatchesByPaymentKind)
{
    struct Case { int kind; int receptions; bool budget; };
    // Kinds 1, 6 and 7 go to the reception and 2 to the budget report, while 3 and 4 start
    // neither.
    for (const Case c : {Case{1, 1, false}, Case{2, 0, true}, Case{3, 0, false}, Case{4, 0, false}, Case{6, 1, false},
                         Case{7, 1, false}}) {
        test::ReceptionFixture f;
        f.request.payKind = PaymentKind{c.kind};
        int runs = 0;
        bool budget = false;
        auto hooks = recordingHooks(runs);
        // recordingHooks leaves this hook standard, so without the replacement kind 2 would run
        // the real budget report.
        hooks.receiveBudgetReport = [&](ReceptionContext&) { budget = true; };
        auto ctx = f.context();
        bbQuorinClick(*ctx, hooks);
        EXPECT_EQ(runs, c.receptions) << c.kind;
        EXPECT_EQ(budget, c.budget) << c.kind;
        // The period is set for each kind in the list, including those that start nothing.
        EXPECT_EQ(f.request.dPS, DateTime::fromDate(2021, 3, 1)) << c.kind;
        // The exchange set-up's work folder, left empty, goes with the run.
        EXPECT_FALSE(fs::exists(fs::path(f.request.folder) / "temp")) << c.kind;
    }
}

namespace {

// An insurer's installation with the expertise database that knows the
// hospital, and a package from the fund in the registry folder.
struct InsurerReception : test::ReceptionFixture {
    InsurerReception()
    {
        request.role = common::Role::FirstInsurer;
        test::createExpertiseDb(dir / "e.fdb");
        dm.setExpertiseDatabase((dir / "e.fdb").string(), "SYSDBA", "");
        dm.ibdb()->connect();
        db::Transaction tr(*dm.ibdb());
        // The id 7 is the hospital chosen in the request, and the code 450001 is the one that
        // follows M in the package names. Both have to match for the package to be taken as this
        // hospital's.
        db::Statement(tr, "insert into lpu (id, name, mcod) values (7, 'ГБ1', '450001')", "t").execute();
        // Other transactions see the row only after the commit.
        tr.commit();
    }
    void writePackage(std::vector<test::ZipItem> items)
    {
        test::writeZip(fs::path(request.folder) / "HS45001M450001_21031.ZIP", items);
    }
};

} // namespace

TEST(MainButton, ACancelledFileChoiceStartsNoRunAndAConfirmedOneStartsTheExchange)
{
    InsurerReception f;
    f.writePackage({{"HS45001M450001_21031.XML", test::caseFileXml({{1}})},
                    {"LS45001M450001_21031.XML", "<PERS_LIST/>"}});
    // An empty answer stands for a cancelled dialog.
    f.ui.expectFileChoice({});
    int runs = 0;
    bbQuorinClick(*f.context(), recordingHooks(runs));
    EXPECT_EQ(runs, 0);
    // Cancelling does not undo the recognition of the package: the exchange stays XML but
    // unconfirmed, and that is what holds the run back.
    EXPECT_TRUE(f.run.exchange.xmlExchange);
    EXPECT_FALSE(f.run.exchange.exchangeConfirmed);

    // The second press works on the same run state and must ask again, not reuse the cancelled
    // answer.
    f.ui.expectFileChoice(test::confirmed(0, {true, false, false, false}));
    bbQuorinClick(*f.context(), recordingHooks(runs));
    f.ui.verify();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(f.run.exchange.sourceFormat, common::SourceFormat::Xml);
    EXPECT_EQ(f.run.exchange.payKindFolder, "ОМС");
    EXPECT_EQ(f.run.exchange.workDir, f.request.folder + "/");
    EXPECT_EQ(f.run.exchange.repnsLocal.size(), 1u);
}

// A case file without its personal-data file (of the main or the oncology
// pair) is an error of the package that names the file; no run starts.
TEST(MainButton, APackageWithoutAPersonalDataFileIsRefusedNamingIt)
{
    // The expected name comes from the case file's: HS... needs LS..., and CS... needs LCS.... In
    // the second package the main pair is complete, so the error has to come from the oncology
    // pair.
    const struct {
        std::vector<test::ZipItem> items;
        const char* named;
    } cases[] = {
        {{{"HS45001M450001_21031.XML", test::caseFileXml({{1}})}}, "LS45001M450001_21031.xml"},
        {{{"HS45001M450001_21031.XML", test::caseFileXml({{1}})},
          {"LS45001M450001_21031.XML", "<PERS_LIST/>"},
          {"CS45001M450001_21031.XML", test::caseFileXml({{1}})}},
         "LCS45001M450001_21031.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        InsurerReception f;
        f.writePackage(c.items);
        int runs = 0;
        // Caught by hand because the text matters: it must name both the package and the missing
        // file. ADD_FAILURE covers a click that returns normally.
        try {
            bbQuorinClick(*f.context(), recordingHooks(runs));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("HS45001M450001_21031.ZIP: нет файла персональных данных " +
                                                 std::string(c.named)),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(runs, 0);
        f.ui.verify(); // no file-choice dialog
    }
}

TEST(MainButton, APackageWithoutCaseFileLeavesTheDbfRouteToSayItAndTheNextPressStartsAfresh)
{
    InsurerReception f;
    f.writePackage({{"LS45001M450001_21031.XML", "<PERS_LIST/>"}});
    int runs = 0;
    bbQuorinClick(*f.context(), recordingHooks(runs));
    EXPECT_EQ(runs, 1); // on the DBF route, which reports the missing registry
    EXPECT_FALSE(f.run.exchange.xmlExchange);
    EXPECT_FALSE(f.run.exchange.zipKindFound);
    EXPECT_EQ(f.run.exchange.sourceFormat, common::SourceFormat::None);

    fs::remove(fs::path(f.request.folder) / "HS45001M450001_21031.ZIP");
    bbQuorinClick(*f.context(), recordingHooks(runs));
    EXPECT_EQ(runs, 2);
    // With the package gone the flag is true again, so the false left by the first press was reset
    // and not carried over.
    EXPECT_TRUE(f.run.exchange.zipKindFound);
    f.ui.verify();
}
