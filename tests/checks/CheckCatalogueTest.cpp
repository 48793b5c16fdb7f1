#include "RunRequests.h"
#include "TestSupport.h"
#include "checks/CheckCatalogue.h"
#include "checks/Identification.h"
#include "platform/db/Row.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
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

// What one section of the catalogue gave the case.
struct SectionOutput {
    std::string message;
    std::vector<common::rMEK> registered;
    bool blocking = false, soft = false, form = false;
};

// The row as the check stage hands it to the catalogue.
struct CheckedRow {
    db::Row row;
    const db::Row* detail = nullptr;
    CheckHalf half = CheckHalf::Local;
    bool hasVidmtl1 = false;
    common::RunRequest request = test::runRequest(common::Role::Fund, common::Mode::Accept);
    bool xmlExchange = false;
};

// The three sections run on the row, each on a fresh case as the check stage
// starts it.
std::array<SectionOutput, 3> runSections(const CheckedRow& in, const RowRules& rules)
{
    auto db = db::sqliteConnection(":memory:");
    db->connect();
    db::Transaction tr(*db);
    common::CheckState state;
    state.curCaseId = 1;
    common::ExchangeState exchange;
    exchange.xmlExchange = in.xmlExchange;
    Findings findings(state, in.request);
    RowCheck c{.row = in.row,
               .detail = in.detail,
               .half = in.half,
               .findings = findings,
               .state = state,
               .exchange = exchange,
               .request = in.request,
               .expertise = tr,
               .halfRegistries = {},
               .hasVidmtl1 = [&in](std::int32_t) { return in.hasVidmtl1; },
               .actLines = {},
               .csBase = nullptr};
    std::array<SectionOutput, 3> out;
    for (std::size_t section = 0; section < out.size(); ++section) {
        state.caseMessage.clear();
        state.checkErrors.clear();
        state.caseBlockingError = state.caseSoftError = state.caseFormError = false;
        if (section == 0)
            runFirstSectionChecks(c, rules);
        else if (section == 1)
            runSecondSectionChecks(c, rules);
        else
            runThirdSectionChecks(c);
        out[section] = {state.caseMessage, state.checkErrors, state.caseBlockingError, state.caseSoftError,
                        state.caseFormError};
    }
    return out;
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
    const auto out = runSections({.row = row, .half = half}, RowRules());
    return {out[0].message, out[1].message};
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

namespace {

// Every rule of another module notes its name, so that its place shows among
// the findings.
RowRules namedRules()
{
    const std::pair<const char*, RowRule RowRules::*> members[] = {
        {"intensiveCareDays", &RowRules::intensiveCareDays},
        {"highTechTicket", &RowRules::highTechTicket},
        {"unifiedPolicyNumber", &RowRules::unifiedPolicyNumber},
        {"staysOfPaymentKind", &RowRules::staysOfPaymentKind},
        {"docMarkedAtLoad", &RowRules::docMarkedAtLoad},
        {"attachmentCode", &RowRules::attachmentCode},
        {"policyAndDocument", &RowRules::policyAndDocument},
        {"doctorAndSpecialty", &RowRules::doctorAndSpecialty},
        {"oncologyFile", &RowRules::oncologyFile},
        {"repeatCases", &RowRules::repeatCases},
        {"newbornAgeAndDuplicates", &RowRules::newbornAgeAndDuplicates},
        {"mesCode", &RowRules::mesCode},
        {"birthInsuredNames", &RowRules::birthInsuredNames},
        {"wardStayDates", &RowRules::wardStayDates},
        {"veteransAndAttachment", &RowRules::veteransAndAttachment},
        {"diseaseCharacter", &RowRules::diseaseCharacter},
        {"covidAndIdentification", &RowRules::covidAndIdentification},
        {"mesCodeSecond", &RowRules::mesCodeSecond},
        {"birthInsuredNamesSecond", &RowRules::birthInsuredNamesSecond},
        {"centralIdentification", &RowRules::centralIdentification},
        {"serviceCheck", &RowRules::serviceCheck},
        {"oncologyChecks", &RowRules::oncologyChecks},
        {"paidEarlier", &RowRules::paidEarlier},
        {"crossRegistryOverlaps", &RowRules::crossRegistryOverlaps},
    };
    RowRules rules;
    for (const auto& [name, member] : members)
        rules.*member = [marker = "<" + std::string(name) + ">"](RowCheck& c) { c.findings.note(marker); };
    return rules;
}

using Values = std::vector<std::pair<std::string, db::Value>>;

// A checking row whose every flag has its first value that makes a finding,
// and whose other columns make every other finding that they can.
Values firstValues()
{
    Values v = {{"NOMMTL", "2"},
                {"MES_ERR", "1 st13.002"},
                {"H_SMOOK", std::string(checks::homeOkato)},
                {"H_SMOCOD", ""},
                {"NOMIB", ""},
                {"P_VOZRAST", "5"},
                {"MTL_ONCO_STATUS", 1},
                {"CANT_CURE_COVID_AFTER_DATE", DateTime::fromDate(2020, 4, 1)},
                {"PRVS", "76"},
                {"P_BED", "12"},
                {"P_RES_LECHEN", "101"},
                {"P_ISHOD_LECE", "102"},
                {"OSH22_1", "Z99.9"},
                {"OSH32", "Превышен объём по профилю."},
                {"LEKAR_ERR", "Врач 123 не найден."},
                {"PLAN_ERR", "кардиология"},
                {"ERR_VB_P", "1"},
                {"ERR_FOR_POM", "1"},
                {"PRVS_ERR", "1"},
                {"PROF_ERR", "1"},
                {"OSH49", "1"},
                {"ERR_VNOV_D", "1"},
                {"CONVOY_AGE_ERR", "1"},
                {"ERR_NAPRAVLEN", "1"},
                {"ERR_NAPR_DATE", "1"}};
    for (const char* flag :
         {"OSH1", "OSH2", "OSH3", "OSH4", "OSH5", "OSH6", "OSH7", "OSH8", "OSH10", "OSH11", "OSH12", "OSH14", "OSH15",
          "OSH16", "OSH17", "OSH18", "OSH19", "OSH20", "OSH27", "OSH33", "OSH36", "OSH37", "OSH38", "OSH39", "OSH40",
          "OSH41", "OSH42", "OSH43", "OSH47", "OSH48", "OSH21_1", "OSH_PAR0", "OSH_PAR1", "OSH_PAR2", "OSH_PAR3",
          "OSH_PAR4", "OSH_PAR5", "OSH_PAR6", "OSH_PAR7", "ECO_ERR", "TALON_ERR", "CNT_USL_ERR", "DIAGGRP_ERR",
          "BED_SPEC_ERR", "MTRERR4", "MTRERR5", "MTRERR7", "MTRERR10", "ERR_P_PER", "ERR_REAB", "ERR_NOVOR",
          "ERR_USL_AND_COVID", "ERR_PROFILE_V002", "ERR_PROFILE_V020", "ERR_VPOLIS", "ERR_VNOV_M",
          "ERR_VNOV_D_AND_M", "ERR_RSLT", "ERR_ISHOD", "ERR_INV", "ERR_MSE", "ERR_MTL_IDDOKT", "ERR_OPERAT_IDDOKT",
          "ERR_DIAG_USL", "ERR_VID_VME", "ERR_NPL", "ERR_PAC_DOST", "ERR_PAR_DOST", "ERR_CRITERIES", "ERR_PROF_POL",
          "ERR_PROF_VOZR", "ERR_KSG_ID_REAB", "ERR_COVID_LPU", "ERR_PSYCHO_MAIN_MKB", "ERR_WRONG_MAIN_MKB"})
        v.emplace_back(flag, "1");
    return v;
}

// The flags' second values, with a ward stay of kind 1 in the case.
Values secondValues()
{
    return {{"ERR_VB_P", "2"},      {"ERR_FOR_POM", "3"},    {"PRVS_ERR", "-1"},     {"PROF_ERR", "2"},
            {"PROFILE_NAME_BED", "кардиологические"},        {"PROFILE_NAME_MAIN", "кардиологии"},
            {"PR_FED", "29"},       {"P_BED", "12"},         {"PRVS", "76"},         {"OSH21_1", "0"},
            {"OSH21_2", "1"},       {"OSH21_3", "1"},        {"OSH21_4", "1"},       {"CONVOY_AGE_ERR", "2"},
            {"P_VOZRAST", "5"},     {"OSH49", "2"},          {"ERR_VNOV_D", "2"},    {"ERR_NAPRAVLEN", "2"},
            {"ERR_NAPR_DATE", "2"}, {"OSH38", "1"}};
}

// The flags' third values.
Values thirdValues()
{
    return {{"ERR_NAPRAVLEN", "3"}, {"ERR_NAPR_DATE", "3"}};
}

// One of the rows above over what every row of the test has: a case of an
// XML registry of 2021 with a standard code, checked for August.
db::Row checkingRow(const std::string& oplat, const Values& values)
{
    Values all = {{"ID_ILL", 1},     {"OPLAT", oplat},  {"KOD_MES", "st13.002"}, {"H_SMOCOD", "2778"},
                  {"NOMIB", "Н-1"},  {"OSH32", "0"},    {"PLAN_ERR", "0"},
                  {"DATE_REP", DateTime::fromDate(2021, 8, 31)}};
    // A later value of a column replaces an earlier one.
    all.insert(all.end(), values.begin(), values.end());
    return procedureRow(all);
}

// A line per piece of the message: the piece between bars, after the code of
// the check error it registered with its own text, or with "+" the code of
// the one that took the case's whole message so far. The message is cut where
// one of the known texts begins (the longest), so that a text moved or lost
// shows as a line moved or lost.
std::string renderSection(const SectionOutput& s, const std::vector<std::string>& known)
{
    const auto knownAt = [&](std::size_t at) {
        std::size_t longest = 0;
        for (const auto& k : known)
            if (k.size() > longest && s.message.compare(at, k.size(), k) == 0)
                longest = k.size();
        return longest;
    };
    const auto code = [](const common::rMEK& e, char how) {
        const std::string number = std::to_string(e.errorCode);
        return std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + how;
    };
    std::string out;
    std::size_t at = 0, next = 0;
    while (at < s.message.size()) {
        std::size_t length = knownAt(at);
        if (length == 0) { // no known text: up to where one begins
            length = 1;
            while (at + length < s.message.size() && knownAt(at + length) == 0)
                ++length;
        }
        const std::string piece = s.message.substr(at, length);
        at += length;
        std::string head = "    ";
        if (next < s.registered.size()) {
            const common::rMEK& e = s.registered[next];
            if (e.errorText == piece)
                head = code(s.registered[next++], ' ');
            else if (e.errorText == s.message.substr(0, at))
                head = code(s.registered[next++], '+');
        }
        out += head + "|" + piece + "|\n";
    }
    for (; next < s.registered.size(); ++next)
        out += "registered apart: " + code(s.registered[next], ' ') + "|" + s.registered[next].errorText + "|\n";
    const std::string marks =
        std::string(s.blocking ? " blocking" : "") + (s.soft ? " soft" : "") + (s.form ? " form" : "");
    return out + "marks:" + (marks.empty() ? " none" : marks) + "\n";
}

// The texts between bars of the expected file, and the file without its
// comment lines.
std::pair<std::vector<std::string>, std::string> readExpected(const std::filesystem::path& path)
{
    std::vector<std::string> known;
    std::string expected;
    std::istringstream lines(test::readFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#"))
            continue;
        expected += line + "\n";
        if (line.size() >= 6 && line[4] == '|' && line.back() == '|')
            known.push_back(line.substr(5, line.size() - 6));
    }
    return {known, expected};
}

// Where the actual text first parts from the expected one, readable.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream e(expected), a(actual);
    std::string where, expectedLine, actualLine;
    for (;;) {
        const bool hasExpected = static_cast<bool>(std::getline(e, expectedLine));
        const bool hasActual = static_cast<bool>(std::getline(a, actualLine));
        if (!hasExpected && !hasActual)
            return {};
        if (hasExpected != hasActual || expectedLine != actualLine)
            return "in \"" + where + "\" expected\n" + (hasExpected ? expectedLine : "(the end)") + "\nbut got\n" +
                   (hasActual ? actualLine : "(the end)");
        if (expectedLine.starts_with("== "))
            where = expectedLine;
        else if (expectedLine.starts_with("-- "))
            where = where.substr(0, where.find(" -- ")) + " " + expectedLine;
    }
}

} // namespace

// The catalogue's whole output for rows with every flag set, in each half
// and for both payment kinds, against the expected texts: where each finding
// stands, which half and which payment kind it is given, what it registers
// and how it marks the case. A row moved across the rows that budget-paid
// cases skip, or one that lost its half, changes the output.
TEST(CheckCatalogue, EveryFlagOfARowInEachHalfAndPaymentKind)
{
    const auto path = test::sourceDir() / "tests/fixtures/checks/catalogue-every-flag.txt";
    const auto [known, expected] = readExpected(path);
    const auto detailRow = db::Row(
        std::make_shared<db::Columns>(std::vector<std::string>{"date_beg", "xmlrep", "bed_name", "specname"}),
        std::vector<db::Value>{DateTime::fromDate(2021, 8, 1), 1, "кардиологические", "кардиология"});
    common::RunRequest request = test::runRequest(common::Role::Fund, common::Mode::Accept);
    request.month = 8;
    request.yearText = "2021";
    const RowRules rules = namedRules();
    const struct {
        const char* name;
        Values values;
        bool hasVidmtl1;
    } rows[] = {{"first values", firstValues(), false},
                {"second values", secondValues(), true},
                {"third values", thirdValues(), false}};

    std::string actual;
    for (const auto& r : rows)
        for (const char* oplat : {"1", "2"})
            for (const CheckHalf half : {CheckHalf::Local, CheckHalf::Inog}) {
                actual += std::string("== ") + (half == CheckHalf::Local ? "local" : "out-of-territory") +
                          " half, OPLAT " + oplat + ", " + r.name + "\n";
                const auto out = runSections({.row = checkingRow(oplat, r.values),
                                              .detail = &detailRow,
                                              .half = half,
                                              .hasVidmtl1 = r.hasVidmtl1,
                                              .request = request,
                                              .xmlExchange = true},
                                             rules);
                const char* sections[] = {"-- first section\n", "-- second section\n", "-- third section\n"};
                for (std::size_t i = 0; i < out.size(); ++i)
                    actual += sections[i] + renderSection(out[i], known);
            }
    EXPECT_TRUE(actual == expected) << firstDifference(expected, actual);
    if (HasFailure())
        std::cerr << "The catalogue's output now (" << path.string() << " without its comments):\n" << actual;
}
