#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorin::test {

using Params = std::initializer_list<std::pair<const char*, db::Value>>;

// A statement of a test's fixture, with its parameters by name.
inline void execSql(db::Transaction& tr, const std::string& sql, Params params = {})
{
    db::Statement st(tr, sql, "test");
    for (const auto& [name, value] : params)
        st.set(name, value);
    st.execute();
}

inline std::vector<db::Row> querySql(db::Transaction& tr, const std::string& sql, Params params = {})
{
    db::Statement st(tr, sql, "test");
    for (const auto& [name, value] : params)
        st.set(name, value);
    return st.all();
}

// The records a Firebird connection has read so far, sequentially or through
// an index, by table of the database's own. The monitoring tables give each
// transaction a snapshot of its own, so each call reads them in a new one.
inline std::map<std::string, std::int64_t> recordReads(db::Connection& connection)
{
    db::Transaction tr(connection);
    std::map<std::string, std::int64_t> reads;
    for (const auto& row : querySql(
             tr, "select trim(t.mon$table_name) table_name,\n"
                 " cast(r.mon$record_seq_reads + r.mon$record_idx_reads as integer) reads\n"
                 "from mon$attachments a\n"
                 "join mon$table_stats t on t.mon$stat_id = a.mon$stat_id\n"
                 "join mon$record_stats r on r.mon$stat_id = t.mon$record_stat_id\n"
                 "where a.mon$attachment_id = current_connection and\n"
                 " t.mon$table_name not starting with 'RDB$' and t.mon$table_name not starting with 'MON$'"))
        reads[row["TABLE_NAME"].toText()] = row["READS"].toInt();
    tr.commit();
    return reads;
}

} // namespace quorin::test
