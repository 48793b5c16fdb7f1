#pragma once

#include "common/Choices.h"
#include "common/RunAborted.h"
#include "platform/core/Money.h"
#include "platform/office/Office.h"
#include "platform/ui/Ui.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::budget {

// The combined report stopped after telling the user why.
class CombinedStop : public common::RunAborted {
};

// The ten total cells of a register workbook: row 0 of the base workbook,
// row 1 of the insurer workbook.
struct RegisterTotals {
    std::array<std::array<Money, 10>, 2> rows{};
    void zero() { rows = {}; }
};

// What one run of the combined report carries from step to step.
struct CombinedRun {
    CombinedRun(ui::Ui& ui, std::filesystem::path folder, common::StacType stacType, bool attachedHospital);

    ui::Ui& ui;
    std::filesystem::path folder; // the registry folder
    std::string ts;               // the hospital type's digit in the workbook names
    // Invoices of attached population are checked by C16 alone: a hospital
    // type other than round-the-clock at a hospital with attached population.
    bool attachedPopulationRule = false;
    RegisterTotals registerTotals;

    // Starts the office of the run; excelBase and excelOther are two
    // workbooks of it. Set by whoever starts the run.
    std::function<office::Office&()> startOffice;
    office::Office* excel = nullptr;
    office::Office& office();

    // "sfakt" + TS + "_FF" + ".xls".
    std::string workbookName(std::string_view stem, std::string_view suffix = {}) const;
    // A file of the folder, its name matched without regard to case.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& folder, std::string_view name);
    static bool holds(const std::filesystem::path& folder, std::string_view name) { return find(folder, name).has_value(); }

    // The message box of a stop, with the error icon; then the run ends.
    [[noreturn]] void stop(const std::string& caption, const std::string& text) const;
};

} // namespace quorin::budget
