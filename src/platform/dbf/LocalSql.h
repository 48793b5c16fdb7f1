#pragma once

#include "platform/db/Statement.h"
#include "platform/dbf/Table.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::db {
class Connection;
class Transaction;
}

namespace quorin::dbf {

// Local SQL over a folder of dBase tables: the named tables are loaded into
// an in-memory SQLite database, one table per file, named after the file. A
// statement names them as "stacion.dbf" (any case, outside string literals)
// and runs against the loaded copies; writes that must reach the files go
// through Table.
//
//   LocalSql package(folder, {"stacion.dbf", "mtl.dbf"});
//   auto q = package.statement("select * from mtl.dbf where id=:id", "Палаты");
//   q.set("id", id);
//   for (q.open(); q.next();) use(q.row());
//
// Columns keep the field names. C fields are texts without their trailing
// blanks, N fields without decimals integers, other N and F fields reals, D
// fields dates, L fields booleans; a blank field is NULL. Records marked
// deleted are left out. Each row also carries its record's position in the
// file (column recordNumberColumn, from 0), so that a row found through SQL
// can be changed in the file through Table; it is the table's key, so a
// statement finds a row by it without reading the others.
class LocalSql {
public:
    // No dBase field name starts with "_".
    static constexpr const char* recordNumberColumn = "_RECNO";

    // Loads the tables (".dbf" is added to a name without extension) whose
    // files the folder holds, names matched without regard to case; a name
    // the folder does not hold is left out, and a statement that names it
    // fails. A damaged file or a value that does not convert is a DbfError
    // naming the file, the record and the field.
    LocalSql(const std::filesystem::path& folder, const std::vector<std::string>& tableNames,
             OpenOptions options = {});
    ~LocalSql();
    LocalSql(const LocalSql&) = delete;
    LocalSql& operator=(const LocalSql&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Whether the table was loaded ("stacion.dbf" or "stacion", any case).
    bool hasTable(std::string_view name) const;

    // The statement's text with every "name.dbf" replaced by its table; a
    // name that was not loaded is a DbfError.
    std::string sql(std::string_view text) const;

    // A statement over the loaded tables, in the transaction of the copies.
    db::Statement statement(std::string_view text, std::string step);
    db::Transaction& transaction() { return *transaction_; }

private:
    void loadTable(const std::string& key, const std::filesystem::path& file, OpenOptions options);
    const std::string* tableFor(std::string_view name) const;

    std::filesystem::path folder_;
    std::map<std::string, std::string> tables_; // folded file name without ".dbf" -> quoted table name
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Transaction> transaction_;
};

} // namespace quorin::dbf
