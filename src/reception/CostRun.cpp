#include "reception/CostRun.h"

#include "checks/CheckErrors.h"
#include "checks/MekSanctions.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/CostLoop.h"
#include "costing/Ksg.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"
#include "reception/CostRunAct.h"
#include "reception/CostRunQueries.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace quorin::reception {

using common::Mode;
using common::Role;

namespace {

constexpr const char* kMismatchText = "Расхождение входящей и рассчитанной стоимостей. ";

bool formingAtFundOrInsurer(const common::RunRequest& request)
{
    return request.mode == Mode::Form && request.role >= Role::Fund;
}

// The registries and the submitted values of one half.
struct HalfValues {
    const std::vector<common::rRepn>& repns;
    Money& submitted;
    Money& separatePart;
    Money& invoice;
};

HalfValues halfValues(CostStage& s, Half half)
{
    auto& totals = s.run.act.actTotals;
    auto& exchange = s.run.exchange;
    if (half == Half::Local)
        return {exchange.repnsLocal, totals.submittedLocal, totals.separatePartLocal, totals.invoiceLocal};
    return {exchange.repnsInog, totals.submittedInog, totals.separatePartInog, totals.invoiceInog};
}

Money sumOf(const std::vector<common::rRepn>& repns, Money common::rRepn::*member)
{
    Money sum;
    for (const auto& entry : repns)
        sum += entry.*member;
    return sum;
}

// The cost cursor of the half, read whole so that the gauge knows its
// length; the grouping starts afresh. The fund and the insurers forming price
// nothing: their cursor asks for no registry.
db::PackedRows prepareCostLoop(CostStage& s, Half half, const HalfValues& values)
{
    if (s.reopenHospitalList)
        s.reopenHospitalList();
    const auto repns =
        formingAtFundOrInsurer(s.request) ? std::array<std::int32_t, 4>{} : repnsOrLast<4>(values.repns);
    auto cursor = costing::openCostCursor(s.expertise, repns, s.request.payKind);
    s.ui.setProgressText(half == Half::Local ? "Расчет стоимости лечения (мест.)..." : "Расчет стоимости лечения (иног.)...");
    s.ui.setProgressPosition(0);
    s.ui.setProgressMax(static_cast<int>(cursor.size()));
    s.run.costing.startCostLoop();
    return cursor;
}

void priceStays(CostStage& s, Half half, const db::PackedRows& cursor)
{
    if (!pricesStays(s.request))
        return;
    const auto& request = s.request;
    const auto& exchange = s.run.exchange;
    costing::CostRunInputs inputs{.payKind = request.payKind,
                                  .xmlExchange = exchange.xmlExchange,
                                  .sourceFormat = exchange.sourceFormat,
                                  .curLpuId = request.curLpuId,
                                  .yearText = request.yearText,
                                  .month = request.month,
                                  .periodStart = request.dPS};
    costing::CostDriver driver(s.expertise, s.ui, s.run.costing, s.run.act.actTotals, std::move(inputs), s.ksgSeams);
    costing::costLoop(driver, cursor,
                      half == Half::Local ? costing::CostLoopErrors::Report : costing::CostLoopErrors::Pass);
}

// The registry sums: the computed and submitted sums, the registry row's
// sums and versions, the invoice. Returns the difference submitted − computed.
Money reconcileSums(CostStage& s, Half half, bool hasData, const HalfValues& values)
{
    auto& tr = s.expertise;
    auto& totals = s.run.act.actTotals;
    auto& exchange = s.run.exchange;
    const bool accepting = s.request.mode == Mode::Accept;

    const RegistrySums sums = registrySums(tr, repnsOrLast<8>(values.repns));
    totals.computedSum = sums.computed;
    values.submitted = sums.submitted;
    values.invoice = values.submitted;

    // An out-of-territory half without data has no registry row to find.
    const auto invoiced = half == Half::Inog && !hasData ? std::nullopt : registryInvoice(tr, exchange.curRepn);
    // Where the half came from is the load's own record; the exchange flags
    // change between the stages and say nothing about it here.
    const std::int32_t dbfRegistry = half == Half::Local ? exchange.dbfPackageRepn : 0;
    if (dbfRegistry != 0) {
        // A DBF package's stays carry no submitted cost: the hospital's total
        // is the one its workbooks gave the registry row, and the invoice is
        // that total less its separate invoice, as on the XML route.
        values.submitted = registryInvoice(tr, dbfRegistry).value_or(Money());
        values.invoice = values.submitted - values.separatePart;
    } else if (accepting && exchange.xmlExchange) {
        if (!invoiced)
            values.submitted = sumOf(values.repns, &common::rRepn::invoiceSum);
        values.separatePart = sumOf(values.repns, &common::rRepn::sumvOneSum);
        values.invoice = values.submitted - values.separatePart;
    }
    if (invoiced) {
        if (!exchange.xmlExchange)
            storeComputedSum(tr, exchange.curRepn, totals.computedSum);
        if (exchange.xmlExchange && !values.repns.empty())
            updateRegistryVersions(tr, values.repns, s.run.act.fileVersions, s.run.act.calcVersions);
    }
    if (half == Half::Inog) {
        for (const auto* list : {&exchange.repnsLocal, &exchange.repnsInog})
            for (const auto& entry : *list)
                updateReport(tr, entry.repn);
    }
    return values.submitted - totals.computedSum;
}

// Registers the mismatch of a case as a check error and writes its sanction
// at once.
void registerMismatch(CostStage& s, const db::Row& row, std::int32_t idIll, Money incoming)
{
    auto& checks = s.run.checks;
    checks.curPrNov = static_cast<std::uint8_t>(row["REP_PR_NOV"].intOr(0));
    // The case's own text: nothing of the case checked before it.
    checks.caseMessage.clear();
    checks::addCheckError(checks, s.request, checks.caseMessage, kMismatchText,
                          checks::CheckErrorCode::ImpossibleValue, idIll, checks.caseMessage, true);
    checks::MekCall call;
    call.smo = common::trimText(row["SMOCOD"].textOr(""));
    call.repn = static_cast<std::int32_t>(row["REPN"].intOr(0));
    const std::string mcod = common::trimText(row["LPU_MCOD"].textOr(""));
    call.mcod = mcod.empty() ? 0 : common::strToInt(mcod);
    call.reportDate = row["REP_DATE_END"].optDate().value_or(DateTime());
    call.stacType = common::StacType{static_cast<int>(row["TIP_STAC"].intOr(0))};
    call.amount = incoming;
    checks::saveMekSanctions(checks, s.request, {s.expertise, s.acts, s.actsDbOn}, call);
}

// The cases whose submitted and computed costs differ, with the reasons the
// cost run gave; each is registered as a check error. Only the cases of the
// loaded XML registries can be compared.
void compareCases(CostStage& s, Half half, Money difference, const HalfValues& values)
{
    s.act.writeLines(comparisonOpening(half, difference));
    const auto& exchange = s.run.exchange;
    // Without loaded XML cases (a DBF package's half) no case can be
    // compared, and the registries' cases are not read for none.
    const bool comparable = exchange.xmlExchange && !exchange.patients.empty();
    const auto rows = comparable ? analyseCases(s.expertise, repnsOrZero<4>(values.repns)) : std::vector<db::Row>();
    s.ui.setProgressText(half == Half::Local ? "Поиск разницы в суммах... " : "Поиск разницы в суммах...");
    s.ui.setProgressPosition(0);
    s.ui.setProgressMax(static_cast<int>(rows.size()));

    std::unordered_map<std::int32_t, const common::oPacient*> patients;
    for (const auto& patient : exchange.patients)
        patients.emplace(patient.idIll, &patient);
    // The reasons the cost run gave, per case, in their order.
    std::unordered_map<std::int32_t, std::vector<const std::string*>> reasons;
    for (const auto& entry : s.run.costing.zeroCostCases)
        reasons[entry.idIll].push_back(&entry.message);
    Money total;
    for (const auto& row : rows) {
        s.ui.stepProgress();
        s.ui.processMessages();
        const auto idIll = static_cast<std::int32_t>(row["ID_ILL"].toInt());
        const auto found = patients.find(idIll);
        if (found == patients.end())
            continue;
        Money incoming;
        for (const auto& stay : found->second->wardStays)
            incoming += stay.sumM;
        // A sum of costs in the database carries the noise of floating
        // point; as money it has its four decimals.
        const Money computed = row["MTLCOSTMTL"].moneyOr(Money());
        if (common::roundKopecksHalfUp(incoming) == common::roundKopecksHalfUp(computed) || !row["SUM_MEK"].isNull())
            continue;
        const std::string name = comparisonName(row["FAMILY"].textOr(""), row["NAME"].textOr(""), row["FATHER"].textOr(""));
        s.act.writeLine(comparisonRow(row["NOMIB"].textOr(""), name, incoming, computed));
        total += incoming - computed;
        if (const auto caseReasons = reasons.find(idIll); caseReasons != reasons.end())
            for (const std::string* reason : caseReasons->second)
                s.act.writeLine(comparisonNote(*reason));
        registerMismatch(s, row, idIll, incoming);
        if (row["KDMTL"].optInt() != row["KD_IN"].optInt())
            s.act.writeLine(bedDayNote(row["KD_IN"].textOr(""), row["KDMTL"].textOr("")));
    }
    s.act.writeLines(comparisonClosing(total));
}

// Why a stay came out without a KSG price: the reason the cost run gave for
// it, else for a stay that no KSG fits (KSG "0", paid by its services alone)
// that no KSG was found, else its calculation comment.
std::string zeroCostReason(const db::Row& stay, const std::string* costRunReason)
{
    if (costRunReason)
        return *costRunReason;
    const std::string comment = stay["CALC_COMMENT"].textOr("");
    if (stay["KSG_ID"].textOr("") == "0" && (comment.empty() || comment.starts_with(costing::noKsgComment)))
        return "не найдена КСГ";
    return comment;
}

// The stays that came out without a KSG price, each with its reason.
void listZeroCostStays(CostStage& s, Half half, const HalfValues& values)
{
    const auto rows = zeroCostStays(s.expertise, repnsOrLast<8>(values.repns), s.request.payKind);
    if (rows.empty())
        return;
    // The first reason the cost run gave for each stay.
    std::unordered_map<std::int32_t, const std::string*> reasons;
    for (const auto& entry : s.run.costing.zeroCostCases)
        reasons.emplace(entry.mtlId, &entry.message);
    s.act.writeLines(zeroCostOpening(half));
    for (const auto& row : rows) {
        const auto found = reasons.find(static_cast<std::int32_t>(row["ID"].toInt()));
        const std::string reason = zeroCostReason(row, found != reasons.end() ? found->second : nullptr);
        s.act.writeLine(zeroCostRow(row["NOMIB"].textOr(""), row["FAMILY"].textOr(""), row["NAME"].textOr(""),
                                    row["FATHER"].textOr(""), reason));
    }
    s.act.writeLine(zeroCostClosing());
}

// The reconciliation after the cost loop: sums, comparison, zero-cost list.
void reconcile(CostStage& s, Half half, bool hasData, const HalfValues& values)
{
    const Money difference = reconcileSums(s, half, hasData, values);
    if (pricesStays(s.request) && difference != Money() && values.submitted > Money())
        compareCases(s, half, difference, values);
    if (half == Half::Inog || pricesStays(s.request))
        listZeroCostStays(s, half, values);
}

void localHalf(CostStage& s, bool hasData)
{
    auto& exchange = s.run.exchange;
    auto& totals = s.run.act.actTotals;
    exchange.costRunRepnLocal = exchange.curRepn;
    const HalfValues values = halfValues(s, Half::Local);
    if (hasData) {
        priceStays(s, Half::Local, prepareCostLoop(s, Half::Local, values));
        if (s.request.mode == Mode::Form && exchange.costRunRepnLocal != 0)
            updateReport(s.expertise, exchange.costRunRepnLocal);
        reconcile(s, Half::Local, true, values);
    }
    // What the final act keeps of the local half; the rest starts afresh.
    totals.computedLocal = hasData ? common::roundKopecksHalfUp(totals.computedSum) : Money();
    finishRegistries(s.expertise, exchange.repnsLocal);
    totals.computedSum = Money();
    totals.computedTotal = Money();
    totals.workbookInvoiceSum = Money();
}

bool listed(const std::vector<common::rRepn>& repns, std::int32_t repn)
{
    return std::ranges::any_of(repns, [repn](const common::rRepn& entry) { return entry.repn == repn; });
}

// The out-of-territory half: its loop's errors end the run, and its priced
// stays are committed before the reconciliation. Its registries are finished
// by the final act.
void inogHalf(CostStage& s, bool hasData)
{
    auto& exchange = s.run.exchange;
    const std::int32_t repnInog = exchange.curRepn;
    const HalfValues values = halfValues(s, Half::Inog);
    if (hasData) {
        priceStays(s, Half::Inog, prepareCostLoop(s, Half::Inog, values));
        s.expertise.commit();
        if (s.reopenHospitalList)
            s.reopenHospitalList();
        // The reconciliation writes the sums of every registry of both halves
        // once more, and nothing before it reads them: only a registry it
        // does not list has them written here.
        for (const std::int32_t repn : {exchange.costRunRepnLocal, repnInog})
            if (!listed(exchange.repnsLocal, repn) && !listed(exchange.repnsInog, repn))
                updateReport(s.expertise, repn);
    }
    reconcile(s, Half::Inog, hasData, values);
}

} // namespace

bool pricesStays(const common::RunRequest& request)
{
    return (request.role == Role::Fund && request.mode == Mode::Accept) || request.mode == Mode::Form;
}

void costRun(CostStage& stage, Half half, bool hasData)
{
    if (half == Half::Local)
        localHalf(stage, hasData);
    else
        inogHalf(stage, hasData);
}

} // namespace quorin::reception
