#include "checks/Identification.h"

#include "common/ConnectionFailure.h"
#include "common/DateUtils.h"
#include "common/RunAborted.h"
#include "common/SettingKeys.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Row.h"
#include "platform/ui/Ui.h"

#include <optional>
#include <stdexcept>

namespace quorin::checks {
namespace {

// The latest answer for a found person and exactly the case's dates. The
// policy is valid at home when it began by the admission (a newborn's, under
// 60 days old, by the discharge) and had not ended before the admission;
// elsewhere when it began by the admission and had not ended before the
// discharge.
const std::string qCheckPolis =
    "select \"mo_prik\", \"ter\", \"smo_kod\", \"DATE_DEAD\", \"DATE_1\", \"DATE_2\", \"EDPOLIS\", \"ODPOLIS\", "
    "is_correct_dates, is_correct_polis from \n"
    "\t(select \n"
    "\t\ti.\"MCOD\" as mo_prik, i.\"SMO_OK\" as ter, i.\"SMO\" as smo_kod, d.\"DATE_DEAD\", i.\"DATE_1\", "
    "i.\"DATE_2\", i.\"EDPOLIS\", i.\"ODPOLIS\",\n"
    "\t\tcase when i.\"DATE_1\" = :d1 and i.\"DATE_2\" = :d2 then 1 else 0 end is_correct_dates,\n"
    "\t\tcase when (\n"
    "\t\t\t\t\t(i.\"SMO_OK\"='" + std::string(homeOkato) + "' and (i.\"ODPOLIS\"<=i.\"DATE_1\" or "
    "(i.\"DATE_1\"-i.\"DR\"<60 and i.\"ODPOLIS\"<=i.\"DATE_2\")) and (i.\"EDPOLIS\" is null or "
    "i.\"EDPOLIS\">=i.\"DATE_1\")) or\n"
    "\t\t\t\t\t(i.\"SMO_OK\"<>'" + std::string(homeOkato) + "' and i.\"ODPOLIS\"<=i.\"DATE_1\" and "
    "(i.\"EDPOLIS\" is null or i.\"EDPOLIS\">=i.\"DATE_2\"))\n"
    "\t\t\t\t) then 1 else 0 end is_correct_polis\n"
    "\tfrom ident i\n"
    "\tleft join dead d on d.\"ENP\"=:enp and d.\"DATE_DEAD\" between :d1 and :d2\n"
    "\twhere i.\"ENP\"=:enp and i.\"SMO_OK\" is not null and i.\"DATE_1\" = :d1 and i.\"DATE_2\" = :d2\n"
    "\torder by i.date_edit desc\n"
    "\tlimit 1) t";

constexpr const char* qCovid =
    "SELECT c.id\n"
    " FROM public.covid c\n"
    " where c.\"ENP\" = :enp";

constexpr const char* covidErrorText = "Ошибка при проверке случая в реестре ковидных:";

// Ends a look-up's read whichever way it leaves: the identity database is
// only read, so there is nothing to keep.
class ReadScope {
public:
    explicit ReadScope(db::Transaction& tr) : tr_(tr) {}
    ~ReadScope()
    {
        try {
            tr_.rollback();
        } catch (const db::DbError&) {
            // a broken connection has nothing left to end
        }
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    db::Transaction& tr_;
};

// A server that cannot be reached, or that stopped answering or went during
// a look-up (its statement's bound passed, the link broke): the user is told
// which setting names it, and the driver's own words follow as the detail.
std::string serverText(const std::string& lead, const db::Connection& identity, const db::DbError& e)
{
    return lead + identity.description() + ". Её сервер задаёт " +
           common::settingKeyText(common::settingKey::identityHost) + ".\nПодробности: " + e.engineMessage();
}

// What ends the run when a look-up fails: a lost connection is told as the
// server's, the rest as it stands.
[[noreturn]] void failLookUp(const db::Connection& identity)
{
    try {
        throw;
    } catch (const db::DbError& e) {
        if (!db::isConnectionLost(e))
            throw;
        throw std::runtime_error(serverText("Потеряна связь с базой идентификации ", identity, e));
    }
}

} // namespace

Identification::Identification(db::Connection& identity, ui::Ui& ui)
    : identity_(identity),
      ui_(ui),
      tr_(identity, {db::Isolation::ReadCommitted, true}),
      checkPolis_(tr_, qCheckPolis, "Проверка страховой идентификации"),
      covid_(tr_, qCovid, "Проверка случая в реестре ковидных")
{
}

void Identification::checkInsurance(const db::Row& row, Findings& findings)
{
    if (findings.request().role != common::Role::Fund || row["NOMMTL"].toInt() != 1)
        return;

    const std::string enp = row["ENP"].textOr("");
    const DateTime admission = row["DIN_STAC"].toDate().datePart();
    const DateTime discharge = row["DOUT_STAC"].toDate().datePart();

    connect();
    std::optional<db::Row> found;
    try {
        ReadScope read(tr_);
        // The dates go as dates: a text would be read by the server's DateStyle.
        found = checkPolis_.set("enp", enp).set("d1", admission).set("d2", discharge).maybeOne();
    } catch (const db::DbError&) {
        failLookUp(identity_);
    }

    if (!found) {
        findings.noteAndRegister("Запись с ЕНП " + enp + " и датами лечения с " + admission.toDateText() + " по " +
                                     discharge.toDateText() + " не проходила страховую идентификацию. ",
                                 CheckErrorCode::Identification);
        return;
    }
    const db::Row& answer = *found;
    if (answer["is_correct_polis"].toInt() == 0)
        findings.noteAndRegister("Ошибка идентификации: на дату начала лечения " + admission.toDateText() +
                                     " нет действующего полиса, указанный полис в базе идентификации действует с " +
                                     common::dateText(answer["ODPOLIS"]) + ". ",
                                 CheckErrorCode::FormatAndLogic);
    if (row["SMO_OK"].textOr("") != answer["ter"].textOr(""))
        findings.noteAndRegister(
            "Не совпадение с идентификацией страховой принадлежности: Не верно указана территория страхования. ",
            CheckErrorCode::FormatAndLogic);
    if (row["Inog"].toInt() == 0) {
        if (row["SMO"].textOr("") != answer["smo_kod"].textOr(""))
            findings.noteAndRegister(
                "Не совпадение с идентификацией страховой принадлежности: Не верно указан код СМО. ",
                CheckErrorCode::FormatAndLogic);
        if (row["mcod"].textOr("") != answer["mo_prik"].textOr(""))
            findings.noteAndRegister("Не совпадение с идентификацией страховой принадлежности: Реестровый номер МО, "
                                     "к которой прикреплен человек. ",
                                     CheckErrorCode::FormatAndLogic);
    }
}

void Identification::connect()
{
    common::connectTo(identity_, common::SettingDatabase::Identity);
}

bool Identification::isInCovidRegister(const std::string& enp)
{
    try {
        try {
            connect();
            ReadScope read(tr_);
            return !covid_.set("enp", enp).all().empty();
        } catch (const db::DbError&) {
            failLookUp(identity_);
        }
    } catch (const common::RunAborted&) {
        throw; // a stop, not an error of the look-up
    } catch (const std::exception& e) {
        const std::string text = covidErrorText + std::string(e.what());
        ui_.message("", text);
        throw common::RunAborted(text);
    }
}

} // namespace quorin::checks
