#include "checks/ConsistencyChecks.h"

#include "checks/FindingTexts.h"
#include "common/ActTable.h"
#include "common/DateUtils.h"
#include "platform/db/Row.h"
#include "platform/db/Statement.h"
#include "platform/dbf/LocalSql.h"

#include <algorithm>
#include <utility>

namespace quorin::checks {

using common::dateText;

namespace {

constexpr const char* kGetDoubles = "select  \n"
                                    "  FAMILY, \n"
                                    "  NAME, \n"
                                    "  FATHER,\n"
                                    "  DR,   \n"
                                    "  IN_STAC, \n"
                                    "  OUT_STAC,\n"
                                    "  CAST(count(*) AS INTEGER) cnt\n"
                                    "from Stacion.dbf\n"
                                    "where  \n"
                                    "  (((out_stac>=:dPS) and (out_stac<=:dPP) and (res_lecen<>6)) or\n"
                                    "  ((dz>=:dPS) and (dz<=:dPP) and (res_lecen=6)))\n"
                                    "group by FAMILY,NAME,FATHER,DR,IN_STAC,OUT_STAC\n"
                                    "having CAST(count(*) AS INTEGER)>1";

// The period's bounds are included, as in the duplicate check, so that a stay
// discharged on the first or last day is compared too.
constexpr const char* kQDat = "select\n"
                              "  NOMIB,\n"
                              "  FAMILY, \n"
                              "  NAME, \n"
                              "  FATHER, \n"
                              "  DR,   \n"
                              "  TIP_STAC,\n"
                              "  IN_STAC,\n"
                              "  OUT_STAC\n"
                              "from Stacion.dbf \n"
                              "where  \n"
                              "  (((out_stac>=:ps) and (out_stac<=:pp) and (res_lecen<>6)) or\n"
                              "  ((dz>=:ps) and (dz<=:pp) and (res_lecen=6))) \n"
                              "order by family, name, father, dr, in_stac, out_stac";

// Both look-ups run for every checked stay and find the person's cases
// through the person index (STACION_PERSON), then their stays and registry
// by their keys: the outer joins fix that order whatever the index
// statistics say, where the engine would read every stay of the database
// for each checked one (the conditions on the stay and the registry keep
// only the rows the inner joins kept). The case's registry is joined
// through an expression (s.repn+0), so that the engine never adds the index
// of a whole registry to that search, which would read it for every stay.

// Both look-ups find only cases of the checked person other than the checked
// one and without a MEK sum; most people have none, and this question,
// through the same index, costs a fraction of either look-up.
constexpr const char* kOtherCaseOfThePerson =
    "select first 1 s.id_ill from stacion s\n"
    "where s.family=:family and s.name=:name and s.father=:father and s.dr=:dr\n"
    "     and s.id_ill<>:id_ill and s.sum_mek is null";

// The half's cases, through their registries' index, whose person has no
// other case without a MEK sum, asked through the person index as above;
// a case without the four values of its person is left to the question.
// The half's registry list follows "in".
constexpr const char* kCasesAloneOfTheHalf =
    "select s.id_ill, s.family, s.name, s.father, s.dr from stacion s\n"
    "where s.family is not null and s.name is not null and s.father is not null and s.dr is not null\n"
    "     and not exists(select 1 from stacion o where o.family=s.family and o.name=s.name and o.father=s.father\n"
    "                    and o.dr=s.dr and o.id_ill<>s.id_ill and o.sum_mek is null)\n"
    "     and s.repn in ";

// The accepted registries of other hospitals or types are those of the
// checked case's period start, compared with the checked case's registry.
// The half's registry list follows "in".
constexpr const char* kFindCrossStart =
    "select s.nomib, r.tip_stac, r.oplat, r.repn from stacion s\r"
    "left join mtl m on m.id_ill=s.id_ill             \r"
    "left join reports r on r.repn=s.repn+0           \r"
    "where s.family=:family and s.name=:name and s.father=:father and s.dr=:dr and m.id is not null      \r"
    "     and ((s.in_stac between :in_stac and :out_stac) or (s.out_stac between :in_stac and :out_stac))\r"
    "     and (s.in_stac<>:out_stac and s.out_stac<>:in_stac) and s.id_ill<>:id_ill and s.sum_mek is null and\r"
    "     ((r.repn in (select r1.repn from reports r1 join stacion s0 on s0.id_ill=:id_ill "
    "join reports r0 on r0.repn=s0.repn where r1.date_beg=r0.date_beg and r1.see1=1 and r1.see2=1 \r"
    "     and (r1.lpu<>r0.lpu or r1.tip_stac<>r0.tip_stac)) ) or (r.repn in";

// The half's registry list follows "in (", then ")" and kPaidEarlierEnd.
constexpr const char* kPaidEarlierStart =
    "select r.tip_stac, r.oplat, r.repn, CAST(count(distinct uc.id) AS INTEGER) u_cnt, "
    "CAST(count(distinct uc1.id) AS INTEGER) u_cnt1 from stacion s\n"
    "left join mtl m on m.id_ill=s.id_ill\n"
    "left join reports r on r.repn=s.repn+0\n"
    "left join operat o1 on o1.id_ill=:id_ill and o1.nom_mtl=:nom_mtl\n"
    "left join usl_cost uc1 on uc1.uslug=o1.uslug and (uc1.ts=r.tip_stac or (uc1.ts=5 and r.tip_stac<>1)) and "
    "uc1.dbeg<=o1.date_oper and (uc1.dend>=o1.date_oper or uc1.dend is null)\n"
    "left join operat o on o.id_ill=m.id_ill and o.nom_mtl=m.nom_mtl\n"
    "left join usl_cost uc on uc.uslug=o.uslug and (uc.ts=r.tip_stac or (uc.ts=5 and r.tip_stac<>1)) and "
    "uc.dbeg<=s.out_stac and (uc.dend>=s.out_stac or uc.dend is null)\n"
    "where s.family=:family and s.name=:name and s.father=:father and s.dr=:dr\n"
    "     and s.in_stac=:in_stac and s.out_stac=:out_stac and s.id_ill<>:id_ill and s.sum_mek is null and \n"
    "(trim(m.stac_diag) <> 'N18.5')  and\n"
    " (cast(:diag_mtl as varchar(7)) <>  'N18.5') and\n"
    "     (r.repn in \n";
constexpr const char* kPaidEarlierEnd = "\ngroup by r.tip_stac, r.oplat, r.repn";

constexpr std::size_t kDoublesWidth = 76;
constexpr std::size_t kHistoryWidth = 10;
constexpr std::size_t kPaidEarlierRuler = 74;

// The checked case and its person.
db::Statement& bindPerson(db::Statement& q, const CheckedStay& stay)
{
    return q.set("id_ill", stay.idIll)
        .set("family", stay.family)
        .set("name", stay.name)
        .set("father", stay.father)
        .set("dr", stay.dr);
}

// The person, the case and its stay's dates.
void bindStay(db::Statement& q, const CheckedStay& stay)
{
    bindPerson(q, stay).set("in_stac", stay.inStac).set("out_stac", stay.outStac);
}

bool hasOtherCase(db::Transaction& expertise, const CheckedStay& stay, OtherCases* otherCases)
{
    if (otherCases && !otherCases->mayHave(stay))
        return false;
    db::Statement q(expertise, kOtherCaseOfThePerson, "Поиск других случаев пациента");
    return bindPerson(q, stay).maybeOne().has_value();
}

// The registry of a found row in the findings' words: "ОМС (КС)".
std::string registryWords(const db::Row& row)
{
    const auto* kind = common::paymentKindInfo(common::PaymentKind{static_cast<int>(row["OPLAT"].intOr(0))});
    const auto* type = common::stacTypeInfo(common::StacType{static_cast<int>(row["TIP_STAC"].intOr(0))});
    return std::string(kind ? kind->shortWord : "") + " (" + std::string(type ? type->shortWord : "") + ")";
}

bool samePerson(const TRec& a, const TRec& b)
{
    return a.family == b.family && a.name == b.name && a.father == b.father && a.dr == b.dr;
}

} // namespace

std::vector<std::string> checkDbfDoubles(dbf::LocalSql& package, const common::ReportPeriod& period)
{
    auto getDoubles = package.statement(kGetDoubles, kDoublesStep);
    getDoubles.set("dPS", period.dPS.datePart()).set("dPP", period.dPP.datePart());
    const auto rows = getDoubles.all();
    if (rows.empty())
        return {kNoDoubles};

    std::vector<std::string> act = {
        kDoublesFound,
        common::actRuler(kDoublesWidth),
        common::actTableRow(
            {{"Фамилия", 20}, {"Имя", 15}, {"Отчество", 15}, {"Дата пост.", 10}, {"Дата вып.", 10}}),
        common::actRuler(kDoublesWidth),
    };
    for (const db::Row& row : rows) {
        act.push_back(common::actTableRow({{row["FAMILY"].textOr(""), 20},
                                          {row["NAME"].textOr(""), 15},
                                          {row["FATHER"].textOr(""), 15},
                                          {dateText(row["IN_STAC"]), 10},
                                          {dateText(row["OUT_STAC"]), 10}}));
    }
    act.push_back(common::actRuler(kDoublesWidth));
    return act;
}

std::vector<std::string> checkDbfOverlaps(dbf::LocalSql& package, const common::ReportPeriod& period,
                                          common::StacType stacType)
{
    auto qDat = package.statement(kQDat, kOverlapsStep);
    qDat.set("ps", period.dPS.datePart()).set("pp", period.dPP.datePart());

    // Neighbours in the query's order are compared; a stay that overlaps the
    // one before or after it is collected.
    std::vector<TRec> collected;
    TRec previous;
    DateTime previousOut;
    bool previousOverlaps = false;
    bool first = true;
    for (qDat.open(); qDat.next();) {
        const db::Row& row = qDat.row();
        TRec current;
        current.nomib = row["NOMIB"].textOr("");
        current.family = row["FAMILY"].textOr("");
        current.name = row["NAME"].textOr("");
        current.father = row["FATHER"].textOr("");
        current.dr = dateText(row["DR"]);
        current.tipStac = static_cast<std::int32_t>(row["TIP_STAC"].intOr(0));
        current.inStac = dateText(row["IN_STAC"]);
        current.outStac = dateText(row["OUT_STAC"]);
        const DateTime currentIn = row["IN_STAC"].dateOr(DateTime());
        const DateTime currentOut = row["OUT_STAC"].dateOr(DateTime());
        if (!first) {
            const bool overlaps = samePerson(previous, current) && previousOut > currentIn;
            if (overlaps || previousOverlaps)
                collected.push_back(previous);
            previousOverlaps = overlaps;
        }
        first = false;
        previous = std::move(current);
        previousOut = currentOut;
    }
    if (previousOverlaps)
        collected.push_back(previous);

    // A person's group of stays is reported whole when one of them is of the
    // run's hospital type.
    bool reported = false;
    for (std::size_t begin = 0; begin < collected.size();) {
        std::size_t end = begin;
        while (end < collected.size() && samePerson(collected[begin], collected[end]))
            ++end;
        const bool ofRunType = std::any_of(collected.begin() + begin, collected.begin() + end, [&](const TRec& r) {
            return r.tipStac == static_cast<int>(stacType);
        });
        for (std::size_t i = begin; ofRunType && i < end; ++i)
            collected[i].marked = true;
        reported = reported || ofRunType;
        begin = end;
    }
    if (!reported)
        return {kNoOverlaps};

    std::vector<std::string> act = overlapTableHead(kHistoryWidth);
    for (const TRec& r : collected) {
        if (!r.marked)
            continue;
        act.push_back(overlapTableRuler(kHistoryWidth));
        act.push_back(overlapTableRow(kHistoryWidth, {r.nomib, r.family, r.name, r.father, r.dr,
                                                      std::to_string(r.tipStac), r.inStac, r.outStac}));
    }
    act.push_back(overlapTableRuler(kHistoryWidth));
    return act;
}

std::vector<std::string> overlapTableHead(std::size_t historyWidth)
{
    return {"В базе обнаружены случаи госпитализации с перекрытием сроков лечения:", overlapTableRuler(historyWidth),
            overlapTableRow(historyWidth, {"Ист.бол.", "Фамилия", "Имя", "Отчество", "Дата рожд.", "ТС", "Дата пост.",
                                           "Дата вып."})};
}

std::string overlapTableRow(std::size_t historyWidth, const OverlapTableRow& row)
{
    return common::actTableRow({{row.history, historyWidth},
                                {row.family, 20},
                                {row.name, 15},
                                {row.father, 15},
                                {row.birth, 10},
                                {row.tipStac, 3},
                                {row.admission, 10},
                                {row.discharge, 10}});
}

std::string overlapTableRuler(std::size_t historyWidth)
{
    // "|", the history and its "|", then the other seven cells (83 characters)
    // each with its "|".
    return common::actRuler(1 + historyWidth + 1 + 83 + 7);
}

CheckedStay CheckedStay::fromCheckRow(const db::Row& row)
{
    // Asked of every row of a half, twice: each name keeps where it found its column.
    static const db::ColumnName idIll("ID_ILL"), nomMtl("NOMMTL"), family("FAMILY"), name("NAME"), father("FATHER"),
        stacDiag("STAC_DIAG"), dr("DR"), inStac("DIN_STAC"), outStac("DOUT_STAC");
    CheckedStay stay;
    stay.idIll = static_cast<std::int32_t>(row[idIll].toInt());
    stay.nomMtl = static_cast<std::int32_t>(row[nomMtl].toInt());
    stay.family = row[family].textOr("");
    stay.name = row[name].textOr("");
    stay.father = row[father].textOr("");
    stay.stacDiag = row[stacDiag].textOr("");
    stay.dr = row[dr].optDate();
    stay.inStac = row[inStac].optDate();
    stay.outStac = row[outStac].optDate();
    return stay;
}

OtherCases::OtherCases(db::Transaction& expertise, std::vector<std::int32_t> halfRegistries)
    : expertise_(expertise), halfRegistries_(std::move(halfRegistries))
{
}

void OtherCases::read()
{
    read_ = true;
    if (halfRegistries_.empty())
        return;
    db::Statement q(expertise_, kCasesAloneOfTheHalf + ("(" + db::numberedParams("repn", halfRegistries_.size()) + ")"),
                    "Поиск других случаев пациентов реестров");
    db::bindNumbered(q, "repn", halfRegistries_);
    for (q.open(); q.next();) {
        positions_.emplace_back(static_cast<std::int32_t>(q.row()["ID_ILL"].toInt()),
                                static_cast<std::uint32_t>(alone_.size()));
        alone_.add(q.row());
    }
    std::sort(positions_.begin(), positions_.end());
    walk_.emplace(alone_.walk());
}

bool OtherCases::mayHave(const CheckedStay& stay)
{
    if (!read_)
        read();
    const auto found = std::lower_bound(positions_.begin(), positions_.end(), std::pair(stay.idIll, std::uint32_t{0}));
    if (found == positions_.end() || found->first != stay.idIll)
        return true;
    // The person as the question would bind it.
    const db::Row& alone = walk_->at(found->second);
    return !(alone["FAMILY"].toText() == stay.family && alone["NAME"].toText() == stay.name &&
             alone["FATHER"].toText() == stay.father && stay.dr && alone["DR"].toDate() == *stay.dr);
}

void checkCrossRegistryOverlaps(db::Transaction& expertise, const std::vector<std::int32_t>& halfRegistries,
                                const CheckedStay& stay, common::CheckState& state, OtherCases* otherCases)
{
    if (!hasOtherCase(expertise, stay, otherCases))
        return;
    db::Statement qFindCross(expertise, kFindCrossStart + ("(" + db::numberedParams("repn", halfRegistries.size()) + ")))"),
                             "Поиск пересечений сроков с другими реестрами");
    db::bindNumbered(qFindCross, "repn", halfRegistries);
    bindStay(qFindCross, stay);
    for (const db::Row& row : qFindCross.all()) {
        state.caseBlockingError = true;
        state.caseMessage += "Пересечение сроков с №" + row["NOMIB"].textOr("") + " " + registryWords(row) + ";";
    }
}

std::vector<std::string> checkPaidEarlier(db::Transaction& expertise, const std::vector<std::int32_t>& halfRegistries,
                                          const CheckedStay& stay, common::CheckState& state,
                                          const common::RunRequest& request, OtherCases* otherCases)
{
    if (halfRegistries.empty() || !hasOtherCase(expertise, stay, otherCases))
        return {};
    db::Statement qFindCross(expertise,
                             kPaidEarlierStart + ("(" + db::numberedParams("repn", halfRegistries.size()) + "))") +
                                 kPaidEarlierEnd,
                             "Поиск записей, предъявленных повторно");
    db::bindNumbered(qFindCross, "repn", halfRegistries);
    bindStay(qFindCross, stay);
    qFindCross.set("nom_mtl", stay.nomMtl).set("diag_mtl", stay.stacDiag);
    const auto rows = qFindCross.all();
    for (const db::Row& row : rows) {
        if (row["U_CNT"].toInt() != 0 || row["U_CNT1"].toInt() != 0)
            continue;
        const auto repn = static_cast<std::int32_t>(row["REPN"].toInt());
        const std::string words = registryWords(row);
        // The query searches the half's registries only, so a twin is never
        // one paid earlier elsewhere.
        const bool inHalf = std::find(halfRegistries.begin(), halfRegistries.end(), repn) != halfRegistries.end();
        const std::string before = state.caseMessage;
        addCheckError(state, request, before,
                      (inHalf ? "Запись дублируется в " : "Запись оплачена ранее в ") + words,
                      inHalf ? CheckErrorCode::Duplicated : CheckErrorCode::PaidEarlier, stay.idIll,
                      state.caseMessage, false);
    }
    if (rows.empty())
        return {};
    return {common::actRuler(kPaidEarlierRuler)};
}

} // namespace quorin::checks
