#include "platform/db/DbError.h"

namespace quorin::db {

namespace {

// What the boxes and acts show: the step and the engine's words. The
// statement stays with the error for whoever reads its code, not its user.
std::string compose(const std::string& step, const std::string& message)
{
    return step.empty() ? message : step + ": " + message;
}

} // namespace

DbError::DbError(std::string step, std::string sql, std::string engineMessage, DbErrorKind kind,
                 ConnectRefusal refusal)
    : std::runtime_error(compose(step, engineMessage)),
      step_(std::move(step)),
      sql_(std::move(sql)),
      engineMessage_(std::move(engineMessage)),
      kind_(kind),
      refusal_(refusal)
{
}

bool isConnectionLost(const std::exception& e)
{
    const auto* error = dynamic_cast<const DbError*>(&e);
    return error && error->kind() == DbErrorKind::ConnectionLost;
}

} // namespace quorin::db
