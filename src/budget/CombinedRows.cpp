/*
 * Appends to the registry folder's DBF tables the rows of one subfolder whose cases pass a filter.
 * The two public functions differ in that filter and in how a failure among the ward stays ends.
 * Both go through appendPackageRows, which first appends the chosen cases of stacion and collects
 * their ids, then uses the id set to pick the rows of mtl, operat and the optional tables. The
 * cases must come first because the dependent rows are selected by id alone. Values travel field
 * by field by name and are converted where the two field definitions differ.
 */
#include "budget/CombinedRows.h"

#include "common/Choices.h"
#include "platform/core/GeneralNumber.h"
#include "platform/dbf/Table.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::budget {

using dbf::FieldType;
using dbf::Record;
using dbf::Table;

namespace {

using CaseFilter = std::function<bool(const Record&)>;

// A case id as the tables share it, whatever the width of its field.
std::string idKey(const Record& record)
{
    // Numeric ids are turned into text so that one set can serve tables that store ID as
    // characters and tables that store it as a number. A blank number gives the empty key.
    if (record.field("ID").type == FieldType::Character)
        return record.text("ID");
    const auto value = record.number("ID");
    return value ? generalNumberText(*value) : std::string();
}

// Sorts as an ascending order of local SQL does: blanks first, then numbers,
// then texts.
using SortKey = std::tuple<int, double, std::string>;
SortKey sortKey(const Record& record, std::string_view field)
{
    // A table without the field sorts as if the field were blank in its rows, so the stable sort
    // keeps the file order there instead of failing.
    if (!record.hasField(field) || record.isEmpty(field))
        return {0, 0, {}};
    const FieldType type = record.field(field).type;
    // The leading 0, 1 or 2 decides before the value does. Character keys compare as text, so "10"
    // comes before "9", while numeric 9 comes before 10.
    if (type == FieldType::Numeric || type == FieldType::Float)
        return {1, record.number(field).value_or(0), {}};
    return {2, 0, record.text(field)};
}

[[noreturn]] void typeMismatch(const Table& target, const dbf::FieldDef& field)
{
    throw dbf::DbfError("Поле " + field.name + " таблицы " + target.path().string() +
                        ": значение другого типа не может быть перенесено");
}

void copyValue(const Record& from, std::size_t source, Record& to, std::size_t target, const Table& table,
               bool sameCodePage)
{
    const dbf::FieldDef& in = from.field(source);
    const dbf::FieldDef& out = to.field(target);
    // The target field then stays as newRecord left it. Memo values are dropped without an error,
    // whichever side has the memo.
    if (from.isEmpty(source) || out.type == FieldType::Memo || in.type == FieldType::Memo)
        return;
    // A field of the same form takes the bytes as they are.
    if (in.type == out.type && in.length == out.length && in.decimals == out.decimals &&
        (in.type != FieldType::Character || sameCodePage)) {
        to.setRawBytes(target, from.rawBytes(source));
        return;
    }
    // Only a character target accepts a value of another type, as its text. Numeric and float are
    // interchangeable, while date and logical need their own type; a break leads to the mismatch
    // error below.
    switch (out.type) {
    case FieldType::Character:
        to.setText(target, from.text(source));
        return;
    case FieldType::Numeric:
    case FieldType::Float:
        if (in.type == FieldType::Numeric || in.type == FieldType::Float) {
            to.setNumber(target, *from.number(source));
            return;
        }
        break;
    case FieldType::Date:
        if (in.type == FieldType::Date) {
            to.setDate(target, from.date(source));
            return;
        }
        break;
    case FieldType::Logical:
        if (in.type == FieldType::Logical) {
            to.setLogical(target, from.logical(source));
            return;
        }
        break;
    case FieldType::Memo:
        return;
    }
    typeMismatch(table, out);
}

// Appends the records to the registry folder's table of that name, each
// value into the field of its own name.
void appendRecords(const fs::path& folder, std::string_view tableName, const Table& source,
                   const std::vector<Record>& records)
{
    Table target = Table::openInFolder(folder, tableName, {dbf::Access::ReadWrite});
    // Target field → source field, by name.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // The pairing depends on the field lists of the two tables alone, so it is worked out once and
    // reused for each record.
    for (std::size_t i = 0; i < target.fields().size(); ++i)
        if (const auto from = source.findField(target.fields()[i].name))
            pairs.emplace_back(i, *from);
    const bool sameCodePage = source.codePage() == target.codePage();
    for (const Record& record : records) {
        Record row = target.newRecord();
        for (const auto& [to, from] : pairs)
            copyValue(record, from, row, to, target, sameCodePage);
        target.append(row);
    }
    target.close();
}

// The live records of the subfolder's table whose case is among the ids.
std::vector<Record> rowsOfCases(const Table& table, const std::set<std::string>& ids)
{
    std::vector<Record> rows;
    for (std::size_t i = 0; i < table.recordCount(); ++i) {
        Record record = table.record(i);
        if (!record.deleted() && ids.count(idKey(record)))
            rows.push_back(std::move(record));
    }
    return rows;
}

void appendCaseRows(const fs::path& folder, const fs::path& subfolder, std::string_view tableName,
                    const std::set<std::string>& ids, bool wardStays = false)
{
    const Table source = Table::openInFolder(subfolder, tableName);
    std::vector<Record> rows = rowsOfCases(source, ids);
    if (wardStays) {
        // By case, then by stay number.
        using Keyed = std::pair<std::pair<SortKey, SortKey>, std::size_t>;
        // Indexes are sorted with their keys and the records are moved afterwards. Stays keyed (2,
        // 1), (1, 2), (1, 1) are appended as (1, 1), (1, 2), (2, 1); equal keys keep their file
        // order.
        std::vector<Keyed> order;
        for (std::size_t i = 0; i < rows.size(); ++i)
            order.push_back({{sortKey(rows[i], "ID"), sortKey(rows[i], "NOM_MTL")}, i});
        std::stable_sort(order.begin(), order.end(),
                         [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
        std::vector<Record> sorted;
        for (const auto& keyed : order)
            sorted.push_back(std::move(rows[keyed.second]));
        rows = std::move(sorted);
    }
    appendRecords(folder, tableName, source, rows);
}

void appendPackageRows(CombinedRun& run, const fs::path& subfolder, const CaseFilter& belongs,
                       const std::string& mtlFailure)
{
    const fs::path& folder = run.folder;
    std::set<std::string> ids;
    {
        const Table cases = Table::openInFolder(subfolder, "stacion");
        std::vector<Record> chosen;
        for (std::size_t i = 0; i < cases.recordCount(); ++i) {
            Record record = cases.record(i);
            if (record.deleted() || !belongs(record))
                continue;
            // The id is taken before the record is moved into chosen, since a moved-from record
            // can no longer be relied on for its values.
            ids.insert(idKey(record));
            chosen.push_back(std::move(record));
        }
        appendRecords(folder, "stacion", cases, chosen);
    }
    if (mtlFailure.empty()) {
        appendCaseRows(folder, subfolder, "mtl", ids, true);
    } else {
        // The cases have already been appended to stacion here, and the stop does not take them
        // back. A standard exception from reading, sorting or appending the stays is replaced by
        // the message and CombinedStop.
        try {
            appendCaseRows(folder, subfolder, "mtl", ids, true);
        } catch (const std::exception&) {
            run.stop("Ошибка объединения", mtlFailure);
        }
    }
    appendCaseRows(folder, subfolder, "operat", ids);
    for (const char* optional : {"parents.dbf", "mtlusl.dbf"})
        if (CombinedRun::holds(folder, optional) && CombinedRun::holds(subfolder, optional))
            appendCaseRows(folder, subfolder, optional, ids);
}

} // namespace

void appendInsurerRows(CombinedRun& run, const fs::path& subfolder, std::string_view code, bool guardMtl)
{
    const std::string insurer(code);
    const auto belongs = [insurer](const Record& r) {
        return r.text("POLIS") == insurer && r.text("POL_OBL") == common::homeRegionCode;
    };
    // An empty text leaves a failure in mtl as an ordinary error for the caller. With code 2989
    // and guardMtl the message ends in 2989/MTL.dbf.
    appendPackageRows(run, subfolder, belongs,
                      guardMtl ? "Ошибка при объединении отчёта: " + insurer + "/MTL.dbf" : std::string());
}

void appendOutOfTerritoryRows(CombinedRun& run, const fs::path& subfolder)
{
    // A blank territory is no territory at all, as in a comparison of SQL.
    const auto belongs = [](const Record& r) {
        const std::string territory = r.text("POL_OBL");
        return !territory.empty() && territory != common::homeRegionCode;
    };
    appendPackageRows(run, subfolder, belongs, {});
}

} // namespace quorin::budget
