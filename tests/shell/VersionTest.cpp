/*
 * Pins down how a four-part file version becomes the version shown to users, and the exact texts
 * that carry it. The first test feeds the output of fileVersionText into programVersion, so the
 * two must agree on the format; the second fixes the caption and the report line for a known date.
 */
#include "shell/Version.h"

#include <gtest/gtest.h>

using namespace quorin::shell;
using quorin::DateTime;
using quorin::os::FileVersion;

TEST(Version, ProgramVersionFromTheFileVersion)
{
    struct Case {
        FileVersion version;
        const char* fileText;
        const char* program;
    };
    // The third number is 28 * 2 = 56, plus 1 when the revision reaches 32768. Going back, an even
    // number is halved (56 gives 28) and an odd one is kept (57 stays 57). The largest input gives
    // 65535 * 2 + 1 = 131071.
    const Case cases[] = {
        {{7, 12, 28, 0}, "7.12.56", "7.12.28"},
        {{7, 12, 28, 40000}, "7.12.57", "7.12.57"}, // a revision of 32768 or more makes the number odd
        {{7, 12, 28, 32767}, "7.12.56", "7.12.28"},
        {{7, 12, 28, 32768}, "7.12.57", "7.12.57"},
        {{1, 0, 0, 0}, "1.0.0", "1.0.0"},
        {{2, 3, 65535, 65535}, "2.3.131071", "2.3.131071"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileText);
        EXPECT_EQ(fileVersionText(c.version), c.fileText);
        EXPECT_EQ(programVersion(fileVersionText(c.version)), c.program);
    }
    // Only the third number changes; a fourth one stays, texts without it stay whole.
    EXPECT_EQ(programVersion("7.12.56.3"), "7.12.28.3");
    EXPECT_EQ(programVersion("7.12"), "7.12");
    EXPECT_EQ(programVersion(""), "");
    EXPECT_EQ(programVersion("7.12.x"), "7.12.x");
}

TEST(Version, CaptionAndVersionLineCarryTheExecutableDate)
{
    const DateTime date = DateTime::fromDateTime(2024, 3, 5, 14, 30, 0);
    // The caption has a blank before its closing bracket and the version line has none. Both pad
    // day and month to two digits and drop the time.
    EXPECT_EQ(captionWithVersion("Приём отчётов", "7.12.28", date), "Приём отчётов (v.7.12.28 от 05.03.2024 )");
    EXPECT_EQ(versionLine("7.12.28", date), "Версия Quorin, на которой сформирован данный отчет: v.7.12.28 от 05.03.2024");
}
