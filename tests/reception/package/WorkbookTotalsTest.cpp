// The accept mode's workbooks: the sums they give, the errors they raise,
// and the run's office, quit however the run ends.
#include "PackageFixture.h"
#include "reception/RunOffice.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// Puts one case with a single stay into an accept-mode package and writes the registry and profile
// workbooks. No sfakt workbook is written here: a test adds its own or, to bring about the fatal
// stop, leaves it out.
void acceptOneCase(PackageFixture& f)
{
    f.request.mode = Mode::Accept;
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
    writeWorkbook(f.folder() / "sreestr1.xls", {{1, 1, "реестр"}});
    writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
}

} // namespace

// The report's sum is put together from several workbooks. Not attached: 1000 + 50 + 20 + 7 =
// 1077. Attached day care takes the registry instead of sfakt and keeps _ON out: 900 - 100 + 20 +
// 7 = 827. The _ON part, 50, is given separately either way.
TEST(WorkbookTotals, TheSupplementsAddUpByTheHospitalsKind)
{
    struct Case {
        const char* name;
        common::StacType type;
        int attach;
        double sumSf;
        double separatePart;
    };
    // sfakt 1000 (250 bed days), _ON 50, _TF 20, _TR 7; sreestr of the
    // attached day care: 900 less 100 in the row after ИТОГО.
    const Case cases[] = {
        {"round-the-clock", common::StacType::RoundTheClock, 1, 1077, 50},
        {"day care, not attached", common::StacType::DayHospital, 0, 1077, 50},
        {"day care, attached: the registry's total, _ON apart", common::StacType::DayHospital, 1, 827, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture f;
        acceptOneCase(f);
        f.request.stacType = c.type;
        // The kind's number goes both into the case's TIP_STAC and into the workbook names, so the
        // two have to come from the same value.
        const std::string ts = std::to_string(static_cast<int>(c.type));
        f.package["stacion.dbf"].rows[0]["TIP_STAC"] = ts;
        auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "ATTACH"});
        f.request.hospital = db::Row(columns, std::vector<db::Value>{7, "ГБ1", c.attach});
        writeWorkbook(f.folder() / ("sfakt" + ts + ".xls"), {{17, 1, "ВСЕГО"}, {17, 3, "250"}, {17, 8, "1000"}});
        writeWorkbook(f.folder() / ("sfakt" + ts + "_ON.xls"), {{17, 1, "Всего"}, {17, 8, "50"}});
        writeWorkbook(f.folder() / ("sfakt" + ts + "_TF.xls"), {{18, 1, "Всего"}, {18, 9, "20"}});
        writeWorkbook(f.folder() / ("sfakt" + ts + "_TR.xls"), {{17, 1, "Всего"}, {17, 9, "7"}});
        // The figures stand one row below the label, in row 41, so a total looked for in the
        // label's own row 40 would find nothing.
        writeWorkbook(f.folder() / ("sreestr" + ts + ".xls"),
                      {{8, 3, "Иванов"}, {40, 3, "Итого:"}, {41, 14, "12"}, {41, 15, "900"}, {41, 17, "100"}});
        writeWorkbook(f.folder() / ("profils" + ts + ".xls"), {{1, 1, "профили"}});
        f.receive();
        EXPECT_DOUBLE_EQ(f.rows("select sum_sf from reports").at(0)["SUM_SF"].toDouble(), c.sumSf);
        EXPECT_DOUBLE_EQ(f.run.act.actTotals.separatePartLocal.toDouble(), c.separatePart);
    }
}

// The exception has to leave nothing behind: the act closed, the workbooks let go, the office gone
// and no row in reports.
TEST(WorkbookTotals, AnUnreadableWorkbookOrCellEndsTheRunNamingThemAndTheOfficeIsQuit)
{
    struct Case {
        const char* name;
        std::function<void(PackageFixture&)> sfakt;
        const char* error;
    };
    const Case cases[] = {
        {"not a workbook", [](PackageFixture& f) { writeFile(f.folder() / "sfakt1.xls", "не книга"); },
         "Не удалось открыть книгу"},
        {"a sum that is no number",
         [](PackageFixture& f) {
             writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, "ВСЕГО"}, {17, 3, "250"}, {17, 8, "1 000,50"}});
         },
         "sfakt1.xls ячейка (17, 8) не число: 1 000,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture f;
        acceptOneCase(f);
        c.sfakt(f);
        f.package.write(f.folder());
        auto ctx = f.packageContext();
        ctx->startOffice = reception::startRunOffice; // an office of the run's own
        int group = 0;
        std::string instance;
        // Takes the place of the licence stage to note the office's process group and instance
        // name while it runs. After the run ownOffice is null and can no longer be asked.
        ctx->stages.licences = [&](reception::ReceptionContext& run) {
            group = run.office->processGroup();
            instance = run.office->instanceName();
        };
        try {
            reception::receiveReport(*ctx);
            ADD_FAILURE() << "the run went on";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_FALSE(ctx->act.isOpen());
        EXPECT_EQ(ctx->ownOffice, nullptr);
        EXPECT_TRUE(ctx->workbooks.empty());
        // Looks for the office from outside by the noted values; a null ownOffice alone would not
        // show that the process ended.
        EXPECT_TRUE(officeGone(group, instance));
        EXPECT_EQ(f.count("select count(*) from reports"), 0);
    }
}

// Unlike an unreadable workbook, a missing sfakt1.xls throws nothing: the run returns after
// showing one act, and the office must be quit on that path too.
TEST(WorkbookTotals, TheRunsOfficeIsQuitAtAFatalStop)
{
    PackageFixture f;
    acceptOneCase(f);
    f.package.write(f.folder());
    auto ctx = f.packageContext();
    ctx->startOffice = reception::startRunOffice;
    int group = 0;
    std::string instance;
    ctx->stages.licences = [&](reception::ReceptionContext& run) {
        group = run.office->processGroup();
        instance = run.office->instanceName();
    };
    reception::receiveReport(*ctx); // no sfakt1.xls
    EXPECT_EQ(f.ui.acts().size(), 1u);
    EXPECT_EQ(ctx->ownOffice, nullptr);
    EXPECT_TRUE(officeGone(group, instance));
}
