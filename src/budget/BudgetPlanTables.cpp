/*
 * Sets one month's registry against a twelfth of the yearly plan and renders the result as lines
 * of text for the act. readPlanFigures gathers the yearly figures and the registry's bed days
 * through the caller's transaction; planTables does no database work and needs only that structure
 * and the date. Inside planTables, monthly derives the rounded monthly values once, rowsOf turns
 * them into cell texts, and the two table writers lay out those same rows. Zero figures are
 * reported before a row is written, so a table comes out whole or is replaced by notices.
 */
#include "budget/BudgetPlanTables.h"

#include "budget/RegistryBedDays.h"
#include "common/ActTable.h"
#include "platform/core/GeneralNumber.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "reception/FinalActText.h"

#include <cmath>
#include <optional>

namespace quorin::budget {

using common::actRuler;
using common::rightAligned;

namespace {

// The yearly plan of a hospital and hospital type; only its first row counts.
constexpr const char* qMZiSmeta = "select first 1 STFIN1, STFIN2, STFIN3, STFIN4, STFIN5, PIMEDHELP, PIMONEYOUT\n"
                                  "from PISTAC where LPU = :p_lpu and TS = :p_ts";

// The state order's bed days of the months m1 to m2 of the plan year.
constexpr const char* qMZiSmetaKD =
    "select coalesce(sum(p2.KY_M), 0) KY, coalesce(sum(p2.GY_M), 0) GY, coalesce(sum(p2.RY_M), 0) RY\n"
    "from PLANINDEX p join PLAN2MONTH p2 on p2.PLAN_IDX = p.ID\n"
    "where p.LPU = :p_lpu and p.TS = :p_ts and p.OPLAT = 1 and p.YEARS = :p_year and\n"
    " p2.N_MONTH between :m1 and :m2";

// Registries from this date on are presented by insurer.
const DateTime kByInsurerFrom = DateTime::fromDate(2006, 5, 1);

// The nearest whole number, a half going to the even one.
double rounded(double x)
{
    // nearbyint follows the current floating-point rounding mode; halves go to even only under the
    // default one, so 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(x);
}

// The monthly figures of the tables; a figure with nothing to divide by is
// absent.
struct Monthly {
    // Bed days are whole numbers, plan and estimate money is in thousand roubles to the hundredth,
    // and the unit costs are whole roubles per bed day.
    std::int64_t planKd = 0;
    std::int64_t estimateKd = 0;
    std::int64_t presentedKd = 0;
    double planMoney = 0;
    double estimateMoney = 0;
    double presentedMoney = 0; // thousand roubles, one decimal
    std::optional<double> planUnit;
    std::optional<double> estimateUnit;
    double presentedUnit = 0;
};

// Plan and estimate are yearly and are divided by 12, while the registry's figures are taken as
// they stand. Unit costs are computed from the values already rounded here, so they agree with the
// figures printed above them: 1200 bed days and 1000 thousand roubles a year give 100, 83.33 and a
// unit cost of 833.
Monthly monthly(const PlanFigures& f)
{
    Monthly m;
    m.planKd = static_cast<std::int64_t>(rounded(f.stateOrderBedDays / 12));
    m.estimateKd = static_cast<std::int64_t>(rounded(static_cast<double>(f.estimateBedDays) / 12));
    m.presentedKd = f.presentedBedDays;
    m.planMoney = rounded(f.stateOrderMoney / 12 * 100) / 100;
    m.estimateMoney = rounded(f.estimateMoney / 12 * 100) / 100;
    // Roubles to thousands with one decimal: 123456.78 / 100 = 1234.5678, rounded to 1235, then /
    // 10 = 123.5.
    m.presentedMoney = rounded(f.invoiceSum.toDouble() / 100) / 10;
    // A nonzero yearly plan can still round to no monthly bed days: 6 / 12 = 0.5 becomes 0. The
    // unit cost then stays absent and prints as "-".
    if (m.planKd != 0)
        m.planUnit = rounded(m.planMoney * 1000 / static_cast<double>(m.planKd));
    if (m.estimateKd != 0)
        m.estimateUnit = rounded(m.estimateMoney / static_cast<double>(m.estimateKd) * 1000);
    // This divides as floating point, so zero bed days give an infinity or NaN instead of an
    // integer division error. planTables returns its notices in that case, before the value is
    // turned into text.
    m.presentedUnit = rounded(m.presentedMoney / static_cast<double>(m.presentedKd) * 1000);
    return m;
}

// An absent divisor and a zero one are treated alike; the empty result travels on to the text
// helpers, which print "-".
std::optional<double> over(double numerator, std::optional<double> divisor)
{
    if (!divisor || *divisor == 0)
        return std::nullopt;
    return numerator / *divisor;
}

// presented × 100 / plan, taken to hundredths.
std::optional<double> percentRounded(double presented, std::optional<double> plan)
{
    // With 250 presented and 300 planned the share is 83.333..., which the last step turns into
    // 8333 / 100 = 83.33.
    const auto share = over(presented * 100, plan);
    if (!share)
        return std::nullopt;
    return rounded(*share * 100) / 100;
}

std::string intText(std::int64_t value)
{
    return std::to_string(value);
}
std::string intText(std::optional<double> value)
{
    // The cast drops the fraction, which loses nothing for the unit costs passed here, since
    // monthly has already rounded them to whole numbers.
    return value ? std::to_string(static_cast<std::int64_t>(*value)) : "-";
}
std::string fixText(std::optional<double> value)
{
    return value ? reception::fixedText(*value) : "-";
}
std::string txtText(std::optional<double> value)
{
    return value ? generalNumberText(*value) : "-";
}

// A percentage right-aligned in `width` and its sign; "-" takes the sign's
// place too.
std::string percentCell(const std::string& text, std::size_t width)
{
    // Both branches fill width + 1 characters, which keeps the column borders aligned whether or
    // not there is a percentage.
    return text == "-" ? rightAligned(text, width + 1) : rightAligned(text, width) + "%";
}

std::string monthTitle(DateTime dPS)
{
    // Months count from 1 and the array of names from 0.
    return std::string(common::monthNames[static_cast<std::size_t>(dPS.month() - 1)]) + " " +
           std::to_string(dPS.year());
}

// The three rows of one table: label, then the cells of each row.
struct TableRow {
    // Written out without padding, so each label must itself be 18 characters long to fit the
    // heading's first column.
    const char* label;
    std::string mz, estimate, presented, percentMz, percentEstimate;
};

// The rows of both tables; the table by insurer leaves the estimate out.
std::vector<TableRow> rowsOf(const Monthly& m)
{
    const auto kd = static_cast<double>(m.presentedKd);
    const auto planKd = static_cast<double>(m.planKd);
    const auto estimateKd = static_cast<double>(m.estimateKd);
    const auto moneyPercent = [&](double plan) { return txtText(percentRounded(m.presentedMoney, plan)); };
    // Bed-day percentages go to fixText straight from the division, while those of money and unit
    // cost are first rounded to hundredths by percentRounded.
    return {
        {"Количество к/д    ", intText(m.planKd), intText(m.estimateKd), intText(m.presentedKd),
         fixText(over(kd * 100, planKd)), fixText(over(kd * 100, estimateKd))},
        {"Затраты (тыс.руб.)", txtText(m.planMoney), txtText(m.estimateMoney), txtText(m.presentedMoney),
         moneyPercent(m.planMoney), moneyPercent(m.estimateMoney)},
        {"Стоимость 1 к/д   ", intText(m.planUnit), intText(m.estimateUnit), txtText(m.presentedUnit),
         fixText(percentRounded(m.presentedUnit, m.planUnit)), fixText(percentRounded(m.presentedUnit, m.estimateUnit))},
    };
}

void stateOrderTable(std::vector<std::string>& out, const Monthly& m)
{
    // The label's 18 characters, five cells of 11 and seven borders make up the ruler's 80. A
    // percentage gets 10 characters plus its sign to fill its 11.
    for (const TableRow& row : rowsOf(m))
        out.push_back("|" + std::string(row.label) +
                      common::actTableRow({{row.mz, 11},
                                           {row.estimate, 11},
                                           {row.presented, 11},
                                           {percentCell(row.percentMz, 10), 11},
                                           {percentCell(row.percentEstimate, 10), 11}}));
    out.push_back(actRuler(80));
}

void insurerTable(std::vector<std::string>& out, DateTime dPS, const Monthly& m)
{
    // Three empty columns of 8 characters, used once after the presented total and once after the
    // percentage. With the label, three cells of 9 and the borders they bring a row to 104.
    const std::string blanks = "|        |        |        ";
    out.push_back("Исполнение МЗ за " + monthTitle(dPS) +
                  " в разрезе страховых компаний, (местное и иногороднее население).");
    out.push_back(actRuler(104));
    out.push_back("|                  |         |            Предъявлено             |         %исполнения МЗ             |");
    out.push_back("|    Показатели    |   МЗ    |--------------------------------------------------------------------------");
    out.push_back("|                  |         |  всего  |ТАЛЬ-КОН|ЗМТ-мед.| Иногор.|  всего  |ТАЛЬ-КОН|ЗМТ-мед.| Иногор.|");
    out.push_back(actRuler(104));
    for (const TableRow& row : rowsOf(m))
        out.push_back("|" + std::string(row.label) + "|" + rightAligned(row.mz, 9) + "|" + rightAligned(row.presented, 9) +
                      blanks + "|" + percentCell(row.percentMz, 8) + blanks + "|");
    out.push_back(actRuler(104));
}

} // namespace

PlanFigures readPlanFigures(db::Transaction& tr, std::int64_t lpuId, common::StacType stacType, DateTime dPS,
                            std::int32_t repnPlanLocal, Money invoiceSum)
{
    PlanFigures f;
    f.invoiceSum = invoiceSum;
    const int ts = static_cast<int>(stacType);
    db::Statement estimate(tr, qMZiSmeta, "Плановые показатели (общие)");
    // With no plan row the defaults of PlanFigures remain, and a null column counts as 0;
    // planTables later reports such zeros.
    if (const auto row = estimate.set("p_lpu", lpuId).set("p_ts", ts).maybeOne()) {
        for (const char* part : {"STFIN1", "STFIN2", "STFIN3", "STFIN4", "STFIN5"})
            f.stateOrderMoney += (*row)[part].doubleOr(0);
        f.estimateBedDays = (*row)["PIMEDHELP"].intOr(0);
        f.estimateMoney = (*row)["PIMONEYOUT"].doubleOr(0);
    }
    db::Statement stateOrder(tr, qMZiSmetaKD, "Плановые показатели (по профилям)");
    // The months 1 to 12 cover the whole year, as monthly divides by 12. An aggregate without
    // grouping returns one row even when nothing matches, so one() suits here, and coalesce keeps
    // its sums from being null.
    const db::Row kd =
        stateOrder.set("p_lpu", lpuId).set("p_ts", ts).set("p_year", dPS.year()).set("m1", 1).set("m2", 12).one();
    f.stateOrderBedDays = kd["KY"].toDouble() + kd["GY"].toDouble() + kd["RY"].toDouble();
    // Both calls are narrowed to a single registry: the first pads its list with zeros, the second
    // uses the same number as both ends of its range.
    f.presentedBedDays = dPS < kByInsurerFrom ? latestVersionBedDays(tr, {repnPlanLocal, 0, 0, 0, 0, 0, 0, 0})
                                              : registryBedDays(tr, repnPlanLocal, repnPlanLocal);
    return f;
}

std::vector<std::string> planTables(DateTime dPS, const PlanFigures& f)
{
    std::vector<std::string> out = {
        "Исполнение МЗ и сметы за " + monthTitle(dPS) + " (местное и иногороднее население).",
        actRuler(80),
        "|    Показатели    |     МЗ    | Смета(ОМС)|Предъявлено|  %исп.МЗ  | %исп.сметы|",
        actRuler(80),
    };
    // Needed ahead of the checks because the state order's money is tested after monthly rounding:
    // a yearly 0.05 gives 0.004, which becomes 0 and is reported.
    const Monthly m = monthly(f);
    const std::pair<bool, const char*> zeros[] = {
        {f.stateOrderBedDays == 0, "Количество к\\д по МЗ равно 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели "
                                   "(по профилям)\" )."},
        {f.estimateBedDays == 0, "Количество к\\д по Смете равно 0 ( Смотреть в \"ЛПУ->Справочники->Плановые "
                                 "показатели (общие)\" )."},
        {f.presentedBedDays == 0, "Количество к\\д по реестру равно 0."},
        {m.planMoney == 0, "Затраты (т.руб.) по МЗ равны 0 ( Смотреть в \"ЛПУ->Справочники->Плановые показатели "
                           "(общие)\" )."},
        {f.estimateMoney == 0, "Затраты (т.руб.) по Смете равны 0 ( Смотреть в \"ЛПУ->Справочники->Плановые "
                               "показатели (общие)\" )."},
        {f.invoiceSum == Money(), "Затраты (т.руб.) по реестру равны 0."},
    };
    bool formed = true;
    // Goes through the whole list without stopping at the first zero, so the user sees every
    // missing figure at once.
    for (const auto& [zero, notice] : zeros)
        if (zero) {
            out.push_back(notice);
            formed = false;
        }
    // The title and column heading are already in the output, so the notices stand beneath them.
    if (!formed) {
        out.push_back("В связи с этим формирование таблицы невозможно.");
        return out;
    }
    stateOrderTable(out, m);
    // The start date itself is included, matching the strict "before" that picks the bed-day count
    // in readPlanFigures.
    if (dPS >= kByInsurerFrom) {
        out.push_back("");
        insurerTable(out, dPS, m);
    }
    return out;
}

} // namespace quorin::budget
