#include "exchange/XmlImportDetail.h"

#include <array>

namespace quorin::exchange::detail {

namespace {

// What hangs off a case or a stay first, the registry itself last. The
// numbers are fresh from GETREPN, so nothing else refers to them.
constexpr std::array<const char*, 15> kRemoveRegistry = {
    "delete from ONCO_MEDICALS where ID_ONC_USL in (select u.ID_ONC_USL from ONCO_USLUG u\n"
    " join ONCOLOGY o on o.ID_ONCO = u.ID_ONCO where o.REPN = :repn)",
    "delete from ONCO_USLUG where ID_ONCO in (select o.ID_ONCO from ONCOLOGY o where o.REPN = :repn)",
    "delete from ONCO_DIAGNOSTIC where ID_ONCO in (select o.ID_ONCO from ONCOLOGY o where o.REPN = :repn)",
    "delete from ONCO_DECLINE where ID_ONCO in (select o.ID_ONCO from ONCOLOGY o where o.REPN = :repn)",
    "delete from ONCOLOGY where REPN = :repn",
    "delete from ONCO_DIRECTION where ID_ILL in (select s.ID_ILL from STACION s where s.REPN = :repn)",
    "delete from CONSILIUM where ID_ILL in (select s.ID_ILL from STACION s where s.REPN = :repn)",
    "delete from DIAGS where MTL_ID in (select m.ID from MTL m where m.REPN = :repn)",
    "delete from LEKAR where MTL_ID in (select m.ID from MTL m where m.REPN = :repn)",
    "delete from MTL where REPN = :repn",
    "delete from OPERAT where REPN = :repn",
    "delete from PARENTS where REPN = :repn",
    "delete from STACION where REPN = :repn",
    "delete from XML_FILES where REPN = :repn",
    "delete from REPORTS where REPN = :repn",
};

} // namespace

void removeRegistries(db::Transaction& expertise, const std::vector<std::int32_t>& repns)
{
    for (const std::int32_t repn : repns)
        for (const char* sql : kRemoveRegistry)
            db::Statement(expertise, sql, "Удаление незагруженного реестра").set("repn", repn).execute();
    expertise.commit();
}

} // namespace quorin::exchange::detail
