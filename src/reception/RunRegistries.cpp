#include "reception/RunRegistries.h"

#include "common/RunAborted.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "reception/PersonIndexes.h"
#include "reception/Reception.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quorin::reception {

namespace {

std::string numbers(const std::vector<std::int32_t>& repns)
{
    std::string text;
    for (const std::int32_t repn : repns)
        text += (text.empty() ? "" : ", ") + std::to_string(repn);
    return text;
}

// Why a removal failed, on one line and without its statement: the step and
// the engine's words for a database error.
std::string reasonOf(const std::exception& e)
{
    std::string reason = e.what();
    if (const auto* error = dynamic_cast<const db::DbError*>(&e))
        reason = (error->step().empty() ? "" : error->step() + ": ") + error->engineMessage();
    for (char& c : reason)
        if (c == '\n' || c == '\r')
            c = ' ';
    return reason;
}

} // namespace

RunRegistries::RunRegistries(ReceptionContext& ctx) : ctx_(ctx)
{
    db::Connection* ibdb = ctx.dm.ibdb();
    if (!ctx.ibtr || !ibdb || !ibdb->connected())
        return;
    // The fund and the insurers forming load nothing; their batch runs one
    // forming after another and is spared the look at every registry number.
    // A run that loads checks what it loaded, and is refused before it
    // touches anything when the checks' look-ups would read whole tables.
    const bool loads = ctx.request.mode == common::Mode::Accept || ctx.request.role == common::Role::Hospital;
    if (loads)
        requirePersonIndexes(*ibdb, ctx.dm.ibdbPath());
    record_.emplace(*ibdb);
    const auto deadRuns = common::removeDeadRuns(*ibdb);
    if (!deadRuns.empty())
        ctx.act.writeLine("Удалены реестры незавершённого приёма: " + numbers(deadRuns) + ".");
    const auto orphans = loads ? common::removeCaseRowsOfNoRegistry(*ibdb) : std::vector<std::int32_t>{};
    if (!orphans.empty())
        ctx.act.writeLine("Удалены случаи, не принадлежащие ни одному реестру (номера реестров: " +
                          numbers(orphans) + ").");
    ctx.runRecord = &*record_;
}

RunRegistries::~RunRegistries()
{
    try {
        abandon();
    } catch (...) {
        // the notes stay for the next run's start
    }
    ctx_.runRecord = nullptr;
}

void RunRegistries::keep()
{
    if (ended_)
        return;
    ended_ = true;
    if (record_)
        record_->keepRegistries(*ctx_.ibtr);
}

std::string RunRegistries::removeRegistries()
{
    if (!record_ || !ctx_.ibtr)
        return {};
    try {
        const auto removed = record_->removeRegistries(*ctx_.ibtr);
        if (removed.empty())
            return {};
        return "Приём не завершён, его реестры удалены: " + numbers(removed) + ".";
    } catch (const std::exception& e) {
        const auto& left = record_->noted();
        if (left.empty())
            return {};
        return "Реестры незавершённого приёма не удалось удалить (номера реестров: " + numbers(left) +
               "), их удалит следующий приём. Причина: " + reasonOf(e);
    }
}

std::string RunRegistries::abandon()
{
    if (ended_)
        return {};
    ended_ = true;
    std::string line = removeRegistries();
    if (undo_)
        if (const std::string undone = undo_(); !undone.empty())
            line += (line.empty() ? "" : " ") + undone;
    if (!line.empty())
        appendToAct(ctx_.act, {line});
    return line;
}

void RunRegistries::endByException(const std::function<void()>& tidy)
{
    const std::string removed = abandon();
    tidy();
    try {
        throw;
    } catch (const common::RunAborted&) {
        if (!removed.empty()) {
            try {
                ctx_.ui.closeProgress();
                ctx_.ui.message("Ошибка", removed, ui::MessageIcon::Error);
            } catch (...) {
                // the program is ending: the act says it
            }
        }
        throw;
    } catch (const std::exception& e) {
        if (removed.empty())
            throw;
        throw std::runtime_error(std::string(e.what()) + "\n" + removed);
    }
}

} // namespace quorin::reception
