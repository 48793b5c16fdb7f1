#include "common/RegistryRemoval.h"

#include "platform/db/Statement.h"

#include <string>

namespace quorin::common {

namespace {

// The rows of a child table x whose `key` names a row of the registry in
// `parent` (with its `parentKey`): found through the index on the key over
// the span of the registry's keys, which its load drew one after the other,
// and each checked against the registry; an IN list would read the whole
// child table, and a key's lowest value sought through the primary key the
// whole of that (parentKey+0 reads the registry's rows instead).
std::string byKeySpan(const std::string& table, const std::string& key, const std::string& parent,
                      const std::string& parentKey)
{
    const std::string ofRegistry = " from " + parent + " where REPN=:repn)";
    return "delete from " + table + " x where x." + key + " between (select min(" + parentKey + "+0)" + ofRegistry +
           " and (select max(" + parentKey + "+0)" + ofRegistry + " and exists (select 1 from " + parent +
           " p where p." + parentKey + "=x." + key + " and p.REPN=:repn)";
}

// An oncology service's rows: its key's span among the registry's services.
const std::string kOncoServices = "(select u.ID_ONC_USL from ONCO_USLUG u join ONCOLOGY o on o.ID_ONCO=u.ID_ONCO "
                                  "where o.REPN=:repn)";

// Children before their parents, so that no foreign key is left dangling.
const std::string kDeletes[] = {
    "delete from ONCO_MEDICALS x where x.ID_ONC_USL between (select min(u.ID_ONC_USL+0) from ONCO_USLUG u "
    "join ONCOLOGY o on o.ID_ONCO=u.ID_ONCO where o.REPN=:repn) and (select max(u.ID_ONC_USL+0) from ONCO_USLUG u "
    "join ONCOLOGY o on o.ID_ONCO=u.ID_ONCO where o.REPN=:repn) and x.ID_ONC_USL in " + kOncoServices,
    byKeySpan("ONCO_USLUG", "ID_ONCO", "ONCOLOGY", "ID_ONCO"),
    byKeySpan("ONCO_DIAGNOSTIC", "ID_ONCO", "ONCOLOGY", "ID_ONCO"),
    byKeySpan("ONCO_DECLINE", "ID_ONCO", "ONCOLOGY", "ID_ONCO"),
    "delete from ONCOLOGY where REPN=:repn",
    byKeySpan("CONSILIUM", "ID_ILL", "STACION", "ID_ILL"),
    byKeySpan("ONCO_DIRECTION", "ID_ILL", "STACION", "ID_ILL"),
    byKeySpan("MEK_CASES", "ID_ILL", "STACION", "ID_ILL"),
    byKeySpan("DIAGS", "MTL_ID", "MTL", "ID"),
    byKeySpan("LEKAR", "MTL_ID", "MTL", "ID"),
    // The cost run's rows of every stay ever priced.
    byKeySpan("MTL_CALC_HISTORY", "ID_MTL", "MTL", "ID"),
    byKeySpan("MTL_KSLP", "MTL_ID", "MTL", "ID"),
    "delete from MTL where REPN=:repn",
    "delete from OPERAT where REPN=:repn",
    "delete from PARENTS where REPN=:repn",
    "delete from MTLUSL where REPN=:repn",
    "delete from STACION where REPN=:repn",
    "delete from XML_FILES where REPN=:repn",
    "delete from REPORTS where REPN=:repn",
};

} // namespace

std::int64_t deleteRegistryRows(db::Transaction& expertise, std::int32_t repn)
{
    std::int64_t rows = 0;
    for (const std::string& sql : kDeletes)
        rows += db::Statement(expertise, sql, "Удаление реестра").set("repn", repn).execute();
    return rows;
}

} // namespace quorin::common
