#include "RunRequests.h"
#include "checks/CheckCatalogue.h"
#include "platform/db/Row.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quorin;
using namespace quorin::checks;

namespace {

// The columns of the checking procedure that the catalogues read.
const char* const kColumns[] = {
    "ID_ILL", "NOMMTL", "DATE_REP", "OPLAT", "KOD_MES", "MES_ERR", "H_SMOOK", "H_SMOCOD", "NOMIB", "P_VOZRAST",
    "MTL_ONCO_STATUS", "CANT_CURE_COVID_AFTER_DATE", "PRVS", "P_BED", "PROFILE_NAME_BED", "PROFILE_NAME_MAIN",
    "PR_FED", "P_RES_LECHEN", "P_ISHOD_LECE", "OSH1", "OSH2", "OSH3", "OSH4", "OSH5", "OSH6", "OSH7", "OSH8",
    "OSH10", "OSH11", "OSH12", "OSH14", "OSH15", "OSH16", "OSH17", "OSH18", "OSH19", "OSH20", "OSH27", "OSH32",
    "OSH33", "OSH36", "OSH37", "OSH38", "OSH39", "OSH40", "OSH41", "OSH42", "OSH43", "OSH47", "OSH48", "OSH49",
    "OSH21_1", "OSH21_2", "OSH21_3", "OSH21_4", "OSH22_1", "OSH_PAR0", "OSH_PAR1", "OSH_PAR2", "OSH_PAR3",
    "OSH_PAR4", "OSH_PAR5", "OSH_PAR6", "OSH_PAR7", "PRVS_ERR", "PROF_ERR", "LEKAR_ERR", "PLAN_ERR", "ECO_ERR",
    "TALON_ERR", "CNT_USL_ERR", "CONVOY_AGE_ERR", "DIAGGRP_ERR", "BED_SPEC_ERR", "MTRERR4", "MTRERR5", "MTRERR7",
    "MTRERR10", "ERR_NAPRAVLEN", "ERR_NAPR_DATE", "ERR_P_PER", "ERR_VB_P", "ERR_FOR_POM", "ERR_REAB", "ERR_NOVOR",
    "ERR_USL_AND_COVID", "ERR_PROFILE_V002", "ERR_PROFILE_V020", "ERR_VPOLIS", "ERR_VNOV_D", "ERR_VNOV_M",
    "ERR_VNOV_D_AND_M", "ERR_RSLT", "ERR_ISHOD", "ERR_INV", "ERR_MSE", "ERR_MTL_IDDOKT", "ERR_OPERAT_IDDOKT",
    "ERR_DIAG_USL", "ERR_VID_VME", "ERR_NPL", "ERR_PAC_DOST", "ERR_PAR_DOST", "ERR_CRITERIES", "ERR_PROF_POL",
    "ERR_PROF_VOZR", "ERR_KSG_ID_REAB", "ERR_COVID_LPU", "ERR_PSYCHO_MAIN_MKB", "ERR_WRONG_MAIN_MKB"};

// A row of the checking procedure with the given columns set, the others NULL.
db::Row procedureRow(const std::vector<std::pair<std::string, db::Value>>& set)
{
    std::vector<std::string> names(std::begin(kColumns), std::end(kColumns));
    std::vector<db::Value> values(names.size());
    for (const auto& [name, value] : set)
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                values[i] = value;
    return db::Row(std::make_shared<db::Columns>(std::move(names)), std::move(values));
}

struct Checked {
    std::string firstSection;
    std::string secondSection;
};

// What the two sections note on the row in the half, with no rule of another
// module; the row is a case of the local insurer with a standard code.
Checked check(CheckHalf half, const std::string& oplat)
{
    const db::Row row = procedureRow({{"ID_ILL", 1},
                                      {"OPLAT", oplat},
                                      {"KOD_MES", "123"},
                                      {"H_SMOCOD", "2778"},
                                      {"OSH32", "0"},
                                      {"PLAN_ERR", "0"},
                                      {"ERR_P_PER", "1"},           // the first section's fifth row
                                      {"OSH5", "1"},                // kept from budget rows in the first section
                                      {"OSH33", "1"},               // likewise, and in the second section
                                      {"OSH36", "1"},               // checked on every row
                                      {"ERR_MTL_IDDOKT", "1"},      // after the joint-stay days
                                      {"NOMIB", "12"},
                                      {"DATE_REP", DateTime::fromDate(2021, 4, 30)},
                                      {"BED_SPEC_ERR", "1"},        // early in the out-of-territory half
                                      {"ERR_WRONG_MAIN_MKB", "1"}}); // likewise
    auto db = db::sqliteConnection(":memory:");
    db->connect();
    db::Transaction tr(*db);
    common::CheckState state;
    common::ExchangeState exchange;
    const common::RunRequest request = test::runRequest(common::Role::Fund, common::Mode::Accept);
    Findings findings(state, request);
    RowCheck c{.row = row,
               .detail = nullptr,
               .half = half,
               .findings = findings,
               .state = state,
               .exchange = exchange,
               .request = request,
               .expertise = tr,
               .halfRegistries = {},
               .hasVidmtl1 = [](std::int32_t) { return false; },
               .actLines = {},
               .csBase = nullptr};
    const RowRules none;
    Checked checked;
    runFirstSectionChecks(c, none);
    checked.firstSection = state.caseMessage;
    state.caseMessage.clear();
    runSecondSectionChecks(c, none);
    checked.secondSection = state.caseMessage;
    return checked;
}

const std::string kPPer = "Признак поступления/перевода (P_PER) не указан или указан неверно. ";
const std::string kResult = "Невозм.зн.поля \"Результат лечения\".";
const std::string kAccompanying = "Кол-во соп.заб.прев.допуст.кол-во для город.и район.уровней";
const std::string kDates = "Несоот.дат по стац.карте и МТЛ. ";
const std::string kDoctor = "Не заполнен код врача в отделении. ";
const std::string kBed = "Несоответствие профиля койки \"\"() и специальности врача \"\"().";
const std::string kMainMkb = "Диагнозы V01-Y98 \"Внешние причины заболеваемости и смертности\" не могут указываться "
                             "в основном диагнозе. ";

} // namespace

// Each half runs the rows in its own order; rows paid from the budget skip
// the checks that are not theirs, in both sections.
TEST(CheckCatalogue, EachHalfInItsOrderAndBudgetRowsSkipWhatIsNotTheirs)
{
    const struct {
        CheckHalf half;
        const char* oplat;
        std::string first;
        std::string second;
    } cases[] = {
        {CheckHalf::Local, "1", kPPer + kResult + kAccompanying + kDates + kDoctor + kBed + kMainMkb,
         kResult + kAccompanying + kDates},
        {CheckHalf::Inog, "1", kPPer + kResult + kAccompanying + kDates + kBed + kMainMkb + kDoctor,
         kResult + kAccompanying + kDates},
        {CheckHalf::Local, "2", kPPer + kDates + kDoctor + kBed + kMainMkb, kDates},
        {CheckHalf::Inog, "2", kPPer + kDates + kBed + kMainMkb + kDoctor, kDates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.half == CheckHalf::Local ? "local" : "out of territory") + ", OPLAT " + c.oplat);
        const Checked checked = check(c.half, c.oplat);
        EXPECT_EQ(checked.firstSection, c.first);
        EXPECT_EQ(checked.secondSection, c.second);
    }
}
