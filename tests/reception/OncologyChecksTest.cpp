/*
 * Runs the oncology row rule and the reception's service check on a fixture database and compares
 * what they register or write with what is expected. Oncology verdicts come from an overlay table,
 * so a case names only the verdicts and not the medical data behind them. One test walks the table
 * of such cases with a single fixture. The service tests share one set-up, run the whole check
 * stage for a half of the registry, and look at the lines it gives back and the rows it leaves.
 */
#include "RowRuleFixture.h"
#include "checks/OncologyChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quorin {
namespace {

using checks::CheckErrorCode;
using checks::CheckHalf;
using reception::Half;

using Values = std::vector<std::pair<const char*, db::Value>>;

// The messages are compared as whole strings, so the trailing space in each is part of what is
// expected.
const char* const kStage = "Стадия онкологии не заполнена. ";
const char* const kRadiationType = "Тип лучевой терапии может быть указан только при оказании лучевой или химиолучевой "
                                   "терапии. ";
const char* const kFractionsMissing = "Количество фракций проведения лучевой терапии обязательно к заполнению при "
                                      "проведении лучевой или химиолучевой терапии. ";
const char* const kFractionsGiven = "Кол-во фракций не указывается для данного типа онко-услуги. ";
const char* const kServiceMissing = "Не заполнен код услуги в направлении на диагностическое исследование. ";
const char* const kBsa = "Превышение диапазона допустимых значений BSA(макс.6). ";

// A row of the checking procedure (its columns as given, the oncology status
// 1 unless given) and the verdicts of SP_PROVERKI_ONCO on its stay.
struct OncologyCase {
    const char* name;
    CheckHalf half;
    Values row;
    Values verdicts;
    std::vector<std::string> registered; // with code 207, in order
};

// The dated cases sit on both sides of a limit. A discharge on 30.11.2018 at 23:00 still registers
// nothing for missing fractions, and one on 01.12.2018 does, while verdict 2 on fractions
// registers even on 30.11.2018. The text "empty" in OUT_ERR_USLUG_TO means no code and registers
// at a report date of 30.06.2020; another text is quoted as the unknown code, from 01.07.2020 on.
// The first case lists its verdicts in the reverse order of its messages, so the listing order
// plays no part.
const OncologyCase kOncologyCases[] = {
    {"two verdicts give both messages in the order of the verdicts",
     CheckHalf::Local,
     {},
     {{"OUT_ERR_R_TYPE", 2}, {"OUT_ERR_STAGE", 1}},
     {kStage, kRadiationType}},
    {"fractions missing at a discharge before 01.12.2018",
     CheckHalf::Local,
     {{"DOUT_STAC", DateTime::fromDateTime(2018, 11, 30, 23, 0, 0)}},
     {{"OUT_ERR_FRACTIONS", 1}},
     {}},
    {"fractions missing at a discharge on 01.12.2018",
     CheckHalf::Local,
     {{"DOUT_STAC", DateTime::fromDate(2018, 12, 1)}},
     {{"OUT_ERR_FRACTIONS", 1}},
     {kFractionsMissing}},
    {"fractions given where none belong, at any discharge",
     CheckHalf::Local,
     {{"DOUT_STAC", DateTime::fromDate(2018, 11, 30)}},
     {{"OUT_ERR_FRACTIONS", 2}},
     {kFractionsGiven}},
    {"a referral without its service code",
     CheckHalf::Inog,
     {{"DATE_REP", DateTime::fromDate(2020, 6, 30)}},
     {{"OUT_ERR_USLUG_TO", "empty"}},
     {kServiceMissing}},
    {"an unknown service code before the report date 01.07.2020",
     CheckHalf::Local,
     {{"DATE_REP", DateTime::fromDate(2020, 6, 30)}},
     {{"OUT_ERR_USLUG_TO", "A01.02.003"}},
     {}},
    {"an unknown service code from the report date 01.07.2020",
     CheckHalf::Local,
     {{"DATE_REP", DateTime::fromDate(2020, 7, 1)}},
     {{"OUT_ERR_USLUG_TO", "A01.02.003"}},
     {"Код медицинской услуги A01.02.003, указанной в направлении на диагностическое обследование отсутствует в "
      "справочнике FYS. "}},
    {"a body area above its limit in the local half", CheckHalf::Local, {}, {{"OUT_ERR_BSA", 2}}, {kBsa}},
    {"a body area above its limit in the out-of-territory half", CheckHalf::Inog, {}, {{"OUT_ERR_BSA", 2}}, {}},
    {"a stay without oncology status is not asked",
     CheckHalf::Local,
     {{"MTL_ONCO_STATUS", 0}},
     {{"OUT_ERR_STAGE", 1}},
     {}},
};

TEST(OncologyChecks, RegisterEachVerdictOfTheStay)
{
    // Each case is a registry and a case of its own.
    test::RowRuleRun r;
    int id = 0;
    for (const auto& c : kOncologyCases) {
        SCOPED_TRACE(c.name);
        ++id;
        // The fixture is shared by the whole loop, so errors of the previous case would otherwise
        // be counted again below.
        r.run.checks = {};
        r.addRegistry(id, c.half == CheckHalf::Local ? "0" : "1");
        r.addCase({.idIll = id, .repn = id, .nomib = "1"});
        // Set before the columns of the case, so that a case giving its own MTL_ONCO_STATUS, as
        // the last one does with 0, replaces this 1.
        r.overlay(id, 1, "MTL_ONCO_STATUS", 1);
        for (const auto& [column, value] : c.row)
            r.overlay(id, 1, column, value);
        // A column name cannot be bound as a parameter, hence the concatenation. Matching on the
        // stay makes the second verdict of a case update the row of the first, so both reach the
        // rule together.
        for (const auto& [column, value] : c.verdicts)
            r.exec(std::string("update or insert into proverki_onco_overlay (id_ill, nom_mtl, ") + column +
                       ") values (:id, 1, :value) matching (id_ill, nom_mtl)",
                   {{"id", id}, {"value", value}});
        checks::RowRules rules;
        rules.oncologyChecks = checks::oncologyChecksRule();
        r.firstSection(id, c.half, rules);
        EXPECT_EQ(r.registered(CheckErrorCode::FormatAndLogic), c.registered);
        // The total must equal the count under code 207, so an error registered under another code
        // fails here even when the list above agrees.
        EXPECT_EQ(r.run.checks.checkErrors.size(), c.registered.size());
        EXPECT_FALSE(r.run.checks.caseBlockingError);
        EXPECT_FALSE(r.run.checks.caseSoftError);
    }
}

// A case whose only stay is of the service kind, with two services that lack
// their number.
void serviceCase(test::RowRuleRun& r, Half half)
{
    r.registry(1, half);
    r.addCase({.idIll = 1, .nomib = "1"});
    r.exec("update mtl set vidmtl = 1 where id_ill = 1");
    // NULL and 0 both count as no number. The first test needs A01 to be the one met first.
    r.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (1, 1, 1, 1, 'A01', null)");
    r.exec("insert into mtlusl (id, id_ill, repn, nom_mtl, uslug, kolvo) values (2, 1, 1, 1, 'B02', 0)");
}

bool mentions(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

TEST(ServiceCheck, TheFirstFaultyServiceRefusesTheCase)
{
    test::RowRuleRun r;
    serviceCase(r, Half::Local);
    const auto act = r.checkStage(Half::Local);
    EXPECT_TRUE(mentions(act, "Обнаружены ошибки, по которым прием реестра пролеченных больных по местному "
                              "населению не возможен:"));
    EXPECT_TRUE(mentions(act, "Не указано кол-во оказанных услуг A01"));
    // B02 is just as faulty, but the check ends at the first faulty service and the act names that
    // one alone.
    EXPECT_FALSE(mentions(act, "B02"));
    // The refusal takes the case and its stay out of the database, and leaves its reason in the
    // act rather than in checkErrors.
    EXPECT_EQ(r.count("select count(*) from stacion"), 0);
    EXPECT_EQ(r.count("select count(*) from mtl"), 0);
    EXPECT_TRUE(r.run.checks.checkErrors.empty());
}

TEST(ServiceCheck, AnUnknownCodeRefusesTheCase)
{
    test::RowRuleRun r;
    serviceCase(r, Half::Local);
    // The overlay row comes ahead of the services in mtlusl, so X99 is met first and A01, still
    // without a number, is not reported. Its number is 1, which leaves the code as its only fault.
    r.exec("insert into check_mtlusl_overlay (id_ill, nom_mtl, uslug, kolvo, err) values (1, 1, 'X99', 1, 1)");
    const auto act = r.checkStage(Half::Local);
    EXPECT_TRUE(mentions(act, "Несуществующий код услуги X99"));
    EXPECT_FALSE(mentions(act, "A01"));
    EXPECT_EQ(r.count("select count(*) from stacion"), 0);
}

TEST(ServiceCheck, OutOfTerritoryCasesAreNotAsked)
{
    test::RowRuleRun r;
    serviceCase(r, Half::Inog);
    const auto act = r.checkStage(Half::Inog);
    // The same two faulty services are present here; only the half differs, and the case stays in
    // stacion.
    EXPECT_FALSE(mentions(act, "A01"));
    EXPECT_EQ(r.count("select count(*) from stacion"), 1);
}

} // namespace
} // namespace quorin
