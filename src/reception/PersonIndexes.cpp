/*
 * Queries the system tables of the expertise database for an index that can serve a person
 * look-up, and turns its absence into an exception that tells the operator how to build it.
 * requirePersonIndexes gets the list from tablesWithoutPersonIndex and only words it. Neither
 * creates an index, so a refused database stays refused until the script has been run on it.
 */
#include "reception/PersonIndexes.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <stdexcept>

namespace quorin::reception {

namespace {

constexpr const char* kStep = "Индексы поиска человека";
// As indexes.sql looks for one: its leading columns, whatever its name.
constexpr const char* kHasPersonIndex =
    "select count(*) from RDB$INDICES i\n"
    "where i.RDB$RELATION_NAME = :table and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 and\n"
    "  i.RDB$EXPRESSION_BLR is null and\n"
    "  (select count(*) from RDB$INDEX_SEGMENTS s\n"
    "   where s.RDB$INDEX_NAME = i.RDB$INDEX_NAME and\n"
    "     ((s.RDB$FIELD_POSITION = 0 and s.RDB$FIELD_NAME = 'FAMILY') or\n"
    "      (s.RDB$FIELD_POSITION = 1 and s.RDB$FIELD_NAME = 'NAME') or\n"
    "      (s.RDB$FIELD_POSITION = 2 and s.RDB$FIELD_NAME = 'FATHER') or\n"
    "      (s.RDB$FIELD_POSITION = 3 and s.RDB$FIELD_NAME = 'DR'))) = 4";

} // namespace

std::vector<std::string> tablesWithoutPersonIndex(db::Connection& expertise)
{
    db::Transaction t(expertise, {db::Isolation::ReadCommitted, true});
    // The query counts an index only when all four columns stand at their own positions. One on
    // FAMILY, NAME, DR matches two segments and is passed over, while a fifth column after DR does
    // no harm. Inactive and expression indexes do not count.
    db::Statement hasIndex(t, kHasPersonIndex, kStep);
    std::vector<std::string> missing;
    for (const char* table : {"STACION", "PARENTS"})
        if (hasIndex.set("table", table).scalar().toInt() == 0)
            missing.emplace_back(table);
    return missing;
}

void requirePersonIndexes(db::Connection& expertise, std::string_view databasePath)
{
    const auto missing = tablesWithoutPersonIndex(expertise);
    if (missing.empty())
        return;
    const bool one = missing.size() == 1;
    // front() and back() name every gap only because the loop above checks two tables; a third one
    // missing would drop out of the text.
    const std::string tables = one ? "индекса таблицы " + missing.front()
                                   : "индексов таблиц " + missing.front() + " и " + missing.back();
    throw std::runtime_error(
        "В базе экспертизы нет " + tables + " по полям FAMILY, NAME, FATHER, DR: без " + (one ? "него" : "них") +
        " каждый поиск случаев или представителей одного человека "
        "читает всю таблицу, и приём длится часами. Индексы создаёт сценарий sql/expertise/indexes.sql программы; "
        "запустите его на этой базе, когда на ней не идёт ни один приём, с логином базы в ISC_USER и "
        "ISC_PASSWORD:\nisql-fb -q -b -i sql/expertise/indexes.sql " +
        std::string(databasePath));
}

} // namespace quorin::reception
