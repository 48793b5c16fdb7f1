#pragma once

#include "common/Choices.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::shell {

// The rules of the main window's hospital list that do not need the window:
// the upload marks, the marks for the fund's batch and the folder-finding path.

// Upload mark of one population half of a hospital: "" (hospital role, or no
// accepted registry), "+" (none uploaded), "V" (all uploaded), "V+" (some).
std::string uploadMark(common::Role role, std::optional<std::int64_t> registryCount,
                       std::optional<std::int64_t> uploadedSum);

// One row of the hospital list as the marking operations see it.
struct HospitalRow {
    std::int64_t id = 0;
    std::string flagMest; // local half's upload mark
    std::string flagInog; // out-of-territory half's upload mark
};

// Which rows the marking menu item adds.
enum class MarkFilter {
    All,            // "Отметить все ЛПУ"
    NotUploaded,    // "Отметить все невыгруженные ЛПУ"
    NotUploadedMest, // "Отметить все невыгруженные ЛПУ по местным"
    NotUploadedInog, // "Отметить все невыгруженные ЛПУ по иногородним"
};

// The hospitals marked for the fund's batch forming: ids as decimal texts,
// sorted, never twice.
class MarkedLpus {
public:
    bool contains(std::int64_t id) const;
    // Adds the id; adding one that is already there is a programming error
    // (std::logic_error), as every operation tests first.
    void add(std::int64_t id);
    void remove(std::int64_t id);
    // Double click: removes a marked id, adds an unmarked one.
    void toggle(std::int64_t id);
    // Walks the rows from the first, adding each row the filter selects and
    // that is not marked yet; `afterRow` runs after each row (the window
    // repaints its grid there).
    template <typename AfterRow>
    void mark(const std::vector<HospitalRow>& rows, MarkFilter filter, AfterRow afterRow);
    void mark(const std::vector<HospitalRow>& rows, MarkFilter filter) { mark(rows, filter, [](size_t) {}); }
    // "Снять все отметки".
    void clear() { ids_.clear(); }

    bool empty() const { return ids_.empty(); }
    size_t size() const { return ids_.size(); }
    const std::set<std::string>& ids() const { return ids_; }

    static bool selects(const HospitalRow& row, MarkFilter filter);

private:
    std::set<std::string> ids_;
};

template <typename AfterRow>
void MarkedLpus::mark(const std::vector<HospitalRow>& rows, MarkFilter filter, AfterRow afterRow)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (selects(rows[i], filter) && !contains(rows[i].id))
            add(rows[i].id);
        afterRow(i);
    }
}

// The folder of "Найти папку": root + year + sep + "MM_YYYY" + sep + folder.
// No separator goes between the root and the year, so a root meant as a
// folder ends with a separator. `sep` is the separator the root uses.
std::string findFolderPath(std::string_view root, std::string_view yearText, int month, std::string_view folder);

} // namespace quorin::shell
