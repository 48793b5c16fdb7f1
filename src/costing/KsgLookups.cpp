/*
 * Answers the questions of the pricing rules that need the database: whether antimicrobial drugs
 * raise the price, whether a drug scheme was carried out, whether a stay counts as polytrauma and
 * what that KSG costs, and which in-vitro fertilisation stages a case had. Each look-up binds its
 * values to a statement from the CostDriver and judges the rows in code. wholeNumber reads the
 * plan and stage texts as numbers. The functions keep nothing between calls, so a caller with
 * several candidates has to hold on to the answers.
 */
#include "costing/KsgLookups.h"

#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/CostDriver.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quorin::costing {
namespace {

constexpr const char* kStep = "Коэффициенты КСГ";

// The length counts both end days: a course from 1 to 5 May differs by 4, plus 1 makes 5, and
// qualifies. A course without a start or end has a null length and drops out. Drugs made of
// several substances need each part in the name.
constexpr const char* kAntimicrobial =
    "select L.TNN, t.name_rus, l.dbeg, l.dend\n"
    "from LEKAR L\n"
    "join SPR_LEKAR_TRN T on T.ID = L.TNN\n"
    "where l.mtl_id = :mtl_id and\n"
    "((datediff(day, l.dbeg, l.dend) + 1) >= 5) and\n"
    "((lower(T.NAME_RUS) like lower(\"%линезолид%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%цефтаролин%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%фосамил%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%даптомицин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%телаванцин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%тедизолид%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%далбаванцин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%цефтазидим%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%авибактам%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%цефтолозан%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%тазобактам%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%тигециклин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%меропенем%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%дорипенем%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%цефепим%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%сульбактам%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%фосфомицин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%полимиксин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%полимиксин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%азтреонам%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%вориконазол%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%каспофунгин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%микафунгин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%флуконазол%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%липосомальн%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%амфотерицин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%липидный%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%комплекс%\") and\n"
    "lower(T.NAME_RUS) like lower(\"%амфотерицин%\")) or\n"
    "(lower(T.NAME_RUS) like lower(\"%анидулафунгин%\")))";

// qGetCasePlanInj: the plan of the scheme and the injections the case gave
// under it, per ward stay ("1/8") and in all.
constexpr const char* kCasePlanInj =
    "select PLAN_INJ, iif(right(PLAN_INJ, 2) = '**', 1, 0) is_complic_plan, list(cast(CNT_MTL as integer), '/') "
    "CASE_PLAN_INJ, sum(CNT_MTL) CASE_CNT_INJ\n"
    "from (select T.NOM_MTL, T.PLAN_INJ, count(T.CODE_SCHEM) CNT_MTL\n"
    "from (select distinct ONC.NOM_MTL, OM.DATE_INJ, OM.CODE_SCHEM, coalesce(CR.PLAN_INJ, '0') PLAN_INJ\n"
    "from ONCOLOGY ONC\n"
    "join ONCO_USLUG OU on OU.ID_ONCO = ONC.ID_ONCO\n"
    "join ONCO_MEDICALS OM on OM.ID_ONC_USL = OU.ID_ONC_USL\n"
    "join stacion s on s.id_ill=onc.id_ill\n"
    "join SPR_CRITERIES CR on CR.CODE = OM.CODE_SCHEM and\n"
    "(s.out_stac between CR.DATEBEG and coalesce(CR.DATEEND, '31.12.9999'))\n"
    "where ONC.ID_ILL = :ID_ILL and om.code_schem=:scheme) T\n"
    "group by T.NOM_MTL, T.PLAN_INJ)\n"
    "group by PLAN_INJ";

// q_politravm: the body regions of the stay's diagnoses, the region of
// reanimation (8) last.
constexpr const char* kPolytrauma =
    "select distinct kp.kod_obl from ksg16_politravm kp\n"
    "left join diags d on (kp.mkb like '%,'||d.diag||',%' or kp.mkb like '%,'||substring(d.diag from 1 for 5)||',%')\n"
    "and (d.status=23 or (d.status=22 and kp.kod_obl=8)) and d.mtl_id=:mtl_id\n"
    "where (kp.mkb like '%,'|| :mkb ||',%') or (kp.mkb like '%,'||substring( :mkb from 1 for 5)||',%') or\n"
    "((kp.mkb like '%,'|| :mkb_reanim ||',%') and kp.kod_obl=8) or (d.id is not null)\n"
    "order by kp.kod_obl";

constexpr const char* kEcoInfo = "execute procedure GET_ECO_INFO(:id_ill)";

// The query sorts by region and isPolytrauma looks for this one in the last row, so the sorting
// and this number depend on each other.
constexpr int kReanimationRegion = 8;
constexpr int kRegionOnItsOwn = 7;

} // namespace

// Empty text counts as 0, so a missing number needs no test at the caller.
std::int64_t wholeNumber(std::string_view text)
{
    const std::string trimmed = common::trimText(text);
    if (trimmed.empty())
        return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The second test refuses text with a tail: "12a" parses as 12 but stops before the end. A
    // number too large for 64 bits sets ec and throws as well.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        throw std::invalid_argument("«" + trimmed + "» не является целым числом");
    return value;
}

double antimicrobialKoef(CostDriver& driver, std::int32_t mtlId, DateTime date)
{
    // Any one matching course is enough; more of them do not raise the factor.
    if (driver.statement(kAntimicrobial, kStep).set("mtl_id", mtlId).all().empty())
        return 1.0;
    return date < DateTime::fromDate(2021, 1, 1) ? 1.4 : 1.5;
}

bool isSchemeFinished(CostDriver& driver, std::int32_t idIll, const std::string& scheme)
{
    // No rows means that no injection of this scheme was found with a valid criterion, and the
    // scheme then counts as finished.
    const auto rows = driver.statement(kCasePlanInj, kStep).set("ID_ILL", idIll).set("scheme", scheme).all();
    if (rows.empty())
        return true;
    const db::Row& row = rows.front();
    const std::string plan = common::trimText(row["PLAN_INJ"].textOr(""));
    // The flag is 1 only for a plan ending in "**", so there are two characters to cut off. A plan
    // of "8/8**" is met by "10/8" but not by "10/7".
    if (row["is_complic_plan"].intOr(0) == 1) {
        // Counts per ward stay, compared as numbers: 10 injections meet a
        // plan of 8.
        const auto planned = common::splitText(std::string_view(plan).substr(0, plan.size() - 2), '/');
        const auto given = common::splitText(common::trimText(row["CASE_PLAN_INJ"].textOr("")), '/');
        // Fewer ward stays than planned means unfinished, and the test also keeps given[i] within
        // range. Stays beyond the plan are ignored.
        if (given.size() < planned.size())
            return false;
        for (std::size_t i = 0; i < planned.size(); ++i)
            if (wholeNumber(given[i]) < wholeNumber(planned[i]))
                return false;
        return true;
    }
    // A simple plan is compared with the total over the ward stays. A criterion without a plan
    // arrives as "0" from the query, which any count meets.
    return plan.empty() || row["CASE_CNT_INJ"].intOr(0) >= wholeNumber(plan);
}

bool isPolytrauma(CostDriver& driver, const db::Row& stay)
{
    const auto regions = driver.statement(kPolytrauma, kStep)
                             .set("mtl_id", stay["ID"])
                             .set("mkb", common::trimText(stay["STAC_DIAG"].textOr("")))
                             .set("mkb_reanim", common::trimText(stay["DREANIM"].textOr("")))
                             .all();
    // Without the reanimation region there is no polytrauma, however many other regions are
    // injured.
    if (regions.empty() || regions.back()["kod_obl"].intOr(0) != kReanimationRegion)
        return false;
    // The regions are distinct, so several diagnoses of one region count once. Regions 1, 3 and 8
    // qualify, and so do 7 and 8; 3 and 8 do not, nor does 8 alone.
    const std::size_t others = regions.size() - 1;
    return others >= 2 || (others == 1 && regions.front()["kod_obl"].intOr(0) == kRegionOnItsOwn);
}

PolytraumaKsg polytraumaKsg(CostDriver& driver, int ts)
{
    // A column name cannot be bound as a parameter, so it is joined into the SQL text.
    // ksgCostColumn returns only a name the database lists and throws for other levels of care.
    const auto& state = driver.state();
    // q_politravm16; the level of care names its cost column.
    const std::string sql =
        "select kc.id, kc." + driver.ksgCostColumn(state.mtlCostVals.UR_COST) +
        " cost, k.ovlong, k.IS_HIR_KSG from spr_ksg_cost kc \n"
        "join spr_ksg k on k.ksg_id=kc.ksg and k.dbeg<=:dbeg and (k.dend>=:dend or k.dend is null) \n"
        "where kc.ksg=:ksg and kc.ts=:ts and kc.dbeg<=:dbeg and (kc.dend>=:dend or kc.dend is null)\n"
        "order by kc.id desc";
    // Cost and KSG rows must be valid for the whole discharge month: begun by its first day and
    // not ended before its last.
    const auto rows = driver.statement(sql, kStep)
                          .set("ksg", kPolytraumaKsg)
                          .set("ts", ts)
                          .set("dbeg", state.dischargeMonthStart)
                          .set("dend", state.dischargeMonthEnd)
                          .all();
    // Without a valid row the caller gets a default PolytraumaKsg and no error.
    if (rows.empty())
        return {};
    // Rows are sorted by falling id, so of several valid costs the one with the highest id is
    // used.
    const db::Row& row = rows.front();
    return {common::roundKopecksHalfUp(row["cost"].moneyOr(Money())), static_cast<int>(row["ovlong"].intOr(0)),
            row["IS_HIR_KSG"].intOr(0) == 1};
}

std::string ecoStages(CostDriver& driver, std::int32_t idIll)
{
    // A null result becomes empty text, which eco() takes as a case without stages.
    const auto out = driver.statement(kEcoInfo, kStep).set("id_ill", idIll).one();
    return common::trimText(out["ECO_STAGES_OUT"].textOr(""));
}

} // namespace quorin::costing
