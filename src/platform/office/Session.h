#pragma once

// What the objects of one office run share; private to this folder.

#include "platform/office/OfficeProcess.h"
#include "platform/office/UnoHandle.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace com::sun::star {
namespace uno {
template <class interface_type> class Reference;
}
namespace sheet {
class XSpreadsheet;
}
}

namespace quorin::office::detail {

struct Session {
    std::optional<OfficeProcess> process;
    UnoHandle desktop;
    std::filesystem::path soffice;
    std::filesystem::path viewer;
    bool alive = false;
    // Documents not yet closed; quitting closes them first, so that no lock
    // file of the office is left beside a workbook.
    std::vector<UnoHandle> documents;

    void forget(const UnoHandle& document);
};

struct WorkbookState {
    std::shared_ptr<Session> session;
    UnoHandle document;
    std::filesystem::path path; // empty for a new or untitled workbook
    bool readOnly = false;      // save() refused; saveAs() to a file of its own is fine
};

struct SheetState {
    std::shared_ptr<Session> session;
    UnoHandle document;
    UnoHandle sheet;
    // Number format keys of the document known to be dates or times (true)
    // or not (false), asked once each.
    std::map<int, bool> dateFormats;
};

// Throws OfficeError when the office of the session is gone.
void requireAlive(const Session& session);

// The sheet of the state as the typed reference the .cpp files work on, once
// its office is known to be alive.
com::sun::star::uno::Reference<com::sun::star::sheet::XSpreadsheet> sheetOf(
    const std::shared_ptr<SheetState>& state);

} // namespace quorin::office::detail
