#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::reception;
namespace fs = std::filesystem;

namespace {

// An accepted XML exchange whose import makes one registry that names the act.
struct ExchangeRun : test::ReceptionFixture {
    ExchangeRun()
    {
        test::createExpertiseDb(dir / "e.fdb");
        dm.setExpertiseDatabase((dir / "e.fdb").string(), "SYSDBA", "");
        dm.ibdb()->connect();
        run.exchange.xmlExchange = true;
        run.exchange.sourceFormat = common::SourceFormat::Xml;
        run.exchange.workDir = request.folder + "/";
        run.exchange.payKindFolder = "ОМС";
        fs::create_directories(fs::path(request.folder) / "temp");
    }
    void go()
    {
        auto ctx = context();
        ctx->stages.loadXmlRegistry = [](ReceptionContext& c, Half half) {
            const int repn = half == Half::Local ? 1 : 2;
            db::Statement(c.expertise(), "insert into reports (repn, inogor, file_osh) values (:repn, :half, :act)", "t")
                .set("repn", repn).set("half", half == Half::Local ? "0" : "1").set("act", c.run.act.actFilePath)
                .execute();
            return repn;
        };
        receiveReport(*ctx);
    }
    std::vector<std::string> actPaths()
    {
        std::vector<std::string> paths;
        db::Transaction tr(*dm.ibdb());
        for (const auto& row : db::Statement(tr, "select file_osh from reports order by repn", "t").all())
            paths.push_back(row["FILE_OSH"].toText());
        return paths;
    }
};

} // namespace

TEST(ReceiveReport, TheActLeavesTheWorkFolderAndTheRegistriesFollowIt)
{
    ExchangeRun f;
    f.go();
    const fs::path act = fs::path(f.request.folder) / "ОМС_0503_0905.txt";
    EXPECT_TRUE(fs::exists(act));
    EXPECT_FALSE(fs::exists(fs::path(f.request.folder) / "temp")); // removed once empty
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{act.string(), act.string()}));
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    f.ui.verify();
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
