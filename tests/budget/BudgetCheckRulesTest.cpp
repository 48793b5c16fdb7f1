// The rules both budget check stages apply to a row of the checking
// procedure, on rows made in the test.
#include "budget/CheckRules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace quorin;
using budget::Findings;
using budget::RuleSet;

namespace {

using Columns = std::map<std::string, db::Value>;

// A budget stay without a finding, with what `changes` replaces.
db::Row procedureRow(const Columns& changes)
{
    // The defaults agree with one another: diagnosis I10 lies in the range I10-I15, the levels are
    // "+", and the stay ends on the discharge date. A case can thus change one column and see the
    // effect of that column alone.
    Columns values = {{"OPLAT", 2},
                      {"KOD_MES", 3001000},
                      {"STAC_DIAG", "I10    "},
                      {"NOZOLOG", "I10-I15"},
                      {"VOZ", "1"},
                      {"UR_G", "+"},
                      {"UR_R", "+"},
                      {"UR_K", "+"},
                      {"OSH32", "0"},
                      {"RAION", "ЦЕНТР"},
                      {"FAMILY", "ИВАНОВ"},
                      {"NAME", "ИВАН"},
                      {"FATHER", "ИВАНОВИЧ"},
                      {"DR", DateTime::fromDate(1980, 5, 1)},
                      {"DOUT_STAC", DateTime::fromDate(2021, 3, 10)},
                      {"STARTD", DateTime::fromDate(2021, 3, 1)},
                      {"FINISH", DateTime::fromDate(2021, 3, 10)}};
    // The three accompanying diseases start out absent: code 0 and blank texts. A case that needs
    // one sets the numbered columns itself, such as MES_ACC1 with ACCOMP1 and NOZOLOG1.
    for (int k = 1; k <= 3; ++k) {
        const std::string n = std::to_string(k);
        values["MES_ACC" + n] = 0;
        values["ACCOMP" + n] = "       ";
        values["NOZOLOG" + n] = " ";
        for (const char* column : {"VOZ", "UR_G", "UR_R", "UR_K"})
            values[column + n] = " ";
    }
    // OSH flags are the texts "0" and "1", whereas the ERR columns below are integers, as in the
    // procedure's result.
    for (const char* flag : {"OSH2", "OSH3", "OSH4", "OSH5", "OSH6", "OSH7", "OSH8", "OSH10", "OSH11", "OSH12",
                             "OSH13", "OSH14", "OSH15", "OSH16", "OSH17", "OSH18", "OSH19", "OSH22_3", "OSH23_3",
                             "OSH24_3", "OSH27", "OSH33", "OSH34", "OSH36", "OSH38", "OSH39", "OSH40"})
        values[flag] = "0";
    for (int k = 1; k <= 10; ++k)
        values["ERR" + std::to_string(k)] = 0;
    // The changes come last so that they replace the defaults; put earlier, they would be
    // overwritten.
    for (const auto& [name, value] : changes)
        values[name] = value;
    std::vector<std::string> names;
    std::vector<db::Value> row;
    // Names and values are filled in the same pass, which keeps each value at the index of its
    // name. The map sorts the columns by name, so their order differs from the procedure's and the
    // rules have to read them by name.
    for (const auto& [name, value] : values) {
        names.push_back(name);
        row.push_back(value);
    }
    return db::Row(std::make_shared<db::Columns>(names), row);
}

} // namespace

// Each case builds a fresh row, context and findings, applies the rules of its set, and compares
// the joined message and both marks. Blocking and soft are independent: a wrong age group together
// with a wrong diagnosis sets both.
TEST(BudgetCheckRules, EachRuleSetFindsWhatItsStageAsksInItsOrder)
{
    struct Case {
        const char* name;
        RuleSet set;
        Columns changes;
        std::string message;
        bool blocking;
        bool soft;
        // By default the context stays as the loop builds it, so a case names a context only when
        // it depends on one.
        std::function<void(budget::RuleContext&)> context = [](budget::RuleContext&) {};
    };
    const auto repeatedLicences = [](budget::RuleContext& c) { c.licenceProfilesRepeated = true; };
    const auto withMainStay = [](budget::RuleContext& c) { c.caseHasMainStay = true; };
    const auto atHome = [](budget::RuleContext& c) { c.stacType = common::StacType::AtHome; };
    // The first accompanying disease is in order except for its level: I11 lies in I10-I15 and the
    // age group is "1", but UR_R1 is "-". The level text is therefore the one finding to expect.
    const Columns levelNotLicensed = {{"MES_ACC1", 3001000}, {"ACCOMP1", "I11"},  {"NOZOLOG1", "I10-I15"},
                                      {"VOZ1", "1"},         {"UR_R1", "-"}};
    // Every flag set and every rule broken; names of one forbidden character
    // break both name rules.
    Columns everything = {{"UR_R", "-"},        {"VOZ", "2"},       {"STAC_DIAG", "J10"}, {"MES_ACC1", 3009000},
                          {"ACCOMP1", "I11"},    {"RAION", " "},     {"FAMILY", ";"},      {"NAME", ","},
                          {"FATHER", "_"},       {"DR", DateTime::fromDate(1899, 12, 30)},
                          {"DOUT_STAC", DateTime::fromDate(2019, 12, 31)}};
    // OSH32 is left at "0", so no licence text is expected. OSH36 and OSH38 are missing because
    // stayDateRules handles them, and the test after this one covers it. OSH34 is set, yet its
    // text is not part of the expected message.
    for (const char* flag : {"OSH2", "OSH3", "OSH4", "OSH5", "OSH6", "OSH7", "OSH8", "OSH10", "OSH11", "OSH12",
                             "OSH13", "OSH14", "OSH15", "OSH16", "OSH17", "OSH18", "OSH19", "OSH22_3", "OSH23_3",
                             "OSH24_3", "OSH27", "OSH33", "OSH34", "OSH39", "OSH40"})
        everything[flag] = "1";
    // Texts follow the order of the rules, not of the columns or flag numbers: OSH10, OSH2 and
    // OSH5 give the texts of OSH2, OSH10, OSH5. They are joined without a separator, and some lack
    // a closing full stop, so NUM_KARTA runs straight into the next text. An ERR column counts at
    // 1 only; ERR5 = 2 adds nothing. For the age group compare VOZ with the code's fourth digit: 1
    // in 3001000, 0 in 6000000. Years are measured from the check date in 2021: 2020 passes, 2019
    // does not.
    const std::vector<Case> cases = {
        {"a clean stay", RuleSet::Checks, {}, "", false, false},
        {"ERR6 and ERR10 are no finding", RuleSet::Checks, {{"ERR6", 1}, {"ERR10", 1}}, "", false, false},
        {"without a MES code the MES flags and rules are passed over", RuleSet::Checks,
         {{"KOD_MES", 0}, {"OSH2", "1"}, {"OSH10", "1"}, {"NOZOLOG", ""}}, "", false, false},
        {"the MES flags in their order", RuleSet::Checks, {{"OSH10", "1"}, {"OSH2", "1"}, {"OSH5", "1"}},
         "Невозм.зн.поля STAN_OBSL.Невозм.зн.поля INTERRUPT.Невозм.зн.поля RES_LECHEN.", true, false},
        {"a code of another hospital type", RuleSet::Checks, {{"KOD_MES", 6000000}, {"NOZOLOG", "I10"}, {"VOZ", "0"}},
         "Несоот.кода МЭСа типу стац.(6000000)", true, false},
        {"the same code at home", RuleSet::Checks, {{"KOD_MES", 6000000}, {"NOZOLOG", "I10"}, {"VOZ", "0"}}, "",
         false, false, atHome},
        {"an unknown MES code", RuleSet::Checks, {{"NOZOLOG", " "}}, "Несущ.МЭС.по осн.заб.(3001000).", true, false},
        {"age group and diagnosis of the main disease", RuleSet::Checks, {{"VOZ", "2"}, {"STAC_DIAG", "J10"}},
         "Несоот.возр.МЭСу по осн.заб.(3001000, J10).Несоот.диаг.МЭСу по осн.заб.(3001000, J10).", true, true},
        {"the main disease's level is for the admissible checks alone", RuleSet::Checks, {{"UR_R", "-"}}, "", false,
         false},
        {"the main disease's level", RuleSet::Admissible, {{"UR_R", "-"}},
         "Несоот.ур.проф.койки МЭСу по осн.заб.(3001000).", false, true},
        {"an accompanying disease's level", RuleSet::Checks, levelNotLicensed,
         "Несоот.ур.проф.койки МЭСу по соп.заб.№1(3001000).", false, true},
        {"a missing licence", RuleSet::Checks, {{"OSH32", "1"}}, "Отс.лиц.", true, false},
        {"repeated licences: neither the licence nor the level", RuleSet::Checks,
         [&] {
             // A copy, because levelNotLicensed is constant and another case uses it unchanged.
             // The lambda is called on the spot and its result becomes the case's changes.
             auto c = levelNotLicensed;
             // Without the repeated licences this row would give two findings, the missing licence
             // and the level of the accompanying disease.
             c["OSH32"] = "1";
             return c;
         }(),
         "", false, false, repeatedLicences},
        {"a code of first digit 6: no level rule, the age by its fourth digit", RuleSet::Admissible,
         {{"MES_ACC2", 6000000}, {"ACCOMP2", "I10"}, {"NOZOLOG2", "I10"}, {"VOZ2", "1"}, {"UR_R2", "-"},
          {"UR_G2", "-"}, {"UR_K2", "-"}},
         "Несоот.возр.МЭСу по соп.заб.№2(6000000, I10).", false, true},
        {"an accompanying MES code without its diagnosis", RuleSet::Checks, {{"MES_ACC3", 3001000}}, "", false,
         false},
        {"an unknown accompanying MES code", RuleSet::Checks, {{"MES_ACC3", 3009000}, {"ACCOMP3", "I11"}},
         "Несущ.МЭС.по соп.заб.№3(3009000).", true, false},
        {"no document: the admissible checks alone", RuleSet::Checks, {{"OSH27", "1"}}, "", false, false},
        {"no document", RuleSet::Admissible, {{"OSH27", "1"}}, "Не зап.ни один док.", true, false},
        {"the result of treatment, the case without a main stay", RuleSet::Checks, {{"OSH34", "1"}},
         "Несоот.рез.леч.по стац.карте и посл.МТЛ.", true, false},
        {"the result of treatment, the case with a main stay", RuleSet::Checks, {{"OSH34", "1"}}, "", false, false,
         withMainStay},
        {"born in 1899", RuleSet::Checks, {{"DR", DateTime::fromDate(1899, 12, 30)}},
         "Не введена или не корректная дата рождения.Год рожд.долж.нач.на 19 или 20.", true, false},
        {"born in 2001", RuleSet::Checks, {{"DR", DateTime::fromDate(2001, 1, 1)}}, "", false, false},
        {"discharged the year before", RuleSet::Checks, {{"DOUT_STAC", DateTime::fromDate(2020, 12, 31)}}, "", false,
         false},
        {"discharged two years before", RuleSet::Checks, {{"DOUT_STAC", DateTime::fromDate(2019, 12, 31)}},
         "Год даты вып.из стац.дол.быть текущ.или предыд.", true, false},
        {"no discharge date", RuleSet::Admissible, {{"DOUT_STAC", db::Value()}},
         "Год даты вып.из стац.дол.быть текущ.или предыд.", true, false},
        {"a surname ending in its only full stop", RuleSet::Checks, {{"FAMILY", "ИВАНОВ."}},
         "В фамилии бол.есть недоп.символы(.).", false, true},
        {"a full stop inside a surname", RuleSet::Checks, {{"FAMILY", "ИВА.НОВ"}}, "", false, false},
        {"names of one letter", RuleSet::Admissible, {{"NAME", "И "}, {"FATHER", "П;"}},
         "В отчестве бол.есть недоп.символы(;).Имя не может состоять из одного символа(И).", false, true},
        {"no district", RuleSet::Admissible, {{"RAION", "   "}}, "Не зап.поле RAION.", true, false},
        {"another payment kind", RuleSet::Checks, {{"OPLAT", 1}, {"OSH5", "1"}}, "", false, false},
        {"the leave and diagnosis flags", RuleSet::Checks, {{"ERR9", 1}, {"ERR1", 1}, {"ERR5", 2}},
         "Невозм.зн.поля NUM_KARTAНесоот.нозол. и возр.по осн.заб.по бюд.", true, false},
        {"every flag and rule at once, each text in the act's order", RuleSet::Admissible, everything,
         "Невозм.зн.поля STAN_OBSL.Невозм.зн.поля STAN_LECEN.Невозм.зн.поля KASH_MES.Невозм.зн.поля CURATION."
         "Невозм.зн.поля EXTREN.Невозм.зн.поля INTERRUPT.Невозм.зн.поля RES_LECHEN.Невозм.зн.поля ISHOD_LECE."
         "Отс.проф.в МТЛ.Отс.диаг.в МТЛ.Отс.интен.тер.в МТЛ.Отс.зак.сл.в МТЛ.Отс.рез.леч.в случае."
         "Отс.исх.леч.в случае.Невозм.зн.поля DOKUMENT.Невозм.зн.поля POL.Отс.дата рожд.Не зап.ни один док."
         "Несоот.нозол. и пола по соп.заб.№1.Несоот.нозол. и пола по соп.заб.№2.Несоот.нозол. и пола по соп.заб.№3."
         "Несоот.кода МЭСа типу стац.(3001000)Кол-во соп.заб.прев.допуст.кол-во."
         "Несоот.ур.проф.койки МЭСу по осн.заб.(3001000).Несоот.возр.МЭСу по осн.заб.(3001000, J10)."
         "Несоот.диаг.МЭСу по осн.заб.(3001000, J10).Несущ.МЭС.по соп.заб.№1(3009000)."
         "Нет кода МЭС по реанимацииСрок интенсивной терапии > срока по МЭС интенсивной терапии"
         "Не зап.поле RAION.Не введена или не корректная дата рождения.Год рожд.долж.нач.на 19 или 20."
         "Год даты вып.из стац.дол.быть текущ.или предыд."
         "В фамилии бол.есть недоп.символы(;).В имени бол.есть недоп.символы(,).В отчестве бол.есть недоп.символы(_)."
         "Фамилия не может состоять из одного символа(;).Имя не может состоять из одного символа(,)."
         "Отчество не может состоять из одного символа(_).",
         true, true, atHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are positional, so they must follow the order of the fields in RuleContext.
        // The context is built anew for each case, since the next step may alter it.
        budget::RuleContext context{common::StacType::RoundTheClock, false, false, false,
                                    DateTime::fromDate(2021, 3, 31)};
        // Has to run before the rules, which read the context. In the last case the change to
        // AtHome is what makes 3001000 a code of the wrong hospital type; the clean stay has the
        // same code and passes as round-the-clock.
        c.context(context);
        const db::Row row = procedureRow(c.changes);
        Findings findings;
        // The payment kind is decided here, outside the rules: with OPLAT 1 the raised OSH5 does
        // not reach budgetStayRules and the message stays empty.
        if (row["OPLAT"].toInt() == 2)
            budget::budgetStayRules(row, c.set, context, findings);
        // These rules do not depend on OPLAT and belong to the Checks set alone. They add to the
        // same findings, so their texts come after those of the stay rules.
        if (c.set == RuleSet::Checks)
            budget::leaveAndDiagnosisRules(row, findings);
        // Comparing the whole message checks wording and order together, and also that no further
        // rule fired.
        EXPECT_EQ(findings.message, c.message);
        EXPECT_EQ(findings.blocking, c.blocking);
        EXPECT_EQ(findings.soft, c.soft);
    }
}

// stayDateRules is called without a look at the payment kind or a rule set. A main stay in the
// case excuses the mismatch of card and stays (OSH36) and the broken chain (OSH38), but not an end
// before the start.
TEST(BudgetCheckRules, TheDatesOfEveryRowAndTheMainStayThatExcusesTwoOfThem)
{
    struct Case {
        const char* name;
        Columns changes;
        bool mainStay;
        std::string message;
    };
    // The default start is 01.03.2021, so an end on 28.02.2021 lies one day before it. A missing
    // end gives the same text. Both cases have a main stay, to show that it does not excuse them.
    const std::vector<Case> cases = {
        {"dates of card and stays", {{"OSH36", "1"}}, false, "Несоот.дат по стац.карте и МТЛ."},
        {"dates of card and stays, a main stay", {{"OSH36", "1"}}, true, ""},
        {"a chain broken", {{"OSH38", "1"}}, false, "Послед.день предыдущ.МТЛ не явл.перв.днем следующ.МТЛ."},
        {"a chain broken, a main stay", {{"OSH38", "1"}}, true, ""},
        {"an end before the start", {{"FINISH", DateTime::fromDate(2021, 2, 28)}}, true,
         "Дата окончания лечения по МТЛ меньше даты начала лечения."},
        {"no end", {{"FINISH", db::Value()}}, true, "Дата окончания лечения по МТЛ меньше даты начала лечения."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third value is the main stay mark; the other settings equal those of the test above.
        budget::RuleContext context{common::StacType::RoundTheClock, false, c.mainStay, false,
                                    DateTime::fromDate(2021, 3, 31)};
        Findings findings;
        budget::stayDateRules(procedureRow(c.changes), context, findings);
        EXPECT_EQ(findings.message, c.message);
        // Every date finding blocks, so the expected mark follows from whether a message is
        // expected.
        EXPECT_EQ(findings.blocking, !c.message.empty());
    }
}
