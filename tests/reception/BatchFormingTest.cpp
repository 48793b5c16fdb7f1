/*
 * Presses the batch upload button against a Firebird database and folders of the fixture's own,
 * with the forming of packages replaced by two hooks. For each run, prepareExchange records what
 * the batch put into the request and hands out the recipients a test has set; receiveReport then
 * writes a small package for each of them into the work folder, from where the batch copies to the
 * upload folder. A package's content is its hospital and payment kind, so the upload folder shows
 * which run a file came from. Tests fill the fixture first, call press(), then compare the
 * recorded runs, the folders and the request.
 */
#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "SqlHelpers.h"
#include "platform/db/Transaction.h"
#include "platform/os/Account.h"
#include "reception/BatchForming.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

using namespace quorin;
using namespace quorin::reception;
using common::Mode;
using common::PaymentKind;
namespace fs = std::filesystem;

namespace {

// A recipient of a forming run with the names of its first file set.
common::rAdresat recipient(std::int32_t partyNo, const std::string& name, const std::string& caseFile,
                           const std::string& oncoCaseFile = "")
{
    // The party number later picks the folder the package is written into. The case file name, or
    // the oncology one when that is empty, gives the package its name. One file set is enough,
    // since the replaced run reads only the first.
    common::rAdresat r;
    r.partyNo = partyNo;
    r.partyName = name;
    common::rFile files;
    files.caseFileName = caseFile;
    files.oncoCaseFileName = oncoCaseFile;
    r.fileSets.push_back(files);
    return r;
}

// The fund's installation with hospitals 9, 10 and 11 and their registries
// of March 2021: 10 has accepted ОМС registries of round-the-clock and day
// care, and a ВМП registry whose stay is paid another way; 9 has accepted
// ОМС and Реабилитация registries and a ВМП registry not accepted; 11 has
// none. The forming runs are replaced: the exchange set-up gives the senders
// of the hospital and kind, and the run writes their packages into the work
// folder, in the period folder it names in lower case (or "temp" for the
// kinds given there).
struct BatchRun : test::ReceptionFixture {
    fs::path database = dir / "e.fdb";
    UploadBatch batch;
    MainButtonHooks hooks;
    using RunKey = std::pair<std::int64_t, PaymentKind>;
    // Filled by a test before press(). A run whose key is missing gets an empty list through
    // operator[]: it writes no package but is still recorded in seen.
    std::map<RunKey, std::vector<common::rAdresat>> recipients;
    std::set<RunKey> formedInTemp;
    std::function<void(int run)> duringRun; // a test's step inside the run

    struct Seen {
        std::int64_t lpu;
        PaymentKind kind;
        DateTime dPS, dPP;
        bool roundClock, dayCare, batchRun;
        // Entries at any depth, folders included, counted before the run writes its own; 0 means
        // the batch had emptied the folder.
        std::size_t filesInWorkFolder;
        std::string hospitalName;
    };
    std::vector<Seen> seen;

    BatchRun()
    {
        request.role = common::Role::Fund;
        request.cbMest = true;
        // January 2020 lies outside the registries' month, so a run that sees 1 to 31 March 2021
        // shows that the batch set the period itself.
        request.dPS = request.dPP = DateTime::fromDate(2020, 1, 1);
        test::createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.connectIbdb();
        {
            db::Transaction tr(*dm.ibdb());
            for (int lpu : {9, 10, 11})
                test::execSql(tr, "insert into lpu (id, name, fname, mcod) values (:id, 'ЛПУ', :fname, :mcod)",
                              {{"id", lpu}, {"fname", "Больница " + std::to_string(lpu)}, {"mcod", std::to_string(450000 + lpu)}});
            struct Registry { int repn, lpu, oplat, tip, see2, stayOplat; };
            // The last number goes to the stays, the others to the registry. Tip 1 asks for
            // round-the-clock care, tips 2 and 3 for day care: hospital 10 has 1 and 2 under kind
            // 1, so its single run has both flags, while hospital 9 has only tip 3 under kind 7
            // and gets day care alone. Registry 3, with stays of kind 1 in a registry of kind 6,
            // and registry 5, with see2 at 0, must give no run.
            for (const auto& r : {Registry{1, 10, 1, 1, 1, 1}, Registry{2, 10, 1, 2, 1, 1}, Registry{3, 10, 6, 1, 1, 1},
                                  Registry{4, 9, 1, 1, 1, 1}, Registry{5, 9, 6, 1, 0, 6}, Registry{6, 9, 7, 3, 1, 7}}) {
                test::execSql(tr,
                              "insert into reports (repn, lpu, oplat, tip_stac, inogor, see1, see2, date_beg) "
                              "values (:repn, :lpu, :oplat, :tip, '0', 1, :see2, :dbeg)",
                              {{"repn", r.repn}, {"lpu", r.lpu}, {"oplat", r.oplat}, {"tip", r.tip}, {"see2", r.see2},
                               {"dbeg", DateTime::fromDate(2021, 3, 1)}});
                // Two cases for each registry, each with one stay of the same id: registry 4 gets
                // 40 and 41. However many stays match, a hospital and kind must still be run once.
                for (int id : {r.repn * 10, r.repn * 10 + 1}) {
                    test::execSql(tr, "insert into stacion (id_ill, repn) values (:id, :repn)",
                                  {{"id", id}, {"repn", r.repn}});
                    test::execSql(tr, "insert into mtl (id, id_ill, repn, nom_mtl, oplat) values (:id, :id, :repn, 1, :o)",
                                  {{"id", id}, {"repn", r.repn}, {"o", r.stayOplat}});
                }
            }
            // Other transactions see these rows only once they are committed.
            tr.commit();
        }
        // The work folder is named but not made, so that its absence after a refusal shows nothing
        // touched it. The upload folder has to exist, because uploaded() lists it even when
        // nothing was copied.
        batch.workDir = dir / "SpATemp";
        batch.uploadDir = dir / "upload";
        fs::create_directories(batch.uploadDir);
        // The name ends in the id asked for, so the hospital name recorded in seen tells whether
        // the request holds the row of the run's own hospital.
        batch.hospitalRow = [](std::int64_t id) -> std::optional<db::Row> {
            auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME"});
            return db::Row(columns, std::vector<db::Value>{id, "Больница " + std::to_string(id)});
        };

        // The standard hooks stay in place except for the two replaced below. Both lambdas hold
        // this, so the fixture must not be copied or moved once it is built.
        hooks = MainButtonHooks::standard();
        hooks.prepareExchange = [this](ReceptionContext& ctx, exchange::ExchangeSetUp mode) {
            EXPECT_EQ(mode, exchange::ExchangeSetUp::Batch);
            auto& exchange = ctx.run.exchange;
            std::size_t files = 0;
            // The iterator throws when the folder does not exist, so the batch must have made it
            // before this hook. A run that failed here would be absent from seen, which is filled
            // after the count.
            for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(batch.workDir))
                ++files;
            seen.push_back({ctx.request.curLpuId, ctx.request.payKind, ctx.request.dPS, ctx.request.dPP,
                            exchange.withRoundClock, exchange.withDayCare, exchange.batchRun, files,
                            ctx.request.hospital ? (*ctx.request.hospital)["FNAME"].toText() : ""});
            exchange.workDir = ctx.request.folder + "/";
            // Leaves exactly one sender, whatever the run before left in the list; receiveReport
            // reads senders[0] without a check.
            exchange.senders.assign(1, {});
            exchange.senders[0].recipients = recipients[{ctx.request.curLpuId, ctx.request.payKind}];
            exchange.xmlExchange = true;
        };
        hooks.receiveReport = [this](ReceptionContext& ctx) {
            const auto& exchange = ctx.run.exchange;
            const RunKey key{ctx.request.curLpuId, ctx.request.payKind};
            const fs::path sub = formedInTemp.contains(key) ? "temp" : "ОМС_март2021";
            for (const auto& r : exchange.senders[0].recipients) {
                // Party 1 goes to 2778, party 2 to 2779 and party 3 to the folder for other
                // territories.
                const fs::path folder = r.partyNo == 3 ? "Иногородние" : std::to_string(2777 + r.partyNo);
                const auto& files = r.fileSets[0];
                // With no case file the package is named after the oncology file with its first
                // letter changed to H: CT45M450010_21031 becomes HT45M450010_21031.
                const std::string name = files.caseFileName.empty() ? "H" + files.oncoCaseFileName.substr(1)
                                                                    : files.caseFileName;
                test::putFile(fs::path(exchange.workDir) / sub / folder / (name + ".zip"),
                              std::to_string(key.first) + "/" + std::to_string(static_cast<int>(key.second)));
            }
            // Called once the run's packages are written, so a step that throws leaves them in the
            // work folder. Runs count from 1, because prepareExchange has already added this one
            // to seen.
            if (duringRun)
                duringRun(static_cast<int>(seen.size()));
        };
    }

    void press()
    {
        auto ctx = context();
        btnUPLClick(*ctx, batch, hooks);
    }

    std::map<std::string, std::string> uploaded() const
    {
        // Maps each file name to its content. Packages are expected directly in the upload folder,
        // without the period and party folders they had in the work folder.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(batch.uploadDir))
            files[entry.path().filename().string()] = test::readFile(entry.path());
        return files;
    }

    // Opens the settings file anew, so the value is the one that reached the disk and not one held
    // in memory.
    std::string prevMonth() const { return os::IniFile(iniFile->path()).readText("Options", "PrevMonth", ""); }
};

} // namespace

// The refusals, and the batches that form nothing: PrevMonth is written
// first, nothing runs, and the request and the work folder stay as they
// were.
TEST(BatchForming, RefusalsAndBatchesWithoutARun)
{
    struct Case {
        const char* name;
        std::function<void(BatchRun&)> setUp;
        const char* box;   // the message shown, or none
        const char* error; // the error that ends the press, or none
        bool actsDbOn = false;
    };
    // An expected error is searched for within the exception's text. The home folder is given with
    // a trailing dot, a spelling that a plain comparison of paths would not recognise.
    const Case cases[] = {
        {"no box ticked", [](BatchRun& f) { f.request.cbMest = false; },
         "Не выбран ни один из вариантов выгрузки (Мест., Иног.)", nullptr},
        {"no hospital marked", [](BatchRun& f) { f.batch.markedLpus.clear(); },
         "Не выбраны ЛПУ для выгрузки.\nДля выбора нужных ЛПУ используйте DblClick", nullptr},
        {"the acts database cannot be reached",
         [](BatchRun& f) {
             f.dm.actsDbOn = true;
             f.dm.setActsConnectionString("Driver={No Such Driver};Server=nowhere");
         },
         "Необходимо подключение к базе актов!Проверьте настройки подключения и перезапустите программу", nullptr,
         true},
        {"a hospital without accepted registries", nullptr, nullptr, nullptr},
        {"no work folder", [](BatchRun& f) { f.batch.workDir = " "; }, nullptr, "BatchWorkDir"},
        {"the root as the work folder", [](BatchRun& f) { f.batch.workDir = "/"; }, nullptr, "BatchWorkDir"},
        {"the home folder as the work folder", [](BatchRun& f) { f.batch.workDir = os::homeFolder() / "."; },
         nullptr, "BatchWorkDir"},
        {"a folder above the home folder as the work folder",
         [](BatchRun& f) { f.batch.workDir = os::homeFolder().parent_path(); }, nullptr, "BatchWorkDir"},
        {"a relative work folder", [](BatchRun& f) { f.batch.workDir = "SpATemp"; }, nullptr, "BatchWorkDir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRun f;
        // Hospital 11 has nothing to form: even a check that let a folder
        // through would not empty it.
        f.batch.markedLpus = {"11"};
        const std::string folder = f.request.folder;
        // Runs after the marking above so that a case can clear it. The case without accepted
        // registries has no step: marking hospital 11 is all it needs.
        if (c.setUp)
            c.setUp(f);
        if (c.box)
            f.ui.expectMessage(c.box);
        if (c.error) {
            try {
                f.press();
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        } else {
            f.press();
        }
        f.ui.verify();
        if (c.box) {
            // The acts database's box goes on with why the connection failed.
            const std::string& text = f.ui.messages().at(0).request.text;
            EXPECT_TRUE(c.actsDbOn ? text.starts_with(std::string(c.box) + "\n\nНе удалось подключиться к базе актов ")
                                   : text == c.box)
                << text;
        }
        EXPECT_EQ(f.prevMonth(), "3");
        EXPECT_TRUE(f.seen.empty());
        EXPECT_FALSE(f.run.exchange.batchRun);
        EXPECT_EQ(f.request.mode, Mode::Accept);
        EXPECT_EQ(f.request.folder, folder);
        EXPECT_FALSE(fs::exists(f.dir / "SpATemp"));
        // The batch leaves the acts database as the settings have it.
        EXPECT_EQ(f.dm.actsDbOn, c.actsDbOn);
        EXPECT_EQ(f.dm.con1() != nullptr, c.actsDbOn);
    }
}

TEST(BatchForming, FormsEachMarkedHospitalAndKindAndUploadsThePackagesOnce)
{
    BatchRun f;
    f.batch.markedLpus = {"10", "9"};
    // HSAME is formed for both hospitals. Hospital 10 runs first, so its copy must survive the
    // second run, just as the HKEPT already in the upload folder must.
    f.recipients[{10, PaymentKind::Oms}] = {
        recipient(1, "Орлин", "HM450010S45001_21031"),
        recipient(1, "Орлин", "HM450010S45001_21032"), // the name is taken: not copied
        recipient(3, "ТФОМС", "", "CT45M450010_21031"),
        recipient(2, "Заметина", "HSAME"),
    };
    f.recipients[{9, PaymentKind::Oms}] = {recipient(2, "Заметина", "HSAME"), recipient(1, "Орлин", "HKEPT")};
    // The run writes this package to temp/escape.zip, one level above its party folder. Joined
    // unchecked to the upload folder, the name would land beside that folder, which is where the
    // test looks for it below.
    f.recipients[{9, PaymentKind::Rehab}] = {recipient(1, "Орлин", "../escape"), recipient(3, "ТФОМС", "HR9")};
    f.formedInTemp = {{9, PaymentKind::Rehab}};
    test::writeFile(f.batch.uploadDir / "HKEPT.zip", "old");
    // Left over from before the batch: the first run must already count 0 files, and nothing of it
    // may reach the upload folder.
    test::putFile(f.batch.workDir / "stale" / "old.zip", "stale");
    f.press();
    f.ui.verify();

    const DateTime march1 = DateTime::fromDate(2021, 3, 1), march31 = DateTime::fromDate(2021, 3, 31);
    // Seen has no comparison of its own; a tuple brings one, and keeps the order of runs part of
    // what is compared.
    const auto key = [](const BatchRun::Seen& s) {
        return std::tuple(s.lpu, s.kind, s.dPS, s.dPP, s.roundClock, s.dayCare, s.batchRun, s.filesInWorkFolder,
                          s.hospitalName);
    };
    std::vector<decltype(key(f.seen[0]))> runs;
    for (const auto& s : f.seen)
        runs.push_back(key(s));
    const std::vector<decltype(key(f.seen[0]))> expected = {
        {10, PaymentKind::Oms, march1, march31, true, true, true, 0, "Больница 10"},
        {9, PaymentKind::Oms, march1, march31, true, false, true, 0, "Больница 9"},
        {9, PaymentKind::Rehab, march1, march31, false, true, true, 0, "Больница 9"},
    };
    EXPECT_EQ(runs, expected);

    const std::map<std::string, std::string> upload = {
        {"HM450010S45001_21031.zip", "10/1"}, {"HT45M450010_21031.zip", "10/1"}, {"HSAME.zip", "10/1"},
        {"HKEPT.zip", "old"}, {"HR9.zip", "9/7"}};
    EXPECT_EQ(f.uploaded(), upload);
    EXPECT_FALSE(fs::exists(f.dir / "escape.zip"));
    EXPECT_TRUE(fs::is_empty(f.batch.workDir));

    // Only the batch flag is taken back. Kind, mode, folder and hospital stay as the last run,
    // Реабилитация of hospital 9, left them.
    EXPECT_FALSE(f.run.exchange.batchRun);
    EXPECT_EQ(f.request.payKind, PaymentKind::Rehab);
    EXPECT_EQ(f.request.mode, Mode::Form);
    EXPECT_EQ(f.request.folder, f.batch.workDir.string());
    EXPECT_EQ(f.request.curLpuId, 9);
    EXPECT_EQ(f.prevMonth(), "3");
}

// An error in the second run ends the batch there: the later hospitals are
// not formed, and the work folder keeps the failed run's files.
TEST(BatchForming, AnErrorInARunEndsTheBatch)
{
    BatchRun f;
    f.batch.markedLpus = {"10", "9"};
    f.recipients[{9, PaymentKind::Oms}] = {recipient(1, "Орлин", "H9")};
    // Run 1 is hospital 10, which has no recipients here; run 2 is hospital 9 under ОМС, and it
    // fails after H9 has been written.
    f.duringRun = [](int run) {
        if (run == 2)
            throw std::runtime_error("Сбой формирования");
    };
    EXPECT_THROW(f.press(), std::runtime_error);
    // A missing folder would also throw a runtime_error, from the iterator in prepareExchange; two
    // recorded runs show that the error is the one thrown here. Hospital 9's Реабилитация run
    // would have been the third.
    EXPECT_EQ(f.seen.size(), 2u);
    EXPECT_FALSE(f.run.exchange.batchRun);
    EXPECT_TRUE(fs::exists(f.batch.workDir / "ОМС_март2021" / "2778" / "H9.zip"));
    EXPECT_TRUE(f.uploaded().empty());
}

// The work folder is emptied without following a link inside it, and a
// work folder that is itself a link is not emptied: the batch stops.
TEST(BatchForming, LinksInTheWorkFolderAreNeverFollowed)
{
    for (const bool folderIsLink : {false, true}) {
        SCOPED_TRACE(folderIsLink);
        BatchRun f;
        f.batch.markedLpus = {"9"};
        const fs::path outside = f.dir / "outside";
        test::putFile(outside / "keep.txt", "not ours");
        if (folderIsLink) {
            fs::create_directory_symlink(outside, f.batch.workDir);
            // The batch must stop before its first run, since emptying the folder through the link
            // would delete keep.txt.
            EXPECT_THROW(f.press(), std::runtime_error);
            EXPECT_TRUE(f.seen.empty());
        } else {
            fs::create_directories(f.batch.workDir);
            fs::create_directory_symlink(outside, f.batch.workDir / "link");
            f.press();
            // Both kinds of hospital 9 are run although neither has recipients. The link itself is
            // removed with the rest of the content, and its target keeps its file.
            EXPECT_EQ(f.seen.size(), 2u);
            EXPECT_TRUE(fs::is_empty(f.batch.workDir));
        }
        EXPECT_EQ(test::readFile(outside / "keep.txt"), "not ours");
    }
}
