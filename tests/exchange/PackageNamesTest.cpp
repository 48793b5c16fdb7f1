/*
 * Checks how package names are matched and taken apart, on strings alone and without a folder. The
 * first test crosses the masks of each role and mode with one list of names, so a name a case does
 * not list has to be refused. The second cuts names into the codes of the two parties, then checks
 * the helpers for the period and the hospital number.
 */
#include "exchange/FileKinds.h"
#include "exchange/PackageNames.h"
#include "platform/os/FileNames.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::exchange;
using common::Mode;
using common::PaymentKind;
using common::Role;

TEST(PackageNames, TheMasksOfEachRoleAndModeFindTheirPackagesWhateverTheCase)
{
    // Names of March 2021 as the parties write them.
    const std::string fromFundToInsurer1 = "HS45001M450001_21031.ZIP";
    const std::string fromFundToInsurer2 = "HS45002M450001_21031.ZIP";
    const std::string fromFundToFund = "HT45M450001_21031.ZIP";
    const std::string fromHospital = "HM450001T45_21031.ZIP";
    const std::string fromHospitalToInsurer = "HM450001S45001_21031.ZIP";
    // This name and the next are in no `finds` list: one has the period 2102 instead of 2103, the
    // other a leading R that plain masks must not take.
    const std::string ofFebruary = "HM450001T45_21021.ZIP";
    const std::string repeat = "RHS45001M450001_21031.ZIP";
    struct Case {
        Role role;
        Mode mode;
        std::vector<std::string> finds;
    };
    const Case cases[] = {
        {Role::Fund, Mode::Accept, {fromHospital, fromHospitalToInsurer}},
        {Role::FirstInsurer, Mode::Accept, {fromFundToInsurer1}},
        {Role::SecondInsurer, Mode::Accept, {fromFundToInsurer2}},
        {Role{2989}, Mode::Accept, {fromFundToInsurer1, fromFundToInsurer2, fromFundToFund}},
        {Role::Hospital, Mode::Accept, {fromFundToInsurer1, fromFundToInsurer2, fromFundToFund}},
        {Role::Hospital, Mode::Form, {fromHospital, fromHospitalToInsurer}},
        {Role::FirstInsurer, Mode::Form,
         {fromFundToInsurer1, fromFundToInsurer2, fromFundToFund, fromHospital, fromHospitalToInsurer}},
    };
    const std::vector<std::string> names = {fromFundToInsurer1, fromFundToInsurer2, fromFundToFund, fromHospital,
                                            fromHospitalToInsurer, ofFebruary, repeat};
    for (const auto& c : cases) {
        const auto masks = packageMasks(c.role, c.mode, PaymentKind::Oms, 3, "2021");
        // Ends the test here if there are no masks, since they are dereferenced below.
        ASSERT_TRUE(masks);
        for (const auto& name : names) {
            const bool expected = std::find(c.finds.begin(), c.finds.end(), name) != c.finds.end();
            std::string lower = name;
            for (auto& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(os::matchesMask(name, masks->plain), expected) << masks->plain << " / " << name;
            EXPECT_EQ(os::matchesMask(lower, masks->plain), expected) << masks->plain << " / " << lower;
            // The repeat mask has to find the same packages with an R in front. For the name that
            // already has one this gives RRHS..., which must not match.
            EXPECT_EQ(os::matchesMask("R" + name, masks->repeat), expected) << masks->repeat << " / R" << name;
        }
    }
    // HS45001M450001_21031.ZIP fits this mask: `?` takes S, the four `?` take 0001 and `*` takes
    // the last 1.
    EXPECT_EQ(packageMasks(Role::FirstInsurer, Mode::Accept, PaymentKind::Oms, 3, "2021")->plain,
              "H?45001M45????_2103*.ZIP");
    EXPECT_EQ(packageMasks(Role::Fund, Mode::Accept, PaymentKind::Rehab, 11, "2021")->repeat, "RBM??*???*_2111*.ZIP");
    EXPECT_EQ(packageMasks(Role::Hospital, Mode::Accept, PaymentKind::Vmp, 3, "2021")->plain,
              "T?45***M45????_2103*.ZIP");
    // These payment kinds have no packages, so the result is empty rather than a mask that finds
    // nothing.
    for (const auto kind : {PaymentKind::Budget, PaymentKind::Paid, PaymentKind::Dms, PaymentKind::Other})
        EXPECT_FALSE(packageMasks(Role::Fund, Mode::Accept, kind, 3, "2021"));
}

TEST(PackageNames, PartyCodesAreCutAfterTheKindLetters)
{
    struct Case {
        const char* name;
        bool repeat;
        const char* first;
        const char* second;
    };
    // A plain name loses one leading letter and a repeat name two; the rest, up to the underscore,
    // is split before the second party's letter. Cutting HS45001M450001 as a repeat name drops HS,
    // so the first code is left as 45001 without its kind letter.
    const Case cases[] = {
        {"HM450001T45_21031.ZIP", false, "M450001", "T45"},
        {"HS45001M450001_21031.ZIP", false, "S45001", "M450001"},
        {"HT45M450001_21031.ZIP", false, "T45", "M450001"},
        {"RHS45001M450001_21031.ZIP", true, "S45001", "M450001"},
        {"HS45001M450001_21031.ZIP", true, "45001", "M450001"}, // a plain name cut as a repeat one
        {"HMM450001_21031.ZIP", false, "M", "M450001"},
        {"H_21031.ZIP", false, "", ""},
    };
    for (const auto& c : cases) {
        const PartyCodes codes = cutPartyCodes(c.name, c.repeat);
        EXPECT_EQ(codes.first, c.first) << c.name;
        EXPECT_EQ(codes.second, c.second) << c.name;
    }
    EXPECT_EQ(periodPart(3, "2021"), "2103");
    EXPECT_EQ(periodPart(12, "2021"), "2112");
    EXPECT_EQ(hospitalCodeNumber("M450001"), 450001);
    // The number is given only for an M followed by nothing but digits; a trailing letter, a sign
    // or another kind letter gives no value.
    EXPECT_EQ(hospitalCodeNumber("M4500AB"), std::nullopt);
    EXPECT_EQ(hospitalCodeNumber("M-45"), std::nullopt);
    EXPECT_EQ(hospitalCodeNumber("S45001"), std::nullopt);
}
