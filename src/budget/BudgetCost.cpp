#include "budget/BudgetCost.h"

#include "budget/BudgetRun.h"
#include "checks/Licences.h"
#include "common/DateUtils.h"
#include "common/ReportPeriod.h"
#include "common/TextUtils.h"
#include "costing/CostDriver.h"
#include "costing/TreatmentDays.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorin::budget {

namespace {

constexpr int kBudget = static_cast<int>(common::PaymentKind::Budget);
constexpr const char* kCaption = "Расчет стоимости лечения...";
constexpr const char* kStep = "Расчет стоимости лечения";

// A MES row of a code valid for the period :ps to :pe, as the budget run has
// always matched them: the end equal to the period's end, or open, or the
// start equal to the period's start.
std::string periodMatch(const std::string& alias)
{
    return "((" + alias + ".DATEFROM <= :ps and " + alias + ".DATETO = :pe) or\n"
           "  (" + alias + ".DATEFROM <= :ps and " + alias + ".DATETO is null) or\n"
           "  (" + alias + ".DATEFROM = :ps and " + alias + ".DATETO >= :pe))";
}

// The bed profile's OMS code of the period that holds the case's discharge.
const std::string kBedProfileJoin =
    "left join LST_KOIKI k on k.TIP = m.PROFILE and\n"
    "  s.OUT_STAC between k.DATEBEG and coalesce(k.DATEEND, '31.12.9999')\n";

// The tariff of day care: a column of the fixed list, never a text read
// from the database; round-the-clock care reads none.
std::string tariffOf(const std::optional<std::string>& column)
{
    return column ? "mes." + *column : "cast(null as double precision)";
}

// The registry's stays are read through MTL_REPN first and their cases by
// their keys: the outer join fixes that order whatever the index statistics
// say, where the engine would read every stay of the database. A stay is of
// its case's registry, which is asked all the same.
const std::string kRegistryStays = "from MTL m\n"
                                   "left join STACION s on s.ID_ILL = m.ID_ILL\n";

// ibszQ: the ordinary budget stays of the registry with their case, bed
// profile and MES row. Codes are texts: "0" is no standard.
std::string ibszQ(const std::optional<std::string>& tariffColumn)
{
    return "select s.ID_ILL, s.IN_STAC, s.OUT_STAC, m.ID, m.NOM_MTL, m.PROFILE, m.PR_OMS, m.KOD_MES,\n"
           "  m.KOD_MES_IT, m.INTENSIV, m.ISHOD_LECE, m.RES_LECHEN, m.STARTD, m.FINISH,\n"
           "  coalesce(k.OMS, 0) OMS, mes.SROK, " + tariffOf(tariffColumn) + " TARIF\n" +
           kRegistryStays +
           kBedProfileJoin +
           "left join MES mes on mes.KOD = m.KOD_MES\n"
           "where m.REPN = :repn and m.OPLAT = 2 and m.VIDMTL = 0 and s.REPN = :repn and\n"
           "  (m.KOD_MES = '0' or " + periodMatch("mes") + ")\n"
           "order by s.ID_ILL, m.NOM_MTL";
}

// IBszqSMERT: the tariff of a stay by the MES version valid on its case's
// discharge (a death ends the case on that day).
std::string ibszqSMERT(const std::optional<std::string>& tariffColumn)
{
    return "select first 1 " + tariffOf(tariffColumn) + " TARIF\n"
           "from STACION s\n"
           "join MTL m on m.ID_ILL = s.ID_ILL and m.OPLAT = 2 and m.VIDMTL = 0\n"
           "join MES mes on mes.KOD = m.KOD_MES and mes.DATEFROM <= s.OUT_STAC and\n"
           "  (mes.DATETO >= s.OUT_STAC or mes.DATETO is null)\n"
           "where s.REPN = :repn and s.ID_ILL = :id_ill and m.ID = :id";
}

const std::string kMesIt = "select first 1 it.SROK from MES_IT it\n"
                           "where it.KOD = :kod and " + periodMatch("it");

// UpMTLB: the budget values of one stay.
constexpr const char* kUpMtlb =
    "update MTL set KD = :KD, OCNCOST = :OCNCOST, DOPCOST = 0, COP1COST = 0, COP2COST = 0, COP3COST = 0,\n"
    "PR_OMS = :PR_OMS, KDOMS = :KDOMS, KDMES = :KDMES, KDSvMES = 0, KDNOT = :KDNOT,\n"
    "OCNCOSTPOMES = :OCNCOSTPOMES, OCNCOSTSVMES = 0, KDFMTL = :KDFMTL, KDGUZO = :KDGUZO\n"
    "where ID = :ID";

// ibqMTLUS: the registry's service stays that have services, one row each.
const std::string kMtlus =
    "select m.ID, m.ID_ILL, m.NOM_MTL, coalesce(k.OMS, 0) OMS\n" +
    kRegistryStays +
    kBedProfileJoin +
    "where m.REPN = :repn and m.OPLAT = :oplat and m.VIDMTL = 1 and s.REPN = :repn and\n"
    "  exists (select * from MTLUSL u where u.ID_ILL = m.ID_ILL and u.NOM_MTL = m.NOM_MTL)\n"
    "order by m.ID_ILL, m.NOM_MTL";

// MTLUSL: the stay's services with the tariff valid for the whole registry
// period at their stage; a service without one has no COST. Sorted (u.ID+0),
// where the engine would walk the primary key of every service of the
// database in order for each stay.
constexpr const char* kMtlusl =
    "select u.KOLVO, l.COST\n"
    "from MTLUSL u\n"
    "join REPORTS r on r.REPN = u.REPN\n"
    "left join LST_USL l on l.KOD = u.USLUG and l.DATE_BEG <= r.DATE_BEG and\n"
    "  (l.DATE_END >= r.DATE_END or l.DATE_END is null) and coalesce(l.STAGE, 0) = coalesce(u.STAGE, 0)\n"
    "where u.ID_ILL = :id_ill and u.NOM_MTL = :nom_mtl\n"
    "order by u.ID+0";

constexpr const char* kGetCost = "select KDMTL from STACION where ID_ILL = :id_ill";
constexpr const char* kIbM = "select count(*) from MTL where ID_ILL = :id_ill and OPLAT = 2 and VIDMTL = 0";
constexpr const char* kKdfNull = "update STACION set KDF = 0 where ID_ILL = :id_ill";

DateTime dateOf(const db::Value& value)
{
    return value.dateOr(DateTime(0.0));
}

bool budgetBedProfile(int oms)
{
    return oms >= 35 && oms <= 38;
}

// tariff × days / norm to four decimals, ties to even, exactly.
Money shareOfTariff(Money tariff, int days, int norm)
{
    const std::int64_t numerator = tariff.raw() * days;
    std::int64_t quotient = numerator / norm;
    const std::int64_t twiceRest = 2 * std::llabs(numerator % norm);
    const std::int64_t divisor = std::llabs(norm);
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0))
        quotient += (numerator < 0) == (norm < 0) ? 1 : -1;
    return Money::fromRaw(quotient);
}

// The values one stay is written with.
struct StayCost {
    int stayDays = 0;   // added to the case's KDMTL
    int actualDays = 0; // KDFMTL
    int kdoms = 0;
    int kdmes = 0;
    int kdnot = 0;
    Money ocncost;
    int oms = 0;
};

class BudgetCostPass {
public:
    BudgetCostPass(db::Transaction& tr, ui::Ui& ui, const BudgetCostInputs& in, BudgetTotals& totals)
        : tr_(tr),
          ui_(ui),
          in_(in),
          totals_(totals),
          calendar_(tr),
          reportMonthStart_(costing::monthStart(in.dPP)),
          upMtlb_(tr, kUpMtlb, kStep),
          upStac_(tr, costing::caseTotalsSql(), kStep)
    {
    }

    void mainPass()
    {
        const bool dayCare = in_.stacType != common::StacType::RoundTheClock;
        if (dayCare)
            tariffColumn_ = budgetTariffColumn(in_.urov, in_.gs);
        db::Statement cursor(tr_, ibszQ(tariffColumn_), kStep);
        cursor.set("repn", in_.repn)
            .set("ps", common::periodStartMonth(in_.dPS))
            .set("pe", common::periodEndMonth(in_.dPP));
        const std::vector<db::Row> rows = cursor.all();
        // A hospital without a tariff column stops day care before any stay
        // is written.
        if (dayCare && !tariffColumn_ && !rows.empty())
            throw std::runtime_error("Нет бюджетного тарифа для ЛПУ " + in_.hospital + ": уровень (UROV) \"" +
                                     common::trimText(in_.urov) + "\", тип (GS) \"" + common::trimText(in_.gs) +
                                     "\"");
        startProgress(rows.size());
        std::int32_t previousCase = 0;
        int kdmtl = 0;
        for (const db::Row& row : rows) {
            const StayCost cost = costStay(row);
            writeStay(row["ID"], cost);
            const auto idIll = static_cast<std::int32_t>(row["ID_ILL"].toInt());
            if (idIll != previousCase)
                kdmtl = 0;
            kdmtl += cost.stayDays;
            writeCaseTotals(idIll, kdmtl);
            previousCase = idIll;
            ui_.stepProgress();
            ui_.processMessages();
        }
    }

    void servicePass()
    {
        db::Statement stays(tr_, kMtlus, kStep);
        const std::vector<db::Row> rows = stays.set("repn", in_.repn).set("oplat", kBudget).all();
        if (rows.empty())
            return;
        startProgress(rows.size());
        db::Statement services(tr_, kMtlusl, kStep);
        db::Statement getCost(tr_, kGetCost, kStep);
        db::Statement ibM(tr_, kIbM, kStep);
        db::Statement kdfNull(tr_, kKdfNull, kStep);
        for (const db::Row& row : rows) {
            const db::Value& idIll = row["ID_ILL"];
            StayCost cost;
            cost.oms = static_cast<int>(row["OMS"].toInt());
            services.set("id_ill", idIll).set("nom_mtl", row["NOM_MTL"]);
            for (const db::Row& service : services.all())
                cost.ocncost += Money::fromDouble(static_cast<double>(service["KOLVO"].intOr(0)) *
                                                  service["COST"].doubleOr(0));
            writeStay(row["ID"], cost);
            const int kdmtl = static_cast<int>(getCost.set("id_ill", idIll).one()["KDMTL"].intOr(0));
            writeCaseTotals(static_cast<std::int32_t>(idIll.toInt()), kdmtl);
            if (ibM.set("id_ill", idIll).scalar().toInt() == 0)
                kdfNull.set("id_ill", idIll).execute();
            ui_.stepProgress();
            ui_.processMessages();
        }
    }

private:
    void startProgress(std::size_t rows)
    {
        ui_.setProgressText(kCaption);
        ui_.setProgressPosition(0);
        ui_.setProgressMax(static_cast<int>(rows));
    }

    int days(DateTime first, DateTime last)
    {
        return calendar_.countTreatmentDays(in_.stacType, first, last, in_.lpuId);
    }

    StayCost costStay(const db::Row& row)
    {
        StayCost cost;
        cost.oms = static_cast<int>(row["OMS"].toInt());
        const DateTime startd = dateOf(row["STARTD"]);
        const DateTime finish = dateOf(row["FINISH"]);
        // A stay of a budget bed profile that began before the month counts
        // from the month's first day.
        const bool budgetProfile = budgetBedProfile(cost.oms);
        const DateTime stayStart = budgetProfile && startd < reportMonthStart_ ? reportMonthStart_ : startd;
        cost.actualDays = days(startd, finish);
        cost.stayDays = days(stayStart, finish);
        if (in_.stacType == common::StacType::RoundTheClock) {
            roundTheClock(row, cost, startd, finish);
            return cost;
        }
        if (cost.stayDays != 0)
            dayCare(row, cost, budgetProfile ? stayStart : dateOf(row["IN_STAC"]), finish);
        return cost;
    }

    // Bed days only: no paid days and no cost.
    void roundTheClock(const db::Row& row, StayCost& cost, DateTime startd, DateTime finish)
    {
        if (cost.stayDays != 0) {
            const bool died = row["ISHOD_LECE"].intOr(0) == 8;
            const bool oneDayCase = dateOf(row["IN_STAC"]) == dateOf(row["OUT_STAC"]);
            if ((died && startd < finish) || (!died && oneDayCase)) {
                ++cost.stayDays;
                ++cost.actualDays;
            }
        }
        if (row["PROFILE"].intOr(0) == 0 || common::trimText(row["KOD_MES"].textOr("")) == "0") {
            cost.stayDays = 0;
            return;
        }
        const std::int64_t intensive = row["INTENSIV"].intOr(0);
        if (cost.stayDays > 0 && intensive >= 1)
            totals_.budgetIntensiveDays += static_cast<int>(std::min(intensive, intensiveNorm(row["KOD_MES_IT"])));
    }

    std::int64_t intensiveNorm(const db::Value& kod)
    {
        db::Statement mesIt(tr_, kMesIt, kStep);
        mesIt.set("kod", kod)
            .set("ps", common::periodStartMonth(in_.dPS))
            .set("pe", common::periodEndMonth(in_.dPP));
        const auto row = mesIt.maybeOne();
        return row ? (*row)["SROK"].intOr(0) : 0;
    }

    // The paid days are the licensed working days up to the norm, counted
    // from walkStart; every unlicensed day and every working day past the
    // norm is unpaid, and a licensed holiday counts for nothing.
    void dayCare(const db::Row& row, StayCost& cost, DateTime walkStart, DateTime finish)
    {
        const Money tariff =
            row["RES_LECHEN"].intOr(0) == 6 ? deathTariff(row) : row["TARIF"].moneyOr(Money());
        const int norm = static_cast<int>(row["SROK"].intOr(0));
        const auto& lic = licence(static_cast<int>(row["PR_OMS"].intOr(0)));
        int counter = 1;
        if (!lic.empty()) {
            for (std::int64_t d = common::flooredDays(walkStart); d <= common::flooredDays(finish); ++d) {
                const DateTime day(static_cast<double>(d));
                if (!checks::isInLicencePeriod(lic, day)) {
                    ++cost.kdnot;
                    ++counter;
                } else if (!calendar_.isHoliday(day)) {
                    if (counter > norm) {
                        ++cost.kdnot;
                    } else {
                        ++cost.kdoms;
                        ++cost.kdmes;
                    }
                    ++counter;
                }
            }
        }
        cost.ocncost = norm == 0 ? Money() : shareOfTariff(tariff, cost.kdoms, norm);
        if (cost.ocncost == Money())
            cost.stayDays = cost.kdoms = cost.kdmes = cost.kdnot = 0;
    }

    // Prepared at the first death of the run, once the tariff column is known.
    Money deathTariff(const db::Row& row)
    {
        if (!smert_)
            smert_.emplace(tr_, ibszqSMERT(tariffColumn_), kStep);
        const auto found = smert_->set("repn", in_.repn).set("id_ill", row["ID_ILL"]).set("id", row["ID"]).maybeOne();
        return found ? (*found)["TARIF"].moneyOr(Money()) : Money();
    }

    // LIC of the run's hospital and type for a profile; the program never
    // writes the licences, so each profile is read once.
    const std::vector<checks::LicencePeriod>& licence(int profile)
    {
        auto found = licences_.find(profile);
        if (found == licences_.end())
            found = licences_.emplace(profile, checks::openLic(tr_, in_.lpuId, in_.stacType, profile)).first;
        return found->second;
    }

    void writeStay(const db::Value& id, const StayCost& cost)
    {
        const int kd = cost.kdoms + cost.kdnot;
        upMtlb_.set("KD", kd)
            .set("OCNCOST", cost.ocncost)
            .set("PR_OMS", cost.oms)
            .set("KDOMS", cost.kdoms)
            .set("KDMES", cost.kdmes)
            .set("KDNOT", cost.kdnot)
            .set("OCNCOSTPOMES", cost.ocncost)
            .set("KDFMTL", cost.actualDays)
            .set("KDGUZO", kd)
            .set("ID", id)
            .execute();
        totals_.budgetComputedTotal += cost.ocncost;
    }

    void writeCaseTotals(std::int32_t idIll, int kdmtl)
    {
        upStac_.set("p_KDMTL", kdmtl).set("p_CopAllCostMTL", 0).set("p_id_ill", idIll).set("oplat", kBudget).execute();
    }

    db::Transaction& tr_;
    ui::Ui& ui_;
    const BudgetCostInputs& in_;
    BudgetTotals& totals_;
    costing::HolidayCalendar calendar_;
    const DateTime reportMonthStart_;
    db::Statement upMtlb_;
    db::Statement upStac_;
    std::optional<std::string> tariffColumn_;
    std::optional<db::Statement> smert_;
    std::map<int, std::vector<checks::LicencePeriod>> licences_;
};

} // namespace

std::optional<std::string> budgetTariffColumn(std::string_view urov, std::string_view gs)
{
    static const std::map<std::string, std::string, std::less<>> levels = {
        {"Г", "TOWN"}, {"Р", "RAYON"}, {"К", "OBL"}};
    static const std::map<std::string, std::string, std::less<>> letters = {
        {"", "G"}, {"g", "G"}, {"s", "S"}, {"h", "H"}};
    const auto word = levels.find(common::trimText(urov));
    const auto letter = letters.find(common::trimText(gs));
    if (word == levels.end() || letter == letters.end())
        return std::nullopt;
    return "COST" + word->second + letter->second + "B";
}

void budgetCostRun(db::Transaction& expertise, ui::Ui& ui, const BudgetCostInputs& inputs, BudgetTotals& totals)
{
    BudgetCostPass pass(expertise, ui, inputs, totals);
    pass.mainPass();
    if (inputs.lpuId == 25)
        pass.servicePass();
}

void budgetCostStage(BudgetStage& stage)
{
    const auto& request = stage.request;
    const auto field = [&](const char* name) {
        return request.hospital && request.hospital->has(name) ? (*request.hospital)[name].textOr("") : std::string();
    };
    const std::string name = field("NAME");
    BudgetCostInputs inputs;
    inputs.repn = stage.exchange.curRepn;
    inputs.lpuId = request.curLpuId;
    inputs.stacType = request.stacType;
    inputs.dPS = request.dPS;
    inputs.dPP = request.dPP;
    inputs.urov = field("UROV");
    inputs.gs = field("GS");
    inputs.hospital = (name.empty() ? "" : name + " ") + "(" + std::to_string(request.curLpuId) + ")";
    budgetCostRun(stage.expertise, stage.ui, inputs, stage.state.totals);
}

} // namespace quorin::budget
