#include "costing/KsgCoefficients.h"

#include "costing/CostDriver.h"
#include "platform/db/Row.h"
#include "shell/common/MoneyUtils.h"

#include <charconv>
#include <cmath>

namespace quorin::costing {
namespace {

constexpr const char* kKoeff = "select * from koeff k";

// An empty end date is open.
const DateTime kOpenEnd = DateTime::fromDate(9999, 12, 31);

} // namespace

// This version of the program applies no special rule and no factor: a
// candidate costs its base cost.
void priceKsgCandidate(CostDriver&, const KsgCandidateContext& context, KsgCandidatePrice& price)
{
    price.kslp = price.timeFactor = price.interruptFactor = 1.0;
    price.cost = price.baseCost;
    price.costSf = shell::roundMoney2(context.stay["cost_sf"].moneyOr(Money()));
    price.calcText = price.baseCost.toString();
    price.kfCom.clear();
}

int durationClass(int days)
{
    if (days <= 3)
        return 1;
    if (days <= 10)
        return 2;
    if (days <= 20)
        return 3;
    if (days <= 30)
        return 4;
    return 255;
}

std::string findKoeffId(CostDriver& driver, int type, DateTime date, double value)
{
    std::string id;
    double best = 0;
    for (const auto& row : driver.referenceRows(kKoeff, "Коэффициенты")) {
        if (row["npr"].intOr(-1) != type && row["vidir_npr"].intOr(-1) != type)
            continue;
        const auto begin = row["datebeg"].optDate();
        if (!begin || date < *begin || row["dateend"].dateOr(kOpenEnd) < date)
            continue;
        const auto zkoeff = row["zkoeff"].optDouble();
        if (!zkoeff)
            continue;
        const double difference = std::fabs(*zkoeff - value);
        if (difference < 1.1e-7 && (id.empty() || difference < best)) {
            id = row["id"].toText();
            best = difference;
        }
    }
    return id;
}

std::string coefficientText(double value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, written.ptr);
}

std::string kfEntry(CostDriver& driver, int type, DateTime date, double value)
{
    return "t=" + findKoeffId(driver, type, date, value) + ",k=" + coefficientText(value) + ";";
}

} // namespace quorin::costing
