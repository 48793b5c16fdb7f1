#include "ReceptionFixture.h"
#include "reception/Distribution.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace quorin::reception;
namespace fs = std::filesystem;

namespace {

// The end of a forming run's distribution: a work folder "temp" holding the
// act, a package and the sender's reference copies; the distribution folder
// of a DBF package with a link out of it; "onechcost.dat" in the registry
// folder; and a folder outside that the link reaches.
struct FormingEnd : test::ReceptionFixture {
    fs::path root = request.folder;
    fs::path temp = root / "temp";
    fs::path distribution = root / "Отчет по стационару";
    fs::path outside = dir / "outside";

    FormingEnd()
    {
        request.mode = common::Mode::Form;
        run.exchange.xmlExchange = true;
        run.exchange.workDir = request.folder + "/";
        run.exchange.payKindFolder = "ОМС";
        run.act.actShortName = "ОМС_0503_0905.txt";
        run.act.actFileName = run.act.actFilePath = (temp / run.act.actShortName).string();
        test::putFile(run.act.actFileName, "act");
        test::putFile(temp / "2778" / "HM450001S45001_2103001.zip", "zip");
        for (const char* name : {"EMP_LIST_450001.XML", "DEP_LIST_450001.XML", "holding.xml"})
            test::putFile(temp / name, "<x/>");
        test::putFile(distribution / "Круглосуточный" / "Орлинта" / "stacion.dbf", "dbf");
        test::putFile(outside / "keep.dbf", "not ours");
        fs::create_directory_symlink(outside, distribution / "Круглосуточный" / "link");
        test::putFile(root / "onechcost.dat", "x");
    }
    void addSender()
    {
        common::rSender sender;
        sender.partyNo = 450001;
        run.exchange.senders.push_back(sender);
    }
    void finish(db::Transaction* tr = nullptr)
    {
        finishDistribution(request, run.exchange, run.act, tr, nullptr, ui);
    }
};

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Distribution, ThePeriodNameIsThePaymentKindTheMonthAndTheYear)
{
    EXPECT_EQ(periodFolderName("ОМС", 3, "2021"), "ОМС_март2021");
    EXPECT_EQ(periodFolderName("Реабилитация", 12, "2020"), "Реабилитация_декабрь2020");
    EXPECT_EQ(periodFolderName("ВМП", 1, "2022"), "ВМП_январь2022");
}

// Earlier periods' folders are never replaced: the work folder takes the next
// free suffix, also past an empty folder, which a plain rename would replace.
TEST(Distribution, TheWorkFolderTakesTheFirstFreeNameOfThePeriod)
{
    struct Case {
        const char* what;
        std::vector<std::string> existing; // folders of earlier runs; "/" ends an empty one
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no earlier folder", {}, "ОМС_март2021"},
        {"one earlier", {"ОМС_март2021"}, "ОМС_март2021_1"},
        {"two earlier", {"ОМС_март2021", "ОМС_март2021_1"}, "ОМС_март2021_2"},
        {"an empty earlier folder", {"ОМС_март2021/"}, "ОМС_март2021_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormingEnd f;
        f.addSender();
        for (const auto& name : c.existing) {
            if (name.back() == '/')
                fs::create_directories(f.root / name);
            else
                test::putFile(f.root / name / "earlier.txt", name);
        }
        f.request.minimiseDuringRun = true;
        f.finish();

        const fs::path target = f.root / c.expected;
        EXPECT_FALSE(fs::exists(f.temp));
        EXPECT_EQ(namesIn(target), (std::vector<std::string>{"2778", "ОМС_0503_0905.txt"})); // no reference copies
        EXPECT_EQ(f.run.act.actFilePath, (target / "ОМС_0503_0905.txt").string());
        EXPECT_EQ(f.run.act.actFileName, f.run.act.actFilePath);
        for (const auto& name : c.existing) {
            if (name.back() == '/')
                EXPECT_TRUE(fs::is_empty(f.root / name));
            else
                EXPECT_EQ(test::readFile(f.root / name / "earlier.txt"), name);
        }
        // The distribution folder goes; what its link reaches stays.
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.distribution)));
        EXPECT_EQ(test::readFile(f.outside / "keep.dbf"), "not ours");
        EXPECT_FALSE(fs::exists(f.root / "onechcost.dat"));
        EXPECT_EQ(f.ui.journal(), (std::vector<std::string>{"progress.close", "main.restore"}));
    }
}

TEST(Distribution, WithoutASenderTheWorkFolderAndTheDistributionFolderStay)
{
    FormingEnd f;
    f.finish();
    EXPECT_EQ(namesIn(f.temp), (std::vector<std::string>{"2778", "DEP_LIST_450001.XML", "EMP_LIST_450001.XML",
                                                          "holding.xml", "ОМС_0503_0905.txt"}));
    EXPECT_EQ(f.run.act.actFilePath, (f.temp / "ОМС_0503_0905.txt").string());
    EXPECT_TRUE(fs::exists(f.distribution / "Круглосуточный" / "Орлинта" / "stacion.dbf"));
    EXPECT_FALSE(fs::exists(f.root / "onechcost.dat"));
    EXPECT_EQ(f.ui.journal(), (std::vector<std::string>{"progress.close"})); // the main window was not minimised
}

// A hospital's forming run whose registries store the act in the work folder:
// after the run the act lies in the period's folder, and the committed
// registries name it there.
TEST(Distribution, TheRegistriesOfAFormingRunFollowTheActIntoThePeriodsFolder)
{
    test::ExchangeRun f;
    f.request.mode = common::Mode::Form;
    f.run.exchange.senders.emplace_back();
    const fs::path root = f.request.folder;
    test::putFile(root / "ОМС_март2021" / "earlier.txt", "earlier");
    f.go();

    const fs::path act = root / "ОМС_март2021_1" / "ОМС_0503_0905.txt";
    ASSERT_TRUE(fs::exists(act));
    EXPECT_EQ(test::readActLines(act).front(), "Акт первичного технологического контроля");
    EXPECT_FALSE(fs::exists(root / "temp"));
    EXPECT_EQ(f.run.act.actFilePath, act.string());
    EXPECT_EQ(f.actPaths(), (std::vector<std::string>{act.string(), act.string()}));
    f.ui.verify();
}

// A work folder that cannot take the period's name keeps it, with the act in
// it: a box says so once the progress window is gone.
TEST(Distribution, AWorkFolderThatCannotBeRenamedKeepsTheActAndSaysSo)
{
    FormingEnd f;
    f.addSender();
    const fs::path act = f.temp / "ОМС_0503_0905.txt";
    f.ui.expectMessage("Акт не удалось перенести в " + (f.root / "ОМС_март2021").string() +
                       ": Permission denied. Акт остался в файле " + act.string() + ".");
    {
        test::ReadOnlyFolder readOnly(f.root);
        f.finish();
    }
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.icon, ui::MessageIcon::Error);
    EXPECT_EQ(f.ui.journal().front(), "progress.close");
    EXPECT_TRUE(fs::exists(act));
    EXPECT_EQ(f.run.act.actFilePath, act.string());
}
