#include "platform/db/DbError.h"

namespace quorin::db {

namespace {

std::string compose(const std::string& step, const std::string& sql, const std::string& message)
{
    std::string what = step.empty() ? message : step + ": " + message;
    if (!sql.empty())
        what += "\nSQL: " + sql;
    return what;
}

} // namespace

DbError::DbError(std::string step, std::string sql, std::string engineMessage, DbErrorKind kind)
    : std::runtime_error(compose(step, sql, engineMessage)),
      step_(std::move(step)),
      sql_(std::move(sql)),
      engineMessage_(std::move(engineMessage)),
      kind_(kind)
{
}

bool isConnectionLost(const std::exception& e)
{
    const auto* error = dynamic_cast<const DbError*>(&e);
    return error && error->kind() == DbErrorKind::ConnectionLost;
}

} // namespace quorin::db
