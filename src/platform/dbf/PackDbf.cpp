/*
 * Hands the work to Table, which finds the file, rewrites it without deleted records and closes
 * it.
 */
#include "platform/dbf/PackDbf.h"

#include "platform/dbf/Table.h"

namespace quorin::dbf {

void packDbf(const std::filesystem::path& folder, std::string_view tableName)
{
    Table table = Table::openInFolder(folder, tableName, OpenOptions{Access::ReadWrite});
    table.pack();
    table.close();
}

} // namespace quorin::dbf
