#include "budget/BudgetReconciliation.h"

#include "budget/BudgetDbfTables.h"
#include "budget/BudgetRun.h"
#include "common/ActTable.h"
#include "common/MoneyUtils.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/office/CellText.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"
#include "reception/CostRunQueries.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quorin::budget {

namespace {

using common::ActCell;
using common::actRuler;
using common::actTableRow;
using common::roundKopecksPlusHalfTruncated;
using common::trimText;

constexpr std::size_t kWidth = 92;
constexpr const char* kTotalWord = "ИТОГО";

// qMZkd: the paid bed days of the registries :p_repn1 to :p_repn8, each case
// counted in its own registry unless an accepted registry of the same
// hospital, month, year, type, payment kind and half holds a newer version
// of it (a case without IDCASE has no other version). The registries' stays
// are read through MTL_REPN first and their cases and registries by their
// keys (outer joins fix that order whatever the index statistics say; a stay
// is of its case's registry, which is asked all the same, and "r.REPN is not
// null" leaves out a stay without it). A newer version is looked for by its
// IDCASE only in the accepted registries of its kind (s2.REPN+0: not beside
// the index of a whole registry), found by their start (a month's registries
// begin within 31 days of each other) rather than among every registry the
// hospital sent (r2.LPU+0).
constexpr const char* kQMZkd =
    "select coalesce(sum(m.KDOMS), 0) KD\n"
    "from MTL m\n"
    "left join STACION s on s.ID_ILL = m.ID_ILL\n"
    "left join REPORTS r on r.REPN = s.REPN\n"
    "where m.REPN in (:p_repn1, :p_repn2, :p_repn3, :p_repn4, :p_repn5, :p_repn6, :p_repn7, :p_repn8) and\n"
    "s.REPN in (:p_repn1, :p_repn2, :p_repn3, :p_repn4, :p_repn5, :p_repn6, :p_repn7, :p_repn8) and\n"
    "r.REPN is not null and\n"
    "not exists (select * from REPORTS r2\n"
    "  where r2.SEE1 = 1 and r2.SEE2 = 1 and r2.DATE_BEG between r.DATE_BEG - 31 and r.DATE_BEG + 31 and\n"
    "    r2.LPU+0 = r.LPU and r2.OPLAT = r.OPLAT and r2.TIP_STAC = r.TIP_STAC and r2.INOGOR = r.INOGOR and\n"
    "    extract(year from r2.DATE_BEG) = extract(year from r.DATE_BEG) and\n"
    "    extract(month from r2.DATE_BEG) = extract(month from r.DATE_BEG) and\n"
    "    coalesce(r2.PR_NOV, 0) > coalesce(r.PR_NOV, 0) and\n"
    "    exists (select * from STACION s2 where s2.IDCASE = s.IDCASE and s2.REPN+0 = r2.REPN))";

// Columns of a register row read from B on.
constexpr int kFirstRow = 7;
constexpr int kColumnB = 2;
constexpr int kColumnN = 14;
constexpr std::size_t B = 0, C = 1, D = 2, N = kColumnN - kColumnB;

using RegisterRows = std::vector<std::vector<std::string>>;

bool contains(const std::string& text, const std::string& part)
{
    return !part.empty() && text.find(part) != std::string::npos;
}

// The data rows of the register: from row 7 to the row before the first
// whose column C holds "ИТОГО", or to the last used row when there is none.
RegisterRows registerRows(const office::Sheet& sheet)
{
    const auto used = sheet.usedRange();
    if (!used || used->lastRow < kFirstRow)
        return {};
    RegisterRows rows = sheet.texts(office::cellRange(kFirstRow, kColumnB, used->lastRow, kColumnN));
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (contains(text::upperCase(trimText(rows[i][C])), kTotalWord)) {
            rows.resize(i);
            break;
        }
    return rows;
}

// The register row of a case: its history number in B for a case of one
// stay, the "ИТОГО" row of its stays for a case of several; the surname in
// C and the birth date in D.
const std::vector<std::string>* findCase(const db::Row& c, const std::string& family, const RegisterRows& rows)
{
    const bool oneStay = c["KOL"].intOr(0) == 1;
    const std::string nomib = trimText(c["NOMIB"].textOr(""));
    const auto dr = c["DR"].optDate();
    const std::string birth = dr ? dr->toDateText() : std::string();
    for (const auto& row : rows) {
        const std::string b = trimText(row[B]);
        if (b.empty())
            continue;
        const bool total = contains(row[B], kTotalWord);
        const bool matches = oneStay ? !total && b == nomib : total;
        if (matches && contains(row[C], family) && contains(row[D], birth))
            return &row;
    }
    return nullptr;
}

std::string initial(const std::string& name)
{
    return std::string(text::firstCharacters(name, 1)) + ".";
}

// Whether the register lists a case, and the case's line of the section
// when its register sum differs from its computed cost by a kopeck or more;
// its difference is added to listTotal.
struct CaseComparison {
    bool inRegister = false;
    std::optional<std::string> line;
};

CaseComparison compareCase(const db::Row& c, const CaseNames& names, const RegisterRows& rows, const fs::path& book,
                           Money& listTotal)
{
    const auto* row = findCase(c, names.family, rows);
    if (!row)
        return {};
    const std::string& sumText = (*row)[N];
    const auto registerSum = office::numberFromCellText(trimText(sumText));
    if (!registerSum || !std::isfinite(*registerSum))
        throw std::runtime_error("Сумма случая «" + sumText + "» в столбце N реестра " + book.filename().string() +
                                 " (история болезни " + trimText(c["NOMIB"].textOr("")) + ") не является числом");
    const double computed = c["MTLCOSTMTL"].doubleOr(0);
    if (std::nearbyint(computed * 100) == std::nearbyint(*registerSum * 100))
        return {true, std::nullopt};
    const Money difference = Money::fromDouble(*registerSum) - Money::fromDouble(computed);
    listTotal += difference;
    const std::string name = names.family + " " + initial(names.name) + initial(names.father);
    const std::string nomib = trimText(c["NOMIB"].textOr(""));
    // A register's total row is a formula: its sum carries the noise of
    // floating point, which the amount's four decimals leave out.
    const std::string registerText = common::plainAmountText(Money::fromDouble(*registerSum));
    const std::string computedText = generalNumberText(std::nearbyint(computed * 100) / 100);
    const std::string differenceText = generalNumberText(roundKopecksPlusHalfTruncated(difference.toDouble()));
    return {true, actTableRow({{nomib, 10}, {name, 30}, {registerText, 15}, {computedText, 15}, {differenceText, 16}})};
}

// The register workbook the run has open, else opened read-only.
office::Workbook& registerWorkbook(BudgetCheckStage& stage)
{
    const std::string name = "sreestr" + std::to_string(static_cast<int>(stage.request.stacType)) + ".xls";
    const auto path = os::findFileCaseInsensitive(stage.request.folder, name);
    if (!path)
        throw std::runtime_error("Отсутствует файл " + name);
    for (auto& book : stage.openWorkbooks) {
        std::error_code ec;
        if (fs::equivalent(book.path(), *path, ec))
            return book;
    }
    return stage.openWorkbook(*path);
}

// The cases whose register sum differs from the computed cost.
void writeDifferenceSection(BudgetCheckStage& stage, double difference)
{
    auto& act = stage.act;
    auto& ui = stage.ui;
    act.writeLines({"Обнаружена разница в сумме по ошибкам и в расчитанной сумме: " + generalNumberText(difference),
                    "В связи с этим проведено сравнение реестров пролеченных больных, предоставленного ЛПУ и",
                    "сформированного в МИАЦ.", "Получены следующие результаты:", actRuler(kWidth),
                    actTableRow({{"Ист.бол.", 10},
                                 {"Фамилия И.О.", 30},
                                 {"Сумма в ЛПУ", 15},
                                 {"Сумма в МИАЦ", 15},
                                 {"Разница в суммах", 16}}),
                    actRuler(kWidth)});
    const auto cases = reception::analyseCases(stage.expertise, {stage.exchange.curRepn, 0, 0, 0});
    ui.setProgressText("Поиск разницы в суммах... ");
    ui.setProgressPosition(0);
    ui.setProgressMax(static_cast<int>(cases.size()));
    office::Workbook& book = registerWorkbook(stage);
    const RegisterRows rows = registerRows(book.activeSheet());
    Money listTotal;
    std::size_t notInRegister = 0;
    for (const db::Row& c : cases) {
        const CaseComparison compared = compareCase(c, caseNames(stage, c), rows, book.path(), listTotal);
        if (compared.line)
            act.writeLine(*compared.line);
        if (!compared.inRegister)
            ++notInRegister;
        ui.stepProgress();
        ui.processMessages();
    }
    stage.closeWorkbook(book);
    const std::string totalText = generalNumberText(roundKopecksPlusHalfTruncated(listTotal.toDouble()));
    act.writeLines({actRuler(kWidth), actTableRow({{kTotalWord, 73}, {totalText, 16}}), actRuler(kWidth)});
    if (notInRegister > 0)
        act.writeLine(notInRegisterLine(notInRegister));
}

int computedBedDays(db::Transaction& tr, std::int32_t repn)
{
    db::Statement query(tr, kQMZkd, "Сумма койко-дней реестра");
    query.set("p_repn1", repn);
    for (int i = 2; i <= 8; ++i)
        query.set("p_repn" + std::to_string(i), 0);
    return static_cast<int>(query.one()["KD"].intOr(0));
}

} // namespace

void budgetReconciliation(BudgetCheckStage& stage)
{
    auto& state = stage.state;
    auto& totals = state.totals;
    auto& tr = stage.expertise;
    const std::int32_t repn = stage.exchange.curRepn;
    const bool accepting = stage.request.mode == common::Mode::Accept;

    const Money computedSum = common::roundKopecksHalfAwayFromZero(totals.budgetComputedTotal);
    const std::optional<Money> invoice = reception::registryInvoice(tr, repn);
    if (invoice)
        reception::storeComputedSum(tr, repn, computedSum);
    totals.budgetInvoiceSum = accepting && invoice ? *invoice : Money();
    totals.budgetComputedSum = computedSum;
    const Money difference =
        totals.budgetInvoiceSum - totals.budgetComputedSum - Money::fromDouble(totals.blockingErrSum);
    const double shown = roundKopecksPlusHalfTruncated(difference.toDouble());

    if (accepting && trimText(state.registerVersionText) == stage.versionLine && shown != 0 &&
        totals.budgetInvoiceSum > Money()) {
        state.budgetActClean = false;
        writeDifferenceSection(stage, shown);
    }
    totals.budgetComputedBedDays = computedBedDays(tr, repn);
    totals.budgetInvoiceBedDays = state.invoiceBedDays;
}

} // namespace quorin::budget
