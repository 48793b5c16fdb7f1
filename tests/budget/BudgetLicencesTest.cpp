// The budget act's warning about the hospital's licences that end soon.
#include "BudgetFixture.h"
#include "budget/BudgetLicences.h"
#include "platform/db/Transaction.h"

using namespace quorin;
using namespace quorin::test;

namespace {

// One row of pass_lpu. The kind goes into the column mz, and the dates are passed as text in
// day.month.year order.
struct Licence {
    int profile;
    int mz;
    const char* begin;
    const char* end;
};

} // namespace

// A licence is listed when it has begun by the reception date and ends from that day to 30 days
// later, both ends included. From 05.03, 26 days lead to 31.03 and four more to 04.04, so 05.04 is
// out. The same licences go into the act and into one message box.
TEST(BudgetLicences, LicencesOfKindsTwoAndThreeEndingWithinThirtyDaysAreWrittenAndShown)
{
    const std::string head = "Обнаружены заканчивающиеся лицензии:";
    struct Case {
        const char* name;
        std::vector<Licence> licences;
        std::vector<std::string> act; // also the box's lines
    };
    // The reception date is 05.03.2021.
    const std::vector<Case> cases = {
        {"30 days after the reception", {{3, 2, "01.01.2020", "04.04.2021"}},
         {head, "Кардиология. Окончание лицензии: 04.04.2021"}},
        {"31 days after the reception", {{3, 2, "01.01.2020", "05.04.2021"}}, {}},
        {"ending on the reception date", {{3, 3, "01.01.2020", "05.03.2021"}},
         {head, "Кардиология. Окончание лицензии: 05.03.2021"}},
        {"ended the day before", {{3, 2, "01.01.2020", "04.03.2021"}}, {}},
        {"starting after the reception", {{3, 2, "06.03.2021", "10.03.2021"}}, {}},
        {"kind 1 is the reception's alone", {{3, 1, "01.01.2020", "10.03.2021"}}, {}},
        {"two licences", {{3, 2, "01.01.2020", "10.03.2021"}, {4, 3, "01.01.2020", "20.03.2021"}},
         {head, "Кардиология. Окончание лицензии: 10.03.2021", "Неврология. Окончание лицензии: 20.03.2021"}},
    };
    BudgetFixture f;
    // The trailing blanks must be gone from the output, where the full stop follows the name
    // directly.
    f.exec("insert into profil (tip_prof, name) values (3, 'Кардиология  ')");
    f.exec("insert into profil (tip_prof, name) values (4, 'Неврология')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and its database serve all the cases, so the licences of the previous case
        // have to go first.
        f.exec("delete from pass_lpu");
        for (const Licence& l : c.licences)
            f.exec("insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, vozrast, date_beg, date_end) values (7, " +
                   std::to_string(l.profile) + ", 1, " + std::to_string(l.mz) + ", 1, '" + l.begin + "', '" + l.end +
                   "')");
        // A script of its own for each case keeps the count of messages and beeps from adding up.
        ui::ScriptedUi ui;
        if (!c.act.empty())
            ui.expectMessage();
        // Built by hand so that the box goes to this case's script and not to the fixture's.
        reception::ReceptionContext own(f.request, f.run, f.dm, ui);
        db::Transaction t(*f.dm.ibdb());
        own.ibtr = &t;
        // Each case's act takes a name of its own beside the earlier ones.
        own.act.create(f.folder() / "act.txt");
        const auto act = own.act.path();
        budget::BudgetRun run{own, f.stages, {}};
        auto stage = budget::budgetStageOf(run);
        budget::listExpiringLicences(stage);
        own.act.close();

        auto lines = readActLines(act);
        // The heading keeps its place and only the licences are sorted. An empty act has no
        // heading to skip, and stepping past its end would be undefined.
        std::sort(lines.begin() + (lines.empty() ? 0 : 1), lines.end()); // the query sets no order
        EXPECT_EQ(lines, c.act);
        ui.verify();
        EXPECT_EQ(ui.beeps(), c.act.empty() ? 0 : 1);
        if (c.act.empty())
            continue;
        ASSERT_EQ(ui.messages().size(), 1u);
        const auto& box = ui.messages()[0].request;
        EXPECT_EQ(box.caption, "Внимание, обнаружены заканчивающиеся лицензии...");
        EXPECT_EQ(box.icon, ui::MessageIcon::Information);
        std::string text;
        // Read afresh in file order, not from the sorted lines, because the box must list the
        // licences in the same order as the act and without the heading.
        for (const std::string& line : readActLines(act))
            if (line != head)
                text += line + "\n";
        EXPECT_EQ(box.text, text);
    }
}
