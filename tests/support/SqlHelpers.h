#pragma once

#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

#include <initializer_list>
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

} // namespace quorin::test
