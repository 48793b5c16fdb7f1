#include "reception/DbfPackage.h"

namespace quorin::reception {

dbf::LocalSql& dbfPackage(ReceptionContext& ctx)
{
    if (!ctx.dbfPackageSql)
        ctx.dbfPackageSql = std::make_unique<dbf::LocalSql>(
            ctx.request.folder, std::vector<std::string>(dbfPackageTables.begin(), dbfPackageTables.end()));
    return *ctx.dbfPackageSql;
}

} // namespace quorin::reception
