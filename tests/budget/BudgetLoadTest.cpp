// The budget run's load: the registry row, every case with its ward stays,
// leave periods, services and operations, read back with their new keys; the
// load-only path; and a load that fails half way.
#include "BudgetFixture.h"
#include "platform/os/Account.h"
#include "platform/text/Case.h"

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

const std::string kNoCase = "В базе не найден ни один больной, относящийся к выбранному периоду.";
const std::string kNoDoubles = "Двойных записей в базе не обнаружено.";
const std::string kNoOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";

// Stages after the load that leave the database alone.
void loadOnly(budget::BudgetStages& stages)
{
    // Empty stages keep the rows just as the load left them, so the test reads the load's own
    // values. The registers stage returns a result, and Continue lets the run go on to its end.
    const auto none = [](budget::BudgetRun&) {};
    stages.checks = stages.admissibleChecks = stages.costRun = stages.reconciliation = stages.actSummary = none;
    stages.registers = [](budget::BudgetRun&) { return reception::StageResult::Continue; };
}

// Case 1 of the home region with two operations; case 2 of another region
// without ward stays; case 3 with a stay of payment kind 1 and a budget
// stay, three leaves and two services. A case of another period is left out.
void threeCases(BudgetFixture& f)
{
    f.addCase(1, 20);
    // No row of mtl.dbf is added for this case, so the load has to write a placeholder stay with
    // number 0 and payment kind 0.
    auto two = localCase(2, march(21));
    two["POL_OBL"] = "5601";
    f.package["stacion.dbf"].rows.push_back(two);
    f.package["stacion.dbf"].rows.push_back(localCase(3, march(31)));
    // Discharged one day after the period, so neither the database nor the progress maximum may
    // count it.
    f.package["stacion.dbf"].rows.push_back(localCase(4, DateTime::fromDate(2021, 4, 1)));
    auto first = wardStay(3, 1, march(21), march(25));
    auto second = wardStay(3, 2, march(25), march(31));
    second["OPLAT"] = "2";
    // Placed ahead of the stay of case 1, so that the order of mtl.dbf differs from that of
    // stacion.dbf and the stays have to be matched by ID.
    f.package["mtl.dbf"].rows.insert(f.package["mtl.dbf"].rows.begin(), {first, second});
    // The second operation has two fields only and shows what the load stores for the empty ones.
    f.package["operat.dbf"].rows = {
        {{"ID", "1"}, {"OPERATION", "1234"}, {"COMPLIC", "K1"}, {"ANAESTHES", "2"}, {"DATA_OPER", "12.03.2021"},
         {"TIME_OPER", "10:30"}, {"APP_ENDOK", "1"}, {"FIO", "Петров П.П."}, {"USLUG", "A16.1"}, {"ID_U_TYPE", "3"}},
        {{"ID", "1"}, {"OPERATION", "55"}}};
    // The third leave has no end date.
    f.package["otpusk.dbf"].rows = {{{"ID", "3"}, {"NOM_MTL", "1"}, {"NACH", "22.03.2021"}, {"KON", "23.03.2021"}},
                                    {{"ID", "3"}, {"NOM_MTL", "2"}, {"NACH", "26.03.2021"}, {"KON", "27.03.2021"}},
                                    {{"ID", "3"}, {"NOM_MTL", "2"}, {"NACH", "29.03.2021"}}};
    f.package["mtlusl.dbf"].rows = {{{"ID", "3"}, {"NOM_MTL", "2"}, {"DOKAZ", "26.03.2021"}, {"USLUG", "B01.1"},
                                     {"KOLVO", "2"}, {"STAGE", "1"}},
                                    {{"ID", "3"}, {"NOM_MTL", "1"}, {"USLUG", "B02.2"}}};
}

// Spells a null as NULL, so that the expected rows can tell it from an empty text.
std::vector<std::string> texts(const std::vector<db::Row>& rows)
{
    std::vector<std::string> out;
    for (const db::Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? "|" : "") + (row.at(i).isNull() ? std::string("NULL") : row.at(i).toText());
        out.push_back(line);
    }
    return out;
}

} // namespace

// Runs in both modes, since the loaded rows must be the same and only the invoice sum differs. The
// new keys are not known beforehand, so they are read back first and the expected rows are built
// from them.
TEST(BudgetLoad, EveryCaseGoesIntoOneRegistryWithItsStaysLeavesServicesAndOperations)
{
    for (const Mode mode : {Mode::Accept, Mode::Form}) {
        SCOPED_TRACE(mode == Mode::Accept ? "Принять" : "Сформировать");
        BudgetFixture f;
        f.request.mode = mode;
        threeCases(f);
        if (mode == Mode::Accept)
            f.acceptWithWorkbooks();
        loadOnly(f.stages);
        ui::ProgressState afterLoad;
        std::int32_t repnPlanLocal = 0;
        // The checks stage stands right after the load, which makes it the place to catch the
        // progress bar and the run's state before the run ends and both are gone.
        f.stages.checks = [&](budget::BudgetRun& run) {
            afterLoad = f.ui.progress();
            repnPlanLocal = run.state.repnPlanLocal;
        };
        f.receive({"otpusk.dbf", "mtlusl.dbf"});

        const auto reports = f.rows("select REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, SUM_SF, SEE1, "
                                    "SEE2, SEE3, FILE_OSH, WHO_PRIN, PR_NOV, XMLREP, DATE_PR from REPORTS");
        ASSERT_EQ(reports.size(), 1u);
        const auto& r = reports[0];
        const std::int32_t repn = static_cast<std::int32_t>(r["REPN"].toInt());
        // One registry serves as the current, the local and the planned one. Case 2 comes from
        // another region, yet no separate registry is opened for it and repnInog stays 0.
        EXPECT_EQ(f.run.exchange.curRepn, repn);
        EXPECT_EQ(f.run.exchange.repnLocal, repn);
        EXPECT_EQ(repnPlanLocal, repn);
        EXPECT_EQ(f.run.exchange.repnInog, 0);
        EXPECT_EQ(r["LPU"].toInt(), 7);
        EXPECT_EQ(r["OPLAT"].toInt(), 2);
        EXPECT_EQ(r["TIP_STAC"].toInt(), 1);
        EXPECT_EQ(r["INOGOR"].toText(), "0");
        EXPECT_EQ(r["DATE_BEG"].toDate(), march(1));
        EXPECT_EQ(r["DATE_END"].toDate(), march(31));
        EXPECT_EQ(r["DATE_PR"].toDate(), DateTime::fromDateTime(2021, 3, 5, 9, 5, 7));
        // The sum comes from the invoice workbook, cell I17, where acceptWithWorkbooks() puts
        // 12345.67. The other mode has no invoice, so the column stays null.
        if (mode == Mode::Accept)
            EXPECT_DOUBLE_EQ(r["SUM_SF"].toDouble(), 12345.67);
        else
            EXPECT_TRUE(r["SUM_SF"].isNull());
        EXPECT_EQ(r["SEE1"].toInt() + r["SEE2"].toInt() + r["SEE3"].toInt(), 0);
        EXPECT_EQ(r["FILE_OSH"].toText(), f.run.act.actFilePath);
        // The station's name is cut to 15 characters and put in capitals, and the same text is
        // kept in the data module.
        const std::string who = text::toUpperAscii(os::computerName().substr(0, 15));
        EXPECT_EQ(r["WHO_PRIN"].textOr(""), who);
        EXPECT_EQ(f.dm.computerName, who);
        EXPECT_TRUE(r["PR_NOV"].isNull());
        EXPECT_TRUE(r["XMLREP"].isNull());

        // The cases in file order under new keys, the last key kept.
        const auto cases = f.rows("select ID_ILL, REPN, NOMIB, POL_OBL from STACION order by ID_ILL");
        ASSERT_EQ(cases.size(), 3u);
        EXPECT_EQ(texts(cases), (std::vector<std::string>{
                                    cases[0]["ID_ILL"].toText() + "|" + std::to_string(repn) + "|1001|1137",
                                    cases[1]["ID_ILL"].toText() + "|" + std::to_string(repn) + "|1002|5601",
                                    cases[2]["ID_ILL"].toText() + "|" + std::to_string(repn) + "|1003|1137"}));
        const std::string id1 = cases[0]["ID_ILL"].toText();
        const std::string id2 = cases[1]["ID_ILL"].toText();
        const std::string id3 = cases[2]["ID_ILL"].toText();
        EXPECT_EQ(std::to_string(f.run.exchange.curIdIll), id3);

        // All stays of a case whatever their payment kind; the placeholder.
        EXPECT_EQ(texts(f.rows("select ID_ILL, REPN, NOM_MTL, OPLAT from MTL order by ID_ILL, NOM_MTL")),
                  (std::vector<std::string>{id1 + "|" + std::to_string(repn) + "|1|2",
                                            id2 + "|" + std::to_string(repn) + "|0|0",
                                            id3 + "|" + std::to_string(repn) + "|1|1",
                                            id3 + "|" + std::to_string(repn) + "|2|2"}));
        const std::string rp = std::to_string(repn);
        // A leave without an end gets 30.12.1899, which is day zero of the date type and not a
        // null.
        EXPECT_EQ(texts(f.rows("select ID_ILL, REPN, NOM_MTL, NACH, KON from OTPUSK order by NACH")),
                  (std::vector<std::string>{id3 + "|" + rp + "|1|22.03.2021|23.03.2021",
                                            id3 + "|" + rp + "|2|26.03.2021|27.03.2021",
                                            id3 + "|" + rp + "|2|29.03.2021|30.12.1899"}));
        // The services keep the order of their file, stay 2 before stay 1. An absent quantity
        // becomes 0 and an absent date day zero, while STAGE stays null although the first row has
        // a 1 in it.
        EXPECT_EQ(texts(f.rows("select ID_ILL, REPN, NOM_MTL, DOKAZ, USLUG, KOLVO, STAGE from MTLUSL order by ID")),
                  (std::vector<std::string>{id3 + "|" + rp + "|2|26.03.2021|B01.1|2|NULL",
                                            id3 + "|" + rp + "|1|30.12.1899|B02.2|0|NULL"}));
        // Absent fields become an empty text, 0 or day zero. The last six columns are null for
        // both operations, even where the file has a value: the first row carries USLUG "A16.1"
        // and ID_U_TYPE 3.
        EXPECT_EQ(texts(f.rows("select ID_ILL, REPN, OPER, COMPLIC, ANAESTHES, DATE_OPER, TIME_OPER, APP_ENDOK, "
                               "APP_LASER, APP_KRIOG, FIO, NOM_MTL, USLUG, ID_CONS, ID_U_TYPE, IDDOKT, DIAG_USL "
                               "from OPERAT order by ID")),
                  (std::vector<std::string>{
                      id1 + "|" + rp + "|1234|K1|2|12.03.2021|10:30|1|0|0|Петров П.П.|NULL|NULL|NULL|NULL|NULL|NULL",
                      id1 + "|" + rp + "|55||0|30.12.1899||0|0|0||NULL|NULL|NULL|NULL|NULL|NULL"}));
        // Both operations belong to one case, so each needs a key of its own.
        EXPECT_EQ(f.count("select count(distinct ID) from OPERAT"), 2);

        EXPECT_TRUE(afterLoad.visible);
        EXPECT_EQ(afterLoad.text, "Загрузка данных...");
        // Three cases of the period, not the four rows of the file.
        EXPECT_EQ(afterLoad.maximum, 3);
        EXPECT_EQ(afterLoad.position, 3);
    }
}

// With no budget stay in the period the act says so and the user is asked whether to load all the
// same. Yes loads the package and ends with a message in place of an act on screen; No leaves the
// database as it was.
TEST(BudgetLoad, TheLoadOnlyPathCommitsTheRegistryFillsItsBedDaysAndShowsTheBoxAlone)
{
    BudgetFixture f;
    f.addCase(1);
    // Turns the only stay into payment kind 1, so the package has a case of the period but none of
    // the budget kind.
    f.package["mtl.dbf"].rows[0]["OPLAT"] = "1";
    f.ui.expectQuestion("Все равно загрузить данные в базу?", ui::MessageButton::Yes);
    f.ui.expectMessage("Все записи были успешно загружены.");
    f.receive();
    EXPECT_EQ(f.actBody(), (std::vector<std::string>{kNoDoubles, kNoOverlaps, kNoCase}));
    EXPECT_FALSE(f.actHasBanner());
    EXPECT_TRUE(f.ui.acts().empty());
    EXPECT_FALSE(f.ui.progress().visible);
    EXPECT_EQ(f.count("select count(*) from REPORTS where OPLAT=2"), 1);
    // The bed days are filled in on this path too, for the stays and for their cases.
    EXPECT_EQ(f.count("select count(*) from MTL where KD is null"), 0);
    EXPECT_EQ(f.count("select count(*) from STACION where KDMTL is null"), 0);
    f.ui.verify();

    // The same fixture runs again, so the single registry counted below is the one the first run
    // committed, and the refusal has added none.
    f.ui.expectQuestion("Все равно загрузить данные в базу?", ui::MessageButton::No);
    f.receive();
    EXPECT_EQ(f.count("select count(*) from REPORTS"), 1);
    f.ui.verify();
}

// The load is one unit of work: a failure at any of its cases takes back the registry and the
// cases already written. The act is a file outside the transaction, so it keeps its earlier lines
// and gains the reason.
TEST(BudgetLoad, AFailedLoadLeavesNoRowOfTheRunAndTheActWhereItStood)
{
    // An empty error accepts whatever the message says, as find() of an empty string gives
    // position 0. It is used where the text comes from the database.
    struct Case {
        const char* name;
        std::function<void(BudgetFixture&)> arrange;
        std::string error; // a part of the message
    };
    const std::vector<Case> cases = {
        {"a leave the database refuses at the third case",
         [](BudgetFixture& f) {
             auto& otpusk = f.package["otpusk.dbf"];
             // The number 3000000000 has ten digits, so the field is widened to hold it. It
             // exceeds 2147483647, the largest 32-bit integer, and the insert fails. The leave of
             // case 1 is valid, so rows have already been written by then.
             otpusk.fields[1].length = 10;
             otpusk.rows = {{{"ID", "1"}, {"NOM_MTL", "1"}, {"NACH", "12.03.2021"}},
                            {{"ID", "3"}, {"NOM_MTL", "3000000000"}, {"NACH", "22.03.2021"}}};
         },
         ""},
        {"operat.dbf without ID_U_TYPE",
         [](BudgetFixture& f) { f.package["operat.dbf"].removeField("ID_U_TYPE"); }, "ID_U_TYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BudgetFixture f;
        // Three cases, so that the bad leave of case 3 comes after two complete ones.
        f.addCase(1, 11);
        f.addCase(2, 21);
        f.addCase(3, 31);
        c.arrange(f);
        std::string error;
        try {
            f.receive();
            // Without this line a load that succeeded by mistake would skip the catch block and
            // its checks.
            ADD_FAILURE() << "the load went through";
        } catch (const std::exception& e) {
            error = e.what();
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // A missing field is reported with both its own name and that of its table.
            if (!c.error.empty()) {
                EXPECT_NE(error.find("operat.dbf"), std::string::npos) << error;
            }
        }
        for (const char* table : {"REPORTS", "STACION", "MTL", "OTPUSK", "OPERAT", "MTLUSL"})
            EXPECT_EQ(f.count(std::string("select count(*) from ") + table), 0) << table;
        // The act where it stood, and why the run ended.
        const auto body = f.actBody();
        // The table check wrote this line just before the load. If it is absent, the assertion
        // stops the test before stood + 1 would step past the end.
        const auto stood = std::find(body.begin(), body.end(), kNoOverlaps);
        ASSERT_NE(stood, body.end());
        // Comparing everything up to the end of the body also proves that no later stage wrote to
        // the act.
        EXPECT_EQ(std::vector<std::string>(stood + 1, body.end()), reception::reasonLines(error));
        EXPECT_FALSE(f.actHasBanner());
        EXPECT_TRUE(f.ui.acts().empty());
        EXPECT_FALSE(f.ui.progress().visible);
        // The window has to come back after a failure as well, and as the last step, once the
        // progress bar is hidden.
        EXPECT_EQ(f.ui.journal().back(), "main.restore");
    }
}
