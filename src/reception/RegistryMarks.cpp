/*
 * Writes single-column marks to a row of REPORTS through one shared wrapper, markRegistry, which
 * turns a database exception into a message box and a false result. The caller passes the
 * transaction and nothing here commits it, so a mark lasts only if the caller commits.
 */
#include "reception/RegistryMarks.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"

#include <exception>

namespace quorin::reception {

namespace {

constexpr const char* kSetPrNovSql = "update REPORTS\n"
                                     "set PR_NOV = :PR_NOV\n"
                                     "where REPN = :REPN";

constexpr const char* kSetRejectedSql = "update reports r set r.rejected = 1 where r.repn = :repn";

// A failed mark is said and the run goes on without it.
template <typename Update>
bool markRegistry(ui::Ui& ui, Update update)
{
    try {
        update();
        return true;
    } catch (const std::exception& e) {
        // The box can itself throw common::RunAborted while the program is ending, and that leaves
        // through this handler to the caller.
        ui.message("", e.what());
        return false;
    }
}

} // namespace

bool setPrNov(db::Transaction& ibtr, ui::Ui& ui, common::Role role, int repeatIndex, std::int32_t repn)
{
    // Tested before any SQL, so false without a box means another role, not a failure.
    if (role != common::Role::Fund)
        return false;
    return markRegistry(ui, [&] {
        db::Statement(ibtr, kSetPrNovSql, "Отметка повторного реестра").set("PR_NOV", repeatIndex + 1).set("REPN", repn).execute();
    });
}

bool setRejected(db::Transaction& ibtr, ui::Ui& ui, std::int32_t repn)
{
    return markRegistry(ui, [&] {
        db::Statement(ibtr, kSetRejectedSql, "Отметка отклонённого реестра").set("repn", repn).execute();
    });
}

} // namespace quorin::reception
