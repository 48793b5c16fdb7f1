#include "ReceptionFixture.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::reception;
namespace fs = std::filesystem;

using test::ExchangeRun;

TEST(ReceiveReport, TheActLeavesTheWorkFolderAndTheRegistriesFollowIt)
{
    ExchangeRun f;
    f.go();
    const fs::path act = fs::path(f.request.folder) / "ОМС_0503_0905.txt";
    EXPECT_TRUE(fs::exists(act));
    EXPECT_FALSE(fs::exists(fs::path(f.request.folder) / "temp")); // removed once empty
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{act.string(), act.string()}));
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    // Shown while it still lies in the work folder: its save dialog opens in the registry folder.
    ASSERT_EQ(f.ui.acts().size(), 1u);
    EXPECT_EQ(f.ui.acts()[0].folder, f.request.folder);
    f.ui.verify();
}

// The per-insurer folders that the preparation of a DBF registry makes are
// filled only by a forming run: empty, they go with the work folder; one that
// holds a file stays, and so does the work folder.
TEST(ReceiveReport, TheEmptyFoldersOfTheWorkFolderGoWithIt)
{
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "a folder with a file" : "empty folders");
        ExchangeRun f;
        const fs::path temp = fs::path(f.request.folder) / "temp";
        fs::create_directories(temp / "2778");
        fs::create_directories(temp / "2779");
        if (filled)
            test::writeFile(temp / "2779" / "HM450001S45002_2103101.zip", "PK");
        f.go();
        EXPECT_FALSE(fs::exists(temp / "2778"));
        EXPECT_EQ(fs::exists(temp / "2779" / "HM450001S45002_2103101.zip"), filled);
        EXPECT_EQ(fs::exists(temp), filled);
        EXPECT_TRUE(fs::exists(fs::path(f.request.folder) / "ОМС_0503_0905.txt"));
    }
}

TEST(ReceiveReport, AnActOfTheSameNameInTheWorkFolderIsKeptAndTheNewOneTakesTheNextName)
{
    ExchangeRun f;
    const fs::path earlier = fs::path(f.request.folder) / "ОМС_0503_0905.txt";
    test::writeFile(earlier, "earlier act");
    f.go();
    const fs::path act = fs::path(f.request.folder) / "ОМС_0503_0905_1.txt";
    EXPECT_EQ(test::readFile(earlier), "earlier act");
    ASSERT_TRUE(fs::exists(act));
    EXPECT_EQ(test::readActLines(act).front(), "Акт первичного технологического контроля");
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{act.string(), act.string()}));
}

TEST(ReceiveReport, TheSendersReferenceFilesLeaveTheWorkFolderWithTheAct)
{
    ExchangeRun f;
    common::rSender sender;
    sender.partyNo = 450001;
    f.run.exchange.senders.push_back(sender);
    const fs::path temp = fs::path(f.request.folder) / "temp";
    for (const char* name : {"EMP_LIST_450001.XML", "dep_list_450001.xml", "HOLDING.XML", "EMP_LIST_450002.XML"})
        test::writeFile(temp / name, "<x/>");
    f.go();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"EMP_LIST_450002.XML"})); // not the sender's: the folder stays
    EXPECT_TRUE(fs::exists(fs::path(f.request.folder) / "ОМС_0503_0905.txt"));
}

// A registry folder the act cannot go into: the run says so, and the act
// stays in the work folder, where the registries say it is.
TEST(ReceiveReport, AnActThatCannotLeaveTheWorkFolderIsAnErrorAndStaysWhereTheRegistriesSayItIs)
{
    ExchangeRun f;
    const fs::path folder = f.request.folder;
    const fs::path act = folder / "temp" / "ОМС_0503_0905.txt";
    f.ui.expectMessage("Акт не удалось перенести в " + folder.string() +
                       ": Permission denied. Акт остался в файле " + act.string() + ".");
    {
        test::ReadOnlyFolder readOnly(folder);
        f.go();
    }
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.icon, ui::MessageIcon::Error);
    ASSERT_TRUE(fs::exists(act));
    EXPECT_EQ(test::readActLines(act).front(), "Акт первичного технологического контроля");
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{act.string(), act.string()}));
}

// The act's new place goes to the run's own registries only: another run's
// registry whose act had the same path keeps it.
TEST(ReceiveReport, TheActsNewPlaceGoesToTheRunsOwnRegistriesOnly)
{
    ExchangeRun f;
    const fs::path earlier = fs::path(f.request.folder) / "temp" / "ОМС_0503_0905.txt";
    {
        auto c = db::firebirdConnection({f.database.string(), "SYSDBA", "", 1});
        c->connect();
        db::Transaction tr(*c);
        db::Statement(tr, "insert into reports (repn, inogor, file_osh) values (0, '0', :act)", "t")
            .set("act", earlier.string())
            .execute();
        tr.commit();
    }
    f.go();
    const fs::path act = fs::path(f.request.folder) / "ОМС_0503_0905.txt";
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{earlier.string(), act.string(), act.string()}));
}
