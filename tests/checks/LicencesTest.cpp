/*
 * Exercises the licence warning and the licence period test on a scratch Firebird database filled
 * row by row. LicenceDb opens the database and one transaction; licence() inserts through it, and
 * the same uncommitted transaction is then handed to warnExpiringLicences or openLic, so both read
 * what was just inserted. The warning is checked as returned lines and as the box the scripted UI
 * recorded, while the list from openLic goes on to isInLicencePeriod. Expected boxes are announced
 * before the call and verify() follows it.
 */
#include "checks/Licences.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/ScriptedUi.h"

#include "FirebirdDb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace quorin::checks;

namespace {

DateTime date(int year, int month, int day)
{
    return DateTime::fromDate(year, month, day);
}

class LicenceDb {
public:
    LicenceDb()
    {
        test::createExpertiseDb(dir / "expertise.fdb");
        connection = db::firebirdConnection({(dir / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        tr = std::make_unique<db::Transaction>(*connection);
        // The blanks after the first name are gone in the expected "Кардиология. Окончание
        // лицензии", so the name has to be trimmed before the full stop is added.
        for (auto [code, name] : {std::pair{3, "Кардиология  "}, std::pair{4, "Неврология"}, std::pair{5, "Хирургия"}})
            db::Statement(*tr, "insert into profil (tip_prof, name) values (:p, :n)", "seed")
                .set("p", code).set("n", name).execute();
    }
    void licence(int lpu, int ts, int profile, int mz, DateTime begin, std::optional<DateTime> end)
    {
        // Values are bound by name, so their order need not follow the columns. An end of nullopt
        // leaves date_end null.
        db::Statement(*tr,
                      "insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, vozrast, date_beg, date_end) "
                      "values (:lpu, :prf, :ts, :mz, 1, :b, :e)",
                      "seed")
            .set("lpu", lpu).set("prf", profile).set("ts", ts).set("mz", mz).set("b", begin).set("e", end)
            .execute();
    }

    // Members are destroyed in reverse order: the transaction, then the connection, then the
    // folder that holds the database file.
    test::TempDir dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> tr;
};

TEST(Licences, LicencesEndingWithinThirtyDaysOfTheReceptionAreListedAndShown)
{
    LicenceDb db;
    const DateTime reception = date(2024, 3, 5);
    // From 5 March there are 26 days to the 31st and 4 more to 4 April, which makes 30 and is
    // still warned about. Each of the other rows misses by one condition.
    db.licence(7, 1, 3, 1, date(2023, 1, 1), date(2024, 4, 4));  // 30 days after
    db.licence(7, 1, 4, 1, date(2023, 1, 1), date(2024, 4, 5));  // 31 days after
    db.licence(7, 1, 5, 1, date(2023, 1, 1), std::nullopt);      // no end
    db.licence(7, 2, 5, 1, date(2023, 1, 1), date(2024, 3, 10)); // another hospital type
    db.licence(8, 1, 5, 1, date(2023, 1, 1), date(2024, 3, 10)); // another hospital
    db.licence(7, 1, 5, 2, date(2023, 1, 1), date(2024, 3, 10)); // a kind not warned about
    db.licence(7, 1, 5, 3, date(2024, 3, 6), date(2024, 3, 10)); // not valid yet
    db.licence(7, 1, 5, 3, date(2023, 1, 1), date(2024, 3, 4));  // ended the day before

    ui::ScriptedUi ui;
    ui.expectMessage("Кардиология");
    const auto act = warnExpiringLicences(*db.tr, 7, common::StacType::RoundTheClock, reception, ui);
    ui.verify();
    // The heading comes first in the returned lines, but the box text leaves it out and ends its
    // line with a line feed.
    EXPECT_EQ(act, (std::vector<std::string>{"Обнаружены заканчивающиеся лицензии:",
                                             "Кардиология. Окончание лицензии: 04.04.2024"}));
    ASSERT_EQ(ui.messages().size(), 1u);
    const auto& box = ui.messages()[0].request;
    EXPECT_EQ(box.caption, "Внимание, обнаружены заканчивающиеся лицензии...");
    EXPECT_EQ(box.text, "Кардиология. Окончание лицензии: 04.04.2024\n");
    EXPECT_EQ(box.icon, ui::MessageIcon::Information);
    EXPECT_EQ(ui.beeps(), 1);

    // A licence ending on the reception day is listed with the others; none
    // gives neither lines nor a box.
    db.licence(7, 4, 4, 3, date(2023, 1, 1), reception);
    db.licence(7, 4, 5, 1, date(2023, 1, 1), date(2024, 3, 20));
    ui::ScriptedUi dayCare;
    dayCare.expectMessage();
    const auto both = warnExpiringLicences(*db.tr, 7, common::StacType::DayHospital, reception, dayCare);
    ASSERT_EQ(both.size(), 3u);
    // The lines after the heading are sorted, so the test does not depend on the order in which
    // the query yields them; the box must still follow the returned order.
    std::vector<std::string> listed(both.begin() + 1, both.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Неврология. Окончание лицензии: 05.03.2024",
                                                "Хирургия. Окончание лицензии: 20.03.2024"}));
    EXPECT_EQ(dayCare.messages()[0].request.text, both[1] + "\n" + both[2] + "\n");
    ui::ScriptedUi none;
    EXPECT_TRUE(warnExpiringLicences(*db.tr, 7, common::StacType::AtHome, reception, none).empty());
    none.verify();
    EXPECT_EQ(none.beeps(), 0);
}

TEST(Licences, ADayIsInAPeriodFromItsFirstToItsLastDay)
{
    LicenceDb db;
    db.licence(7, 1, 3, 1, date(2024, 2, 1), date(2024, 2, 10));
    db.licence(7, 1, 3, 1, date(2024, 1, 1), date(2024, 1, 10));
    db.licence(7, 1, 3, 1, date(2024, 3, 1), std::nullopt);
    db.licence(7, 2, 3, 1, date(2024, 1, 11), date(2024, 1, 31)); // another hospital type
    const auto lic = openLic(*db.tr, 7, common::StacType::RoundTheClock, 3);
    ASSERT_EQ(lic.size(), 3u);
    // The periods went in as February, January, March, so the list does not keep the order of
    // insertion: the earliest start leads.
    EXPECT_EQ(lic[0].DB, date(2024, 1, 1));

    struct Case {
        DateTime day;
        bool inside;
    };
    // 11 January is covered only by the row of hospital type 2, so its false also shows that
    // openLic left that row out. The period from 1 March is loaded, yet not even its first day
    // counts as inside.
    const Case cases[] = {
        {date(2023, 12, 31), false}, {date(2024, 1, 1), true},  {date(2024, 1, 10), true},
        {date(2024, 1, 11), false},  {date(2024, 2, 1), true},  {date(2024, 2, 10), true},
        {date(2024, 2, 11), false},  {date(2024, 3, 1), false}, // no end: never
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInLicencePeriod(lic, c.day), c.inside) << c.day.toDateText();
}

} // namespace
