/*
 * Builds the look-up text by splicing in the table and column names, which cannot be bound; the
 * values stay parameters.
 */
#include "exchange/CodeOnDay.h"

namespace quorin::exchange {

std::string codeOnDaySql(std::string_view table, std::string_view from, std::string_view to)
{
    return "select first 1 c." + std::string(to) + " from " + std::string(table) + " c\nwhere c." + std::string(from) +
           " = :code and (c.datebeg <= :out or c.datebeg is null) and (c.dateend >= :out or c.dateend is null)";
}

} // namespace quorin::exchange
