#include "checks/MekSanctions.h"

#include "common/RunAborted.h"
#include "common/SettingKeys.h"
#include "platform/db/Connection.h"
#include "platform/db/Odbc.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <algorithm>

namespace quorin::checks {
namespace {

// A stay loaded from a DBF package has no invoiced cost (COST_SF is NULL):
// its computed cost stays, and the case's sum is never NULL.
constexpr const char* kResetCost =
    "update mtl m set m.ocncost = m.cost_sf where m.id_ill = :id_ill and m.cost_sf is not null";
constexpr const char* kSumCost = "select coalesce(sum(m.ocncost), 0) ocncostmtl from mtl m where m.id_ill = :id_ill";
constexpr const char* kUpdateCaseCost =
    "update stacion s\n"
    " set s.ocncostmtl = :ocncostmtl,\n"
    "     s.mtlcostmtl = :ocncostmtl\n"
    " where s.id_ill = :id_ill";
constexpr const char* kUpdateCaseMek =
    "update stacion s set s.sum_mek=:sum_mek,s.sum_mee=:sum_mee,s.sum_ekmp=:sum_ekmp, s.expert=:expert\n"
    "--для вновь созданной записи может быть только МЭК (остальные экспертизы проводятся позднее)\n"
    "where id_ill=:id_ill";
constexpr const char* kInsertMekCase =
    "insert into mek_cases (ID_ILL, ERROR_TYPE, ERROR_TEXT)\n"
    "values (:id_ill, :error_type, :error_text)";
constexpr const char* kSetSank =
    "{CALL sp_set_sank(:USL_OK, :ID_REPORT, :DATE_REPORT, :IDCASE, :MCOD, :SMO, :S_SUM, :SUMV, :S_PENALTY, :S_TIP, "
    ":S_OSN, :S_COM, :S_IST, :ID_AKT, :PARAM_GROUP, :PR_NOV)}";
constexpr const char* kPlanRefusal =
    "  SELECT s.idcase \n"
    "  FROM sank s\n"
    "  where \n"
    "    s.idcase = :id_ill and\n"
    "    s.id_report = :repn and\n"
    "    s.DATE_REPORT = :date_beg and\n"
    "    s.USL_OK = :usl_ok and\n"
    "    s.S_OSN in (62, 212, 213)";

} // namespace

void setSank(db::Transaction& acts, const SankRow& row)
{
    db::Statement sank(acts, kSetSank, "Запись санкции в базу актов");
    sank.set("USL_OK", row.uslOk)
        .set("ID_REPORT", row.idReport)
        .set("DATE_REPORT", row.dateReport)
        .set("IDCASE", row.idCase)
        .set("MCOD", row.mcod)
        .set("SMO", row.smo)
        .set("S_SUM", row.sSum)
        .set("SUMV", row.sumv)
        .set("S_PENALTY", row.sPenalty)
        .set("S_TIP", row.sTip)
        .set("S_OSN", row.sOsn)
        .set("S_COM", std::string(text::firstCharacters(row.sCom, 250)))
        .set("S_IST", row.sIst)
        .set("ID_AKT", row.idAkt)
        .set("PARAM_GROUP", row.paramGroup)
        .set("PR_NOV", row.prNov);
    sank.execute();
}

void saveMekSanctions(common::CheckState& state, const common::RunRequest& request, SanctionTarget target,
                      const MekCall& call)
{
    if (state.checkErrors.empty() || !writesSanctions(request))
        return;
    const int smo = sanctionSmo(call.smo);
    const int uslOk = common::uslOkFor(call.stacType, request.payKind);
    // Most calls of a run come after findings already written: nothing to
    // prepare for them.
    if (std::all_of(state.checkErrors.begin(), state.checkErrors.end(),
                    [](const common::rMEK& e) { return e.processed; }))
        return;

    db::Statement resetCost(target.expertise, kResetCost, "Санкции МЭК: стоимость по счёту");
    db::Statement sumCost(target.expertise, kSumCost, "Санкции МЭК: сумма случая");
    db::Statement caseCost(target.expertise, kUpdateCaseCost, "Санкции МЭК: стоимость случая");
    db::Statement caseMek(target.expertise, kUpdateCaseMek, "Санкции МЭК: сумма МЭК");
    db::Statement mekCase(target.expertise, kInsertMekCase, "Санкции МЭК: MEK_CASES");

    // An entry is marked written before its writes. When one of them fails the
    // error goes to the run, which rolls back its expertise transaction as it
    // ends: the expertise database then holds none of this call's changes,
    // while the acts database keeps the sanctions of the entries before the
    // failed one (each is committed at once) and nothing of that entry. The
    // entries marked stay marked for the rest of the run.
    for (auto& entry : state.checkErrors) {
        if (entry.processed)
            continue;
        entry.processed = true;
        if (!entry.keepCost)
            resetCost.set("id_ill", entry.idIll).execute();
        const db::Value sum = sumCost.set("id_ill", entry.idIll).scalar();
        caseCost.set("ocncostmtl", sum).set("id_ill", entry.idIll).execute();
        caseMek.set("sum_mek", sum).set("sum_mee", nullptr).set("sum_ekmp", nullptr).set("expert", "4")
            .set("id_ill", entry.idIll).execute();
        mekCase.set("id_ill", entry.idIll).set("error_type", call.errorType).set("error_text", entry.errorText)
            .execute();

        if (!target.actsDbOn || !target.acts)
            continue;
        // The case's amount goes on the first sanction written for it, however
        // its findings were spread over the rows of the checks.
        const bool firstForCase = state.casesWithSanctionSum.insert(entry.idIll).second;
        db::Transaction acts(*target.acts);
        SankRow row;
        row.uslOk = uslOk;
        row.idReport = call.repn;
        row.dateReport = call.reportDate;
        row.idCase = entry.idIll;
        row.mcod = call.mcod;
        row.smo = smo;
        row.sSum = firstForCase ? call.amount : Money();
        row.sumv = call.amount;
        row.sOsn = entry.errorCode;
        row.sCom = entry.errorText;
        row.sIst = request.role == common::Role::Fund ? 2 : 1;
        row.prNov = entry.prNov;
        setSank(acts, row);
        acts.commit();
    }
}

std::unique_ptr<db::Connection> setupActsConnection(const os::IniFile& settings)
{
    const std::string value = settings.readText(common::settingsSection, common::settingKey::aktConStr, "");
    return db::odbcConnection(db::translateAdoConnectionString(value));
}

bool hasPlanRefusal(std::int32_t caseId, std::int32_t repn, int uslOk, DateTime reportDate, bool actsDbOn,
                    const os::IniFile& settings, ui::Ui& ui)
{
    if (!actsDbOn)
        return false;
    try {
        auto connection = setupActsConnection(settings);
        connection->connect();
        db::Transaction tr(*connection);
        db::Statement query(tr, kPlanRefusal, "Поиск причины отказа");
        query.set("id_ill", caseId).set("repn", repn).set("date_beg", reportDate.datePart()).set("usl_ok", uslOk);
        const auto row = query.all();
        if (row.empty())
            return false;
        const auto idcase = row.front()["idcase"].optText();
        if (!idcase)
            return false;
        std::string text = *idcase;
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return !text.empty() && text != "0";
    } catch (const std::exception& e) {
        const std::string text = std::string("Ошибка при поиске причины отказа повторного с прошлого месяца. ") + e.what();
        ui.message("", text);
        throw common::RunAborted(text);
    }
}

} // namespace quorin::checks
