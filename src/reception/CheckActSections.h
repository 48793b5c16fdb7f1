#pragma once

#include "common/LoadedCases.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorin::reception {

// The three sections that the technological control writes into the act for
// a population half: the errors that refuse a case or bring a MEK sanction,
// the admissible errors, and the errors the hospital made when it formed its
// database. Each is a table 115 characters wide, opened by its first listed
// row, and closed with its sum, or a single line when nothing was listed.
class CheckActSections {
public:
    enum Section { Refusing = 0, Admissible = 1, Forming = 2 };

    // One row of the checking procedure to be listed.
    struct Listed {
        std::int32_t caseId = 0;
        std::string nomib;
        std::string family;
        std::string sumText; // empty: no sum
        double sum = 0;
        std::string message;
        bool blocking = false;       // the row refuses its case
        bool foreignInsurers = false; // the row found an insurer that does not work in the home region
    };

    // `local`: the half of the home region's insured.
    CheckActSections(bool local, std::function<void(const std::string&)> writeLine);

    // Starts a section: nothing listed, its sum 0.
    void begin(Section section);
    void list(const Listed& row);
    // The cases the import could not give an insurer, after the refusing
    // section's rows; `blocking` chooses its title when they open it.
    void listLoadErrors(const std::vector<common::rOsh>& errors, bool blocking);
    // Closes the section and returns its sum.
    double close();

    // The act's last line of a half's checks.
    std::string totalLine(double total) const;

private:
    void open(bool blocking, bool byLoadErrors, bool foreignInsurers);
    void writeRow(const std::string& nomib, const std::string& family, const std::string& sum,
                  const std::string& message);
    void writeContinued(const std::string& message);
    std::string half(std::string text) const;

    bool local_;
    std::function<void(const std::string&)> write_;
    Section section_ = Refusing;
    bool opened_ = false;
    double total_ = 0;
    std::int32_t lastCase_ = 0;
    bool lastCaseBlocking_ = false;
    int fullLines_ = 0; // full lines of the last listed case
};

} // namespace quorin::reception
