#pragma once

#include "budget/BudgetRun.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::office {
class Sheet;
}

namespace quorin::budget {

// The error table of the budget act, 115 characters wide: per case its
// history number, surname, the hospital's sum and the findings in slices of
// 65 characters, continued on further lines. The blocking section and the
// admissible sections write it through the section state of BudgetState
// (sectionStarted, sectionSum, registerSumText).

// The hospital's registry workbook as the sections look a case's sum up in
// it: columns B, C and N of its active sheet from row 7 to the last used
// row, read once.
class RegisterSums {
public:
    struct Row {
        std::string b; // the history number, or "ИТОГО" on a patient's subtotal row
        std::string c; // the surname among other words
        std::string n; // the sum
    };

    explicit RegisterSums(const office::Sheet& sheet);

    // The rows before the workbook's totals row (the first whose column C
    // holds "ИТОГО").
    const std::vector<Row>& rows() const { return rows_; }

    // The blocking section's look-up: kol 1 matches the row of the history
    // number whose column C holds the surname; kol 2 or more the patient's
    // subtotal row ("ИТОГО" in column B) whose column C holds it. Column N of
    // the first match; empty when none matches.
    std::string blockingSum(std::string_view nomib, std::string_view family, int kol) const;

private:
    std::vector<Row> rows_;
};

// Starts the section when it is not started: its heading, a rule, the table
// head and a rule; clears budgetActClean.
void startErrorSection(BudgetRun& run, std::string_view heading);

// A case's first lines: the history number (as text), the trimmed surname,
// the trimmed registerSumText and the first slice of the message, then the
// further slices; registerSumText, when not empty, is added to sectionSum
// (a text that is no decimal number is an error).
void writeErrorCase(BudgetRun& run, std::string_view nomib, std::string_view family, std::string_view message);

// A later ward stay of the case: "Следующий МТЛ:", then the slices.
void writeErrorLaterStay(BudgetRun& run, std::string_view message);

// Ends the section: when started, a rule, the line of sectionSum and a rule
// of 49, returning sectionSum; otherwise the line `noneLine` and nullopt.
// sectionStarted and sectionSum start again either way.
std::optional<double> closeErrorSection(BudgetRun& run, std::string_view noneLine);

// sectionStarted false and sectionSum 0, before a section.
void resetErrorSection(BudgetState& state);

// The blocking section. One row handed on by the checks: the case's history
// number as text, trimmed surname, KOL of the checking procedure, the
// message, and whether it is the case's first row written.
struct BlockingRow {
    std::string nomib;
    std::string family;
    int kol = 1;
    std::string message;
    bool firstOfCase = true;
};

// Writes the row (starting the section at its first); "Принять" looks the
// case's sum up in `register_`, "Сформировать" leaves it blank (pass null).
void writeBlockingRow(BudgetRun& run, const BlockingRow& row, const RegisterSums* register_);

// Closes the blocking section; its total becomes actTotals.blockingErrSum,
// which stays as it was when the section has no row.
void closeBlockingSection(BudgetRun& run);

} // namespace quorin::budget
