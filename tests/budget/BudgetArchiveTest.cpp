/*
 * Puts away the files of a finished budget run in its "Бюджет" subfolder and checks the outcome on
 * a real temporary folder and database. Every pass builds a fresh registry folder, changes it to
 * bring about one situation, runs the archiving in a transaction and commits. It then compares the
 * files in both folders, the act path held in memory and the act paths stored for two registries.
 * The last test tries the single-file copy by itself.
 */
#include "../reception/ReceptionFixture.h"
#include "budget/BudgetArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace quorin;
using namespace quorin::budget;
namespace fs = std::filesystem;

namespace {

// The names differ in letter case on purpose, so the archive has to find them whatever their
// spelling. Each file's content is its own name, which shows up a copy made from the wrong source.
const std::vector<std::string> kDbfFiles = {"stacion.dbf", "MTL.DBF", "otpusk.dbf", "operat.dbf", "mtlusl.dbf"};
const std::vector<std::string> kWorkbooks = {"sreestr1.xls", "Sfakt1.xls", "profils1.xls"};
const char* kActName = "Кр0503_0905.txt";

// A budget forming run's registry folder: the package, the round-the-clock
// workbooks, another type's workbook and the act, which registries 5 and 6
// store.
struct BudgetEnd {
    // The order of the members matters: the paths below are each built from the ones before, and
    // the connection, declared last, is closed before the temporary folder goes.
    test::TempDir dir;
    fs::path root = dir / "registry";
    fs::path budget = root / "Бюджет";
    fs::path act = root / kActName;
    common::RunRequest request;
    common::ActState actState;
    std::unique_ptr<db::Connection> ibdb;

    BudgetEnd()
    {
        request.folder = root.string();
        request.stacType = common::StacType::RoundTheClock;
        for (const auto& name : kDbfFiles)
            test::putFile(root / name, name);
        for (const auto& name : kWorkbooks)
            test::putFile(root / name, name);
        test::putFile(root / "profils2.xls", "profils2.xls");
        test::putFile(act, "act");
        actState.actFileName = actState.actFilePath = act.string();
        test::createExpertiseDb(dir / "e.fdb");
        ibdb = db::firebirdConnection({(dir / "e.fdb").string(), "SYSDBA", "", 1});
        ibdb->connect();
        db::Transaction tr(*ibdb);
        // Both registries point to the same act, so a later look shows whether the new path went
        // to the current registry alone.
        for (int repn : {5, 6})
            db::Statement(tr, "insert into reports (repn, file_osh) values (:repn, :act)", "t")
                .set("repn", repn).set("act", act.string()).execute();
        tr.commit();
    }
    // The commit comes before the checks because storedActs is given the database file, not this
    // transaction.
    void archive(std::int32_t curRepn)
    {
        db::Transaction tr(*ibdb);
        archiveBudgetFiles(request, actState, curRepn, tr);
        tr.commit();
    }
    // FILE_OSH of registries 5 and 6.
    std::vector<std::string> storedActs() const { return test::storedActPaths(dir / "e.fdb"); }
};

} // namespace

// A file leaves the registry folder only when its copy is in "Бюджет"; the
// act's new place is recorded only when it moved.
TEST(BudgetArchive, TheWorkbooksAndTheActMoveAndThePackageIsCopied)
{
    struct Case {
        const char* what;
        std::function<void(BudgetEnd&)> prepare;
        std::int32_t curRepn;
        std::set<std::string> workbooksStaying; // in the registry folder afterwards
        bool actMoves;
    };
    // A copy is made to fail by putting a folder with the file's name in its place. In that case
    // the original stays where it is and the other files are still archived. With registry 0 the
    // act moves but there is no row to record it in.
    const std::vector<Case> cases = {
        {"every file present", [](BudgetEnd&) {}, 5, {}, true},
        {"no profils workbook", [](BudgetEnd& f) { fs::remove(f.root / "profils1.xls"); }, 5, {}, true},
        {"a workbook whose copy fails", [](BudgetEnd& f) { fs::create_directories(f.budget / "Sfakt1.xls"); }, 5,
         {"Sfakt1.xls"}, true},
        {"an act whose copy fails", [](BudgetEnd& f) { fs::create_directories(f.budget / kActName); }, 5, {}, false},
        {"older copies in Бюджет",
         [](BudgetEnd& f) {
             test::putFile(f.budget / "stacion.dbf", "old");
             test::putFile(f.budget / "SFAKT1.XLS", "old");
             test::putFile(f.budget / kActName, "old");
         },
         5, {}, true},
        {"no registry", [](BudgetEnd&) {}, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BudgetEnd f;
        c.prepare(f);
        // Noted before the run, since afterwards the workbook is gone from the registry folder
        // whether it was moved or never there.
        const bool hasProfils = fs::exists(f.root / "profils1.xls");
        f.archive(c.curRepn);

        // The package files, unlike the workbooks, must be in both places, and with new content
        // even where an old stacion.dbf lay.
        for (const auto& name : kDbfFiles) {
            EXPECT_EQ(test::readFile(f.root / name), name);
            EXPECT_EQ(test::readFile(f.budget / name), name);
        }
        for (const auto& name : kWorkbooks) {
            if (name == "profils1.xls" && !hasProfils) {
                EXPECT_FALSE(fs::exists(f.budget / name));
            } else if (c.workbooksStaying.count(name)) {
                EXPECT_EQ(test::readFile(f.root / name), name);
                EXPECT_TRUE(fs::is_directory(f.budget / name));
            } else {
                EXPECT_FALSE(fs::exists(f.root / name));
                // An older copy is replaced under its own name, as on Windows.
                const fs::path copy = fs::exists(f.budget / "SFAKT1.XLS") && name == "Sfakt1.xls"
                                          ? f.budget / "SFAKT1.XLS"
                                          : f.budget / name;
                EXPECT_EQ(test::readFile(copy), name);
            }
        }
        // On a file system that tells letter case apart, a plain copy would leave two workbooks
        // side by side, the old one and the new.
        EXPECT_FALSE(fs::exists(f.budget / "Sfakt1.xls") && fs::exists(f.budget / "SFAKT1.XLS"));
        EXPECT_EQ(test::readFile(f.root / "profils2.xls"), "profils2.xls"); // another hospital type's

        const fs::path movedAct = f.budget / kActName;
        const std::string old = f.act.string();
        if (c.actMoves) {
            EXPECT_FALSE(fs::exists(f.act));
            EXPECT_EQ(test::readFile(movedAct), "act");
            EXPECT_EQ(f.actState.actFilePath, movedAct.string());
            // The paths come in the order of registries 5 and 6. Only 5 is ever the current one,
            // so the second path keeps the old value in every case.
            EXPECT_EQ(f.storedActs(),
                      (std::vector<std::string>{c.curRepn == 5 ? movedAct.string() : old, old}));
        } else {
            EXPECT_EQ(test::readFile(f.act), "act");
            EXPECT_EQ(f.actState.actFilePath, old);
            EXPECT_EQ(f.storedActs(), (std::vector<std::string>{old, old}));
        }
    }
}

// A file or a link to nothing named "Бюджет" keeps the archive from being
// made: nothing is copied onto it, every file stays where it was, and the
// result says why.
TEST(BudgetArchive, AFolderThatCannotBeMadeLeavesEveryFileWhereItIs)
{
    // A link to a missing target counts as absent for fs::exists, so a simple test for the folder
    // would miss it; the case makes sure it is treated like a file in the way.
    const std::pair<const char*, std::function<void(BudgetEnd&)>> cases[] = {
        {"a file", [](BudgetEnd& f) { test::putFile(f.budget, "файл пользователя"); }},
        {"a link to nothing", [](BudgetEnd& f) { fs::create_symlink(f.dir / "нет", f.budget); }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        BudgetEnd f;
        prepare(f);
        std::map<std::string, std::string> before;
        // Maps names to contents. The file called "Бюджет" is among them, so writing over it would
        // show in the comparison; the broken link is not a regular file and is passed over.
        for (const auto& entry : fs::directory_iterator(f.root))
            if (entry.is_regular_file())
                before[entry.path().filename().string()] = test::readFile(entry.path());

        db::Transaction tr(*f.ibdb);
        const std::string failure = archiveBudgetFiles(f.request, f.actState, 5, tr);
        tr.commit();

        EXPECT_EQ(failure, "на её месте файл с тем же именем");
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::directory_iterator(f.root))
            if (entry.is_regular_file())
                after[entry.path().filename().string()] = test::readFile(entry.path());
        EXPECT_EQ(after, before);
        // symlink_status looks at the link itself and not at its target, so this tells whether the
        // link is still there; the next check tells that nothing was created through it.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(f.budget)), std::string(what) == "a link to nothing");
        EXPECT_FALSE(fs::exists(f.dir / "нет"));
        EXPECT_EQ(f.actState.actFilePath, f.act.string());
        EXPECT_EQ(f.storedActs(), (std::vector<std::string>{f.act.string(), f.act.string()}));
    }
    // Only the wording is checked here, so the folder needn't exist.
    common::RunRequest request;
    request.folder = "/реестры/ГБ1";
    EXPECT_EQ(archiveFailureText(request, "причина"),
              "Папку архива /реестры/ГБ1/Бюджет создать не удалось: причина. Файлы приёма и акт оставлены в папке "
              "/реестры/ГБ1.");
}

TEST(BudgetArchive, ShellCopyFileCopiesOneNamedFile)
{
    test::TempDir dir;
    const fs::path from = dir / "from";
    const fs::path to = dir / "to";
    test::putFile(from / "a.dbf", "a");
    test::putFile(from / "b.dbf", "b");
    // The target folder must exist beforehand, or the first copy below would have no folder to go
    // into under its own name.
    fs::create_directories(to);

    EXPECT_TRUE(shellCopyFile(from / "a.dbf", to));               // into a folder under its own name
    EXPECT_TRUE(shellCopyFile(from / "b.dbf", to / "renamed.dbf")); // to a path
    EXPECT_EQ(test::readFile(to / "a.dbf"), "a");
    EXPECT_EQ(test::readFile(to / "renamed.dbf"), "b");

    // The pattern would match both files in the folder. It must be refused whole, leaving nothing
    // at the target, instead of copying one or both.
    EXPECT_FALSE(shellCopyFile(from / "*.dbf", to / "x")); // a pattern names no file
    EXPECT_FALSE(fs::exists(to / "x"));
    EXPECT_FALSE(shellCopyFile(from / "missing.dbf", to));

    // The target folder is the one the file is already in. The copy must report failure, and the
    // source must keep its content, not be emptied by opening it for writing.
    EXPECT_FALSE(shellCopyFile(from / "a.dbf", from)); // onto itself
    EXPECT_EQ(test::readFile(from / "a.dbf"), "a");
    EXPECT_EQ(test::readFile(from / "b.dbf"), "b");
}
