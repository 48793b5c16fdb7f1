/*
 * Prices one high-tech stay. The stored services give the stent count, the anaesthesia flag and
 * the last service; the tariffs valid for the stay are then tried one after another until one
 * passes the checks. That tariff gives the cost and KSG_ID. When none passes, the stay costs zero
 * and joins the zero-cost cases with a message for the last failure. The results are left in
 * state_, together with the stay's ID_ILL.
 */
#include "costing/CostDriver.h"

#include "common/TextUtils.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"

namespace quorin::costing {
namespace {

// The services of the stay, in the order they were stored: the last one read
// is the one compared with the tariff's services.
constexpr const char* kServices =
    "select * from operat o\n"
    "where o.id_ill=:id_ill and o.nom_mtl=:nom_mtl\n"
    "order by o.id";
// Leading zeros are trimmed from the parameter only, so "0012" finds a VMP_MES of 12. An empty
// DATETO leaves a tariff open. Without an "order by", the order in which tariffs are tried is up
// to the database.
constexpr const char* kTariffs =
    "select V.ID, V.VMP_MES, V.VMP_KOD, V.DIAGS, V.USLUG, V.COST, V.ANAESTES, V.GRP\n"
    "from SPR_VMP V\n"
    "where cast(V.VMP_MES as varchar(20)) = trim(leading 0 from cast(:V_MES as varchar(20))) and\n"
    "V.DATEFROM <= :DBEG and\n"
    "((V.DATETO >= :DBEG) or (V.DATETO is null)) and\n"
    "V.MET_KOD = :V_MET and\n"
    "v.grp = :VMP_GROUP";

constexpr const char* kStentService = "A16.12.004.009";

const char* vmpMessage(int error)
{
    switch (error) {
    case 1: return "МКБ по осн.заболеванию не подходит для данного вида ВМП";
    case 2: return "Услуга не подходит для данного вида ВМП";
    case 3: return "Значение анест.не соотв.требованию данного метода ВМП";
    case 4: return "Несовпадение метода ВМП с кол-вом стентов";
    default: return "Код ВМП, либо метод ВМП не найден в справочнике";
    }
}

// Whether the stent count fits the method; methods without a stent rule fit.
bool stentsFit(std::int64_t method, int stents)
{
    switch (method) {
    case 498:
    case 499: return stents == 1;
    case 540:
    case 541: return stents == 2;
    case 542:
    case 543: return stents >= 3;
    default: return true;
    }
}

// The first `count` characters of an ASCII code (all of it when shorter).
std::string leading(const std::string& code, size_t count)
{
    return code.substr(0, count);
}

} // namespace

void CostDriver::calcVmp(const db::Row& row)
{
    auto& v = state_.mtlCostVals;
    const auto idIll = static_cast<std::int32_t>(row["ID_ILL"].toInt());
    v.KD = countTreatmentDays(stacTypeOf(row), row["STARTD"].toDate(), row["FINISH"].toDate());

    // MULTI counts the stents of a service only in a registry that came as an
    // XML package; elsewhere each service row is one stent.
    const bool counted = inputs_.sourceFormat == common::SourceFormat::Xml;
    int stents = 0;
    int anaesthesia = 0;
    std::string lastService;
    auto& services = statement(kServices, "Услуги ВМП");
    services.set("id_ill", idIll).set("nom_mtl", row["NOM_MTL"]);
    for (const auto& service : services.all()) {
        lastService = common::trimText(service["USLUG"].textOr(""));
        if (lastService == kStentService)
            stents += counted ? static_cast<int>(service["MULTI"].intOr(0)) : 1;
        if (service["ANAESTHES"].intOr(0) != 0)
            anaesthesia = 1;
    }

    auto& tariffs = statement(kTariffs, "Тариф ВМП");
    tariffs.set("V_MES", common::digitsOnly(row["KOD_MES"].textOr("")))
        .set("DBEG", state_.dischargeMonthEnd)
        .set("V_MET", row["VMP_MET"])
        .set("VMP_GROUP", row["VMP_GROUP"]);
    const std::string diag = mapMkbCode(row["STAC_DIAG"].textOr(""));
    const std::int64_t method = row["VMP_MET"].intOr(0);

    // -1 stays when no tariff row is read and selects the default message, a code or method not
    // found.
    int error = -1;
    Money cost;
    std::string ksgId = "0";
    for (const auto& tariff : tariffs.all()) {
        // Each tariff starts from 0, and a later check overwrites an earlier one: an unfit
        // diagnosis (1) and an unfit service (2) together end as 2. After the loop the error is
        // that of the last tariff tried.
        error = 0;
        cost = tariff["COST"].moneyOr(Money());
        ksgId = tariff["ID"].toText();
        const std::string diags = tariff["DIAGS"].textOr("");
        // Codes are sought with their closing ";", by the first three characters, the first five
        // or the whole: a mapped diagnosis "I20.0" fits "I20;" as well as "I20.0;". A blank list
        // admits any diagnosis.
        if (!common::trimText(diags).empty() && diags.find(leading(diag, 3) + ";") == std::string::npos &&
            diags.find(leading(diag, 5) + ";") == std::string::npos && diags.find(diag + ";") == std::string::npos)
            error = 1;
        const std::string uslug = tariff["USLUG"].textOr("");
        if (!common::trimText(uslug).empty() && uslug.find("," + lastService + ",") == std::string::npos)
            error = 2;
        // Null or 0 asks for nothing, and from 2018 on the check no longer applies.
        const auto required = tariff["ANAESTES"].optInt();
        if (required && *required != 0 && *required != anaesthesia && year_ <= 2017)
            error = 3;
        if (!stentsFit(method, stents))
            error = 4;
        if (error == 0)
            break;
    }
    if (error != 0) {
        // cost still holds the failed tariff's price, which the comparison below would otherwise
        // take.
        cost = Money();
        state_.zeroCostCases.push_back({idIll, static_cast<std::int32_t>(row["ID"].toInt()), vmpMessage(error)});
    }
    v.KSG_ID = error == 0 ? ksgId : "0";
    if (cost > Money()) {
        v.KDOMS = v.KDMES = v.KD;
        v.OCNCOST = v.OCNCOSTPOMES = cost;
    } else {
        v.KDOMS = v.KDMES = 0;
        v.OCNCOST = v.OCNCOSTPOMES = Money();
    }
    state_.curCaseId = idIll;
}

} // namespace quorin::costing
