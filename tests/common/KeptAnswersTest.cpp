// Kept answers are read once per question, and the question alone sets the
// statement: one that leaves out a parameter is refused rather than answered
// with what a kept statement still holds from the question before.
#include "common/KeptAnswers.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace quorin;
using common::named;

namespace {

// A bed's type by its profiles, each value under the name `a` and `b` give it.
struct Profiles {
    std::int64_t profil;
    std::int64_t profilK;
    const char* a = "profil";
    const char* b = "profil_k";
    auto operator<=>(const Profiles&) const = default;
    auto parameters() const { return std::tuple{named(a, profil), named(b, profilK)}; }
};

struct Profile {
    std::int64_t profil;
    auto operator<=>(const Profile&) const = default;
    auto parameters() const { return std::tuple{named("profil", profil)}; }
};

struct ProfileList {
    std::vector<std::int64_t> profil;
    auto operator<=>(const ProfileList&) const = default;
    auto parameters() const { return std::tuple{named("profil", profil)}; }
};

} // namespace

TEST(KeptAnswers, EachQuestionIsReadOnceAndSetsEveryParameterOfTheStatement)
{
    auto connection = db::sqliteConnection(":memory:");
    connection->connect();
    db::Transaction tr(*connection);
    for (const char* sql : {"create table bed (profil integer, profil_k integer, tip integer)",
                            "insert into bed values (29, 12, 5)", "insert into bed values (29, 13, 6)"})
        db::Statement(tr, sql, "подготовка").execute();
    db::Statement kept(tr, "select tip from bed where profil = :profil and profil_k = :profil_k", "профиль койки");
    const auto statement = [&]() -> db::Statement& { return kept; };
    int reads = 0;
    const auto read = [&reads](db::Statement& s) {
        ++reads;
        return s.scalar().toInt();
    };

    common::KeptAnswers<std::int64_t, Profiles> tips;
    EXPECT_EQ(tips({.profil = 29, .profilK = 12}, statement, read), 5);
    EXPECT_EQ(tips({.profil = 29, .profilK = 13}, statement, read), 6);
    EXPECT_EQ(tips({.profil = 29, .profilK = 12}, statement, read), 5);
    EXPECT_EQ(reads, 2);

    // A question without PROFIL_K, the kept statement set to 13 before it.
    common::KeptAnswers<std::int64_t, Profile> byProfile;
    EXPECT_THROW(byProfile({29}, statement, read), db::DbError);
    // A name the statement does not have.
    EXPECT_THROW(tips({.profil = 29, .profilK = 14, .b = "bed_id"}, statement, read), db::DbError);
    // A name given twice would leave another parameter unset.
    EXPECT_THROW(tips({.profil = 29, .profilK = 15, .b = "profil"}, statement, read), std::logic_error);
    EXPECT_EQ(reads, 2);
}

// A list sets the parameters of its name numbered from 1, and a list of
// another length is another question, read from a statement made for it.
TEST(KeptAnswers, AListSetsItsNumberedParameters)
{
    auto connection = db::sqliteConnection(":memory:");
    connection->connect();
    db::Transaction tr(*connection);
    for (const char* sql : {"create table bed (profil integer, tip integer)", "insert into bed values (29, 5)",
                            "insert into bed values (30, 6)"})
        db::Statement(tr, sql, "подготовка").execute();
    db::Statement one(tr, "select sum(tip) from bed where profil in (:profil1)", "профили коек");
    db::Statement two(tr, "select sum(tip) from bed where profil in (:profil1, :profil2)", "профили коек");
    int reads = 0;
    const auto read = [&reads](db::Statement& s) {
        ++reads;
        return s.scalar().toInt();
    };
    common::KeptAnswers<std::int64_t, ProfileList> tips;
    const auto sized = [&](std::size_t n) { return [&, n]() -> db::Statement& { return n == 1 ? one : two; }; };
    EXPECT_EQ(tips({{29, 30}}, sized(2), read), 11);
    EXPECT_EQ(tips({{30}}, sized(1), read), 6);
    EXPECT_EQ(tips({{29}}, sized(1), read), 5);
    EXPECT_EQ(tips({{29, 30}}, sized(2), read), 11);
    EXPECT_EQ(reads, 3);
    // A list shorter than the statement's parameters.
    EXPECT_THROW(tips({{31}}, sized(2), read), db::DbError);
}
