/*
 * Settles the level of care of one stay as text, writing it straight into the shared costing
 * state. Stays discharged before 2020 take it from the monthly plan or from the digits of their
 * standard code; later ones take a level from the yearly plan and translate it through a second
 * table. Each database question goes through careLevels_ with a key, a way to get the statement
 * and a reader for its rows. The text "ERR" stands until a branch replaces it, and a stay that
 * still has it at the end is listed among the cases without a cost.
 */
#include "costing/CostDriver.h"

#include "common/TextUtils.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quorin::costing {
namespace {

// The plan of discharges before 2020, by month. Written with explicit joins:
// a comma join followed by a join that refers to the comma-joined table is
// refused by the server.
constexpr const char* kPlanByMonth =
    "select first 1 iif(coalesce(p2.ry_m,0)>0, 1, iif(coalesce(p2.gy_m,0)>0, 3, iif(coalesce(p2.ky_m,0)>0, 4, 5))) urov "
    "from planindex p\n"
    "join lpu l on l.id=p.lpu\n"
    "join plan2month p2 on p2.plan_idx=p.id\n"
    "where p.lpu=:lpu and\n"
    "p.oplat=:oplat and\n"
    "p.ts=:ts and\n"
    "p.profile=:prof and\n"
    "p2.n_month=:M and\n"
    "p.years = :year";
constexpr const char* kFederal = "select l.fed_lpu from lpu l where l.id=:lpu";
// The first positive figure decides, in the order PG_KY, PG_GY, PG_RY: with PG_KY 0, PG_GY 5 and
// PG_RY 7 the answer is 2. A row with no positive figure gives 0, which is still a level to
// translate, unlike no row at all.
constexpr const char* kPlan =
    "select first 1 iif(coalesce(P.PG_KY, 0) > 0, 3, iif(coalesce(P.PG_GY, 0) > 0, 2, iif(coalesce(P.PG_RY, 0) > 0, 1, 0))) UROV\n"
    "from PLANINDEX P\n"
    "where P.LPU = :LPU and\n"
    "P.OPLAT = :OPLAT and\n"
    "P.TS = :TS and\n"
    "P.PROFILE = :PROF and\n"
    "P.YEARS = :year";
// A null LPU_LIST applies to every hospital. Otherwise the code must stand whole between
// semicolons or at the start: 12 is found in "12;40;" and in "7;12;40;" but not in "112;40;".
constexpr const char* kLevelOfPlan =
    "select distinct uk.level_result\n"
    "from UR_KOEF UK\n"
    "where UK.LEVEL_PLAN = :LEVEL_PLAN and\n"
    "cast(:OUT_STAC as date) between UK.DATE_BEG and coalesce(UK.DATE_END, \"31.12.9999\") and\n"
    "((UK.LPU_LIST is null) or (UK.LPU_LIST starting with(:LPU_CODE || \";\")) or (UK.LPU_LIST like \"%;\" "
    "||(:LPU_CODE) || \";%\"))";

constexpr const char* kStep = "Уровень оказания помощи";

std::optional<int> digitValue(std::string_view character)
{
    // A character of several bytes is turned away by its size before its first byte is tested; the
    // cast keeps a negative char out of the digit test.
    if (character.size() != 1 || !common::isDigitChar(static_cast<unsigned char>(character[0])))
        return std::nullopt;
    return character[0] - '0';
}

// The level of round-the-clock care that a standard code carries: its first
// digit less one, or for a full code of 12 characters and more its twelfth
// plus one; nullopt when that character is no digit.
std::optional<int> levelOfCode(std::string_view code)
{
    // Positions are counted in characters, not bytes, so a Cyrillic letter earlier in the code
    // does not shift the twelfth place.
    const auto chars = text::characters(code);
    if (chars.size() < 12) {
        const auto first = chars.empty() ? std::nullopt : digitValue(chars[0]);
        return first ? std::optional(*first - 1) : std::nullopt;
    }
    const auto twelfth = digitValue(chars[11]);
    return twelfth ? std::optional(*twelfth + 1) : std::nullopt;
}

} // namespace

std::string CostDriver::getCareLevel(const db::Row& row)
{
    auto& level = state_.mtlCostVals.UR_COST;
    // Marks "no answer yet". An empty level is a different outcome and is not reported at the end.
    level = "ERR";
    const DateTime outStac = row["OUT_STAC"].toDate();
    const std::int64_t lpu = row["lpu"].toInt();
    const common::StacType stacType = stacTypeOf(row);
    const int ts = static_cast<int>(stacType);
    const int oplat = static_cast<int>(inputs_.payKind);
    const std::optional<std::int64_t> profile = row["Profil_bed"].optInt();
    // The plan and level tables are the region's reference, which the run
    // never writes: a question asked again gets the answer it got before.
    if (outStac < DateTime::fromDate(2020, 1, 1)) {
        if (stacType != common::StacType::RoundTheClock || inputs_.payKind == common::PaymentKind::Vmp) {
            const auto& urov = careLevels_.planByMonth(
                {.lpu = lpu, .ts = ts, .oplat = oplat, .profile = profile, .month = outStac.month(), .year = year_},
                [&]() -> db::Statement& { return statement(kPlanByMonth, kStep); },
                [](db::Statement& plan) -> std::optional<std::string> {
                    // No row leaves "ERR" in place, whereas the query's own 5 means a row was
                    // found without a positive figure.
                    const auto found = plan.maybeOne();
                    return found ? std::optional((*found)["urov"].toText()) : std::nullopt;
                });
            if (urov)
                level = *urov;
        } else {
            // Trimmed first, because a leading blank would move both the first and the twelfth
            // character.
            const std::string code = common::trimText(row["KOD_MES"].textOr(""));
            if (const auto fromCode = levelOfCode(code)) {
                level = std::to_string(*fromCode);
                // A twelfth digit of 1 gives 2 and ends as 1; a twelfth digit of 3 gives 4, which
                // a federal hospital raises to 5 below.
                if (level == "2")
                    level = "1";
                const bool federal = careLevels_.federal(
                    {.lpu = lpu}, [&]() -> db::Statement& { return statement(kFederal, kStep); },
                    [](db::Statement& lookUp) {
                        // A hospital not found and one with a null flag both count as not federal.
                        const auto found = lookUp.maybeOne();
                        return found && (*found)["fed_lpu"].intOr(0) == 1;
                    });
                if (federal && level == "4")
                    level = "5";
            } else {
                ui_.message("",
                            "Не указан код МЭС " + row["FAMILY"].textOr("") + " " + row["NAME"].textOr("") + " " +
                                row["FATHER"].textOr("") + "\n" + row["KOD_MES"].textOr(""),
                            ui::MessageIcon::Information);
                // Emptied, not left as "ERR": the user has just been told of the code, so the stay
                // is not also listed as lacking a plan.
                level.clear();
            }
        }
    } else {
        const auto& planLevel = careLevels_.planLevel(
            {.lpu = lpu, .oplat = oplat, .ts = ts, .profile = profile, .year = year_},
            [&]() -> db::Statement& { return statement(kPlan, kStep); },
            [](db::Statement& plan) -> std::optional<std::int64_t> {
                const auto found = plan.maybeOne();
                return found ? std::optional((*found)["UROV"].toInt()) : std::nullopt;
            });
        if (planLevel) {
            // The discharge date is part of the key because the table's rows are valid for
            // periods, so one plan level can translate differently on two days.
            const auto& translated = careLevels_.levelOfPlan(
                {.levelPlan = *planLevel, .outStac = outStac, .lpuCode = std::to_string(lpu)},
                [&]() -> db::Statement& { return statement(kLevelOfPlan, kStep); },
                [](db::Statement& translation) -> std::optional<std::string> {
                    // A row with a null level_result gives empty text, which replaces "ERR"; only
                    // the absence of rows keeps it.
                    const auto levels = translation.all();
                    return levels.empty() ? std::nullopt : std::optional(levels.front()["level_result"].textOr(""));
                });
            if (translated)
                level = *translated;
        }
    }
    if (level == "ERR")
        state_.zeroCostCases.push_back({static_cast<std::int32_t>(row["ID_ILL"].toInt()),
                                        static_cast<std::int32_t>(row["ID"].toInt()), "На данный уровень нет плана."});
    return level;
}

} // namespace quorin::costing
