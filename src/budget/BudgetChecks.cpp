#include "budget/BudgetChecks.h"

#include "budget/BudgetDbfTables.h"
#include "budget/CheckRules.h"
#include "budget/ErrorSection.h"
#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "platform/os/FileNames.h"
#include "platform/ui/Ui.h"

#include <optional>
#include <stdexcept>

namespace quorin::budget {

namespace {

constexpr const char* kSpProverkiB = "select * from SP_PROVERKI_B (:repn, :tip_stac, :lpu)";

// ibKolvo: the gauge's maximum.
constexpr const char* kKolvo = "SELECT CAST(COUNT(*) AS INTEGER) as CNT FROM mtl WHERE repn = :repn";

// MTL1 for the whole registry: the kind of each case's ward stays in the
// order they were loaded; the first of a case decides its main-stay flag.
constexpr const char* kMtl1 = "select ID_ILL, VIDMTL from MTL where REPN = :repn order by ID_ILL, ID";

// ibszSp for the whole registry: the cases with a budget ward stay.
constexpr const char* kSzSp = "select distinct ID_ILL from MTL where REPN = :repn and OPLAT = 2";

constexpr const char* kCross = "select SUM(ERR) from CROSS_OTPUSK(:p_id_ill,:p_num_mtl)";
constexpr const char* kDeleteStacion = "delete from stacion where id_ill=:id_ill";
constexpr const char* kDeleteMtl = "delete from mtl where id_ill=:id_ill";

std::int32_t caseId(const db::Row& row)
{
    return static_cast<std::int32_t>(row["ID_ILL"].toInt());
}

// What the loop knows of the registry's cases, read before it deletes any,
// and the case of the last row it wrote.
struct Loop {
    std::unordered_set<std::int32_t> budgetCases;
    std::unordered_set<std::int32_t> casesWithMainStayRow; // the procedure gives them a row with VMTL 1
    std::int32_t lastBlockingCase = 0;
};

void openRegisterWorkbook(BudgetCheckStage& stage)
{
    const auto& request = stage.request;
    const std::string name = "sreestr" + std::to_string(static_cast<int>(request.stacType)) + ".xls";
    const auto path = os::findFileCaseInsensitive(request.folder, name);
    if (!path)
        throw std::runtime_error("Не найден файл " + (std::filesystem::path(request.folder) / name).string());
    stage.state.registerWorkbook = &stage.openWorkbook(*path);
    stage.state.registerRows.reset();
}

// Set-up: the procedure's rows, the gauge, the register workbook of the
// mode "Принять", and the cases' main stays and budget stays.
Loop setUp(BudgetCheckStage& stage)
{
    const auto& request = stage.request;
    auto& state = stage.state;
    auto& tr = stage.expertise;
    const std::int32_t repn = stage.exchange.curRepn;
    stage.ui.setProgressText("Проверка ошибок...");
    stage.ui.setProgressPosition(0);

    db::Statement procedure(tr, kSpProverkiB, "Проверка ошибок");
    procedure.set("repn", repn).set("tip_stac", static_cast<int>(request.stacType)).set("lpu", request.curLpuId);
    state.checkRows = procedure.all();

    auto& checks = stage.checks;
    checks.caseBlockingError = checks.caseSoftError = checks.caseFormError = false;
    resetErrorSection(state);
    stage.ui.setProgressMax(
        static_cast<int>(db::Statement(tr, kKolvo, "Проверка ошибок").set("repn", repn).scalar().toInt()));
    if (request.mode == common::Mode::Accept)
        openRegisterWorkbook(stage);

    Loop loop;
    state.mainStayCases.clear();
    state.blockedCases.clear();
    std::int32_t previous = 0;
    for (const db::Row& stay : db::Statement(tr, kMtl1, "Проверка ошибок").set("repn", repn).all()) {
        const std::int32_t id = caseId(stay);
        if (id != previous && stay["VIDMTL"].intOr(0) == 1)
            state.mainStayCases.insert(id);
        previous = id;
    }
    for (const db::Row& row : db::Statement(tr, kSzSp, "Проверка ошибок").set("repn", repn).all())
        loop.budgetCases.insert(caseId(row));
    for (const db::Row& row : state.checkRows)
        if (row["VMTL"].intOr(0) == 1)
            loop.casesWithMainStayRow.insert(caseId(row));
    return loop;
}

// Statements bound once for the whole loop.
struct LoopStatements {
    db::Statement cross;
    db::Statement deleteStacion;
    db::Statement deleteMtl;

    explicit LoopStatements(db::Transaction& tr)
        : cross(tr, kCross, "Проверка перекрытия отпусков"),
          deleteStacion(tr, kDeleteStacion, "Удаление случая с ошибками"),
          deleteMtl(tr, kDeleteMtl, "Удаление случая с ошибками")
    {
    }
};

// Writes a blocking row into the section: the case's first row with its sum
// from the register ("Принять"), a later one after "Следующий МТЛ:".
void writeBlockingRow(BudgetCheckStage& stage, const db::Row& row, bool firstOfCase, const std::string& message)
{
    auto& state = stage.state;
    if (!firstOfCase) {
        writeErrorLaterStay(stage, message);
        return;
    }
    const std::string nomib = nomibText(row);
    const std::string family = caseNames(stage, row).family;
    state.registerSumText.clear();
    if (stage.request.mode == common::Mode::Accept) {
        state.registerSumText = registerSumByStays(registerRows(state), nomib, family, row["KOL"].intOr(0));
        if (state.registerSumText.empty())
            state.sectionCasesNotInRegister.insert(caseId(row));
    }
    writeErrorCase(stage, kBlockingSection, nomib, family, message);
    state.budgetActClean = false;
    if (!state.registerSumText.empty())
        state.sectionSum += registerSumValue(state.registerSumText);
}

void checkRow(BudgetCheckStage& stage, Loop& loop, LoopStatements& statements, const db::Row& row)
{
    auto& state = stage.state;
    auto& checks = stage.checks;
    checks.caseMessage.clear();
    checks.caseBlockingError = checks.caseSoftError = checks.caseFormError = false;
    const std::int32_t id = caseId(row);
    if (!loop.budgetCases.contains(id))
        return;

    const RuleContext context{stage.request.stacType, state.licenceProfilesRepeated, state.mainStayCases.contains(id),
                              loop.casesWithMainStayRow.contains(id), stage.request.dPP};
    Findings findings;
    if (row["OPLAT"].intOr(0) == 2)
        budgetStayRules(row, RuleSet::Checks, context, findings);
    stayDateRules(row, context, findings);
    leaveAndDiagnosisRules(row, findings);
    statements.cross.set("p_id_ill", id).set("p_num_mtl", row["N_MTL"]);
    if (statements.cross.scalar().intOr(0) > 0)
        findings.add("Перекрытие сроков леч.отпуска.", true);

    checks.caseMessage = findings.message;
    checks.caseSoftError = findings.soft;
    // Blocking sticks to a case once one of its rows is written.
    checks.caseBlockingError = findings.blocking || id == loop.lastBlockingCase;
    if (!checks.caseBlockingError)
        return;
    if (!checks.caseMessage.empty()) {
        const bool firstOfCase = id != loop.lastBlockingCase;
        loop.lastBlockingCase = id;
        writeBlockingRow(stage, row, firstOfCase, checks.caseMessage);
    }
    if (state.blockedCases.insert(id).second) {
        statements.deleteStacion.set("id_ill", id).execute();
        statements.deleteMtl.set("id_ill", id).execute();
    }
}

} // namespace

void budgetChecks(BudgetCheckStage& stage)
{
    Loop loop = setUp(stage);
    LoopStatements statements(stage.expertise);
    std::optional<std::string> interruption;
    // An error ends the loop at its row; the section closes as usual and the
    // act says why the rows after it were not checked. A stop ends the run.
    try {
        for (const db::Row& row : stage.state.checkRows) {
            checkRow(stage, loop, statements, row);
            stage.ui.stepProgress();
            stage.ui.processMessages();
        }
    } catch (const common::RunAborted&) {
        throw;
    } catch (const std::exception& e) {
        interruption = e.what();
    }
    if (const auto sum = closeErrorSection(stage, kBlockingSection))
        stage.state.totals.blockingErrSum = *sum;
    if (interruption) {
        stage.act.writeLine("Проверка ошибок прервана: " + *interruption);
        stage.state.budgetActClean = false;
    }
}

} // namespace quorin::budget
