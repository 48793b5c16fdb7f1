#include "exchange/XmlImportDetail.h"

#include "common/RegistryRemoval.h"

namespace quorin::exchange::detail {

// The numbers are fresh from GETREPN, so nothing else refers to them.
void removeRegistries(db::Transaction& expertise, const std::vector<std::int32_t>& repns)
{
    for (const std::int32_t repn : repns)
        common::deleteRegistryRows(expertise, repn);
    expertise.commit();
}

} // namespace quorin::exchange::detail
