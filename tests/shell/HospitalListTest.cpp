/*
 * Checks the in-memory rules of the hospital list: the mark shown for a role and two counts, the
 * choice of hospitals by those marks, and the path of a hospital's folder. The mark texts tested
 * first are what the filters of MarkedLpus then read.
 */
#include "shell/HospitalList.h"

#include <gtest/gtest.h>

using namespace quorin::shell;

TEST(HospitalList, UploadMarks)
{
    struct Case { int who; std::optional<std::int64_t> count, uploaded; const char* mark; };
    // With 3 registries, 2 uploaded give V+, 3 give V, and 0 or no value gives +. Without
    // registries the mark is empty.
    const Case cases[] = {
        {2, 3, 2, "V+"},
        {2, 3, 3, "V"},
        {2, 3, 0, "+"},
        {2, 3, std::nullopt, "+"},
        {2, 0, 0, ""},
        {2, std::nullopt, std::nullopt, ""},
        {1, 3, 2, ""},     // the hospital role never shows marks
        {2778, 2, 2, "V"}, // insurers see them like the fund
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadMark(quorin::common::Role{c.who}, c.count, c.uploaded), c.mark) << c.who;
}

TEST(HospitalList, MarkingMenuItems)
{
    const std::vector<HospitalRow> rows = {
        {1, "", ""}, {2, "+", ""}, {3, "V", "V+"}, {4, "V", "V"}, {10, "V+", "+"},
    };
    struct Case { MarkFilter filter; std::set<std::string> marked; };
    // A filter looks for a plus in the marks, so V+ counts as not uploaded. Hospital 3 has V and
    // V+: the out-of-territory filter takes it, the local one does not.
    const Case cases[] = {
        {MarkFilter::All, {"1", "2", "3", "4", "10"}},
        {MarkFilter::NotUploaded, {"2", "3", "10"}},
        {MarkFilter::NotUploadedMest, {"2", "10"}},
        {MarkFilter::NotUploadedInog, {"3", "10"}},
    };
    for (const auto& c : cases) {
        MarkedLpus marks;
        size_t repaints = 0;
        marks.mark(rows, c.filter, [&](size_t) { ++repaints; });
        EXPECT_EQ(marks.ids(), c.marked) << static_cast<int>(c.filter);
        // The callback runs once for each row, including rows the filter leaves unmarked.
        EXPECT_EQ(repaints, rows.size());
    }
}

TEST(HospitalList, MarksAreNeverAddedTwiceAndCanBeCleared)
{
    const std::vector<HospitalRow> rows = {{1, "+", ""}, {2, "V", ""}};
    MarkedLpus marks;
    marks.mark(rows, MarkFilter::All);
    marks.mark(rows, MarkFilter::NotUploadedMest);
    // The second filter picks hospital 1 alone. A size of 2 shows that marking adds to earlier
    // marks and skips those already there, whereas add() throws for them.
    EXPECT_EQ(marks.size(), 2u);
    marks.toggle(2);
    EXPECT_FALSE(marks.contains(2));
    marks.toggle(2);
    EXPECT_TRUE(marks.contains(2));
    EXPECT_THROW(marks.add(1), std::logic_error);
    marks.clear();
    EXPECT_TRUE(marks.empty());
}

TEST(HospitalList, FolderFindingPath)
{
    EXPECT_EQ(findFolderPath("D:\\reg\\", "2024", 3, "GB1"), "D:\\reg\\2024\\03_2024\\GB1");
    // The year is appended directly to the root, so the root's trailing separator decides whether
    // the year becomes a folder of its own.
    EXPECT_EQ(findFolderPath("D:\\reg", "2024", 3, "GB1"), "D:\\reg2024\\03_2024\\GB1");
    EXPECT_EQ(findFolderPath("/srv/reg/", "2024", 11, "GB1"), "/srv/reg/2024/11_2024/GB1");
    EXPECT_EQ(findFolderPath("/srv/reg", "2024", 3, "GB1"), "/srv/reg2024/03_2024/GB1");
}
