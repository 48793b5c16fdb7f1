#include "checks/CentralSegmentIdent.h"

#include "checks/Identification.h"
#include "checks/RuleState.h"
#include "common/TextUtils.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/Row.h"

#include <optional>
#include <string>
#include <vector>

namespace quorin::checks {
namespace {

using common::trimmedText;

// The answers for a person (a newborn by the representative's columns) and
// exactly the treatment period, oldest first, with three marks: the policy
// ends within the period, it ended before the period began, the answer is
// older than the discharge.
const char* const qCheckIdent =
    "SELECT p.*, iif(cast(coalesce(p.DATE_2,'31.12.9999') as Date) between :DATEBEG and :DATEEND, 1, 0) "
    "IsTerrChanged,\n"
    "iif(p.date_2 < p.date_begin, 1, 0) PeriodIsNotMatch,\n"
    "            iif(p.DATE_EDIT < :DATEEND, 1, 0) IsTooEarlyIdent\n"
    "FROM PACIENT p\n"
    "WHERE (\n"
    "        (p.fam=upper(:fam) and p.im=upper(:im) and coalesce(p.ot,'')=upper(:ot) and p.dr=:dr and 0=:novor) or\n"
    "        (p.fam_p=upper(:fam) and p.im_p=upper(:im) and p.ot_p=upper(:ot) and p.dr_p=:dr and 0<>:novor)\n"
    "      ) and\n"
    "      (p.date_begin = :datebeg and p.date_end = :dateend)\n"
    "order by p.date_edit";

const char* const kNotIdentified = "Запись не проходила страховую идентификацию в VA RAZ. ";

std::optional<DateTime> datePartOf(const db::Value& value)
{
    const auto date = value.optDate();
    return date ? std::optional<DateTime>(date->datePart()) : std::nullopt;
}

// The case's admission or discharge day: from the case itself, or from the
// checking procedure's row when the case is gone (a blocked case is deleted
// at its first blocked row).
std::optional<DateTime> caseDay(const RowCheck& c, std::string_view caseColumn, std::string_view rowColumn)
{
    std::optional<DateTime> day;
    if (c.detail)
        day = datePartOf((*c.detail)[caseColumn]);
    return day ? day : datePartOf(c.row[rowColumn]);
}

// The texts of the policy and document pairs where the case (first) and the
// answer (in quotes) differ; empty when the policy, split or written in one,
// and the document agree.
std::string mismatchText(const db::Row& row, const db::Row& answer)
{
    const std::string seria = trimmedText(row, "SERIA"), number = trimmedText(row, "NUMBER");
    const std::string docSer = trimmedText(row, "h_docser"), docNum = trimmedText(row, "h_docnum");
    const std::string spolis = trimmedText(answer, "SPOLIS"), npolis = trimmedText(answer, "NPOLIS");
    const std::string answerDocSer = trimmedText(answer, "DOCSER"), answerDocNum = trimmedText(answer, "DOCNUM");
    const bool policy = (spolis == seria && npolis == number) || seria + number == spolis + npolis;
    if (policy && answerDocSer == docSer && answerDocNum == docNum)
        return {};
    std::string text;
    if (number != npolis)
        text += "Ош.идентификации: указан полис № " + number + " вместо \"" + npolis + "\"; ";
    if (seria != spolis)
        text += "Ош.идент.:  указан полис серия " + seria + " вместо \"" + spolis + "\"; ";
    if (docSer != answerDocSer)
        text += "Ош.идент.:  указан док.серия " + docSer + " вместо \"" + answerDocSer + "\"; ";
    if (docNum != answerDocNum)
        text += "Ош.идент.:  указан док.№ " + docNum + " вместо \"" + answerDocNum + "\"; ";
    return text;
}

// Whether the answer's policy was valid over the whole stay; a missing start
// or end leaves that side open, as the look-up itself reads a missing end.
bool coversStay(const db::Row& answer, const std::optional<DateTime>& admission,
                const std::optional<DateTime>& discharge)
{
    const auto from = answer["DATE_1"].optDate(), to = answer["DATE_2"].optDate();
    return (!from || (admission && *from <= *admission)) && (!to || (discharge && *to >= *discharge));
}

// What one answer, read from the latest back, says of the case.
class Examination {
public:
    explicit Examination(const db::Row& row)
        : row_(row), smook_(trimmedText(row, "h_smook")), admission_(datePartOf(row["DIN_STAC"])),
          discharge_(datePartOf(row["DOUT_STAC"]))
    {
    }

    void examine(const db::Row& answer, bool latest)
    {
        outcome.reset();
        const std::string terr = answer["TERR_OMS"].textOr("");
        std::string mismatch;
        if (terr == smook_ && terr == homeOkato) {
            matched_ = true;
        } else {
            mismatch = mismatchText(row_, answer);
            if (mismatch.empty())
                matched_ = true; // and stays so for the older answers
        }
        if (!matched_ && mismatch.empty())
            return;
        if (answerCounts(answer, latest)) {
            if (!matched_)
                outcome = mismatch;
            else if (const std::string code = answer["ANSWER"].textOr(""); (code == "1" || code == "2") && terr == smook_)
                identified = true;
            else if (code == "3")
                outcome = "Не найден в ЦС.";
            else
                outcome = "Ош.идент.: терр.страхования " + smook_ + " вместо " + terr;
            return;
        }
        // Each mark replaces the one before.
        if (answer["IsTerrChanged"].intOr(0) == 1)
            outcome = "Смена территории страхования в период лечения. ";
        if (answer["IsTooEarlyIdent"].intOr(0) == 1)
            outcome = "Идентификация должна быть произведена после выписки пациента. ";
        if (answer["PeriodIsNotMatch"].intOr(0) == 1)
            outcome = "На период лечения отсутствует действующий полис. ";
    }

    bool identified = false;
    std::optional<std::string> outcome; // of the answer examined last

private:
    // Whether the answer's code decides, rather than its period marks.
    bool answerCounts(const db::Row& answer, bool latest) const
    {
        const std::string code = answer["ANSWER"].textOr("");
        if (code != "7" && coversStay(answer, admission_, discharge_))
            return true;
        if (code == "2" && latest)
            return true;
        const auto edited = answer["DATE_EDIT"].optDate();
        const auto admitted = row_["DIN_STAC"].optDate();
        return code == "3" && edited && admitted && *admitted <= *edited;
    }

    const db::Row& row_;
    std::string smook_;
    std::optional<DateTime> admission_;
    std::optional<DateTime> discharge_;
    bool matched_ = false;
};

} // namespace

CentralSegmentIdent::CentralSegmentIdent(db::Connection& csBase)
    : tr_(csBase, {db::Isolation::ReadCommitted, true}),
      qCheckIdent_(tr_, qCheckIdent, "Идентификация по базе центрального сегмента")
{
}

void CentralSegmentIdent::identify(RowCheck& c)
{
    const db::Row& row = c.row;
    const auto stay = row["NOMMTL"].optInt();
    if (!stay || stay != row["MTLCNT"].optInt())
        return;

    const bool newborn = trimmedText(row, "novor") != "0";
    auto& q = qCheckIdent_;
    q.set("fam", trimmedText(row, newborn ? "pr_fam" : "FAMILY"));
    q.set("im", trimmedText(row, newborn ? "pr_im" : "NAME"));
    q.set("ot", trimmedText(row, newborn ? "pr_ot" : "FATHER"));
    q.set("dr", datePartOf(row[newborn ? "PR_DR" : "DR"]));
    q.set("novor", row["novor"].optInt());
    q.set("datebeg", caseDay(c, "IN_STAC", "DIN_STAC"));
    q.set("dateend", caseDay(c, "OUT_STAC", "DOUT_STAC"));
    const std::vector<db::Row> answers = q.all();
    tr_.commit(); // only read: no transaction stays open on the shared server between cases

    Examination e(row);
    for (std::size_t left = answers.size(); left > 0; --left) {
        e.examine(answers[left - 1], left == answers.size());
        if (e.identified && !e.outcome)
            break;
    }
    if (e.outcome)
        c.findings.registerError(*e.outcome, CheckErrorCode::Identification);
    else if (!e.identified)
        c.findings.registerError(kNotIdentified, CheckErrorCode::Identification);
}

RowRule centralIdentificationRule()
{
    auto state = std::make_shared<RuleState<CentralSegmentIdent, db::Connection>>();
    return [state](RowCheck& c) {
        if (c.csBase && c.csBase->connected())
            state->of(*c.csBase).identify(c);
    };
}

} // namespace quorin::checks
