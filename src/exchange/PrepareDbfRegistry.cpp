#include "exchange/PrepareDbfRegistry.h"

namespace quorin::exchange {

void prepareDbfRegistry(db::Transaction&, const common::RunRequest&, common::ExchangeState&, std::int32_t, int)
{
}

} // namespace quorin::exchange
