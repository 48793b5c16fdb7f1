#pragma once

#include "budget/BudgetRun.h"
#include "platform/office/Office.h"

#include <string>
#include <string_view>

namespace quorin::budget {

// The office the registers are written in: one the stage starts for itself
// with these options, or, when given, one that lives elsewhere.
struct RegisterOffice {
    office::OfficeOptions options;
    office::Office* office = nullptr;
};

// "Сформировать": the budget registers of the registry curRepn in the
// registry folder, Sfakt<n>.xls and Profils<n>.xls from the templates
// sfakt.xls and profils.xls of the template folder (n the hospital type); an
// old Sreestr<n>.xls is only deleted. An old register goes before its
// template is looked for; a missing template is named in a box and its
// register skipped. When no office starts, the box "Выгрузка в Excel не
// возможна!" ends the run: the act is closed as written, the progress window
// closed and the main window restored, and Stop comes back.
StageResult budgetRegisters(BudgetRegistersStage& stage, const RegisterOffice& how = {});

// A signatory as the registers print him: a name with a point as it is,
// otherwise the surname and the initials of the next two words ("Иванов
// Иван Иванович" gives "Иванов И.И."); a name of two words takes the second
// word's initial twice, one word its own first letter twice, an empty name
// stays empty.
std::string shortSignatoryName(std::string_view fullName);

} // namespace quorin::budget
