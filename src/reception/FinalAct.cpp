/*
 * Writes the closing part of the act in a fixed order, since each block is appended to the same
 * open file. The out-of-territory registries are finished first, then one read of the stays gives
 * the sums that both the summary and the accept-mode tail print. The stage holds references, so
 * changes to the exchange state and the act reach the caller.
 */
#include "reception/FinalAct.h"

#include "platform/ui/Ui.h"
#include "reception/CostRunQueries.h"
#include "reception/FinalActQueries.h"

namespace quorin::reception {

namespace {

// A half's registries as parameters that name none beyond the list.
std::array<std::optional<std::int32_t>, 4> repnsOrNone(const std::vector<common::rRepn>& repns)
{
    // Slots start as nullopt, which reaches the query as NULL: two registries fill slots 0 and 1
    // and leave 2 and 3 empty, while a fifth would be dropped.
    std::array<std::optional<std::int32_t>, 4> out{};
    for (std::size_t i = 0; i < out.size() && i < repns.size(); ++i)
        out[i] = repns[i].repn;
    return out;
}

void writeAcceptTail(FinalActStage& s, const FinalSums& sums)
{
    const auto& totals = s.totals;
    const auto& exchange = s.exchange;
    // The local computed total comes from the earlier reconciliation, the out-of-territory one
    // from the sums just read.
    s.act.writeLines(
        verdictLines(totals.submittedLocal, totals.computedLocal, totals.submittedInog, sums.inog.ocn));
    s.act.writeLines(insurerTable(sums.insurers));
    s.act.writeLines(fulfilmentTable(
        s.request.dPS, s.request.dPP,
        fulfilmentFigures(s.expertise, repnsOrNone(exchange.repnsLocal), repnsOrNone(exchange.repnsInog))));
    s.act.writeLine("Подпись экономиста:");
}

void write(FinalActStage& s)
{
    auto& exchange = s.exchange;
    const auto& totals = s.totals;
    const int oplat = static_cast<int>(s.request.payKind);
    if (s.repeatCaseErrors)
        s.act.writeLines(refusalBanner());

    exchange.curRepn = exchange.repnInog;
    // Must precede finalSums, which reads through the same transaction.
    finishRegistries(s.expertise, exchange.repnsInog);
    const FinalSums sums =
        finalSums(s.expertise, repnsOrZero<8>(exchange.repnsLocal), repnsOrZero<8>(exchange.repnsInog), oplat);

    s.ui.closeProgress();
    s.ui.restoreMainWindow();

    s.act.writeLines(summaryLines({.invoiceLocal = totals.invoiceLocal,
                                   .separatePartLocal = totals.separatePartLocal,
                                   .invoiceInog = totals.invoiceInog,
                                   .separatePartInog = totals.separatePartInog,
                                   .local = sums.local,
                                   .inog = sums.inog}));
    if (s.request.mode == common::Mode::Accept)
        writeAcceptTail(s, sums);
}

} // namespace

void writeFinalAct(FinalActStage& stage)
{
    try {
        write(stage);
    } catch (...) {
        // What was written reaches the file even when the run ends here.
        stage.act.close();
        throw;
    }
    // Outside the try, so a throw here cannot trigger a second close in the handler.
    stage.act.close();
}

} // namespace quorin::reception
