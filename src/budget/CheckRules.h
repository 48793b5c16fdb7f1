#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorin::budget {

// The findings of one row of the checking procedure (SP_PROVERKI_B): their
// texts joined without a separator, and whether one blocks the registry's
// acceptance or one does not.
struct Findings {
    std::string message;
    bool blocking = false;
    bool soft = false;

    void add(std::string_view text, bool blocks);
};

// The two stages that judge the procedure's rows. The checks refuse a case
// for what the admissible-error checks only repeat to keep it out of their
// list; each also has a few rules of its own.
enum class RuleSet { Checks, Admissible };

// What the rules need besides the row.
struct RuleContext {
    common::StacType stacType{};
    bool licenceProfilesRepeated = false;
    bool mainStay = false;       // the case's first ward stay is of kind 1
    bool caseHasMainStay = false; // the procedure gave the case a row with VMTL 1 (checks only)
    DateTime dPP;                // the period's last day
};

// The budget rules (ward stays of payment kind 2), then the date rules of
// every row, in the order the act lists their texts.
void budgetStayRules(const db::Row& row, RuleSet set, const RuleContext& context, Findings& findings);
void stayDateRules(const db::Row& row, const RuleContext& context, Findings& findings);

// The checks' own rules of every row: the procedure's flags of the history
// card, the stay's number, its leaves and its diagnosis (exactly 1 is the
// finding).
void leaveAndDiagnosisRules(const db::Row& row, Findings& findings);

// The discharge year must be that of the period's end or the year before; a
// case without a discharge date breaks the rule.
bool dischargeYearWrong(std::optional<DateTime> discharge, DateTime dPP);

// The history number of a row as the act writes it: a number in its general
// form (no leading zeros), any other text trimmed, empty when there is none.
std::string nomibText(const db::Row& row);

} // namespace quorin::budget
