#include "reception/DbfPackage.h"

#include "platform/db/Transaction.h"

#include <string>
#include <utility>

namespace quorin::reception {

namespace {

// The package's tables by the key their rows are looked up by: per case by
// the loader, per case row by the look-ups of the package's own checks and
// corrections. Indexed once, so that a month of cases is not a scan per case.
constexpr std::pair<const char*, const char*> kPackageKeys[] = {
    {"mtl.dbf", "id"},           {"operat.dbf", "id"},          {"parents.dbf", "id"},
    {"mtlusl.dbf", "id"},        {"oncology.dbf", "id"},        {"onco_direction.dbf", "id"},
    {"onco_diagnostic.dbf", "id_onco"}, {"onco_decline.dbf", "id_onco"}, {"onco_uslug.dbf", "id_onco"},
    {"consilium.dbf", "id_onco"}, {"onco_medicals.dbf", "id_onc_usl"},
};

void indexPackage(dbf::LocalSql& package)
{
    for (const auto& [table, key] : kPackageKeys) {
        if (!package.hasTable(table))
            continue;
        const std::string name = table;
        const std::string index = name.substr(0, name.find('.')) + "_" + key;
        package.statement("create index if not exists " + index + " on " + name + " (" + key + ")", "Чтение пакета")
            .execute();
    }
    package.transaction().commit();
}

} // namespace

dbf::LocalSql& dbfPackage(ReceptionContext& ctx)
{
    if (!ctx.dbfPackageSql) {
        auto package = std::make_unique<dbf::LocalSql>(
            ctx.request.folder, std::vector<std::string>(dbfPackageTables.begin(), dbfPackageTables.end()));
        indexPackage(*package);
        ctx.dbfPackageSql = std::move(package);
    }
    return *ctx.dbfPackageSql;
}

} // namespace quorin::reception
