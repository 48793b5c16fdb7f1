/*
 * Checks the insertion of a versions block into a text act, and the helper that shapes the text of
 * the current versions for it. A test writes an act as CP1251 lines into a temporary directory,
 * has insertVersionBanner change the file in place, and compares the whole file with lines encoded
 * the same way. A line that is missing, extra or out of place therefore fails the comparison, as
 * does a changed line ending.
 */
#include "common/VersionBanner.h"
#include "platform/text/Codepage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorin::common;
using quorin::test::readFile;
using quorin::test::TempDir;
using quorin::test::writeFile;

namespace {

// 71 stars are exactly the width of the repeat notice, so its frame lines up with it.
const std::string dashes(52, '-');
const std::string stars(71, '*');

// The last line ends in CR LF too, so an expected file must have its closing line break.
std::string onDisk(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines)
        bytes += quorin::text::toCp1251(line) + "\r\n";
    return bytes;
}

// Six lines are just enough for the repeat notice when forming: 6 lines and a banner of 5 make 11,
// and the notice goes in at index 11, the very end.
const std::vector<std::string> act = {"АКТ первичного технологического контроля", "ЛПУ: 25", "Период: 03.2024",
                                      "Случаев: 10", "Сумма: 1 500.00р.", "Итого"};

} // namespace

TEST(VersionBanner, AcceptingPutsTheReceivedFilesVersionsFirst)
{
    TempDir dir;
    writeFile(dir / "act.txt", onDisk(act));
    insertVersionBanner(dir / "act.txt", 1, "7.12.28/1.45", "7.12.27/1.44", true, false);
    EXPECT_EQ(readFile(dir / "act.txt"), onDisk({act[0], dashes,
                                                 "Версии, при которых рассчитывался принимаемый файл: ",
                                                 "Программы Quorin: 7.12.27", "Базы данных: 1.44", dashes,
                                                 "Текущие рассчёты осуществлялись на версиях: ",
                                                 "Программы Quorin: 7.12.28", "Базы данных: 1.45", dashes, act[1],
                                                 act[2], act[3], act[4], act[5]}));
}

TEST(VersionBanner, FormingShowsTheCurrentVersionsOnly)
{
    // The received versions are passed here to show that they are ignored when the accepting flag
    // is false.
    TempDir dir;
    writeFile(dir / "act.txt", onDisk(act));
    // A versions text without "/" is all database version.
    insertVersionBanner(dir / "act.txt", 1, "1.45", "ignored/when forming", false, false);
    EXPECT_EQ(readFile(dir / "act.txt"),
              onDisk({act[0], dashes, "Текущие рассчёты осуществлялись на версиях: ", "Программы Quorin: ",
                      "Базы данных: 1.45", dashes, act[1], act[2], act[3], act[4], act[5]}));
}

TEST(VersionBanner, ARepeatRegistryGetsItsNoticeAtLinePlusTen)
{
    const std::string notice = "*********  РЕЕСТР ОПРЕДЕЛЕН КАК ПОВТОРНЫЙ (С ИСПРАВЛЕНИЯМИ)  **********";
    TempDir dir;
    writeFile(dir / "act.txt", onDisk(act));
    insertVersionBanner(dir / "act.txt", 1, "7.12.28/1.45", "/", true, true);
    EXPECT_EQ(readFile(dir / "act.txt"),
              onDisk({act[0], dashes, "Версии, при которых рассчитывался принимаемый файл: ", "Программы Quorin: ",
                      "Базы данных: ", dashes, "Текущие рассчёты осуществлялись на версиях: ",
                      "Программы Quorin: 7.12.28", "Базы данных: 1.45", dashes, act[1], stars, notice, stars,
                      act[2], act[3], act[4], act[5]}));

    // The act is written afresh because the call above changed it in place.
    writeFile(dir / "act.txt", onDisk(act));
    insertVersionBanner(dir / "act.txt", 1, "7.12.28/1.45", "", false, true);
    EXPECT_EQ(readFile(dir / "act.txt"),
              onDisk({act[0], dashes, "Текущие рассчёты осуществлялись на версиях: ", "Программы Quorin: 7.12.28",
                      "Базы данных: 1.45", dashes, act[1], act[2], act[3], act[4], act[5], stars, notice, stars}));
}

TEST(VersionBanner, AShortOrMissingActIsAnErrorAndStaysUntouched)
{
    TempDir dir;
    const std::string shortAct = onDisk({"АКТ", "ЛПУ: 25"});
    writeFile(dir / "act.txt", shortAct);
    // Two lines and a banner of five make 7, so there is no index 11 for the notice.
    EXPECT_THROW(insertVersionBanner(dir / "act.txt", 1, "7/1", "", false, true), std::out_of_range);
    EXPECT_THROW(insertVersionBanner(dir / "act.txt", 3, "7/1", "", false, false), std::out_of_range);
    // Equal bytes after both failures show that the error comes before anything is written, with
    // no half-inserted banner left.
    EXPECT_EQ(readFile(dir / "act.txt"), shortAct);
    EXPECT_THROW(insertVersionBanner(dir / "missing.txt", 1, "7/1", "", false, false), std::runtime_error);
}

// A run that never read the database's version prints its program version
// as the program's, not the database's.
TEST(VersionBanner, AProgramVersionAloneIsTheProgramsInTheBanner)
{
    EXPECT_EQ(bannerCalcVersions("7.12.28/1.45"), "7.12.28/1.45");
    // The added slash matters: without one, insertVersionBanner would print the text as the
    // database version.
    EXPECT_EQ(bannerCalcVersions("7.12.28"), "7.12.28/");
    EXPECT_EQ(bannerCalcVersions(""), "");

    TempDir dir;
    writeFile(dir / "act.txt", onDisk(act));
    insertVersionBanner(dir / "act.txt", 1, bannerCalcVersions("7.12.28"), "", false, false);
    EXPECT_EQ(readFile(dir / "act.txt"),
              onDisk({act[0], dashes, "Текущие рассчёты осуществлялись на версиях: ", "Программы Quorin: 7.12.28",
                      "Базы данных: ", dashes, act[1], act[2], act[3], act[4], act[5]}));
}
