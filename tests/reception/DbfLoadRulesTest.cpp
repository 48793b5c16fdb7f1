// The rules by which the DBF load turns a package's values into columns.
#include "reception/DbfLoadRules.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::reception;
using common::StacType;

TEST(DbfLoadRules, DiagnosisCodesAndPolicies)
{
    // A dot in the fourth place goes, as in "K35.", while "i2." keeps its dot in the third. Places
    // count characters, not bytes: the Cyrillic "т2." already takes four bytes in UTF-8.
    const std::pair<const char*, const char*> codes[] = {
        {"K35.", "K35"}, {"i20.", "I20"}, {"I20.0", "I20.0"}, {"i2", "I2"}, {"i2.", "I2."}, {"", ""},
        {"т20.", "Т20"}, {"т2.", "Т2."}};
    for (const auto& [in, out] : codes)
        EXPECT_EQ(dbfDiagnosisCode(in), out) << in;
    // The codes turned into "0" are recognised with spaces on either side, and blank input gives
    // "0" too. A code that stays comes back as it was: " 45" keeps its leading space.
    const std::pair<const char*, const char*> policies[] = {
        {" 14", "0"}, {"2216 ", "0"}, {" 2566", "0"}, {"1775", "0"}, {"  ", "0"}, {"", "0"}, {"2778", "2778"},
        {" 45", " 45"}};
    for (const auto& [in, out] : policies)
        EXPECT_EQ(dbfPolicy(in), out) << in;
}

TEST(DbfLoadRules, KindOfCare)
{
    struct Case {
        std::optional<std::int64_t> vidPom;
        std::int64_t oplat;
        StacType type;
        int stored;
    };
    // A given 5 or 31 is kept, while 0, 1 and null are worked out afresh. Day polyclinic and home
    // care then give 13 whatever the oplat tried; the other two types give 31 for oplat 1 or 5 and
    // 32 for 6 or 7.
    const Case cases[] = {
        {5, 1, StacType::RoundTheClock, 5},     {31, 6, StacType::AtHome, 31},
        {0, 1, StacType::RoundTheClock, 31},    {1, 5, StacType::DayHospital, 31},
        {std::nullopt, 6, StacType::RoundTheClock, 32}, {0, 7, StacType::DayHospital, 32},
        {0, 1, StacType::DayPolyclinic, 13},    {std::nullopt, 6, StacType::AtHome, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbfKindOfCare(c.vidPom, c.oplat, c.type), c.stored) << c.oplat << " " << static_cast<int>(c.type);
}

TEST(DbfLoadRules, DocumentFormat)
{
    struct Case {
        std::optional<std::int64_t> dokument;
        std::optional<std::int64_t> fDocs;
        const char* seria;
        const char* number;
        bool suspect;
    };
    // When fDocs is present it outranks dokument: with 1 and 9 the series "XX" passes. Kind 1
    // needs a series like "37 01" and six or seven digits, with no spaces trimmed. Kind 5 needs a
    // number that is more than blanks and a dash.
    const Case cases[] = {
        {1, std::nullopt, "37 01", "123456", false}, {3, 1, "37 01", "1234567", false},
        {1, std::nullopt, "3701", "123456", true},   {1, std::nullopt, "37-01", "123456", true},
        {1, std::nullopt, "37 0a", "123456", true},  {1, std::nullopt, "37 01", "12345", true},
        {1, std::nullopt, "37 01", "12345678", true}, {1, std::nullopt, "37 01", " 123456", true},
        {1, std::nullopt, "37 01", "12345a", true},  {1, 9, "XX", "1", false},
        {14, std::nullopt, "XX", "1", false},        {5, std::nullopt, "", " - ", true},
        {5, std::nullopt, "", "", true},             {5, std::nullopt, "", "77", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDocumentFormatSuspect(c.dokument, c.fDocs, c.seria, c.number), c.suspect)
            << c.seria << "|" << c.number << "|";
}

TEST(DbfLoadRules, NewbornLimitAndCode)
{
    // The limit is the same day of the next month, or that month's last day when it is shorter: 31
    // January gives 29 February in 2020 and 28 February in 2021.
    const std::pair<DateTime, DateTime> limits[] = {
        {DateTime::fromDate(2020, 3, 15), DateTime::fromDate(2020, 4, 15)},
        {DateTime::fromDate(2020, 12, 15), DateTime::fromDate(2021, 1, 15)},
        {DateTime::fromDate(2020, 1, 31), DateTime::fromDate(2020, 2, 29)},
        {DateTime::fromDate(2021, 1, 31), DateTime::fromDate(2021, 2, 28)},
        {DateTime::fromDate(2021, 3, 31), DateTime::fromDate(2021, 4, 30)},
    };
    for (const auto& [birth, limit] : limits)
        EXPECT_EQ(newbornLimit(birth), limit) << birth.toDateText();
    // The digits join up as 2, day 05, month 03, year 20 and 12.
    EXPECT_EQ(newbornCode(2, DateTime::fromDate(2020, 3, 5), 12), 205032012);
}
