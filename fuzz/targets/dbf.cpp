// A hospital's DBF table as the package reception reads it: the table reader
// (header, field descriptors, code-page byte, every record and field in every
// form) and the loading of a one-table folder into local SQL.
#include "FuzzInput.h"

#include "platform/dbf/LocalSql.h"
#include "platform/dbf/Table.h"

namespace {

using namespace quorin;

void readField(const dbf::Record& record, std::size_t field)
{
    (void)record.text(field);
    (void)record.isEmpty(field);
    (void)record.rawBytes(field);
    switch (record.field(field).type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float:
        (void)record.number(field);
        (void)record.integer(field);
        break;
    case dbf::FieldType::Date:
        (void)record.date(field);
        break;
    case dbf::FieldType::Logical:
        (void)record.logical(field);
        break;
    default:
        break;
    }
}

void readTable(const std::filesystem::path& file)
{
    const dbf::Table table = dbf::Table::open(file);
    (void)table.codePage();
    for (const auto& field : table.fields())
        (void)table.findField(field.name);
    for (std::size_t i = 0; i < table.recordCount(); ++i) {
        const dbf::Record record = table.record(i);
        (void)record.deleted();
        for (std::size_t field = 0; field < record.fieldCount(); ++field) {
            try {
                readField(record, field);
            } catch (const dbf::DbfError&) {
                // a value that is not what its field says: the reader names it
            }
        }
    }
}

void loadFolder(const std::filesystem::path& folder)
{
    dbf::LocalSql package(folder, {"stacion.dbf"});
    auto query = package.statement("select * from stacion.dbf", "fuzz");
    for (query.open(); query.next();)
        (void)query.row();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path folder = fuzz::freshFolder("dbf");
    const auto file = fuzz::writeInput(folder, "stacion.dbf", data, size);
    try {
        readTable(file);
    } catch (const dbf::DbfError&) {
        return 0; // the loader opens the table the same way
    }
    try {
        loadFolder(folder);
    } catch (const dbf::DbfError&) {
    }
    return 0;
}
