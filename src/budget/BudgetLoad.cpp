/*
 * Copies the selected cases of the package into the database under one new registry number. The
 * package tables are first read whole into maps keyed by the case's ID; then the registry row is
 * written, and each case of szStacion gets its own ID_ILL, under which its stays, leaves, services
 * and operations are inserted. All the inserts go through the one expertise transaction, committed
 * after the last case. The order matters: a package that cannot be read fails before the first
 * write, and the cases need the number that createRegistry puts into the exchange.
 */
#include "budget/BudgetLoad.h"

#include "budget/BudgetRows.h"
#include "common/ReportPeriod.h"
#include "common/RunRecord.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Table.h"
#include "platform/os/Account.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <stdexcept>
#include <unordered_map>

namespace quorin::budget {

using common::Mode;

namespace {

constexpr const char* kGetIdIll = "execute procedure GETID_ILL";

// The payment kind 2 and INOGOR '0' are fixed in the text, as are the zeros of SEE1 to SEE3; the
// named parameters are bound in createRegistry.
const std::string kInsertReport =
    "insert into REPORTS (REPN, LPU, OPLAT, TIP_STAC, INOGOR, DATE_BEG, DATE_END, DATE_PR, SUM_SF, SEE1, SEE2, SEE3, "
    "FILE_OSH, WHO_PRIN)\n"
    "values (:REPN, :LPU, 2, :TIP_STAC, '0', :DATE_BEG, :DATE_END, :DATE_PR, :SUM_SF, 0, 0, 0, :FILE_OSH, :WHO_PRIN)";
const std::string kInsertOtpusk = db::insertSql("OTPUSK", {"ID_ILL", "REPN", "NOM_MTL", "NACH", "KON"});
const std::string kInsertMtlusl = db::insertSql("MTLUSL", {"ID_ILL", "REPN", "NOM_MTL", "DOKAZ", "USLUG", "KOLVO"});
const std::string kInsertOperat =
    db::insertSql("OPERAT", {"ID_ILL", "REPN", "OPER", "COMPLIC", "ANAESTHES", "DATE_OPER", "TIME_OPER", "APP_ENDOK",
                             "APP_LASER", "APP_KRIOG", "FIO"});

// Each package table is read whole, once, in the order of its file.
constexpr const char* kPackageStays = "select * from mtl.dbf where id is not null order by _RECNO";
constexpr const char* kPackageLeaves = "select * from otpusk.dbf where id is not null order by _RECNO";
constexpr const char* kPackageServices = "select * from mtlusl.dbf where id is not null order by _RECNO";
constexpr const char* kPackageOperations = "select * from operat.dbf where id is not null order by _RECNO";

// The fields operat.dbf must have, though the load copies fewer of them.
constexpr const char* kOperatFields[] = {"ID",        "COMPLIC",   "ANAESTHES", "DATA_OPER",  "TIME_OPER",  "FIO",
                                         "APP_ENDOK", "APP_LASER", "APP_KRIOG", "OPERATION",  "USLUG",      "ID_CONS",
                                         "ID_SURGERY", "ID_T_LINE", "ID_T_CYCLE", "ID_R_TYPE", "ID_U_TYPE"};

// Rows of one package table by the case's ID, each case's in file order.
using RowsByCase = std::unordered_map<std::int64_t, std::vector<db::Row>>;

// Groups the rows by ID in one pass. Rows are appended as the query returns them, so the order by
// _RECNO in the queries is what keeps each case's rows in file order. The queries also drop rows
// without an ID, so each row here has a key.
RowsByCase rowsByCase(dbf::LocalSql& package, const char* sql, std::string step)
{
    RowsByCase byCase;
    for (db::Row& row : package.statement(sql, std::move(step)).all()) {
        // Taken before the row is moved into the map.
        const std::int64_t id = row["ID"].toInt();
        byCase[id].push_back(std::move(row));
    }
    return byCase;
}

// Gives the case's rows by reference, or a shared empty list when the ID is null or has no rows.
// Nothing is taken out of the map, so two cases with the same ID would each get the same rows.
const std::vector<db::Row>& rowsOf(const RowsByCase& byCase, const db::Value& id)
{
    static const std::vector<db::Row> none;
    if (id.isNull())
        return none;
    const auto it = byCase.find(id.toInt());
    return it == byCase.end() ? none : it->second;
}

// Looks at the table's structure, so a missing field is reported by name even when operat.dbf has
// no rows. The first one missing ends the load, before a registry exists.
void requireOperatFields(const std::string& folder)
{
    const dbf::Table operat = dbf::Table::openInFolder(folder, "operat.dbf");
    for (const char* name : kOperatFields)
        if (!operat.hasField(name))
            throw std::runtime_error("В файле " + operat.path().string() + " нет поля " + name + ".");
}

// The package rows the load copies, read before anything is written.
struct PackageRows {
    RowsByCase stays;
    RowsByCase leaves;
    RowsByCase services;
    RowsByCase operations;
    bool mtlHasVidmtl = false;
};

PackageRows readPackage(BudgetLoadStage& stage)
{
    const std::string& folder = stage.request.folder;
    requireOperatFields(folder);
    dbf::LocalSql& package = stage.package();
    PackageRows rows;
    rows.stays = rowsByCase(package, kPackageStays, "Чтение mtl.dbf");
    // This file and mtlusl.dbf may be absent here; their maps then stay empty and rowsOf finds
    // nothing for any case. mtl.dbf and operat.dbf are read without such a test.
    if (package.hasTable("otpusk.dbf"))
        rows.leaves = rowsByCase(package, kPackageLeaves, "Чтение otpusk.dbf");
    if (package.hasTable("mtlusl.dbf"))
        rows.services = rowsByCase(package, kPackageServices, "Чтение mtlusl.dbf");
    rows.operations = rowsByCase(package, kPackageOperations, "Чтение operat.dbf");
    // Handed to BudgetRowWriter, which is told once for the whole load whether the stays have this
    // field.
    rows.mtlHasVidmtl = dbf::Table::openInFolder(folder, "mtl.dbf").hasField("VIDMTL");
    return rows;
}

// The computer's name as the registry row records it: at most 15
// characters, Latin letters in upper case.
std::string workstationName()
{
    return text::toUpperAscii(text::firstCharacters(os::computerName(), 15));
}

void createRegistry(BudgetLoadStage& stage)
{
    const auto& request = stage.request;
    auto& exchange = stage.exchange;
    auto& t = stage.expertise;
    // The number is taken through the load's own transaction and then stored in three places;
    // loadCases reads it back from curRepn.
    const std::int32_t repn = common::takeRegistryNumber(t, stage.runRecord);
    exchange.curRepn = repn;
    exchange.repnLocal = repn;
    stage.state.repnPlanLocal = repn;
    stage.computerName = workstationName();
    // SUM_SF is the invoice's sum that the package checks read when accepting; in the other mode
    // no invoice is read and the field is stored as null.
    db::Statement(t, kInsertReport, "Новый реестр")
        .set("REPN", repn)
        .set("LPU", request.curLpuId)
        .set("TIP_STAC", static_cast<int>(request.stacType))
        .set("DATE_BEG", common::periodStartMonth(request.dPS))
        .set("DATE_END", common::periodEndMonth(request.dPP))
        .set("DATE_PR", stage.now())
        .set("SUM_SF", request.mode == Mode::Accept ? db::Value(stage.state.invoiceSum.toDouble()) : db::Value())
        .set("FILE_OSH", stage.actFilePath)
        .set("WHO_PRIN", stage.computerName)
        .execute();
}

// The leave periods, services and operations of one case.
class CaseAttachments {
public:
    explicit CaseAttachments(db::Transaction& t)
        : otpusk_(t, kInsertOtpusk, "Загрузка отпусков"),
          mtlusl_(t, kInsertMtlusl, "Загрузка услуг"),
          operat_(t, kInsertOperat, "Загрузка операций")
    {
    }

    // The three statements live as long as the load and are run again for each row. Each run sets
    // all the parameters of its insert, so no value of the previous row or case is carried over; a
    // field added to an insert list needs its set here too.
    void insert(const PackageRows& rows, const db::Value& id, std::int32_t idIll, std::int32_t repn)
    {
        for (const db::Row& o : rowsOf(rows.leaves, id))
            otpusk_.set("ID_ILL", idIll)
                .set("REPN", repn)
                .set("NOM_MTL", budgetNumber(o["NOM_MTL"]))
                .set("NACH", budgetDate(o["NACH"]).datePart())
                .set("KON", budgetDate(o["KON"]).datePart())
                .execute();
        for (const db::Row& u : rowsOf(rows.services, id))
            mtlusl_.set("ID_ILL", idIll)
                .set("REPN", repn)
                .set("NOM_MTL", budgetNumber(u["NOM_MTL"]))
                .set("DOKAZ", budgetDate(u["DOKAZ"]))
                .set("USLUG", budgetText(u["USLUG"]))
                .set("KOLVO", budgetNumber(u["KOLVO"]))
                .execute();
        for (const db::Row& op : rowsOf(rows.operations, id)) {
            // Two fields change their names on the way: OPERATION becomes OPER and DATA_OPER
            // becomes DATE_OPER.
            operat_.set("ID_ILL", idIll)
                .set("REPN", repn)
                .set("OPER", budgetNumber(op["OPERATION"]))
                .set("COMPLIC", budgetText(op["COMPLIC"]))
                .set("ANAESTHES", budgetNumber(op["ANAESTHES"]))
                .set("DATE_OPER", budgetDate(op["DATA_OPER"]))
                .set("TIME_OPER", budgetText(op["TIME_OPER"]))
                .set("FIO", budgetText(op["FIO"]));
            for (const char* name : {"APP_ENDOK", "APP_LASER", "APP_KRIOG"})
                operat_.set(name, budgetNumber(op[name]));
            operat_.execute();
        }
    }

private:
    db::Statement otpusk_;
    db::Statement mtlusl_;
    db::Statement operat_;
};

// Writes the cases one after another in the order of the selection. For each it takes a new code,
// inserts the case row first and then everything that refers to it by that code.
void loadCases(BudgetLoadStage& stage, const PackageRows& rows)
{
    auto& exchange = stage.exchange;
    auto& t = stage.expertise;
    auto& ui = stage.ui;
    const auto& cases = stage.state.szStacion;
    BudgetRowWriter writer(t, stage.request, rows.mtlHasVidmtl);
    CaseAttachments attachments(t);
    db::Statement getIdIll(t, kGetIdIll, "Получение кода случая");

    ui.showProgress(reception::progressCaption(stage.request));
    ui.setProgressText("Загрузка данных...");
    ui.setProgressPosition(0);
    ui.setProgressMax(static_cast<int>(cases.size()));
    for (const db::Row& s : cases) {
        const db::Value& id = s["ID"];
        // The procedure is run once per case, and its RID_ILL becomes the key shared by all the
        // rows of this case.
        exchange.curIdIll = static_cast<std::int32_t>(getIdIll.one()["RID_ILL"].toInt());
        const std::int32_t idIll = exchange.curIdIll;
        writer.insertCase(s, idIll, exchange.curRepn);
        const auto& stays = rowsOf(rows.stays, id);
        // A case without rows in mtl.dbf still gets one stay; the loop below then has nothing to
        // do.
        if (stays.empty())
            writer.insertPlaceholderStay(idIll, exchange.curRepn);
        // The discharge date belongs to the case row, so it is read once and passed along with
        // each of its stays.
        const DateTime outStac = budgetDate(s["OUT_STAC"]);
        for (const db::Row& m : stays)
            writer.insertStay(m, idIll, exchange.curRepn, outStac);
        attachments.insert(rows, id, idIll, exchange.curRepn);
        ui.stepProgress();
        // Lets the window handle its events between cases, as the whole load runs inside this
        // loop.
        ui.processMessages();
    }
}

} // namespace

void loadBudgetPackage(BudgetLoadStage& stage)
{
    const PackageRows rows = readPackage(stage);
    createRegistry(stage);
    loadCases(stage, rows);
    stage.expertise.commit();
    // The callback may be unset; it is called after the commit, so it runs only for a load that is
    // stored.
    if (stage.reopenHospitalList)
        stage.reopenHospitalList();
}

} // namespace quorin::budget
