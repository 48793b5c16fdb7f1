/*
 * Runs the import of one half into six kinds of fault and checks what remains in the tables, the
 * act and the patient list. Each fault is planted in a first or a later place and in either half,
 * which makes 24 runs; before an out-of-territory run the local half is loaded and must survive
 * whole. fillRecipient() builds the package and plant() spoils it, except for the fault that needs
 * the unpacked file. The fixture is new for each run while the acts database is shared, so
 * sanctions are counted as a difference.
 */
#include "ActsDb.h"
#include "ImportFixture.h"
#include "common/RunAborted.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using exchange::PopulationHalf;
using test::ImportFixture;

namespace {

// Expected ends: FormatStop and GatheringError abort the run after a box, CaseInsertFails costs
// just its own case, and the other three surface as an exception.
enum class Fault { FormatStop, GatheringError, UnreadableCaseFile, CaseFileOutside, CaseInsertFails, ServiceFails };
// Aborted stands for RunAborted, Error for another std::exception, Loaded for a normal return.
enum class Outcome { Aborted, Error, Loaded };

struct FaultCase {
    const char* name;
    Fault fault;
    Outcome outcome;
    const char* box; // the import's own box; empty: none
};

// Three cases in the main pair, each with a sanction of the fund, and one in
// the oncology pair.
void fillRecipient(test::PackageRecipient& recipient, const std::string& prefix)
{
    recipient.main.context.role = common::Role::Fund;
    for (int i = 1; i <= 3; ++i) {
        auto c = test::packageCase(prefix + std::to_string(i), "ИВАНОВ");
        c.sumMek = Money::fromRubles(100);
        c.hasSanctions = true;
        // One sanction per main case, for the whole of its sumMek of 100. The oncology case gets
        // none here, so a fully loaded half adds four cases but three sanctions.
        c.sanctions = {{"1", Money::fromRubles(100), "53", "2021-04-01", "12", "", "2"}};
        recipient.main.cases.push_back(c);
    }
    recipient.onco->cases = {test::packageCase(prefix + "9", "ОНКОВ")};
}

// The fault in the record (main pair) or the file (main or oncology pair) it hits.
void plant(test::PackageRecipient& recipient, Fault fault, bool later)
{
    // Index of the spoilt record among the three of the main pair: 0, or 2 with two intact records
    // before it.
    const std::size_t record = later ? 2 : 0;
    auto& pair = recipient.main;
    switch (fault) {
    case Fault::FormatStop:
        pair.edit = [record](const xml::Node&, const xml::Node& cases) {
            xml::Node(test::records(cases)[record].child("Z_SL").child("SL")).appendElement("NAPR");
        };
        break;
    case Fault::GatheringError:
        pair.edit = [record](const xml::Node&, const xml::Node& cases) {
            test::setChild(test::records(cases)[record].child("Z_SL"), "PODR", "X");
        };
        break;
    // The file name belongs to the whole pair, not to a record, so here a later fault means the
    // oncology pair.
    case Fault::CaseFileOutside:
        (later ? *recipient.onco : pair).edit = [](const xml::Node& pers, const xml::Node&) {
            test::setChild(pers.child("ZGLV"), "FILENAME1", "..\\x");
        };
        break;
    case Fault::CaseInsertFails:
        // The letters are added one by one because a single char cannot hold this letter in UTF-8.
        // The case itself is changed, not the XML, and the failure is left to the insert.
        pair.cases[record].family.clear();
        for (int i = 0; i < 45; ++i) // longer than the column
            pair.cases[record].family += "Ж";
        break;
    case Fault::ServiceFails:
        pair.edit = [record](const xml::Node&, const xml::Node& cases) {
            xml::Node usl = xml::Node(test::records(cases)[record].child("Z_SL").child("SL")).appendElement("USL");
            test::setChild(usl, "CODE_USL", std::string(40, 'A'));
        };
        break;
    case Fault::UnreadableCaseFile:
        // The file to spoil exists only after unpack(), so the test overwrites it there.
        break; // after the unpacking
    }
}

} // namespace

TEST(XmlImportEarlyEnd, LeavesNothingOfTheStoppedHalfAndAnEarlierHalfWhole)
{
    QUORIN_REQUIRE_PG();
    test::ActsDb acts;
    const std::vector<FaultCase> table = {
        {"format stop", Fault::FormatStop, Outcome::Aborted, "Недопустимый тэг \"NAPR\" для файла "},
        {"gathering error", Fault::GatheringError, Outcome::Aborted, "не является целым числом"},
        {"unreadable case file", Fault::UnreadableCaseFile, Outcome::Error, ""},
        {"case file outside the package", Fault::CaseFileOutside, Outcome::Error, ""},
        {"failing case insert", Fault::CaseInsertFails, Outcome::Loaded, ""},
        {"failing service insert", Fault::ServiceFails, Outcome::Error, ""},
    };
    for (const auto& row : table) {
        for (const bool later : {false, true}) {
            for (const PopulationHalf half : {PopulationHalf::Local, PopulationHalf::Inog}) {
                SCOPED_TRACE(std::string(row.name) + (later ? ", later" : ", first") +
                             (half == PopulationHalf::Local ? ", local half" : ", out-of-territory half"));
                ImportFixture f;
                f.request.role = common::Role::Hospital;
                f.acts = acts.connection.get();
                fillRecipient(f.package.recipients[0], "L");
                fillRecipient(f.package.recipients[1], "I");
                auto& hit = f.package.recipients[half == PopulationHalf::Local ? 0 : 1];
                plant(hit, row.fault, later);
                f.unpack();
                if (row.fault == Fault::UnreadableCaseFile) {
                    const auto& pair = later ? *hit.onco : hit.main;
                    // The text ends inside open elements and cannot be parsed as XML.
                    test::writeFile(f.dir.path() / "work" / "temp" / hit.zipName / (pair.caseFileName + ".xml"),
                                    "<ZL_LIST><ZGLV>");
                }
                if (*row.box)
                    f.ui.expectMessage(row.box);
                // Taken before both loads, because the shared acts database still holds the
                // sanctions of earlier runs.
                const std::size_t sanctionsBefore = acts.sanctions().size();

                // Outside the try block: this load has to succeed, and its four cases are the ones
                // that must remain.
                if (half == PopulationHalf::Inog)
                    f.load(PopulationHalf::Local);
                Outcome outcome = Outcome::Loaded;
                try {
                    f.load(half);
                } catch (const common::RunAborted&) {
                    outcome = Outcome::Aborted;
                } catch (const std::exception&) {
                    outcome = Outcome::Error;
                }
                EXPECT_EQ(outcome, row.outcome);
                f.ui.verify();

                // Each half holds four cases of one stay each under one registry.
                const std::int64_t earlier = half == PopulationHalf::Inog ? 4 : 0;
                // A lost case leaves three of four. An out-of-territory run with a failing case
                // insert thus ends with 4 + 3 = 7 cases, 4 / 4 + 1 = 2 registries and 3 + 2 = 5
                // new sanctions; a stopped one ends with 4, 1 and 3.
                const std::int64_t stopped = outcome == Outcome::Loaded ? 3 : 0;
                EXPECT_EQ(f.count("stacion"), earlier + stopped);
                EXPECT_EQ(f.count("mtl"), earlier + stopped);
                EXPECT_EQ(f.count("reports"), earlier / 4 + (stopped ? 1 : 0));
                EXPECT_EQ(f.count("xml_files"), earlier / 4 + (stopped ? 1 : 0));
                // No service row may remain, not even where a service insert was what failed.
                EXPECT_EQ(f.count("operat"), 0);
                EXPECT_EQ(f.seen("select count(*) from stacion s where not exists (select 1 from reports r "
                                 "where r.repn = s.repn)")[0].at(0).toInt(), 0);
                // The sanctions: three of the earlier half; of the stopped one
                // none, unless it loaded without its lost case.
                const std::size_t sanctionsAfter = acts.sanctions().size();
                EXPECT_EQ(sanctionsAfter - sanctionsBefore, static_cast<std::size_t>(earlier ? 3 : 0) +
                                                                (outcome == Outcome::Loaded ? 2 : 0));
                if (row.fault == Fault::CaseInsertFails) {
                    const auto block = std::find_if(f.actLines.begin(), f.actLines.end(), [](const std::string& l) {
                        return l.starts_with("Случай не записан: ");
                    });
                    // The lost case is reported on a line between two rules of 95 signs. ASSERT
                    // guards the lines below, which dereference the neighbours of the found line.
                    ASSERT_NE(block, f.actLines.end());
                    EXPECT_EQ(*(block - 1), std::string(95, '='));
                    EXPECT_EQ(*(block + 1), std::string(95, '='));
                }
                // The list in memory must match the tables: it holds no patients of a stopped half
                // and keeps those of the earlier one.
                EXPECT_EQ(f.exchange.patients.size(), static_cast<std::size_t>(earlier + stopped));
            }
        }
    }
}
