#pragma once

#include "platform/core/DateTime.h"
#include "platform/dbf/DbfTypes.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A hospital's DBF package written by a test: the tables with the fields the
// case-entry program writes, rows given as texts per field. Start from
// dbfPackage() (every table, no rows), add rows made by localCase() and
// wardStay() (complete, valid rows that a test changes where it tests
// something), then write():
//
//   auto package = test::dbfPackage();
//   package["stacion.dbf"].rows.push_back(test::localCase(1, march(20)));
//   package["mtl.dbf"].rows.push_back(test::wardStay(1, 1, march(10), march(20)));
//   package.write(folder);
namespace quorin::test {

// One record: field name → value as text. Numbers in decimal notation, dates
// dd.mm.yyyy, logicals "T"/"F"; a field left out or "" is blank.
using DbfRow = std::map<std::string, std::string>;

struct DbfTable {
    std::vector<dbf::FieldDef> fields;
    std::vector<DbfRow> rows;
    std::vector<std::size_t> deletedRows; // positions written with the deleted mark

    void addField(dbf::FieldDef field) { fields.push_back(std::move(field)); }
    void removeField(std::string_view name);
};

struct DbfPackage {
    std::map<std::string, DbfTable> tables; // by file name, "stacion.dbf"
    dbf::CodePage codePage = dbf::CodePage::Cp866;

    DbfTable& operator[](const std::string& fileName) { return tables.at(fileName); }
    // Writes the tables into the folder (made when missing), replacing the
    // files of the same names. Only the
    // tables with rows are written, and those named in `alsoEmpty`; stacion,
    // mtl, operat and parents (the files every period since 2009 requires)
    // always.
    void write(const std::filesystem::path& folder, const std::vector<std::string>& alsoEmpty = {}) const;
};

// Every table of a package with its fields and no rows: stacion, mtl,
// operat, parents, mtlusl, oncology, onco_diagnostic, onco_decline,
// onco_uslug, onco_medicals, consilium, onco_direction. The optional fields
// of stacion.dbf (F_DOCS and the like, REPEAT_UPL, VOV, NAPR_DATE) are left
// out; add them with addField.
DbfPackage dbfPackage();

// A complete local case (POL_OBL 1137) of round-the-clock care with payment
// kind 1, discharged on `out` after ten days, the patient ИВАНОВ ИВАН
// ИВАНОВИЧ born 15.05.1960 with a valid passport and a single policy number.
DbfRow localCase(int id, DateTime out);

// A ward stay of the case from `start` to `end`, payment kind 1, profile 3,
// diagnosis I20.0.
DbfRow wardStay(int id, int nomMtl, DateTime start, DateTime end);

// The tables of dbfPackage() as a budget report has them: otpusk.dbf, the
// curation category of mtl.dbf named CURATION, the oncology treatment fields
// of operat.dbf. No rows.
DbfPackage budgetDbfPackage();

// A complete local case discharged on `out` with one ward stay of payment
// kind 2 (budget) of the ten days before.
void addBudgetCase(DbfPackage& package, int id, DateTime out);

// Writes one table.
void writeDbfTable(const std::filesystem::path& file, const DbfTable& table,
                   dbf::CodePage codePage = dbf::CodePage::Cp866);

} // namespace quorin::test
