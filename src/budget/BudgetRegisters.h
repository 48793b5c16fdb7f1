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

// "Сформировать": the budget registers of the registry curRepn,
// Sfakt<n>.xls and Profils<n>.xls from the templates sfakt.xls and
// profils.xls of the template folder (n the hospital type), written aside
// until the run's end puts them in the place of the package's sfakt<n>.xls,
// profils<n>.xls and sreestr<n>.xls (the state's RegisterFiles). A missing
// template is named in a box, the act names the register not written, and
// the other register is still made. When no office starts, the box
// "Выгрузка в Excel не возможна!" ends the run: the act gets its text and is
// closed, the progress window closed and the main window restored, and Stop
// comes back.
StageResult budgetRegisters(BudgetRegistersStage& stage, const RegisterOffice& how = {});

// A signatory as the registers print him: a name with a point as it is,
// otherwise the surname and the initials of the next two words ("Иванов
// Иван Иванович" gives "Иванов И.И."); a name of two words takes the second
// word's initial twice, one word its own first letter twice, an empty name
// stays empty.
std::string shortSignatoryName(std::string_view fullName);

} // namespace quorin::budget
