/*
 * Keeps the spreadsheet office of one run in the context: the owned instance, the pointer through
 * which workbooks are opened, and the list of those still open. A start has to come before the
 * first opening, and the end drops the workbooks before the office that opened them.
 */
#include "reception/RunOffice.h"

#include <algorithm>
#include <stdexcept>

namespace quorin::reception {

void startRunOffice(ReceptionContext& ctx)
{
    startRunOfficeWith(ctx, {});
}

void startRunOfficeWith(ReceptionContext& ctx, const office::OfficeOptions& options)
{
    try {
        ctx.ownOffice = std::make_unique<office::Office>(options);
    } catch (const office::OfficeError&) {
        throw std::runtime_error("Не найден Excel!");
    }
    ctx.office = ctx.ownOffice.get();
}

void closeRunWorkbooks(ReceptionContext& ctx)
{
    ctx.workbooks.clear();
}

void endRunOffice(ReceptionContext& ctx) noexcept
{
    ctx.workbooks.clear();
    ctx.office = nullptr;
    ctx.ownOffice.reset();
}

office::Workbook& openRunWorkbook(ReceptionContext& ctx, const std::filesystem::path& path)
{
    if (!ctx.office)
        throw std::logic_error("the run has no office");
    ctx.workbooks.push_back(ctx.office->open(path, office::OpenMode::ReadOnly));
    return ctx.workbooks.back();
}

void closeWorkbook(ReceptionContext& ctx, office::Workbook& workbook)
{
    // Matched by address, so the caller must pass the very object that openRunWorkbook returned;
    // one that is not in the list is left alone.
    const auto it = std::find_if(ctx.workbooks.begin(), ctx.workbooks.end(),
                                 [&](const office::Workbook& w) { return &w == &workbook; });
    if (it != ctx.workbooks.end())
        ctx.workbooks.erase(it);
}

} // namespace quorin::reception
