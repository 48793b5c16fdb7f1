/*
 * Turns the answers of two stored procedures about one ward stay into findings on that row.
 * checkOncology runs SP_PROVERKI_ONCO once and then walks the kVerdicts table, whose entries name
 * an output, the value that triggers it, its text and when it counts. gateOpen takes the dates
 * from the checked row, while verdictMessage reads the procedure's answer. checkServices asks
 * CHECK_MTLUSL and adds at most one blocking note. The two rule factories wrap these methods in
 * callables that keep their statements from row to row.
 */
#include "checks/OncologyChecks.h"

#include "checks/RuleState.h"
#include "platform/core/DateTime.h"
#include "platform/db/Row.h"
#include "platform/db/Transaction.h"

#include <optional>
#include <string>

namespace quorin::checks {
namespace {

// The names after the colons are the ones checkOncology binds with set(), so a parameter added or
// renamed here must change there too.
const char* const kProverkiOncoSql =
    "execute procedure SP_PROVERKI_ONCO(:ID_ILL, :NOM_MTL, :OUT_STAC, :STAC_DIAG, :ACC1, :ACC2, :ACC3, "
    ":MTL_ONCO_STATUS, :VOZRAST, :OPLAT)";
const char* const kCheckMtluslSql = "select * from check_mtlusl(:p_id_ill,:p_nom_mtl)";

// From which date a verdict counts: the stay's discharge (DOUT_STAC) or the
// report date (date_rep) on or after the day.
enum class Gate { Always, Discharge122018, Discharge082019, Report072020 };

// The two readings of the referral's service code, which is a text.
constexpr int kServiceMissing = -1; // "empty"
// Both readings are negative so that they cannot collide with the numeric verdicts, which run from
// 1 to 4. verdictMessage tells the two kinds apart by this value alone, not by the output's name.
constexpr int kServiceUnknown = -2; // a code the procedure did not find

// One line of the verdict table. The message may be null only with kServiceUnknown, whose text is
// built from the code at run time; any other entry without a message would construct a string from
// a null pointer. An entry with localOnly set is skipped for rows where inog() is true.
struct Verdict {
    const char* output;
    int value;
    const char* message;
    Gate gate = Gate::Always;
    bool localOnly = false;
};

// Short form for the table below, where the order of entries is the order in which findings are
// registered. Entries of one output may have different gates: OUT_ERR_SURG_TYPE 1 waits for August
// 2019, while its values 2 and 3 count for any date.
constexpr Gate D12 = Gate::Discharge122018;

// In the order the act lists them.
const Verdict kVerdicts[] = {
    {"OUT_ERR_STAGE", 1, "Стадия онкологии не заполнена. "},
    {"OUT_ERR_STAGE", 2, "Стадия онкологии заполнена неверно. "},
    {"OUT_ERR_TUMOR", 1, "Признак Tumor не заполнен. "},
    {"OUT_ERR_TUMOR", 2, "Признак Tumor заполнен неверно. "},
    {"OUT_ERR_NODUS", 1, "Признак Nodus не заполнен. "},
    {"OUT_ERR_NODUS", 2, "Признак Nodus заполнен неверно. "},
    {"OUT_ERR_METAS", 1, "Признак Metastasis не заполнен. "},
    {"OUT_ERR_METAS", 2, "Признак Metastasis заполнен неверно. "},
    {"OUT_ERR_DIST_METAS", 1,
     "Некорретное заполнение признака наличия отдалённых метастазов при рецидиве или прогрессировании заболевания "
     "(допустимые значения 0 или 1). "},
    {"OUT_ERR_DIST_METAS", 2,
     "Признак наличия отдалённых метастазов может указываться только при рецидиве или прогрессировании "
     "заболевания. ",
     Gate::Discharge082019},
    {"OUT_ERR_BSA", 2, "Превышение диапазона допустимых значений BSA(макс.6). ", Gate::Always, true},
    {"OUT_ERR_WEIGHT", 2, "Превышение допустимого значения веса(макс.500). ", Gate::Always, true},
    {"OUT_ERR_HEIGHT", 2, "Превышение допустимого значения роста(макс.260). ", Gate::Always, true},
    {"OUT_ERR_DOSE", 1, "Не заполнена суммарная очаговая доза. "},
    {"OUT_ERR_DOSE", 2, "Очаговая доза не указывается для данного типа онко-услуги. "},
    {"OUT_ERR_DECLINE", 1, "Не заполнен код противопоказания/отказа."},
    {"OUT_ERR_DATE_DECLINE", 1, "Не заполнена дата противопоказания/отказа."},
    {"OUT_ERR_DIAGNOSTIC_TYPE", 1, "Не заполнен тип диагностики. "},
    {"OUT_ERR_G_SIGN", 1, "Не заполнен гистологический признак. "},
    {"OUT_ERR_G_SIGN", 2, "Гистологический признак заполнен неверно. "},
    {"OUT_ERR_G_TEST", 1, "Не заполнен результат диагностики по гистологическому признаку. "},
    {"OUT_ERR_G_TEST", 2, "Результат диагностики по гистологическому признаку заполнен неверно. "},
    {"OUT_ERR_MARKER", 1, "Не заполнен тип маркёра. "},
    {"OUT_ERR_MARKER", 2, "Тип маркёра заполнен неверно. "},
    {"OUT_ERR_M_RES", 1, "Не заполнен результат диагностики с применением маркёра. "},
    {"OUT_ERR_M_RES", 2, "Результат диагностики с применением маркёра заполнен неверно. "},
    {"OUT_ERR_DIRECT_DATE", 1, "Не заполнена дата направления на диагностическое исследование. "},
    {"OUT_ERR_DIRECT_DATE", 2, "Дата направления на диагностическое исследование вне диапазона лечения в отделении. "},
    {"OUT_ERR_DIRECT_TYPE", 1, "Не заполнен вид диагностического исследования. "},
    {"OUT_ERR_METHOD", 1, "Неверно заполнен метод в направлении на диагностическое исследование. "},
    {"OUT_ERR_USLUG_TO", kServiceMissing, "Не заполнен код услуги в направлении на диагностическое исследование. "},
    {"OUT_ERR_USLUG_TO", kServiceUnknown, nullptr, Gate::Report072020},
    {"OUT_ERR_FRACTIONS", 2, "Кол-во фракций не указывается для данного типа онко-услуги. "},
    {"OUT_ERR_FRACTIONS", 1,
     "Количество фракций проведения лучевой терапии обязательно к заполнению при проведении лучевой или "
     "химиолучевой терапии. ",
     D12},
    {"OUT_ERR_BODY_PARAMS", 1, "Вес и рост пациента должны быть заполнены при заполненном поле площади тела. ", D12},
    {"OUT_ERR_ONCO_USLUG", 1,
     "Сведения об услуге при лечении онкологического заболевания должны быть заполнены при проведении "
     "противоопухолевого лечения. ",
     D12},
    {"OUT_ERR_ID_CAUSE", 1, "Повод обращения не заполнен. ", D12},
    {"OUT_ERR_ID_ONCO", 1,
     "Сведения о случае лечения онкологического заболевания должны быть заполнены при отнесении случая к "
     "онкологии. ",
     D12},
    {"OUT_ERR_DIAG_DATE", 1, "Дата проведения диагностики не заполнена. ", D12},
    {"OUT_ERR_CONSILIUM", 1,
     "Данные о проведённом консилиуме должны быть заполнены при подозрении или отнесении случая к онкологии. ", D12},
    {"OUT_ERR_PR_CONS", 1, "Цель проведения консилиума не заполнена или заполнена неверно. ", D12},
    {"OUT_ERR_DT_CONS", 1, "Дата проведения консилиума должна быть заполнена, если консилиум проводился. ", D12},
    {"OUT_ERR_DT_CONS", 2, "Консилиум не может быть проведён позднее даты выписки из отделения. ", D12},
    {"OUT_ERR_U_TYPE", 1, "Тип услуги при лечении онкологического заболевания не заполнен. ", D12},
    {"OUT_ERR_ID_T_LINE", 1,
     "Линия лекарственной терапии должна быть заполнена при проведении лекарственной противоопухолевой терапии. ",
     D12},
    {"OUT_ERR_ID_T_CYCLE", 1,
     "Цикл лекарственной терапии должен быть заполнен при проведении лекарственной противоопухолевой терапии. ", D12},
    {"OUT_ERR_R_TYPE", 1,
     "Тип лучевой терапии должен быть заполнен при проведении лучевой или химиолучевой терапии. ", D12},
    {"OUT_ERR_ONCO_MEDICALS", 1,
     "Сведения о введенном противоопухолевом лекарственном препарате должны быть заполнены при проведении лекарств. "
     "противоопухолевой или химиолучевой терапии. ",
     D12},
    {"OUT_ERR_CODE_DRUG", 1, "Не заполнен код лекарственного препарата. ", D12},
    {"OUT_ERR_CODE_SCHEM", 1, "Не заполнен код схемы лекарственной терапии. ", D12},
    {"OUT_ERR_CODE_SCHEM", 2, "Схемы лекарственной терапии не могут применяться в данных условиях. ", D12},
    {"OUT_ERR_CODE_SCHEM", 3, "Недопустимый код схемы \"Нет\" в данных условиях. ", D12},
    {"OUT_ERR_CODE_SCHEM", 4, "Код схемы терапии не соответствует типу услуги. ", D12},
    {"OUT_ERR_DATE_INJ", 1, "Не заполнены даты введения лекарственных препаратов. ", D12},
    {"OUT_ERR_SURG_TYPE", 1, "Тип хирургии при лечении онкологического заболевания не заполнен. ",
     Gate::Discharge082019},
    {"OUT_ERR_SURG_TYPE", 2,
     "Не заполнено ни одной хирургической услуги при указанном типе \"хирургическое лечение\" при ЗНО. "},
    {"OUT_ERR_SURG_TYPE", 3,
     "Тип хирургической услуги может быть заполнен только при оказании хирургической лечения при ЗНО. "},
    {"OUT_ERR_ID_T_LINE", 2,
     "Линия лекарственной терапии может быть указана только при оказании лекарственной противоопухолевой терапии. "},
    {"OUT_ERR_ID_T_CYCLE", 2,
     "Цикл лекарственной терапии может быть указана только при оказании лекарственной противоопухолевой терапии. "},
    {"OUT_ERR_R_TYPE", 2, "Тип лучевой терапии может быть указан только при оказании лучевой или химиолучевой терапии. "},
};

// A missing date answers false, so a stay without a discharge date passes none of the dated gates.
// The day itself is included: for 2018, 12, 1 a discharge on 1 December 2018 counts and one on 30
// November does not.
bool onOrAfter(const std::optional<DateTime>& date, int year, int month, int day)
{
    return date && *date >= DateTime::fromDate(year, month, day);
}

// The dates come from the checked row and not from the procedure's outputs, so the procedure may
// report a verdict that is then dropped here.
bool gateOpen(Gate gate, const RowCheck& c)
{
    switch (gate) {
    case Gate::Always: return true;
    case Gate::Discharge122018: return onOrAfter(c.row["DOUT_STAC"].optDate(), 2018, 12, 1);
    case Gate::Discharge082019: return onOrAfter(c.row["DOUT_STAC"].optDate(), 2019, 8, 1);
    case Gate::Report072020: return onOrAfter(c.row["date_rep"].optDate(), 2020, 7, 1);
    }
    // Reached only by a value outside the enumeration; such a gate stays closed. A new Gate member
    // needs its own case above, or its verdicts are never registered.
    return false;
}

// The message of a verdict the outputs give, or none.
std::optional<std::string> verdictMessage(const Verdict& v, const db::Row& outputs)
{
    // This output holds text, so it has to be handled before the integer comparison further down.
    // The table has two entries for it, and they exclude each other: the word "empty" satisfies
    // the first, a real code the second.
    if (v.value == kServiceMissing || v.value == kServiceUnknown) {
        const std::string code = outputs[v.output].textOr("");
        if (v.value == kServiceMissing)
            return code == "empty" ? std::optional<std::string>(v.message) : std::nullopt;
        // No text means the procedure had nothing to report, and "empty" belongs to the
        // kServiceMissing entry. What remains is the code itself, which is quoted in the message.
        if (code.empty() || code == "empty")
            return std::nullopt;
        return "Код медицинской услуги " + code +
               ", указанной в направлении на диагностическое обследование отсутствует в справочнике FYS. ";
    }
    // A null output reads as 0, and no entry has the value 0, so null and 0 both mean no finding.
    // With OUT_ERR_STAGE = 2 the entry for 1 gives nothing and the entry for 2 gives its message.
    if (outputs[v.output].intOr(0) != v.value)
        return std::nullopt;
    return std::string(v.message);
}

} // namespace

OncologyChecks::OncologyChecks(db::Transaction& expertise)
    : proverkiOnco_(expertise, kProverkiOncoSql, "Проверка ошибок: SP_PROVERKI_ONCO"),
      checkMtlusl_(expertise, kCheckMtluslSql, "Проверка ошибок: CHECK_MTLUSL")
{
}

// One call of the procedure serves the whole table. Several verdicts can apply to the same stay,
// and each is registered, since the loop does not stop at the first.
void OncologyChecks::checkOncology(RowCheck& c)
{
    auto& q = proverkiOnco_;
    // The statement is reused for row after row, so the values of the previous stay are dropped
    // before the new ones are bound.
    q.clearParams();
    // Column and parameter names differ in places: NOMMTL feeds NOM_MTL, DOUT_STAC feeds OUT_STAC
    // and, below, P_VOZRAST feeds VOZRAST.
    q.set("ID_ILL", c.row["ID_ILL"]).set("NOM_MTL", c.row["NOMMTL"]).set("OUT_STAC", c.row["DOUT_STAC"]);
    q.set("STAC_DIAG", c.row["STAC_DIAG"]).set("ACC1", c.row["ACC1"]).set("ACC2", c.row["ACC2"]);
    q.set("ACC3", c.row["ACC3"]).set("MTL_ONCO_STATUS", c.row["MTL_ONCO_STATUS"]);
    q.set("VOZRAST", c.row["P_VOZRAST"]).set("OPLAT", c.row["OPLAT"]);
    const db::Row outputs = q.one();
    for (const auto& v : kVerdicts) {
        // A verdict is ruled out by territory or date before its output is looked at. For an
        // inog() row the BSA, weight and height limits are therefore skipped, whatever the
        // procedure returned.
        if ((v.localOnly && c.inog()) || !gateOpen(v.gate, c))
            continue;
        if (const auto message = verdictMessage(v, outputs))
            c.findings.registerError(*message, CheckErrorCode::FormatAndLogic);
    }
}

void OncologyChecks::checkServices(RowCheck& c)
{
    auto& q = checkMtlusl_;
    // Both parameters are set on each call, which overwrites the previous stay's values without a
    // separate clearing step.
    q.set("p_id_ill", c.row["ID_ILL"]).set("p_nom_mtl", c.row["NOMMTL"]);
    q.open();
    // Just one row is fetched, so a stay with several service rows is judged by the first one
    // returned. No row at all leaves the case untouched.
    if (q.next()) {
        const db::Row& service = q.row();
        const std::string code = service["USLUG"].textOr("");
        // A null ERR reads as 0 and falls to the default branch, as does any code other than 1 and
        // 2: no note is made.
        switch (service["ERR"].intOr(0)) {
        case 1: c.findings.note("Несуществующий код услуги " + code, Mark::Blocking); break;
        case 2: c.findings.note("Не указано кол-во оказанных услуг " + code, Mark::Blocking); break;
        default: break;
        }
    }
    // Ends this stay's result set, so that the next row can open the same statement again.
    q.close();
}

// The lambda owns the state through a shared pointer, so copies of the rule work on one
// OncologyChecks and its prepared statement instead of preparing one each.
RowRule oncologyChecksRule()
{
    auto state = std::make_shared<RuleState<OncologyChecks, db::Transaction>>();
    return [state](RowCheck& c) { state->of(c.expertise).checkOncology(c); };
}

// Has a state of its own, separate from that of oncologyChecksRule. Each of the two objects runs
// just one of its statements, and as preparation waits for first use, the other one costs nothing.
RowRule serviceCheckRule()
{
    auto state = std::make_shared<RuleState<OncologyChecks, db::Transaction>>();
    return [state](RowCheck& c) { state->of(c.expertise).checkServices(c); };
}

} // namespace quorin::checks
