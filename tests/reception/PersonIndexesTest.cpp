// A run that loads, and so checks, is refused on an expertise database
// without the person indexes before it records itself or loads anything;
// an index the installation keeps under a name of its own serves as well.

#include "FirebirdDb.h"
#include "ReceptionFixture.h"
#include "SqlHelpers.h"
#include "common/TextUtils.h"
#include "platform/db/Db.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::reception;

namespace {

// The indexes of indexes.sql as a database made before it has them: none.
constexpr const char* kWithoutTheScript = "drop index stacion_person;\ndrop index parents_person";

struct IndexRun : test::ReceptionFixture {
    std::filesystem::path database = dir / "e.fdb";

    explicit IndexRun(const std::string& changes)
    {
        test::createExpertiseDb(database);
        dm.setExpertiseDatabase(database.string(), "SYSDBA", "");
        dm.ibdb()->connect();
        db::Transaction t(*dm.ibdb());
        std::size_t from = 0;
        while (from < changes.size()) {
            const auto end = std::min(changes.find('\n', from), changes.size());
            test::execSql(t, changes.substr(from, end - from));
            from = end + 1;
        }
        t.commit();
    }

    // How many rows the record of the runs and the registries hold.
    std::int64_t rowsLeft()
    {
        db::Transaction t(*dm.ibdb());
        return test::querySql(t, "select (select count(*) from run_registries) + (select count(*) from reports) "
                                 "from rdb$database")
            .at(0)
            .at(0)
            .toInt();
    }
};

} // namespace

TEST(PersonIndexes, ARunThatLoadsIsRefusedOnADatabaseWithoutThemByTheScriptsName)
{
    using common::Mode;
    using common::Role;
    struct Case {
        const char* name;
        std::string changes;
        Role role;
        Mode mode;
        const char* refused; // the tables the refusal names; null: the run goes
    };
    const Case cases[] = {
        {"a database made without indexes.sql", kWithoutTheScript, Role::Fund, Mode::Accept,
         "индексов таблиц STACION и PARENTS"},
        {"the representatives' index missing", "drop index parents_person", Role::Hospital, Mode::Form,
         "индекса таблицы PARENTS"},
        {"the cases' index inactive", "alter index stacion_person inactive", Role::FirstInsurer, Mode::Accept,
         "индекса таблицы STACION"},
        {"an index of the same columns in another order",
         "drop index stacion_person\ncreate index own_cases on stacion (name, family, father, dr)", Role::Fund,
         Mode::Accept, "индекса таблицы STACION"},
        {"an index of three of the four columns",
         "drop index stacion_person\ncreate index own_cases on stacion (family, name, father)", Role::Fund,
         Mode::Accept, "индекса таблицы STACION"},
        {"the installation's own indexes beginning with the columns",
         std::string(kWithoutTheScript) + "\ncreate index own_cases on stacion (family, name, father, dr, in_stac)" +
             "\ncreate descending index own_parents on parents (family, name, father, dr)",
         Role::Fund, Mode::Accept, nullptr},
        {"the fund forming, which loads nothing", kWithoutTheScript, Role::Fund, Mode::Form, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexRun f(c.changes);
        f.request.role = c.role;
        f.request.mode = c.mode;
        auto ctx = f.context();
        bool started = false;
        ctx->stages.licences = [&started](ReceptionContext&) { started = true; };
        ctx->stages.distribution = [](ReceptionContext&) {};
        if (!c.refused) {
            receiveReport(*ctx);
            EXPECT_TRUE(started);
            continue;
        }
        // An exchange: the act begins in the work folder's temp.
        f.run.exchange.xmlExchange = true;
        f.run.exchange.workDir = f.request.folder + "/";
        f.run.exchange.payKindFolder = "ОМС";
        std::filesystem::create_directories(std::filesystem::path(f.request.folder) / "temp");
        std::string text;
        try {
            receiveReport(*ctx);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            text = e.what();
            EXPECT_NE(text.find(std::string("нет ") + c.refused + " по полям FAMILY, NAME, FATHER, DR"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("isql-fb -q -b -i sql/expertise/indexes.sql " + f.database.string()),
                      std::string::npos)
                << text;
        }
        // The act says why, after its header, and has left the work folder.
        const std::filesystem::path act = f.run.act.actFilePath;
        EXPECT_EQ(act.parent_path(), std::filesystem::path(f.request.folder));
        const auto lines = test::readActLines(act);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Акт первичного технологического контроля");
        // Without a refusal (failed above) there is no reason to look for.
        if (const auto reason = common::splitLines(text); !reason.empty()) {
            EXPECT_EQ(lines.back(), reason.back());
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(f.rowsLeft(), 0);
        EXPECT_EQ(ctx->ibtr, nullptr);
        EXPECT_EQ(ctx->runRecord, nullptr);
    }
}
