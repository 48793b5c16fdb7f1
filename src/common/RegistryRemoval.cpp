#include "common/RegistryRemoval.h"

#include "platform/db/Statement.h"

namespace quorin::common {

namespace {

// Children before their parents, so that no foreign key is left dangling.
constexpr const char* kDeletes[] = {
    ("delete from ONCO_MEDICALS where ID_ONC_USL in (select u.ID_ONC_USL from ONCO_USLUG u "
     "join ONCOLOGY o on o.ID_ONCO=u.ID_ONCO where o.REPN=:repn)"),
    "delete from ONCO_USLUG where ID_ONCO in (select ID_ONCO from ONCOLOGY where REPN=:repn)",
    "delete from ONCO_DIAGNOSTIC where ID_ONCO in (select ID_ONCO from ONCOLOGY where REPN=:repn)",
    "delete from ONCO_DECLINE where ID_ONCO in (select ID_ONCO from ONCOLOGY where REPN=:repn)",
    "delete from ONCOLOGY where REPN=:repn",
    "delete from CONSILIUM where ID_ILL in (select ID_ILL from STACION where REPN=:repn)",
    "delete from ONCO_DIRECTION where ID_ILL in (select ID_ILL from STACION where REPN=:repn)",
    "delete from MEK_CASES where ID_ILL in (select ID_ILL from STACION where REPN=:repn)",
    "delete from DIAGS where MTL_ID in (select ID from MTL where REPN=:repn)",
    "delete from LEKAR where MTL_ID in (select ID from MTL where REPN=:repn)",
    // The cost run's rows of every stay ever priced: the span of the
    // registry's stay keys lets the engine find them through the index on the
    // stay instead of reading the whole table.
    ("delete from MTL_CALC_HISTORY h where h.ID_MTL between (select min(ID) from MTL where REPN=:repn) "
     "and (select max(ID) from MTL where REPN=:repn) "
     "and exists (select 1 from MTL m where m.ID=h.ID_MTL and m.REPN=:repn)"),
    ("delete from MTL_KSLP k where k.MTL_ID between (select min(ID) from MTL where REPN=:repn) "
     "and (select max(ID) from MTL where REPN=:repn) "
     "and exists (select 1 from MTL m where m.ID=k.MTL_ID and m.REPN=:repn)"),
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
    for (const char* sql : kDeletes)
        rows += db::Statement(expertise, sql, "Удаление реестра").set("repn", repn).execute();
    return rows;
}

} // namespace quorin::common
