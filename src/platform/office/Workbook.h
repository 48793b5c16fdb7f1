#pragma once

#include "platform/office/Sheet.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quorin::office {

namespace detail {
struct WorkbookState;
}

// A workbook open in an Office. Destroying it closes it without saving.
class Workbook {
public:
    explicit Workbook(std::unique_ptr<detail::WorkbookState> state);
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    int sheetCount() const;
    Sheet sheet(int index) const; // counted from 0
    Sheet sheet(std::string_view name) const;
    Sheet activeSheet() const;

    // The file the workbook was opened from or last saved as; empty for a new
    // or untitled one.
    const std::filesystem::path& path() const;

    // Saves into path() in the format of its extension (.xls: Excel 97,
    // .xlsx: Excel 2007); refused for a workbook opened read-only. Files are
    // written whole under a temporary name in the same folder and then
    // renamed over the old file; saveAs() makes the new file the workbook's.
    void save();
    void saveAs(const std::filesystem::path& path);
    void exportPdf(const std::filesystem::path& path);

    // Prints every sheet on the printer named (empty: the default one), or
    // into a file, and returns when the job is handed over.
    void print(const std::string& printer = {});
    void printToFile(const std::filesystem::path& path);

    // Shows the workbook to the user as an untitled copy in a visible Calc
    // window of its own (the user's own office and profile), where it can be
    // printed, saved or closed. The copy carries no macros.
    void show();

    void close() noexcept;
    bool isOpen() const;

private:
    std::unique_ptr<detail::WorkbookState> state_;
};

} // namespace quorin::office
