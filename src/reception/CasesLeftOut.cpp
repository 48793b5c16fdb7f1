#include "reception/CasesLeftOut.h"

#include "common/ActTable.h"
#include "common/Choices.h"
#include "platform/db/Statement.h"
#include "platform/dbf/LocalSql.h"
#include "platform/text/Case.h"
#include "reception/CostRunAct.h"

#include <set>
#include <utility>

namespace quorin::reception {

using common::actRuler;
using common::actTableRow;

namespace {

constexpr std::size_t kNumberWidth = 15;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kReasonWidth = 60;
constexpr std::size_t kWidth = 1 + kNumberWidth + 1 + kNameWidth + 1 + kReasonWidth + 1;

// The cases the selection may leave out: of the hospital type, with a stay of
// the payment kind, local or without the population the selection reads. Only
// their record numbers: the selection took most of them, and the whole row
// is read for a case it did not take.
constexpr const char* kCandidates = "select s._RECNO from stacion.dbf s\n"
                                    "where (s.tip_stac=:tip_stac) and\n"
                                    "  (s.pol_obl = :home_region or s.pol_obl is null) and\n"
                                    "  (s.id in (select m.id from mtl.dbf m where m.oplat=:oplat))\n"
                                    "order by s._RECNO";
constexpr const char* kCandidate = "select s.* from stacion.dbf s where s._RECNO=:recno";

// The fields the selection needs, in its order, with what the act says of
// each that is empty; the result decides which date places the case.
constexpr std::pair<const char*, const char*> kSelectionFields[] = {
    {"FAMILY", "не заполнена фамилия"},
    {"NAME", "не заполнено имя"},
    {"POL", "не заполнен пол"},
    {"OBL", "не заполнена область"},
    {"NOMIB", "не заполнен номер истории болезни"},
    {"SOCIUM", "не заполнено социальное положение"},
    {"IN_STAC", "не заполнена дата поступления"},
    {"OUT_STAC", "не заполнена дата выписки"},
    {"DZ", "не заполнена дата DZ"},
    {"POL_OBL", "не заполнена территория страхования"},
    {"RES_LECEN", "не заполнен результат лечения"},
};

// Result 6 (treatment goes on) places a case by DZ, any other by its
// discharge.
constexpr std::int64_t kTreatmentGoesOn = 6;

bool isBlank(const db::Row& row, const char* field)
{
    return !row.has(field) || row[field].isNull();
}

// Whether an empty date, or a date within the period, keeps the case in it.
bool inPeriodOrUnknown(const db::Value& date, DateTime dPS, DateTime dPP)
{
    const auto day = date.optDate();
    if (!day)
        return true;
    const auto days = day->datePart().days();
    return days >= dPS.datePart().days() && days <= dPP.datePart().days();
}

} // namespace

void writeCasesLeftOut(ActFile& act, Half half, const std::vector<common::rCaseLeftOut>& cases)
{
    if (cases.empty())
        return;
    act.writeLine(std::string("Случаи, не загруженные в базу, по ") +
                  (half == Half::Local ? "местному" : "иногороднему") + " населению:");
    act.writeLine(actRuler(kWidth));
    act.writeLine(actTableRow({{"Ист.бол.", kNumberWidth}, {"Фамилия И.О.", kNameWidth}, {"Причина", kReasonWidth}}));
    act.writeLine(actRuler(kWidth));
    for (const auto& c : cases)
        act.writeLine(actTableRow({{c.number, kNumberWidth},
                                   {comparisonName(c.family, c.name, c.father), kNameWidth},
                                   {c.reason, kReasonWidth}}));
    act.writeLine(actRuler(kWidth));
}

std::optional<std::string> dbfLeftOutReason(const db::Row& stacion, DateTime dPS, DateTime dPP)
{
    const bool repeated = stacion.has("REPEAT_UPL") && stacion["REPEAT_UPL"].optInt() == 1;
    const auto result = stacion["RES_LECEN"].optInt();
    const bool byDischarge = inPeriodOrUnknown(stacion["OUT_STAC"], dPS, dPP);
    const bool byDz = inPeriodOrUnknown(stacion["DZ"], dPS, dPP);
    const bool ofThePeriod = repeated || (!result ? byDischarge || byDz
                                                  : *result == kTreatmentGoesOn ? byDz : byDischarge);
    if (!ofThePeriod)
        return std::nullopt;
    std::string reason;
    for (const auto& [field, text] : kSelectionFields)
        if (isBlank(stacion, field))
            reason += (reason.empty() ? "" : ", ") + std::string(text);
    if (reason.empty())
        return std::nullopt;
    return "не загружен: " + reason;
}

std::vector<common::rCaseLeftOut> dbfCasesLeftOut(dbf::LocalSql& package, const common::RunRequest& request,
                                                  const std::vector<db::Row>& selected)
{
    std::set<std::int64_t> taken;
    for (const db::Row& row : selected)
        taken.insert(row[dbf::LocalSql::recordNumberColumn].toInt());
    auto q = package.statement(kCandidates, "Случаи, не загруженные в базу");
    q.set("tip_stac", static_cast<int>(request.stacType))
        .set("home_region", common::homeRegionCode)
        .set("oplat", static_cast<int>(request.payKind));
    auto caseRow = package.statement(kCandidate, "Случаи, не загруженные в базу");
    std::vector<common::rCaseLeftOut> cases;
    for (const db::Row& candidate : q.all()) {
        const std::int64_t recno = candidate[dbf::LocalSql::recordNumberColumn].toInt();
        if (taken.contains(recno))
            continue;
        const db::Row row = caseRow.set("recno", recno).one();
        auto reason = dbfLeftOutReason(row, request.dPS, request.dPP);
        if (!reason)
            continue;
        std::string number = row["NOMIB"].textOr("");
        if (number.empty())
            number = "ID " + row["ID"].textOr("");
        cases.push_back({std::move(number), text::upperCase(row["FAMILY"].textOr("")),
                         text::upperCase(row["NAME"].textOr("")), text::upperCase(row["FATHER"].textOr("")),
                         std::move(*reason)});
    }
    return cases;
}

} // namespace quorin::reception
