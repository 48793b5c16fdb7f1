// The repeat registries the fund makes for a half that a repeat set left
// without registries.
#include "ImportFixture.h"
#include "exchange/RepeatRegistries.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;
using exchange::PopulationHalf;

namespace {

// Builds one addressee of the hospital's package. Apart from the code and the kind it has a single
// file set, left as default construction makes it.
common::rAdresat recipient(const std::string& code, common::PartyKind kind)
{
    common::rAdresat r;
    r.partyCode = code;
    r.partyKind = kind;
    r.fileSets.resize(1);
    return r;
}

// A registry of the hospital of March 2021 with one case per policy code:
// sum_mek NULL for "-", else the MEK sum; is_over_plan 1 where marked "+".
struct Registry {
    int repn;
    const char* inogor;
    int prNov;
    // One value fills both flags; with 0 the test expects no repeat to be made from the registry.
    int seen; // SEE1 and SEE2
    std::vector<std::string> cases; // "2778:100", "2779:-", "2779:50+"
};

// Writes one REPORTS row and its STACION rows in the fixture's transaction and leaves the commit
// to the caller, so a test can still update the rows before f.tr->commit().
void addRegistry(ImportFixture& f, const Registry& r)
{
    f.run("insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, see1, see2, pr_nov) values (" +
          std::to_string(r.repn) + ", 7, 1, 1, '" + r.inogor + "', '2021-03-01', " + std::to_string(r.seen) + ", " +
          std::to_string(r.seen) + ", " + std::to_string(r.prNov) + ")");
    // Case ids follow from the registry number: 501 gives 5011, 5012 and so on. With consecutive
    // registry numbers, up to ten cases each stay unique, since 502 starts at 5021.
    int idIll = r.repn * 10;
    for (const std::string& c : r.cases) {
        // The policy code must have exactly four characters before the colon. "2779:50+" splits
        // into 2779 and "50+"; the plus is cut off, and 50 goes into SUM_MEK with IS_OVER_PLAN 1.
        // "2779:-" stores NULL, which is not the same as "2779:0".
        const std::string polis = c.substr(0, 4);
        std::string mek = c.substr(5);
        const bool overPlan = mek.ends_with("+");
        if (overPlan)
            mek.pop_back();
        f.run("insert into stacion (id_ill, repn, polis, sum_mek, is_over_plan) values (" + std::to_string(++idIll) +
              ", " + std::to_string(r.repn) + ", '" + polis + "', " + (mek == "-" ? "null" : mek) + ", " +
              (overPlan ? "1" : "null") + ")");
    }
}

// SMO_MCOD of the XML_FILES rows of each repeat registry, in number order.
std::vector<std::vector<std::int64_t>> repeatFiles(ImportFixture& f)
{
    // One inner list per unaccepted repeat registry. A registry without file rows still gives an
    // empty inner list, so {} means no registry at all, while {{}} would mean one that lacks its
    // XML_FILES row.
    std::vector<std::vector<std::int64_t>> files;
    for (const auto& report : f.rows("select repn from reports where pr_nov = 2 and see1 = 0 order by repn")) {
        files.emplace_back();
        for (const auto& row : f.rows("select smo_mcod from xml_files where repn = " + report["REPN"].toText() +
                                      " order by smo_mcod"))
            files.back().push_back(row["SMO_MCOD"].toInt());
    }
    return files;
}

struct RepeatFixture : ImportFixture {
    RepeatFixture()
    {
        // The state of a repeat set from one hospital with three recipients. The SMO_MCOD values
        // expected below are the digits of their codes: S45001 gives 45001, S45002 gives 45002 and
        // T45 gives 45.
        exchange.isRepeatRegistry = true;
        common::rSender hospital;
        hospital.partyCode = "M370001";
        hospital.partyKind = common::PartyKind::Hospital;
        hospital.partyNo = packageMcod;
        hospital.recipients = {recipient("S45001", common::PartyKind::Insurer),
                               recipient("S45002", common::PartyKind::Insurer),
                               recipient("T45", common::PartyKind::Fund)};
        exchange.senders = {hospital};
    }
    bool create(PopulationHalf half)
    {
        // The import is built anew for each call, after the test has set the role in the request.
        auto im = import();
        return exchange::createRepeatReports(im, half);
    }
};

} // namespace

// Each row seeds the base registries, runs one half and compares the return value and the file
// rows. False is expected just for the hospital and insurer roles; at the fund, a run that finds
// nothing to repeat still returns true.
TEST(RepeatRegistries, AreMadeAtTheFundForTheRecipientsWhoseCasesWereRefused)
{
    using V = std::vector<std::vector<std::int64_t>>;
    struct Case {
        const char* name;
        common::Role role;
        PopulationHalf half;
        std::vector<Registry> registries;
        bool result;
        V files;
    };
    // One of the four cases counts: 2778 with 100 is a refusal of the first insurer. 2779 with
    // NULL is no refusal, 2779 with 50 is over plan, and 2216 leads to none of the expected
    // recipients. So the fund gets {{45001}}, without 45002.
    const Registry refusedFirstInsurer{501, "0", 1, 1, {"2778:100", "2779:-", "2779:50+", "2216:30"}};
    const Case cases[] = {
        {"hospital", common::Role::Hospital, PopulationHalf::Local, {refusedFirstInsurer}, false, {}},
        {"insurer", common::Role::FirstInsurer, PopulationHalf::Local, {refusedFirstInsurer}, false, {}},
        {"first insurer's refusals", common::Role::Fund, PopulationHalf::Local, {refusedFirstInsurer}, true,
         {{45001}}},
        {"both insurers' refusals", common::Role::Fund, PopulationHalf::Local,
         {{501, "0", 1, 1, {"2778:100", "2779:0"}}}, true, {{45001, 45002}}},
        {"repeat already accepted", common::Role::Fund, PopulationHalf::Local,
         {refusedFirstInsurer, {502, "0", 2, 1, {"2778:-"}}}, true, {}},
        {"not yet accepted", common::Role::Fund, PopulationHalf::Local,
         {{501, "0", 1, 0, {"2778:100"}}}, true, {}},
        {"no refusals", common::Role::Fund, PopulationHalf::Local, {{501, "0", 1, 1, {"2778:-"}}}, true, {}},
        {"out of territory", common::Role::Fund, PopulationHalf::Inog,
         {refusedFirstInsurer, {503, "1", 1, 1, {"2778:100", "2779:20"}}}, true, {{45}}},
    };
    RepeatFixture f;
    for (const Case& c : cases) {
        // All rows share one fixture, so the tables are emptied each time, those that carry a
        // registry number before REPORTS itself.
        for (const char* table : {"xml_files", "stacion", "reports"})
            f.run(std::string("delete from ") + table);
        f.request.role = c.role;
        for (const Registry& r : c.registries)
            addRegistry(f, r);
        f.tr->commit();
        EXPECT_EQ(f.create(c.half), c.result) << c.name;
        // An accepted repeat such as 502 is left out by the see1 = 0 filter of repeatFiles(), so
        // that row expects {}.
        EXPECT_EQ(repeatFiles(f), c.files) << c.name;
        // Committed as each registry was made.
        EXPECT_EQ(f.count("reports where pr_nov = 2 and see1 = 0"), static_cast<std::int64_t>(c.files.size()))
            << c.name;
    }
}

TEST(RepeatRegistries, TheNewRegistryIsARepeatOfThePeriodWithoutSums)
{
    RepeatFixture f;
    f.request.role = common::Role::Fund;
    addRegistry(f, {501, "0", 1, 1, {"2778:100"}});
    // addRegistry() writes TIP_STAC 1; the 4 set here shows that the new registry takes its type
    // from the refused one and not from a default.
    f.run("update reports set tip_stac = 4 where repn = 501");
    f.tr->commit();
    // Through the import, as a repeat set without registries of the half.
    auto im = f.import();
    im.steps = exchange::XmlImportSteps::standard();
    std::int32_t repn = 0;
    exchange::loadXmlRegistry(im, PopulationHalf::Local, repn);

    const auto rows = f.seen("select * from reports where repn <> 501");
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r["PR_NOV"].toInt(), 2);
    EXPECT_EQ(r["LPU"].toInt(), 7);
    EXPECT_EQ(r["OPLAT"].toInt(), 1);
    EXPECT_EQ(r["TIP_STAC"].toInt(), 4);
    EXPECT_EQ(r["INOGOR"].toText(), "0");
    EXPECT_EQ(r["DATE_BEG"].toDate(), DateTime::fromDate(2021, 3, 1));
    // datePart() drops the time of day, so only the last day of the month is compared.
    EXPECT_EQ(r["DATE_END"].toDate().datePart(), DateTime::fromDate(2021, 3, 31));
    for (const char* column : {"SEE1", "SEE2", "SEE3"})
        EXPECT_EQ(r[column].toInt(), 0) << column;
    EXPECT_EQ(r["SUM_SF"].toDouble(), 0.0);
    EXPECT_EQ(r["SUM_DBF"].toDouble(), 0.0);
    EXPECT_EQ(r["FILE_OSH"].toText(), f.act.actFilePath);
    EXPECT_EQ(r["WHO_PRIN"].toText(), "WORKSTATION-NUM");
    const auto files = f.seen("select * from xml_files");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["REPN"].toInt(), r["REPN"].toInt());
    EXPECT_TRUE(files[0]["NUM"].isNull());
}

TEST(RepeatRegistries, AFailingFileRowLeavesNoRegistryAndIsShown)
{
    RepeatFixture f;
    f.request.role = common::Role::Fund;
    // Two hospital types: the first registry is made, the second fails.
    addRegistry(f, {501, "0", 1, 1, {"2778:100"}});
    addRegistry(f, {502, "0", 1, 1, {"2779:100"}});
    // With a TIP_STAC of its own, 502 leads to a separate repeat registry instead of sharing one
    // with 501, as two insurers of the same type do in {{45001, 45002}}.
    f.run("update reports set tip_stac = 2 where repn = 502");
    // The constraint admits the row for 45001 and rejects the one for 45002, so the failure comes
    // after the first registry has been committed. Firebird folds the unquoted name to upper case,
    // hence NO_SECOND in the expected message.
    f.run("alter table xml_files add constraint no_second check (smo_mcod <> 45002)");
    f.tr->commit();
    f.ui.expectMessage("NO_SECOND");
    EXPECT_FALSE(f.create(PopulationHalf::Local));
    f.ui.verify();
    EXPECT_EQ(f.ui.messages().at(0).request.icon, ui::MessageIcon::Error);
    // Nothing of the second is left in the transaction either.
    EXPECT_EQ(repeatFiles(f), (std::vector<std::vector<std::int64_t>>{{45001}}));
    // There is no filter on SEE1 here, so a leftover of the second registry would raise the count
    // to 2 whatever its flags.
    EXPECT_EQ(f.count("reports where pr_nov = 2"), 1);
}
