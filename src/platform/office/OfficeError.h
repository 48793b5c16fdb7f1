#pragma once

#include <stdexcept>
#include <string>

namespace quorin::office {

// A spreadsheet operation failed: a workbook that cannot be opened or saved,
// a cell out of range, the office process gone mid-run.
class OfficeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file the office opens as something other than a workbook (a text, a
// damaged file): its import filter is named in the text.
class NotAWorkbook : public OfficeError {
public:
    using OfficeError::OfficeError;
};

// LibreOffice is not installed, or its process did not start or answer. The
// runs turn this into their own message ("Не найден Excel!" and the like).
class OfficeUnavailable : public OfficeError {
public:
    using OfficeError::OfficeError;
};

} // namespace quorin::office
