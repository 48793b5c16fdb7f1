#include "reception/RunRegistries.h"

#include "platform/db/Connection.h"
#include "reception/PersonIndexes.h"
#include "reception/Reception.h"

#include <cstdint>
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
    if (ended_ || !record_)
        return;
    ended_ = true;
    record_->keepRegistries(*ctx_.ibtr);
}

std::string RunRegistries::abandon()
{
    if (ended_ || !record_ || !ctx_.ibtr)
        return {};
    ended_ = true;
    std::string line;
    try {
        const auto removed = record_->removeRegistries(*ctx_.ibtr);
        if (removed.empty())
            return {};
        line = "Приём не завершён, его реестры удалены: " + numbers(removed) + ".";
    } catch (const std::exception& e) {
        line = std::string("Реестры незавершённого приёма не удалось удалить, их удалит следующий приём: ") +
               e.what();
    }
    writeActLine(line);
    return line;
}

void RunRegistries::writeActLine(const std::string& line)
{
    try {
        if (ctx_.act.isOpen()) {
            ctx_.act.writeLine(line);
            return;
        }
        ctx_.act.reopen();
        ctx_.act.writeLine(line);
        ctx_.act.close();
    } catch (const std::exception&) {
        // An act that cannot be written has failed the run already; the box says it.
    }
}

} // namespace quorin::reception
