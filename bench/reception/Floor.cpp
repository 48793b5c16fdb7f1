/*
 * Measures three lower bounds for a reception: parsing XML files, reading DBF tables, and
 * inserting rows that an import has already produced. Each measurement hands a local Spent to a
 * Timer in an inner block, so the Timer is gone before the result is returned, and work that
 * should not count stays outside that block. The insert run therefore first loads its source rows
 * into maps in memory, grouped by case or by stay, and only then writes them, with one prepared
 * insert per table.
 */
#include "Floor.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Record.h"
#include "platform/dbf/Table.h"

#include <libxml/parser.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace quorin::bench {

namespace {

// The rows of a table of the registries numbered after :before (by the
// condition `ours`), grouped by one of their columns.
using Rows = std::vector<db::Row>;
std::map<std::int64_t, Rows> rowsBy(db::Transaction& tr, std::int64_t before, const std::string& table,
                                    const std::string& ours, const std::string& key, const std::string& order = "id")
{
    std::map<std::int64_t, Rows> grouped;
    // The names and the condition become part of the SQL text, so they must be fixed text from the
    // code; only :before is bound, and `ours` has to contain it. Sorting by the key and then by
    // `order` fixes the sequence in which the rows of one key are inserted later.
    db::Statement query(tr, "select * from " + table + " t where " + ours + " order by " + key + ", " + order,
                        "floor: read " + table);
    query.set("before", before).open();
    while (query.next())
        grouped[query.row()[key].toInt()].push_back(query.row());
    return grouped;
}

// One insert of every column a table's rows have, prepared once.
class Insert {
public:
    Insert(db::Transaction& tr, std::string table) : tr_(tr), table_(std::move(table)) {}
    void write(const Rows& rows)
    {
        for (const auto& row : rows) {
            // Only a row tells the columns, so the statement waits for the first one; an empty
            // list prepares and writes nothing.
            if (!statement_)
                prepare(row);
            // Values go in by position under the first row's column names, so later rows must have
            // the same columns in the same order, as rows of one select * do.
            for (std::size_t i = 0; i < columns_.size(); ++i)
                statement_->set(columns_[i], row.at(i));
            statement_->execute();
        }
    }

private:
    void prepare(const db::Row& row)
    {
        columns_ = row.columns();
        std::string names, params;
        // Columns A and B give "(A, B) values (:A, :B)".
        for (const auto& c : columns_) {
            names += (names.empty() ? "" : ", ") + c;
            params += (params.empty() ? ":" : ", :") + c;
        }
        statement_.emplace(tr_, "insert into " + table_ + " (" + names + ") values (" + params + ")",
                           "floor: write " + table_);
    }

    db::Transaction& tr_;
    std::string table_;
    std::vector<std::string> columns_;
    std::optional<db::Statement> statement_;
};

const Rows& rowsOf(const std::map<std::int64_t, Rows>& grouped, std::int64_t key)
{
    // The shared empty list allows returning a reference for a key without rows too, such as a
    // case without operations.
    static const Rows none;
    const auto it = grouped.find(key);
    return it == grouped.end() ? none : it->second;
}

} // namespace

Spent parseFloor(const std::vector<std::filesystem::path>& xmlFiles)
{
    // Called before the Timer starts, so that the library's one-time set-up is not counted.
    xmlInitParser();
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Spent spent;
    {
        Timer timer(spent);
        for (const auto& file : xmlFiles) {
            xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, options);
            if (!doc)
                throw std::runtime_error("libxml2 could not parse " + file.string());
            // Freeing is inside the measured block, and only one tree is held at a time.
            xmlFreeDoc(doc);
        }
    }
    return spent;
}

Spent readDbfFloor(const std::vector<std::filesystem::path>& dbfFiles)
{
    Spent spent;
    std::size_t values = 0;
    {
        Timer timer(spent);
        for (const auto& file : dbfFiles) {
            const auto table = dbf::Table::open(file);
            const auto& fields = table.fields();
            // Records marked as deleted are read too. A text adds its length to the sum and
            // another type adds 1 when it holds a value: a text of length 5 and a filled date add
            // 6.
            for (std::size_t i = 0; i < table.recordCount(); ++i) {
                const auto record = table.record(i);
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    switch (fields[f].type) {
                    case dbf::FieldType::Character:
                    case dbf::FieldType::Memo: values += record.text(f).size(); break;
                    case dbf::FieldType::Numeric:
                    case dbf::FieldType::Float: values += record.number(f) ? 1 : 0; break;
                    case dbf::FieldType::Date: values += record.date(f) ? 1 : 0; break;
                    case dbf::FieldType::Logical: values += record.logical(f) ? 1 : 0; break;
                    }
                }
            }
        }
    }
    // What was read is used, so that no read is left out.
    if (values == 0)
        throw std::runtime_error("the package's DBF tables hold no value");
    return spent;
}

Spent insertFloor(db::Connection& imported, db::Connection& empty, Commits commits, std::int64_t before)
{
    std::map<std::int64_t, Rows> cases, stays, diagnoses, medicines, operations, services, councils, parents;
    {
        // One snapshot for the eight queries, so that cases and their dependent rows agree; it
        // closes before the timing starts.
        db::Transaction read(imported, {db::Isolation::Snapshot, true});
        const std::string byCase = "t.id_ill in (select s.id_ill from stacion s where s.repn > :before)";
        const std::string byStay = "t.mtl_id in (select m.id from mtl m where m.repn > :before)";
        cases = rowsBy(read, before, "stacion", "t.repn > :before", "id_ill", "id_ill");
        stays = rowsBy(read, before, "mtl", "t.repn > :before", "id_ill", "nom_mtl");
        diagnoses = rowsBy(read, before, "diags", byStay, "mtl_id");
        medicines = rowsBy(read, before, "lekar", byStay, "mtl_id", "dbeg");
        operations = rowsBy(read, before, "operat", byCase, "id_ill");
        services = rowsBy(read, before, "mtlusl", byCase, "id_ill");
        councils = rowsBy(read, before, "consilium", byCase, "id_ill", "id_cons");
        parents = rowsBy(read, before, "parents", byCase, "id_ill", "family");
    }
    Spent spent;
    {
        Timer timer(spent);
        db::Transaction tr(empty);
        Insert caseInsert(tr, "stacion"), stayInsert(tr, "mtl"), diagInsert(tr, "diags"), medicineInsert(tr, "lekar"),
            operationInsert(tr, "operat"), serviceInsert(tr, "mtlusl"), councilInsert(tr, "consilium"),
            parentInsert(tr, "parents");
        // For a case with two stays, XmlImport commits four times (case row, each stay, whole
        // case), DbfImport once, and BudgetLoad not at all until the loop is over.
        const bool eachRow = commits == Commits::XmlImport;
        for (const auto& [idIll, caseRows] : cases) {
            caseInsert.write(caseRows);
            if (eachRow)
                tr.commit();
            for (const auto& stay : rowsOf(stays, idIll)) {
                stayInsert.write({stay});
                // The rows keep the ids they were read with, so this is the key that diagnoses and
                // medicines were grouped by.
                const std::int64_t mtlId = stay["ID"].toInt();
                diagInsert.write(rowsOf(diagnoses, mtlId));
                medicineInsert.write(rowsOf(medicines, mtlId));
                if (eachRow)
                    tr.commit();
            }
            operationInsert.write(rowsOf(operations, idIll));
            serviceInsert.write(rowsOf(services, idIll));
            councilInsert.write(rowsOf(councils, idIll));
            parentInsert.write(rowsOf(parents, idIll));
            if (commits != Commits::BudgetLoad)
                tr.commit();
        }
        // The budget load commits its registry once.
        if (commits == Commits::BudgetLoad)
            tr.commit();
    }
    return spent;
}

} // namespace quorin::bench
