/*
 * Checks one population half of the loaded registries and writes the result into the act. The rows
 * of the checking procedure are read whole into memory, then walked three times: for refusing
 * errors, for admissible errors and for errors of forming. The passes pass findings through the
 * shared check state of the run, which is cleared row by row, so a row must be listed before the
 * next one starts. The first pass also deletes refused cases and saves sanctions. The stage that
 * carries the connections, rules and act is built from the reception context at the end, together
 * with the reader of the registry workbook.
 */
#include "reception/CheckStage.h"

#include "checks/CentralSegmentIdent.h"
#include "checks/ConsistencyChecks.h"
#include "checks/Identification.h"
#include "checks/MekSanctions.h"
#include "checks/ProgramRules.h"
#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "platform/core/GeneralNumber.h"
#include "platform/db/Connection.h"
#include "platform/db/PackedRows.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/office/CellRange.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"
#include "reception/CaseDetails.h"
#include "reception/CheckActSections.h"
#include "reception/RegistryMarks.h"
#include "reception/RunOffice.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace quorin::reception {

using common::Mode;
using common::Role;

namespace {

// Takes exactly four registry numbers; readRows fills the unused places with 0.
const char* const kCheckingProcedureSql = "select * from SP_PROVERKI (:repn1 , :repn2, :repn3, :repn4)";
const char* const kDeleteCaseSql = "delete from stacion\nwhere id_ill=:id_ill";
const char* const kDeleteStaysSql = "delete from mtl\nwhere id_ill=:id_ill";
// The registry list is made of the run's own registry numbers.
const char* const kCountStaysSql = "SELECT CAST(COUNT(*) AS INTEGER) as CNT FROM mtl\nWHERE repn in ";

// The columns each pass asks of every row; the rows of a half share their
// columns, and a column name keeps where it found its own.
const db::ColumnName kFamily("FAMILY");
// Carries the mark that isChecked looks for: -1 means the row is to be checked.
const db::ColumnName kSumMek("SUM_MEK");
const db::ColumnName kRepPrNov("REP_PR_NOV");
const db::ColumnName kIdIll("ID_ILL");
const db::ColumnName kNomMtl("NOMMTL");

// Bounds of the workbook's case lines, both inclusive: 15000 - 7 + 1 = 14994 lines at most.
constexpr int kRegistryFirstRow = 7;
constexpr int kRegistryLastRow = 15000;

std::vector<std::int32_t> registryNumbers(const std::vector<common::rRepn>& registries)
{
    std::vector<std::int32_t> numbers;
    for (const auto& r : registries)
        numbers.push_back(r.repn);
    return numbers;
}

// The program's version and the database's: VERSION_BASE from its 8th
// character on (the seven before it are a fixed prefix).
std::string calcVersionsOf(const std::string& programVersion, std::string_view versionBase)
{
    // The prefix is measured as the size of its first seven characters, not as seven bytes, so a
    // multibyte letter is not cut. Program version "1.2" and base "ABCDEFG3.4" give "1.2/3.4".
    return programVersion + "/" + std::string(versionBase.substr(text::firstCharacters(versionBase, 7).size()));
}

// Null becomes 0, which the callers then use as an ordinary number.
std::int32_t toInt32(const db::Value& value) { return static_cast<std::int32_t>(value.intOr(0)); }

// A number of the registry workbook; anything else ends the run.
double workbookNumber(const std::string& text)
{
    // The whole text must be one number with a decimal point: "12.5" passes, while "12,5" stops at
    // the comma and throws, as does an empty text. The finiteness test is needed because
    // from_chars also accepts "inf" and "nan".
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        throw std::runtime_error("В книге реестра сумма случая не число: " + text);
    return value;
}

// One population half being checked.
class HalfCheck {
public:
    // Members are initialized in the order of their declaration, and otherCases_ takes
    // registries_, which in turn depends on local_; keep these three declared in that order.
    HalfCheck(CheckStage& stage, Half half)
        : s_(stage), local_(half == Half::Local),
          registries_(registryNumbers(local_ ? stage.run.exchange.repnsLocal : stage.run.exchange.repnsInog)),
          sections_(local_, [&stage](const std::string& line) { stage.act.writeLine(line); }),
          details_(stage.expertise),
          otherCases_(stage.expertise, registries_),
          deleteCase_(stage.expertise, kDeleteCaseSql, "Проверка ошибок: удаление случая"),
          deleteStays_(stage.expertise, kDeleteStaysSql, "Проверка ошибок: удаление МТЛ случая")
    {
    }

    void run();

private:
    std::string halfWord() const { return local_ ? "(мест.)" : "(иног.)"; }
    bool accepting() const { return s_.request.mode == Mode::Accept; }
    // The rows the passes check: the fund accepting and a hospital (or the
    // fund) forming check them; a hospital or an insurer accepting lists
    // nothing.
    const db::PackedRows& passRows() const
    {
        // An empty set that outlives the call, so a reference can be returned in both cases. With
        // it the passes still run and write their "not found" lines.
        static const db::PackedRows none;
        return s_.request.role == Role::Fund || s_.request.mode == Mode::Form ? rows_ : none;
    }
    void countStays();
    void readRows();
    void readWorkbook();
    void firstSection();
    void secondSection();
    void thirdSection();
    // The gauge of a pass over the rows.
    void startPass(const std::string& label);
    void nextRow();
    void startRow(const db::Row& row);
    std::optional<db::Row> caseDetail(const db::Row& row);
    checks::RowCheck rowCheck(const db::Row& row, const db::Row* detail, checks::Findings& findings);
    CheckActSections::Listed listed(const db::Row& row) const;
    void deleteCase(std::int32_t idIll);
    void saveSanctions(const db::Row& row, bool newCase);
    std::optional<double> loadedSum(const db::Row& row) const;
    const RegistryWorkbookLine* workbookLine(const db::Row& row) const;

    CheckStage& s_;
    bool local_;
    std::vector<std::int32_t> registries_;
    CheckActSections sections_;
    // Read for the half before its first pass.
    CaseDetails details_;
    // Read when a look-up of the person's other cases first asks.
    checks::OtherCases otherCases_;
    db::Statement deleteCase_;
    db::Statement deleteStays_;
    // The procedure's rows, read whole before the first pass deletes cases
    // and writes MEK sums that the procedure reads, and walked by the three
    // passes: packed, since it gives some two hundred columns for a stay.
    db::PackedRows rows_;
    // Stays unset unless run() finds the workbook needed; the third pass then lists its cases
    // without sums.
    std::optional<std::vector<RegistryWorkbookLine>> workbook_;
    // Sums of the three sections in the order of the passes, added up for the act's last line.
    std::array<double, 3> totals_{};
};

void HalfCheck::run()
{
    auto& ui = s_.ui;
    ui.setProgressText("Проверка ошибок " + halfWord() + ". Подготовка");
    ui.setProgressPosition(0);
    ui.processMessages();
    auto& state = s_.run.checks;
    // The flags belong to the run, not to this object, so what an earlier half left in them is
    // cleared here.
    state.caseBlockingError = state.caseSoftError = state.caseFormError = false;
    countStays();
    // Only a hospital, or a run that accepts, checks its registries.
    if (s_.request.role != Role::Hospital && !accepting())
        return;
    // Makes the first checked row with a nonzero case number count as a new case.
    state.curCaseId = 0;
    readRows();
    if (!passRows().empty())
        details_.read(registries_);
    auto& exchange = s_.run.exchange;
    // The workbook supplies sums for the local half's third section only when the run accepts a
    // package that came neither by XML nor in another source format.
    if (local_ && accepting() && !exchange.xmlExchange && exchange.sourceFormat == common::SourceFormat::None)
        readWorkbook();
    // The version is taken from the first row; when the procedure gives no rows, calcVersions
    // keeps its value.
    if (auto first = rows_.walk(); first.next())
        s_.run.act.calcVersions = calcVersionsOf(s_.programVersion, first.row()["VERSION_BASE"].textOr(""));
    // The order matters: the first pass sets curCaseId, deletes the refused cases and reads the
    // case details, and the later passes check without that detail.
    firstSection();
    secondSection();
    thirdSection();
    if (accepting())
        s_.act.writeLine(sections_.totalLine(totals_[0] + totals_[1] + totals_[2]));
}

void HalfCheck::countStays()
{
    int stays = 0;
    // An empty registry list would give "in ()", which is not valid SQL, so the count stays 0
    // without a query.
    if (!registries_.empty()) {
        db::Statement count(s_.expertise, kCountStaysSql + ("(" + db::numberedParams("repn", registries_.size()) + ")"),
                            "Проверка ошибок: число МТЛ");
        db::bindNumbered(count, "repn", registries_);
        stays = static_cast<int>(count.one()["CNT"].toInt());
    }
    // This count is the gauge's maximum during the first pass; the other two set their own in
    // startPass.
    s_.ui.setProgressMax(stays);
    s_.ui.setProgressText("Проверка ошибок " + halfWord() + "...");
    s_.ui.processMessages();
}

// The checking procedure takes four registries; a half with more is read in
// groups of four, one after the other. Its cursor is walked to its end before
// anything else runs: the procedure computes its rows as they are fetched.
void HalfCheck::readRows()
{
    // Done for the half's registries before the procedure is opened, since the rows are copied
    // once and later changes in the database would not show in them.
    for (const auto repn : registries_)
        setPrNov(s_.expertise, s_.ui, s_.request.role, s_.run.exchange.repeatIndex, repn);
    db::Statement procedure(s_.expertise, kCheckingProcedureSql, "Проверка ошибок: SP_PROVERKI");
    // Six registries make two calls: the first with numbers 1 to 4, the second with numbers 5 and
    // 6 and two zeros. The minimum of 1 makes a half without registries call the procedure once
    // with four zeros.
    for (std::size_t first = 0; first < std::max<std::size_t>(registries_.size(), 1); first += 4) {
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t at = first + i;
            procedure.set("repn" + std::to_string(i + 1), at < registries_.size() ? registries_[at] : 0);
        }
        procedure.open();
        while (procedure.next())
            rows_.add(procedure.row());
    }
}

void HalfCheck::readWorkbook()
{
    // The reader is optional in the stage; without it the section goes on with no workbook sums.
    if (s_.readRegistryWorkbook)
        workbook_ = s_.readRegistryWorkbook();
}

void HalfCheck::startPass(const std::string& label)
{
    s_.ui.setProgressText(label);
    s_.ui.setProgressPosition(0);
    s_.ui.setProgressMax(static_cast<int>(rows_.size()));
    s_.ui.processMessages();
}

// Called for skipped rows as well, so that the gauge advances by one for each row walked.
void HalfCheck::nextRow()
{
    s_.ui.stepProgress();
    s_.ui.processMessages();
}

// Clears the message and flags of the previous row, so whatever listed() or a pass reads
// afterwards comes from the current row. The current case number is left alone, because the first
// pass compares it to find where a new case begins.
void HalfCheck::startRow(const db::Row& row)
{
    auto& state = s_.run.checks;
    state.curPrNov = static_cast<std::uint8_t>(row[kRepPrNov].intOr(0));
    state.caseMessage.clear();
    state.caseBlockingError = state.caseSoftError = state.caseFormError = false;
}

std::optional<db::Row> HalfCheck::caseDetail(const db::Row& row)
{
    return details_.of(row[kIdIll], row[kNomMtl]);
}

checks::RowCheck HalfCheck::rowCheck(const db::Row& row, const db::Row* detail, checks::Findings& findings)
{
    // The check is tied to one row: it is handed the row, its detail and its findings from the
    // caller's loop, so it must not be kept past that turn. actLines starts empty and is written
    // to the act by the caller once the rules have run. The base for csBase is passed as null when
    // it is not configured.
    return checks::RowCheck{.row = row,
                            .detail = detail,
                            .half = local_ ? checks::CheckHalf::Local : checks::CheckHalf::Inog,
                            .findings = findings,
                            .state = s_.run.checks,
                            .exchange = s_.run.exchange,
                            .request = s_.request,
                            .expertise = s_.expertise,
                            .halfRegistries = registries_,
                            .hasVidmtl1 = [this](std::int32_t idIll) { return details_.hasVidmtl1(idIll); },
                            .actLines = {},
                            .csBase = s_.csBaseConfigured ? s_.csBase : nullptr,
                            .otherCases = &otherCases_};
}

// Takes the message and the blocking flag from the shared state, so it must be called after the
// row's rules and before the next startRow. The sum is left empty for the passes that have one to
// fill in.
CheckActSections::Listed HalfCheck::listed(const db::Row& row) const
{
    const auto& state = s_.run.checks;
    CheckActSections::Listed l;
    l.caseId = toInt32(row["ID_ILL"]);
    l.nomib = row["NOMIB"].textOr("");
    l.family = row["FAMILY"].textOr("");
    l.message = state.caseMessage;
    l.blocking = state.caseBlockingError;
    return l;
}

// The hospital's sums of the case's ward stays as the XML import loaded them.
std::optional<double> HalfCheck::loadedSum(const db::Row& row) const
{
    // Cases are matched by trimmed history number alone, and the first match is taken. Nothing is
    // returned when the import has no such case, which differs from a case whose stays sum to
    // zero.
    const std::string nomib = common::trimText(row["NOMIB"].textOr(""));
    const auto& patients = s_.run.exchange.patients;
    const auto found = std::find_if(patients.begin(), patients.end(),
                                    [&](const common::oPacient& p) { return p.nhistory == nomib; });
    if (found == patients.end())
        return std::nullopt;
    // The stays are added as money and rounded once at the end, so that the rounding of single
    // stays cannot build up.
    Money sum;
    for (const auto& stay : found->wardStays)
        sum += stay.sumM;
    return common::roundKopecksHalfUp(sum).toDouble();
}

// The case and its stays go by the same key, and details_ is told so that what it holds in memory
// follows the database. A case with two blocking stays comes here twice; the second deletion finds
// no rows.
void HalfCheck::deleteCase(std::int32_t idIll)
{
    deleteCase_.set("id_ill", idIll).execute();
    deleteStays_.set("id_ill", idIll).execute();
    details_.deleted(idIll);
}

void HalfCheck::saveSanctions(const db::Row& row, bool newCase)
{
    checks::MekCall call;
    call.smo = row["h_smocod"].textOr("");
    call.repn = toInt32(row["repn"]);
    const std::string mcod = common::trimText(row["lpu_mcod"].textOr(""));
    // An empty code is turned into 0 here instead of being given to the number conversion.
    call.mcod = mcod.empty() ? 0 : common::strToInt(mcod);
    call.reportDate = row["date_rep"].optDate().value_or(DateTime());
    call.stacType = common::StacType{static_cast<int>(row["p_TS"].intOr(0))};
    // The cost belongs to the case, not to the stay, so it goes with one row of the case and the
    // others carry zero; otherwise a case of three stays would be counted three times.
    call.amount = newCase ? row["CASE_COST_IN"].moneyOr(Money()) : Money();
    call.errorType = toInt32(row["MTL_ONCO_STATUS"]);
    checks::saveMekSanctions(s_.run.checks, s_.request, {s_.expertise, s_.acts, s_.actsDbOn}, call);
}

// The comparison with -1 is exact, which a double can represent; a null sum reads as 0 and so
// leaves the row out of the passes.
bool isChecked(const db::Row& row) { return row[kSumMek].doubleOr(0) == -1; }

void HalfCheck::firstSection()
{
    auto& state = s_.run.checks;
    auto& exchange = s_.run.exchange;
    const auto& request = s_.request;
    // Findings become sanctions when a hospital forms its registry or when another role accepts
    // one; a hospital that accepts saves none.
    const bool sanctions = (request.role != Role::Hospital && request.mode == Mode::Accept) ||
                           (request.role == Role::Hospital && request.mode == Mode::Form);
    sections_.begin(CheckActSections::Refusing);
    // Out-of-territory cases that cannot be identified are said to be so,
    // rather than passed in silence.
    if (!local_ && !passRows().empty() && s_.csBaseConfigured && !(s_.csBase && s_.csBase->connected())) {
        s_.act.writeLine(checks::kCentralSegmentUnreachable);
        s_.act.writeLines(common::splitLines(s_.csBaseFailure));
    }
    bool newCase = false;
    for (auto walk = passRows().walk(); walk.next();) {
        const db::Row& row = walk.row();
        s_.ui.addLogLine(row[kFamily].textOr(""), false);
        // Unmarked rows are still logged and counted by the gauge, but do not touch the check
        // state.
        if (!isChecked(row)) {
            nextRow();
            continue;
        }
        startRow(row);
        const auto detail = caseDetail(row);
        if (!detail && local_)
            s_.ui.beep();
        // For the out-of-territory half the case number comes from the detail when there is one,
        // otherwise from the row. Deletion further down uses the row's own number in both halves.
        const std::int32_t caseId = toInt32(!local_ && detail ? (*detail)["ID_ILL"] : row[kIdIll]);
        if (caseId != state.curCaseId) {
            newCase = true;
            state.curCaseId = caseId;
        }
        checks::Findings findings(state, request);
        auto check = rowCheck(row, detail ? &*detail : nullptr, findings);
        checks::runFirstSectionChecks(check, s_.rules);
        // These lines must go out before the case's row is listed, so that they stand above it in
        // the act.
        for (const auto& line : check.actLines)
            s_.act.writeLine(line);
        if (!state.caseMessage.empty()) {
            auto l = listed(row);
            l.foreignInsurers = row["OSH41"].textOr("") == "1";
            if (!local_ && request.mode == Mode::Accept) {
                // A missing or zero sum leaves sumText empty, which the section takes as no sum
                // and keeps out of its total.
                if (const auto sum = loadedSum(row); sum && *sum != 0) {
                    l.sumText = generalNumberText(*sum);
                    l.sum = *sum;
                }
            }
            sections_.list(l);
        }
        // The row itself is a copy in memory, so deleting its case does not disturb the walk or
        // the sanctions saved below, which still read from it.
        if (state.caseBlockingError)
            deleteCase(toInt32(row[kIdIll]));
        if (!state.checkErrors.empty() && sanctions) {
            saveSanctions(row, newCase);
            // Cleared when sanctions are saved, not when the row ends, so the cost goes with the
            // first row of the case that has errors. If stay A is clean and stays B and C have
            // errors, B carries the cost and C zero.
            newCase = false;
        }
        nextRow();
    }
    // The rejection concerns whole registries, so it waits for the end of the walk and then marks
    // those of this half.
    if (state.repeatRejected)
        for (const auto repn : registries_)
            setRejected(s_.expertise, s_.ui, repn);
    if (exchange.unknownInsurerFound) {
        sections_.listLoadErrors(exchange.loadErrors, state.caseBlockingError);
        // The exchange outlives this half; clearing the flag keeps a later half from listing the
        // same load errors again.
        exchange.unknownInsurerFound = false;
    }
    totals_[0] = sections_.close();
}

void HalfCheck::secondSection()
{
    auto& state = s_.run.checks;
    const auto& request = s_.request;
    startPass("Проверка допустимых ошибок " + halfWord() + "...");
    sections_.begin(CheckActSections::Admissible);
    for (auto walk = passRows().walk(); walk.next();) {
        const db::Row& row = walk.row();
        s_.ui.addLogLine(row[kFamily].textOr(""), false);
        if (isChecked(row)) {
            startRow(row);
            // The rules of this pass register against the row's own case.
            // None of them reads the case detail: the first pass read it.
            state.curCaseId = toInt32(row[kIdIll]);
            checks::Findings findings(state, request);
            auto check = rowCheck(row, nullptr, findings);
            checks::runSecondSectionChecks(check, s_.rules);
            for (const auto& line : check.actLines)
                s_.act.writeLine(line);
            // A row lands in this section when its soft error is not accompanied by a blocking
            // one; startRow cleared both flags, so they speak of this pass.
            if (!state.caseBlockingError && state.caseSoftError)
                sections_.list(listed(row));
        }
        nextRow();
    }
    totals_[1] = sections_.close();
}

// The hospital's sum of the case in its registry workbook: the first line
// below the header with the case's history number whose surname column holds
// the case's surname.
const RegistryWorkbookLine* HalfCheck::workbookLine(const db::Row& row) const
{
    // Needs workbook_ to be set. Lines without a history number are passed over, so an empty
    // number matches nothing. An empty surname is found in any text, and then the number alone
    // decides. The pointer returned points into workbook_.
    const std::string nomib = common::trimText(row["NOMIB"].textOr(""));
    const std::string family = common::trimText(row["FAMILY"].textOr(""));
    for (const auto& line : *workbook_)
        if (!line.nomib.empty() && line.nomib == nomib && line.family.find(family) != std::string::npos)
            return &line;
    return nullptr;
}

void HalfCheck::thirdSection()
{
    auto& state = s_.run.checks;
    const auto& request = s_.request;
    startPass("Проверка допустимых ошибок " + halfWord() + "...");
    sections_.begin(CheckActSections::Forming);
    for (auto walk = passRows().walk(); walk.next();) {
        const db::Row& row = walk.row();
        s_.ui.addLogLine(row[kFamily].textOr(""), false);
        if (isChecked(row)) {
            startRow(row);
            checks::Findings findings(state, request);
            auto check = rowCheck(row, nullptr, findings);
            checks::runThirdSectionChecks(check);
            // The mildest class of error: the row is listed here when neither of the graver flags
            // was raised along with this one.
            if (!state.caseBlockingError && !state.caseSoftError && state.caseFormError) {
                auto l = listed(row);
                if (workbook_)
                    if (const auto* line = workbookLine(row); line && !line->sum.empty()) {
                        // The act shows the sum as the workbook has it, while the total needs its
                        // value; a text that is not a number throws and ends the run.
                        l.sumText = line->sum;
                        l.sum = workbookNumber(line->sum);
                    }
                sections_.list(l);
            }
        }
        nextRow();
    }
    totals_[2] = sections_.close();
}

} // namespace

void checkHalf(CheckStage& stage, Half half)
{
    // The object lives for a single run, so its rows, details and totals are gone afterwards; what
    // remains is in the act, the databases and the state of the run.
    HalfCheck(stage, half).run();
}

// The package's registry workbook, from its seventh row to its total.
std::vector<RegistryWorkbookLine> readRegistryWorkbook(ReceptionContext& ctx)
{
    // The digits come from the numeric value of the hospital type: type 1 looks for
    // "sreestr1.xls", in whatever letter case the file has.
    const std::string name = "sreestr" + std::to_string(static_cast<int>(ctx.request.stacType)) + ".xls";
    const auto path = os::findFileCaseInsensitive(ctx.request.folder, name);
    if (!path)
        throw std::runtime_error("Не найден файл " + (std::filesystem::path(ctx.request.folder) / name).string());
    auto& book = openRunWorkbook(ctx, *path);
    const auto sheet = book.activeSheet();
    // Every cell below the sheet's used part is empty: only the used rows are
    // read, and the empty rows after them, up to the last row looked at, are
    // lines of empty texts.
    const auto used = sheet.usedRange();
    // An empty sheet gives 0, which lies above the first case row, so no cells are asked for and
    // the labels stay empty.
    const int lastUsed = used ? std::min(used->lastRow, kRegistryLastRow) : 0;
    std::vector<std::vector<std::string>> labels;
    if (lastUsed >= kRegistryFirstRow)
        labels = sheet.texts(office::cellRange(kRegistryFirstRow, 3, lastUsed, 3));
    std::size_t count = 0;
    // The total may stand anywhere in the text of column 3 and in any letter case. If the used
    // part ends at row 20 and the total is in row 18, there are 14 labels and the count stops at
    // 11, for rows 7 to 17.
    while (count < labels.size() &&
           text::upperCase(common::trimText(labels[count][0])).find("ИТОГО") == std::string::npos)
        ++count;
    // Kept apart from count, which grows to 14994 below when there is no total: cells are read for
    // the used lines only, and the rest is padding.
    const std::size_t usedLines = count;
    if (count == labels.size())
        count = kRegistryLastRow - kRegistryFirstRow + 1;
    std::vector<RegistryWorkbookLine> lines;
    if (usedLines > 0) {
        // With 11 used lines this is 7 + 11 - 1 = 17, the row above the total.
        const int last = kRegistryFirstRow + static_cast<int>(usedLines) - 1;
        const auto numbers = sheet.texts(office::cellRange(kRegistryFirstRow, 2, last, 2));
        const auto sums = sheet.texts(office::cellRange(kRegistryFirstRow, 14, last, 14));
        // The number is trimmed because it is later compared for equality; the label is kept as it
        // is, since the surname is only searched for within it.
        for (std::size_t i = 0; i < usedLines; ++i)
            lines.push_back({common::trimText(numbers[i][0]), labels[i][0], common::trimText(sums[i][0])});
    }
    // The added lines have empty numbers, so workbookLine skips them.
    lines.resize(count);
    closeWorkbook(ctx, book);
    return lines;
}

// The reader and the identification callback hold ctx by reference, so the stage must not outlive
// the context it was made from.
CheckStage checkStageOf(ReceptionContext& ctx)
{
    CheckStage stage{.request = ctx.request,
                     .run = ctx.run,
                     .expertise = ctx.expertise(),
                     .ui = ctx.ui,
                     .act = ctx.act,
                     .acts = ctx.dm.con1(),
                     .actsDbOn = ctx.dm.actsDbOn,
                     .programVersion = ctx.dm.programVersion};
    // Only the way to read the workbook is stored here; the file is looked for when a half calls
    // it, so runs that do not need the workbook do not fail for lack of it.
    stage.readRegistryWorkbook = [&ctx] { return readRegistryWorkbook(ctx); };
    stage.csBaseConfigured = ctx.dm.hasCsBasePath();
    stage.csBase = ctx.dm.CS_base();
    stage.csBaseFailure = ctx.dm.csBaseFailure();
    // The identity database is reached only when a rule first asks for it.
    auto identification = std::make_shared<std::unique_ptr<checks::Identification>>();
    checks::addProgramRules(stage.rules,
                            {.ui = &ctx.ui,
                             .settings = ctx.iniFile,
                             .actsDbOn = ctx.dm.actsDbOn,
                             .identification = [&ctx, identification]() -> checks::Identification& {
                                 // The first call builds the object and later ones reuse it. It
                                 // sits behind a shared pointer so that copies of the callback
                                 // share one instance, and because std::function needs a callable
                                 // that can be copied, which a captured unique_ptr would prevent.
                                 if (!*identification)
                                     *identification =
                                         std::make_unique<checks::Identification>(ctx.dm.conPgIdentity(), ctx.ui);
                                 return **identification;
                             }});
    return stage;
}

} // namespace quorin::reception
