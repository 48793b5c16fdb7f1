#pragma once

#include "checks/Findings.h"
#include "common/CheckState.h"
#include "common/ExchangeState.h"
#include "common/RunRequest.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class ColumnName;
class Connection;
class Row;
class Transaction;
}

// The findings of the technological control: what each flag of the checking
// procedure SP_PROVERKI means for the case, in the order the check stage
// looks at them, and the places where checks of other modules run.
namespace quorin::checks {

class OtherCases;

// The population half being checked.
enum class CheckHalf { Local, Inog };

// One row of the checking procedure as the checks see it.
struct RowCheck {
    const db::Row& row;
    // The case joined with its ward stay (caseDetail), read once per stay by
    // the first section; null when it gave no row, and in the later sections,
    // whose checks read nothing of it.
    const db::Row* detail;
    CheckHalf half;
    Findings& findings;
    common::CheckState& state;
    common::ExchangeState& exchange;
    const common::RunRequest& request;
    db::Transaction& expertise;
    std::vector<std::int32_t> halfRegistries;
    // Whether the case has a ward stay with VIDMTL 1.
    std::function<bool(std::int32_t idIll)> hasVidmtl1;
    // Lines a check adds to the act before the row's own line.
    std::vector<std::string> actLines;
    // The central segment database when one is configured; null otherwise.
    db::Connection* csBase = nullptr;
    // What the half's cases' persons have of other cases, where the stage
    // read it for the half; null: each look-up asks.
    OtherCases* otherCases = nullptr;

    bool inog() const { return half == CheckHalf::Inog; }
    // The row's column as text, empty for NULL.
    std::string text(std::string_view column) const;
    std::string text(const db::ColumnName& column) const;
    // Whether the column's text is the value.
    bool is(std::string_view column, std::string_view value) const;
    bool is(const db::ColumnName& column, std::string_view value) const;
};

using RowRule = std::function<void(RowCheck&)>;

// The checks of other modules that rows of the catalogues call, each under
// its name; a test may leave one empty, and its rows then check nothing.
struct RowRules {
    // Program rules of the checks.
    RowRule intensiveCareDays;
    RowRule highTechTicket;
    RowRule unifiedPolicyNumber;
    RowRule staysOfPaymentKind;
    RowRule docMarkedAtLoad;
    RowRule attachmentCode;
    RowRule policyAndDocument;
    RowRule doctorAndSpecialty;
    RowRule oncologyFile;
    RowRule repeatCases;
    RowRule newbornAgeAndDuplicates;
    RowRule mesCode;
    RowRule birthInsuredNames; // birth date and years, insured state (and the out-of-territory case data), names
    RowRule wardStayDates;
    RowRule veteransAndAttachment;
    RowRule diseaseCharacter;
    RowRule covidAndIdentification;
    RowRule mesCodeSecond;           // the standard code's form for the admissible errors
    RowRule birthInsuredNamesSecond; // the same
    // Oncology, the services of a stay, the central segment.
    RowRule centralIdentification;
    RowRule serviceCheck;
    RowRule oncologyChecks;
    // The same case in other registries.
    RowRule paidEarlier;
    RowRule crossRegistryOverlaps;

    // The rules the program has.
    static RowRules standard();
};

// The checks of a row for the first section of the act (the errors that
// refuse the case or bring a MEK sanction), in their order for the half.
void runFirstSectionChecks(RowCheck& check, const RowRules& rules);

// The checks for the second section (admissible errors).
void runSecondSectionChecks(RowCheck& check, const RowRules& rules);

// The checks for the third section (errors of the hospital's own database).
void runThirdSectionChecks(RowCheck& check);

} // namespace quorin::checks
