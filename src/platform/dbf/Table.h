#pragma once

#include "platform/dbf/DbfTypes.h"
#include "platform/dbf/Record.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorin::dbf {

enum class Access { ReadOnly, ReadWrite };

struct OpenOptions {
    Access access = Access::ReadOnly;
    // The code page of a table whose header names none (language driver 0 or
    // a driver of another language).
    CodePage codePageIfUnmarked = CodePage::Cp1251;
};

// A dBase III/IV table (.dbf). The header is checked when the table opens:
// a missing or truncated file, or a header that disagrees with itself, throws
// DbfError and nothing is written. Records marked deleted stay visible with
// their flag set until the table is packed.
class Table {
public:
    static Table open(const std::filesystem::path& file, OpenOptions options = {});
    // The table `tableName` (".dbf" is added when it has no extension) in the
    // folder, its name matched without regard to case.
    static Table openInFolder(const std::filesystem::path& folder, std::string_view tableName,
                              OpenOptions options = {});
    // Writes a new empty table and opens it for writing. An existing file is
    // never replaced.
    static Table create(const std::filesystem::path& file, const std::vector<FieldDef>& fields, CodePage codePage);

    Table(Table&& other) noexcept;
    Table& operator=(Table&& other) noexcept;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    const std::filesystem::path& path() const;
    const std::vector<FieldDef>& fields() const;
    // Position of a field, its name compared without regard to case.
    std::optional<std::size_t> findField(std::string_view name) const;
    bool hasField(std::string_view name) const { return findField(name).has_value(); }
    CodePage codePage() const;
    std::uint8_t languageDriver() const;
    std::size_t recordCount() const;

    Record record(std::size_t index) const;
    // A record of blanks, not yet in the table.
    Record newRecord() const;

    // Write a record of this table back in place, or add it at the end
    // (returning its position). The table must be open for writing.
    void update(const Record& record);
    void update(std::size_t index, const Record& record);
    std::size_t append(const Record& record);
    void markDeleted(std::size_t index, bool deleted = true);

    // Removes the records marked deleted for good: the table is written anew
    // to a temporary file in its folder, which then replaces it.
    void pack();
    // Writes the changed records over their places in a new copy of the
    // table, which then replaces the file as pack() does: a failure leaves
    // the file as it was. The records must be this table's own.
    void rewrite(const std::vector<Record>& changed);

    void close();
    bool isOpen() const;

private:
    struct State;
    explicit Table(std::unique_ptr<State> state);
    State& state() const;
    State& writable() const;
    void checkOwn(const Record& record) const;

    std::unique_ptr<State> state_;
};

} // namespace quorin::dbf
