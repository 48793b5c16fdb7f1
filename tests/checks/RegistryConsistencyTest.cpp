// Overlaps with other registries and cases presented twice, on an expertise
// database; each case seeds its rows in a transaction that it rolls back.
#include "checks/ConsistencyChecks.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include "FirebirdDb.h"
#include "OtherRegistries.h"
#include "RunRequests.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using namespace quorin::checks;

namespace {

// Dates fall in 2024 on a whole hour, and leaving out the hour gives midnight. at(3, 6) is thus 6
// March 00:00, which matters where a stay's edge is compared with the checked 10:00 and 12:00.
DateTime at(int month, int day, int hour = 0)
{
    return DateTime::fromDateTime(2024, month, day, hour, 0, 0);
}

const DateTime birth = DateTime::fromDate(1960, 5, 15);

// The checked case: ИВАНОВ ПЕТР СЕРГЕЕВИЧ, case 1 of registry 10 (hospital 1,
// round-the-clock, ОМС, March), 05.03 10:00 to 15.03 12:00, stay 1 with I20.0.
const CheckedStay checked{1, 1, "ИВАНОВ", "ПЕТР", "СЕРГЕЕВИЧ", "I20.0", birth, at(3, 5, 10), at(3, 15, 12)};

// Builds a new database file in a temporary directory and commits what the cases share, two
// hospitals. Rows seeded later stay in uncommitted transactions, so one instance can serve a whole
// table of cases.
class ExpertiseDb {
public:
    ExpertiseDb()
    {
        test::createExpertiseDb(dir / "expertise.fdb");
        connection = db::firebirdConnection({(dir / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        for (int id : {1, 2})
            db::Statement(tr, "insert into lpu (id, name) values (:id, 'ЛПУ')", "seed").set("id", id).execute();
        // Without the commit the hospitals would be rolled back with this transaction, and the
        // later transactions of the tests would not find them.
        tr.commit();
    }

    // Declared before the connection, so it is destroyed after it: the database is let go before
    // the directory that holds its file is removed.
    test::TempDir dir;
    std::unique_ptr<db::Connection> connection;
};

// One row of reports. The defaults are those of the checked case's registry, so a test spells out
// just what differs; the fields are filled by position, and {20, 2} means registry 20 of hospital
// 2 with the rest unchanged.
struct Registry {
    int repn;
    int lpu = 1;
    int tipStac = 1;
    int oplat = 1;
    DateTime dateBeg = at(3, 1);
    // Written to both see1 and see2, since the insert uses the one :see parameter twice.
    bool accepted = false;
};

// One row of stacion together with its ward stays: stay() writes a row of mtl for each entry of
// stayDiags. It has no field for the person, because stay() gives each case the checked person's
// name and birth date.
struct Case {
    int idIll;
    int repn;
    const char* nomib;
    DateTime in;
    DateTime out;
    std::vector<const char*> stayDiags = {"I20.0"};
    // The tables below expect a case with a sum here to be passed over, both as an overlap and as
    // a twin.
    std::optional<double> sumMek = std::nullopt;
};

// Writes rows through a transaction it borrows and never commits, so the transaction must outlive
// it and the rows vanish with the rollback. The methods return the object itself, which lets a
// case chain its rows in one expression.
class Seed {
public:
    explicit Seed(db::Transaction& tr) : tr_(tr) {}

    Seed& registry(const Registry& r)
    {
        db::Statement(tr_,
                      "insert into reports (repn, lpu, tip_stac, oplat, date_beg, see1, see2) "
                      "values (:repn, :lpu, :ts, :oplat, :d, :see, :see)",
                      "seed")
            .set("repn", r.repn).set("lpu", r.lpu).set("ts", r.tipStac).set("oplat", r.oplat)
            .set("d", r.dateBeg).set("see", r.accepted ? 1 : 0)
            .execute();
        return *this;
    }

    Seed& stay(const Case& c)
    {
        db::Statement(tr_,
                      "insert into stacion (id_ill, repn, nomib, family, name, father, dr, in_stac, out_stac, sum_mek) "
                      "values (:id, :repn, :nomib, 'ИВАНОВ', 'ПЕТР', 'СЕРГЕЕВИЧ', :dr, :i, :o, :mek)",
                      "seed")
            .set("id", c.idIll).set("repn", c.repn).set("nomib", c.nomib).set("dr", birth)
            .set("i", c.in).set("o", c.out).set("mek", c.sumMek)
            .execute();
        // Ward stays are numbered from 1 in the order of the diagnoses: {"I10", "I11"} becomes
        // nom_mtl 1 with I10 and nom_mtl 2 with I11. operation() relies on this, as it always
        // attaches to ward stay 1.
        for (std::size_t n = 0; n < c.stayDiags.size(); ++n)
            db::Statement(tr_,
                          "insert into mtl (id_ill, repn, nom_mtl, stac_diag) values (:id, :repn, :nom, :diag)", "seed")
                .set("id", c.idIll).set("repn", c.repn).set("nom", static_cast<int>(n + 1))
                .set("diag", c.stayDiags[n])
                .execute();
        return *this;
    }

    // The case's own row names another person than its stay gives.
    Seed& family(int idIll, const char* family)
    {
        // The row is found by id_ill alone, without the registry, so the ids of the cases within
        // one transaction have to differ.
        db::Statement(tr_, "update stacion set family = :f where id_ill = :id", "seed")
            .set("f", family).set("id", idIll)
            .execute();
        return *this;
    }

    Seed& operation(int idIll, const char* uslug, DateTime date)
    {
        db::Statement(tr_,
                      "insert into operat (id_ill, nom_mtl, uslug, date_oper) values (:id, 1, :uslug, :d)", "seed")
            .set("id", idIll).set("uslug", uslug).set("d", date)
            .execute();
        return *this;
    }

    // An empty dend leaves the price without an end date. The cost is a fixed 100, as the tests
    // vary the service, the ts and the dates, not the amount.
    Seed& tariff(int id, const char* uslug, int ts, DateTime dbeg, std::optional<DateTime> dend = std::nullopt)
    {
        db::Statement(tr_,
                      "insert into usl_cost (id, uslug, ts, cost, dbeg, dend) values (:id, :uslug, :ts, 100, :b, :e)",
                      "seed")
            .set("id", id).set("uslug", uslug).set("ts", ts).set("b", dbeg).set("e", dend)
            .execute();
        return *this;
    }

private:
    db::Transaction& tr_;
};

// The run's registry with the checked case.
void seedChecked(Seed& seed)
{
    // Case 1 takes its times from the constant that is passed to the checks, so the row and the
    // argument cannot drift apart. Ids 2 and up and registries other than 10 are left to the
    // cases.
    seed.registry({10}).stay({1, 10, "1", checked.inStac.value(), checked.outStac.value()});
}

// A row of the overlap table: seed adds to what seedChecked wrote, and half is the list of
// registry numbers handed to the check.
struct CrossCase {
    const char* what;
    std::function<void(Seed&)> seed;
    std::vector<std::int32_t> half;
    std::string message; // expected caseMessage; empty: nothing found
};

TEST(RegistryConsistency, OverlapsWithOtherRegistries)
{
    ExpertiseDb db;
    const std::string found77 = "Пересечение сроков с №77 ОМС (КС);";
    // The expected text repeats once per ward stay of the other case, hence found77 twice in the
    // first row. In these rows a neighbour is reported when its admission or discharge lies
    // strictly inside the checked stay: 6 March falls between 5 and 15 March, while an admission
    // at 15.03 12:00 equals the discharge and gives nothing.
    const CrossCase cases[] = {
        {"accepted registry of another hospital, two ward stays",
         [](Seed& s) { s.registry({20, 2, 1, 1, at(3, 1), true}).stay({2, 20, "77", at(3, 1), at(3, 6), {"I10", "I11"}}); },
         {10},
         found77 + found77},
        {"accepted registry of the hospital's day care",
         [](Seed& s) { s.registry({20, 1, 2, 6, at(3, 1), true}).stay({2, 20, "77", at(3, 14), at(3, 20)}); },
         {10},
         "Пересечение сроков с №77 ВМП (Ст.при Пол.);"},
        {"accepted registry of the same hospital and type",
         [](Seed& s) { s.registry({20, 1, 1, 1, at(3, 1), true}).stay({2, 20, "77", at(3, 1), at(3, 6)}); },
         {10},
         ""},
        {"registry of another hospital not accepted",
         [](Seed& s) { s.registry({20, 2, 1, 1, at(3, 1), false}).stay({2, 20, "77", at(3, 1), at(3, 6)}); },
         {10},
         ""},
        {"accepted registry of another month",
         [](Seed& s) { s.registry({20, 2, 1, 1, at(2, 1), true}).stay({2, 20, "77", at(3, 1), at(3, 6)}); },
         {10},
         ""},
        {"another case of the half, with a MEK sum or not",
         [](Seed& s) {
             // Both cases overlap from 10 March, but the expected text names №77 alone, because
             // case 3 carries a sum of 100.0.
             s.stay({2, 10, "77", at(3, 10), at(3, 20)}).stay({3, 10, "78", at(3, 10), at(3, 20), {"I10"}, 100.0});
         },
         {10},
         found77},
        {"admitted at the case's discharge",
         [](Seed& s) { s.stay({2, 10, "77", at(3, 15, 12), at(3, 20)}); },
         {10},
         ""},
        {"discharged at the case's admission",
         [](Seed& s) { s.stay({2, 10, "77", at(3, 1), at(3, 5, 10)}); },
         {10},
         ""},
        {"a stay around the case's whole stay", [](Seed& s) { s.stay({2, 10, "77", at(3, 1), at(3, 20)}); }, {10}, ""},
        {"no registry of the half: the accepted registries still count",
         [](Seed& s) {
             // Case 2 overlaps as well, yet with an empty half its registry 10 is not searched, so
             // №77 must be missing from the message.
             s.stay({2, 10, "77", at(3, 10), at(3, 20)});
             s.registry({20, 2, 1, 1, at(3, 1), true}).stay({3, 20, "79", at(3, 1), at(3, 6)});
         },
         {},
         "Пересечение сроков с №79 ОМС (КС);"},
    };
    for (const CrossCase& c : cases) {
        // A transaction per case, dropped without a commit at the end of the pass, so that the
        // next case can use ids 2 and 3 and registry 20 again.
        db::Transaction tr(*db.connection);
        Seed seed(tr);
        seedChecked(seed);
        c.seed(seed);
        common::CheckState state;
        // Text left from before shows that the check appends to the message instead of replacing
        // it.
        state.caseMessage = "прежнее; ";
        checkCrossRegistryOverlaps(tr, c.half, checked, state);
        EXPECT_EQ(state.caseMessage, "прежнее; " + c.message) << c.what;
        EXPECT_EQ(state.caseBlockingError, !c.message.empty()) << c.what;
    }
}

// The two flags are separate because a result can be half there: registered stands for the error
// and its message, ruler for the returned line of dashes. A priced service takes away the first
// and keeps the second.
struct PaidCase {
    const char* what;
    std::function<void(Seed&)> seed;
    std::vector<std::int32_t> half;
    bool registered;
    bool ruler;
};

TEST(RegistryConsistency, CasesPresentedTwice)
{
    ExpertiseDb db;
    // Copies the checked case's admission and discharge exactly and leaves the sum empty, so a row
    // that uses it differs from a full twin just by what it adds or by its diagnoses.
    const auto twin = [](int idIll, int repn, std::vector<const char*> diags = {"I20.0"}) {
        return Case{idIll, repn, "77", checked.inStac.value(), checked.outStac.value(), diags};
    };
    // The price rows pin which date counts. The twin's service of 6 March with a price from 1
    // January to 14 March is expected not to count, as the discharge is on 15 March; the stay's
    // own service counts with a price valid on 6 March alone, the day of the operation.
    const PaidCase cases[] = {
        {"a twin in the run's registry", [&](Seed& s) { s.stay(twin(2, 10)); }, {10}, true, true},
        {"a twin in another registry of the half",
         [&](Seed& s) { s.registry({11}).stay(twin(2, 11)); },
         {10, 11},
         true,
         true},
        {"a twin outside the half", [&](Seed& s) { s.registry({20, 2}).stay(twin(2, 20)); }, {10}, false, false},
        {"no registry of the half", [&](Seed& s) { s.stay(twin(2, 10)); }, {}, false, false},
        {"a twin with a MEK sum",
         [&](Seed& s) { s.stay({2, 10, "77", checked.inStac.value(), checked.outStac.value(), {"I20.0"}, 5.0}); },
         {10},
         false,
         false},
        {"a twin admitted an hour later",
         [&](Seed& s) { s.stay({2, 10, "77", at(3, 5, 11), checked.outStac.value()}); },
         {10},
         false,
         false},
        {"dialysis on the twin's side", [&](Seed& s) { s.stay(twin(2, 10, {"N18.5"})); }, {10}, false, false},
        {"the twin's service priced",
         [&](Seed& s) { s.stay(twin(2, 10)).operation(2, "A16.1", at(3, 6)).tariff(1, "A16.1", 1, at(1, 1)); },
         {10},
         false,
         true},
        {"the stay's own service priced",
         [&](Seed& s) { s.stay(twin(2, 10)).operation(1, "A16.1", at(3, 6)).tariff(1, "A16.1", 1, at(3, 6), at(3, 6)); },
         {10},
         false,
         true},
        {"a price for day hospitals only",
         [&](Seed& s) { s.stay(twin(2, 10)).operation(2, "A16.1", at(3, 6)).tariff(1, "A16.1", 5, at(1, 1)); },
         {10},
         true,
         true},
        {"a price that ended before the discharge",
         [&](Seed& s) { s.stay(twin(2, 10)).operation(2, "A16.1", at(3, 6)).tariff(1, "A16.1", 1, at(1, 1), at(3, 14)); },
         {10},
         true,
         true},
        {"a service without a price",
         [&](Seed& s) { s.stay(twin(2, 10)).operation(2, "A16.1", at(3, 6)).tariff(1, "A16.2", 1, at(1, 1)); },
         {10},
         true,
         true},
        {"a twin of the stay's person, the case's row naming another",
         [&](Seed& s) { s.family(1, "ПЕТРОВ").stay(twin(2, 10)); },
         {10},
         true,
         true},
    };
    const common::RunRequest fund = test::runRequest(common::Role::Fund, common::Mode::Accept);
    // Each case asked alone, and with the answers read for the half's cases.
    for (const bool halfAnswers : {false, true})
    for (const PaidCase& c : cases) {
        SCOPED_TRACE(halfAnswers ? "the half's answers" : "asked alone");
        db::Transaction tr(*db.connection);
        Seed seed(tr);
        seedChecked(seed);
        c.seed(seed);
        common::CheckState state;
        state.caseMessage = "прежнее; ";
        state.curPrNov = 1;
        // Built after the seeding, so what it reads through the transaction includes this case's
        // rows. It exists in both passes, but the first hands the check a null pointer in its
        // place.
        OtherCases others(tr, c.half);
        const auto act = checkPaidEarlier(tr, c.half, checked, state, fund, halfAnswers ? &others : nullptr);
        EXPECT_EQ(act, c.ruler ? std::vector<std::string>{std::string(74, '-')} : std::vector<std::string>{}) << c.what;
        // Here the message must be exactly the earlier text and the error list empty; the checks
        // after this block expect one error and would fail.
        if (!c.registered) {
            EXPECT_TRUE(state.checkErrors.empty()) << c.what;
            EXPECT_EQ(state.caseMessage, "прежнее; ") << c.what;
            continue;
        }
        EXPECT_EQ(state.caseMessage, "прежнее; Запись дублируется в ОМС (КС)") << c.what;
        // An assertion, not an expectation, because the lines below index the first error. A
        // failure ends the whole test, including the cases still to come.
        ASSERT_EQ(state.checkErrors.size(), 1u) << c.what;
        EXPECT_EQ(state.checkErrors[0].errorCode, 222) << c.what;
        EXPECT_EQ(state.checkErrors[0].errorText, "Запись дублируется в ОМС (КС)") << c.what;
        // The error belongs to the checked case, 1, not to its twin, 2.
        EXPECT_EQ(state.checkErrors[0].idIll, 1) << c.what;
    }
}

TEST(RegistryConsistency, TwinsInTwoRegistriesAreRegisteredOncePerRegistryAndOnlyWhereTheRunRegisters)
{
    ExpertiseDb db;
    db::Transaction tr(*db.connection);
    Seed seed(tr);
    seedChecked(seed);
    // Case 2 has two ward stays in registry 10 and case 3 has one in registry 11. Two errors are
    // expected, not three, so the ward stays of one registry collapse into one; the oplat of 7
    // gives registry 11 its own wording in the message.
    seed.registry({11, 1, 1, 7})
        .stay({2, 10, "77", checked.inStac.value(), checked.outStac.value(), {"I20.0", "I21.0"}})
        .stay({3, 11, "78", checked.inStac.value(), checked.outStac.value()});

    common::CheckState state;
    checkPaidEarlier(tr, {10, 11}, checked, state, test::runRequest(common::Role::Fund, common::Mode::Accept));
    ASSERT_EQ(state.checkErrors.size(), 2u);
    EXPECT_EQ(state.caseMessage, "Запись дублируется в ОМС (КС)Запись дублируется в Реабил. (КС)");

    // A hospital accepting registers nothing and clears the case's marks.
    common::CheckState hospital;
    hospital.caseMessage = "прежнее; ";
    // Set beforehand so that the last expectation proves the clearing; the message, in contrast,
    // must come through unchanged.
    hospital.caseSoftError = true;
    // The line of dashes is still returned, and just once although twins sit in two registries.
    EXPECT_EQ(checkPaidEarlier(tr, {10, 11}, checked, hospital, test::runRequest(common::Role::Hospital, common::Mode::Accept)).size(), 1u);
    EXPECT_TRUE(hospital.checkErrors.empty());
    EXPECT_EQ(hospital.caseMessage, "прежнее; ");
    EXPECT_FALSE(hospital.caseSoftError);
}

// Both look-ups run for every checked stay, and most people have no other
// case: for a person whose only other case has a MEK sum neither runs.
TEST(RegistryConsistency, APersonWithoutAnotherUncheckedCaseIsNotLookedUp)
{
    ExpertiseDb db;
    {
        // The inner block ends the transaction, and with it the checks' work, before the
        // connection's statements are listed.
        db::Transaction tr(*db.connection);
        Seed seed(tr);
        seedChecked(seed);
        // Times and diagnosis equal the checked case's, so the sum of 5.0 is the one thing that
        // keeps this case from being a twin.
        seed.stay({2, 10, "77", checked.inStac.value(), checked.outStac.value(), {"I20.0"}, 5.0});
        common::CheckState state;
        checkCrossRegistryOverlaps(tr, {10}, checked, state);
        EXPECT_TRUE(checkPaidEarlier(tr, {10}, checked, state, test::runRequest(common::Role::Fund, common::Mode::Accept))
                        .empty());
        EXPECT_EQ(state.caseMessage, "");
    }
    // The look-ups are recognised by this piece of their SQL, so it has to follow any change of
    // their wording. The seeding runs on the same connection, but its inserts contain no such
    // join.
    for (const auto& statement : test::preparedPlans(*db.connection))
        EXPECT_EQ(statement.sql.find("left join mtl m"), std::string::npos) << statement.sql;
}

} // namespace
