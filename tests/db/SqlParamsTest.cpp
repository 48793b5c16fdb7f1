/*
 * Checks parseSqlParams against a table of statements: a row gives the statement, the placeholder
 * style and the three results expected of it. The suite at the end feeds the rows one at a time to
 * a single parameterised test, which compares the rewritten text, the list of names and the
 * binding order. No database is opened, so the rows state only how text is rewritten, and a new
 * syntax case needs just a new row.
 */
#include "platform/db/SqlParams.h"

#include <gtest/gtest.h>

using namespace quorin::db;

namespace {

struct ParamCase {
    const char* sql;
    ParamStyle style;
    const char* text;
    // Distinct names in order of first appearance, in lower case: :USL_OK is expected as usl_ok,
    // and :V with :v as the single v.
    std::vector<std::string> names;
    // One index into names for each placeholder, left to right: :x, :y, :x gives names {x, y} and
    // order {0, 1, 0}. A repeated name keeps its entry here even where the numbered styles write
    // the same number twice.
    std::vector<std::size_t> order;
};

class SqlParamsCases : public ::testing::TestWithParam<ParamCase> {};

TEST_P(SqlParamsCases, RewritesPlaceholdersAndLeavesTheRestAlone)
{
    const auto& c = GetParam();
    const auto parsed = parseSqlParams(c.sql, c.style);
    // EXPECT instead of ASSERT, so that a failing row shows the differences in all three results
    // at once.
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.names, c.names);
    EXPECT_EQ(parsed.order, c.order);
}

// For the first name of a statement the rows expect ? with Q, $1 with D and ?1 with N.
const auto Q = ParamStyle::Question;
const auto D = ParamStyle::DollarNumbered;
const auto N = ParamStyle::QuestionNumbered;

INSTANTIATE_TEST_SUITE_P(
    Table, SqlParamsCases,
    ::testing::Values(
        ParamCase{"update stacion set sum_mek=:sum_mek where id_ill=:id_ill", Q,
                  "update stacion set sum_mek=? where id_ill=?", {"sum_mek", "id_ill"}, {0, 1}},
        // one name used twice is one parameter: twice bound for "?", one number otherwise
        ParamCase{"select * from t where a = :V or b = :v", Q, "select * from t where a = ? or b = ?", {"v"}, {0, 0}},
        ParamCase{"select * from t where a = :V or b = :v", D, "select * from t where a = $1 or b = $1", {"v"}, {0, 0}},
        ParamCase{"select * from t where a = :x and b = :y or c = :x", N,
                  "select * from t where a = ?1 and b = ?2 or c = ?1", {"x", "y"}, {0, 1, 0}},
        // literals, quoted identifiers and comments keep their colons
        ParamCase{"select ':no', 'it''s :no', \"a:b\" from t where x = :yes", Q,
                  "select ':no', 'it''s :no', \"a:b\" from t where x = ?", {"yes"}, {0}},
        ParamCase{"select 1 -- :no\nfrom t /* :no\n :no */ where x = :a", Q,
                  "select 1 -- :no\nfrom t /* :no\n :no */ where x = ?", {"a"}, {0}},
        // PostgreSQL casts, dollar-quoted bodies and positional parameters
        ParamCase{"select :a::integer, x::text from t", D, "select $1::integer, x::text from t", {"a"}, {0}},
        ParamCase{"create function f() returns int as $$ select :no $$ language sql", D,
                  "create function f() returns int as $$ select :no $$ language sql", {}, {}},
        ParamCase{"do $body$ begin x := 1; end $body$", D, "do $body$ begin x := 1; end $body$", {}, {}},
        // Firebird system names with "$" are not dollar quotes
        ParamCase{"select rdb$relation_name from rdb$relations where rdb$relation_name = :n", Q,
                  "select rdb$relation_name from rdb$relations where rdb$relation_name = ?", {"n"}, {0}},
        ParamCase{"{CALL sp_set_sank(:USL_OK, :id_report)}", Q, "{CALL sp_set_sank(?, ?)}", {"usl_ok", "id_report"},
                  {0, 1}},
        ParamCase{"execute procedure GETREPN(:repn$1, :a_b2)", Q, "execute procedure GETREPN(?, ?)",
                  {"repn$1", "a_b2"}, {0, 1}},
        // a colon not followed by a name, and an unterminated literal
        ParamCase{"select a[1:2], '12:30' from t where x = :p and y = 'open :q", Q,
                  "select a[1:2], '12:30' from t where x = ? and y = 'open :q", {"p"}, {0}}));

} // namespace
