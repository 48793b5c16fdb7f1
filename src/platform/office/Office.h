#pragma once

#include "platform/office/OfficeError.h"
#include "platform/office/Workbook.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace quorin::office {

namespace detail {
struct Session;
}

struct OfficeOptions {
    // The soffice program; empty: LibreOffice's own, then soffice on PATH.
    std::filesystem::path soffice;
    // The program that shows a workbook to the user in a window of its own
    // (called with "-n" and a file); empty: the soffice found.
    std::filesystem::path viewer;
    // How long the office may take to start and answer.
    std::chrono::milliseconds startTimeout{60000};
};

enum class OpenMode { ReadWrite, ReadOnly };

// One hidden LibreOffice process with a private profile: the stand-in for an
// Excel instance started through automation. Documents are always loaded
// hidden, with their macros never run and their links never updated.
//
// The constructor throws OfficeUnavailable when LibreOffice is missing or
// does not start. Quitting (or destroying the object) closes what is still
// open and ends the process; a workbook outlived by its office fails on use.
class Office {
public:
    explicit Office(const OfficeOptions& options = {});
    ~Office();
    Office(Office&&) noexcept;
    Office& operator=(Office&&) noexcept;
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // An .xls or .xlsx workbook (any spreadsheet the office reads as such;
    // a text or other file is refused). A workbook opened read-write that the
    // office can only open read-only (locked by another user, no write
    // permission) is refused as well.
    Workbook open(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWrite);
    // A new untitled workbook made from a template (.xlt, or any workbook).
    Workbook openAsTemplate(const std::filesystem::path& path);
    // A new empty workbook.
    Workbook create();

    bool running() const;
    void quit() noexcept;

    // The office's process group and the name of its pipe, unique per run.
    int processGroup() const;
    std::string instanceName() const;

private:
    std::shared_ptr<detail::Session> session_;
};

} // namespace quorin::office
