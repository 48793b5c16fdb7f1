/*
 * Table-driven checks of two readers of diagnosis text. One decides whether a code falls under a
 * comma-separated list of single codes and ranges, the other looks for a code that occurs twice in
 * a case's diagnoses and names both occurrences by type. An item of an unknown form simply fails
 * to match, whereas a number that cannot be read throws std::invalid_argument.
 */
#include "checks/DiagnosisLists.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorin::checks;

TEST(DiagnosisLists, CodesAgainstListsOfEveryItemForm)
{
    struct Case {
        const char* code;
        const char* list;
        bool expected;
    };
    // The number of digits after the point matters as well as their value. E11.95 falls under the
    // single code E11.9 but E11.951 does not, and A04.1-A09 takes A04.0 and A04.7 but not A04.12.
    // An item that matches nothing does not end the search: in " ,E11" the second item is still
    // tried.
    const Case cases[] = {
        // Xaa-Ybb: whole groups of one letter
        {"I20", "I10-I15,I20-I25", true},
        {"I20.15", "I10-I15,I20-I25", true},
        {"J20", "I10-I15,I20-I25", false},
        {"I12.345", "I10-I15", false},
        {"J12", "I10-J15", false},
        {"I12", "I10-J15", false},
        // Xaa.d-Ybb
        {"A07", "A04.1-A09", true},
        {"A07.1", "A04.1-A09", true},
        {"A04.7", "A04.1-A09", true},
        {"A04.0", "A04.1-A09", true},
        {"A04.12", "A04.1-A09", false},
        {"A10.2", "A04.1-A09", false},
        // Xaa.d-Ybb.e: the digits after the point do not narrow the range
        {"I20.7", "I20.0-I20.5", true},
        {"I21", "I20.0-I22.5", true},
        {"I22.9", "I20.0-I22.5", true},
        {"I23", "I20.0-I22.5", false},
        // Xaa-Ybb.e: e does not narrow the last group, whose letter is the first one
        {"K25.39", "K21-K25.3", true},
        {"K21.1", "K21-M25.3", true},
        {"K25.9", "K21-M25.3", true},
        {"M25.3", "K21-M25.3", true},
        {"M25.33", "K21-M25.3", true},
        {"M25.34", "K21-M25.3", false},
        {"M25", "K21-M25.3", false},
        {"F12.1", "F10.0-F19.9", true}, // read as F10-F19.9
        {"F20", "F10.0-F19.9", false},
        // Xaa.dd-Xaa.ee
        {"C50.5", "C50.01-C50.12", true},
        {"C50.05", "C50.01-C50.12", true},
        {"C50.12", "C50.01-C50.12", true},
        {"C50.13", "C50.01-C50.12", false},
        // single codes
        {"E11.9*", "E11", true},
        {"+E11.9", "E10,E11.", false},
        {"E11", "E10,E11.", true},
        {"E11.", "E10,E11.", true},
        {"E11.9", "E11.9", true},
        {"E11.95", "E11.9", true},
        {"E11.95", "E11.95", true},
        {"E11.951", "E11.9", false},
        {"E11.9", "E11.9,", true},
        // items are neither trimmed nor folded; unknown forms match nothing
        {"E11", "I10, E11", false},
        {"e11", "E11", false},
        {"E11", "E11-", false},
        {"E11", "", false},
        {"E11", " ,E11", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diagInCodeList(c.code, c.list), c.expected) << c.code << " in " << c.list;

    // A range whose group numbers are not digits cannot be read.
    EXPECT_THROW(diagInCodeList("I20", "I1a-I15"), std::invalid_argument);
    // The digits after the point of the upper bound are read as a number too, so a letter there
    // throws and does not count as "no match".
    EXPECT_THROW(diagInCodeList("I20", "I10-I15.x"), std::invalid_argument);
}

TEST(DiagnosisLists, DuplicateDiagnosesAreNamedWithTheirTypes)
{
    struct Case {
        const char* list;
        const char* expected;
    };
    // The number in brackets selects the type name: 22 and 23 have one, no brackets at all means
    // the main diagnosis, and an unknown number such as 77 leaves the brackets empty. A blank
    // separates diagnoses as well as a comma does.
    const Case cases[] = {
        {"I10(22),E11(23),I10(23),", "Дублирующиеся диагнозы: I10(сопутствующий) и I10(осложнение)"},
        {"I20.1,I10(22),I20.1(23)", "Дублирующиеся диагнозы: I20.1(основной) и I20.1(осложнение)"},
        {"I20.1, E11(22) E11(77)", "Дублирующиеся диагнозы: E11(сопутствующий) и E11()"},
        {"I20.1,I10(22),E11(23),", ""},
        {"", ""},
        {",", ""},
    };
    for (const Case& c : cases) {
        // Starts with old text, so the cases that expect an empty result show that the function
        // replaces what it was given.
        std::string result = "прежний текст";
        findDuplicateDiags(c.list, result);
        EXPECT_EQ(result, c.expected) << c.list;
    }
    std::string result;
    // No code is repeated here; the one-digit type alone makes the list unreadable.
    EXPECT_THROW(findDuplicateDiags("I10(2),E11", result), std::invalid_argument);
}
