#include "costing/CostLoop.h"

#include "costing/CostDriver.h"
#include "costing/DiagStatus.h"
#include "platform/db/PackedRows.h"
#include "platform/db/Statement.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorin::costing {
namespace {

// The cost cursor: every ward stay of payment kind :oplat of the cases of the
// registries :repn1 to :repn4, once, with its case, registry and hospital and
// all that the costing reads of it (oncology counts; the diagnosis flags are
// added by openCostCursor).
// Each optional reference gives at most one row, so that none repeats a stay.
// Only what the pricing reads: the patient's parent, the bed profile's and
// the speciality's names are the checks' and cost a look-up per stay here.
// The case's and the stay's columns are those the costing reads by name (a
// stay and its case have some 290): every other one was read, packed and
// walked for nothing. STACION comes first, as in a whole row, so that a name
// both tables have (ID_ILL) is still the case's.
// Unsorted: openCostCursor puts the rows in order by their keys, where the
// engine would sort the whole rows (when they held every column of the case
// and the stay, 13 kB a stay: its whole sort space and temporary files beyond
// it at 10,000 cases).
// The registries' stays are read through MTL_REPN first, and their cases,
// registries and hospitals by their keys: outer joins fix that order whatever
// the index statistics say, where the engine would read every stay of the
// database. A stay is of its case's registry; the case's is asked all the
// same, and "l.id is not null" leaves out a stay without its case, registry
// or hospital.
// The oncology counts, fractions and OMS flag of the bed profile are read
// apart (kOncologyCounts, kFractions, kBedProfiles).
const std::string kCostCursor =
    "select r.tip_stac, r.lpu, r.date_end, r.xmlrep,\n"
    "s.id_ill, s.family, s.name, s.father, s.pol, s.dr, s.vozrast, s.out_stac,\n"
    "m.id, m.nom_mtl, m.profile, m.pr_oms, m.profil_bed, m.stac_diag, m.kod_mes, m.intensiv, m.dreanim,\n"
    "m.startd, m.finish, m.app_kd, m.vmp_met, m.vmp_group, m.criteries, m.cost_sf, m.mtl_onco_status,\n"
    "m.id mtl_id, s.rslt rslt_case, m.rslt rslt_mtl, m.oplat MTL_OPLAT,\n"
    "iif(s.sum_mek is null, 0, 1) is_mek,\n"
    "l.mcod lpu_mcod, l.UR_KSG,\n"
    "(select first 1 n.is_astenia_ksg from nozolog n\n"
    "  where char_length(trim(m.stac_diag)) > 0 and n.mkb starting with trim(m.stac_diag) order by n.mkb)\n"
    "  is_astenia_ksg\n"
    "from mtl m\n"
    "left join stacion s on s.id_ill = m.id_ill\n"
    "left join reports r on r.repn = s.repn\n"
    "left join lpu l on l.id = r.lpu\n"
    "where m.repn in (:repn1, :repn2, :repn3, :repn4) and s.repn in (:repn1, :repn2, :repn3, :repn4) and\n"
    " m.oplat = :oplat and l.id is not null";

// The oncology counts of each case and stay number of the registries: its
// case's operations, schemes, radiology and drug treatments, and the stay's
// own schemes and drugs. Read once for the cursor: as a join of the cursor,
// the engine grouped each stay's case apart, some 17K instructions a stay
// with or without oncology rows. The registries' oncology rows are read
// through ONCOLOGY_REPN first, and the rest by their keys: outer joins fix
// that order, and those that stand for inner joins leave out a row without
// its match.
constexpr const char* kOncologyCounts =
    "select onc.id_ill, mm.nom_mtl,\n"
    "  count(distinct iif(ou.id_u_type = 1 and trim(op.uslug) starting with 'A16', op.id, null)) OPER_CNT_CASE,\n"
    "  count(distinct iif(ou.id_u_type = 2 and (om.code_schem starting with 'sh' or\n"
    "    trim(op.uslug) starting with 'A25'), om.code_schem, null)) scheme_cnt_case,\n"
    "  count(distinct iif(ou.id_u_type = 3 and (trim(op.uslug) starting with 'A06' or\n"
    "    trim(op.uslug) starting with 'A07'), op.id, null)) XRAY_CNT_CASE,\n"
    "  count(distinct iif(ou.id_u_type = 4 and om.code_schem starting with 'mt', om.code_schem, null)) MT_CNT_CASE,\n"
    "  count(distinct iif(ou.id_u_type = 2 and onc.nom_mtl = mm.nom_mtl and (om.code_schem starting with 'sh' or\n"
    "    trim(op.uslug) starting with 'A25'), om.code_schem, null)) scheme_cnt_mtl,\n"
    "  count(distinct iif(ou.id_u_type = 4 and onc.nom_mtl = mm.nom_mtl and om.code_schem starting with 'mt',\n"
    "    om.code_schem, null)) MT_CNT_MTL\n"
    "from oncology onc\n"
    "left join onco_uslug ou on ou.id_onco = onc.id_onco\n"
    "left join onco_medicals om on om.id_onc_usl = ou.id_onc_usl\n"
    "left join mtl mm on mm.id_ill = onc.id_ill and mm.oplat = :oplat\n"
    "left join stacion ss on ss.id_ill = onc.id_ill\n"
    "left join operat op on op.id_ill = onc.id_ill\n"
    "where onc.repn in (:repn1, :repn2, :repn3, :repn4) and\n"
    " ou.id_onc_usl is not null and mm.id is not null and ss.id_ill is not null\n"
    "group by onc.id_ill, mm.nom_mtl";
const std::vector<std::string> kOncologyColumns = {"OPER_CNT_CASE", "SCHEME_CNT_CASE", "XRAY_CNT_CASE",
                                                   "MT_CNT_CASE",   "SCHEME_CNT_MTL",  "MT_CNT_MTL"};

// The bed profiles, whose OMS flag a stay takes from the first row (by the
// table's own order, as the index of TIP gave it to "first 1") of its
// PROFILE valid on its discharge day: read whole once for the cursor, not
// looked up for each stay.
constexpr const char* kBedProfiles = "select k.tip, k.oms, k.datebeg, k.dateend from lst_koiki k";
// The cases' oncology rows in the table's order, as the index of their case
// gave them to "first 1": a stay's fractions are those of the first row of
// its case and number (0 when it has none, or none there).
constexpr const char* kFractions =
    "select o.id_ill, o.nom_mtl, o.fractions from oncology o where o.id_ill between :first and :last";
const std::vector<std::string> kLookedUpColumns = {"OMS", "FRACTIONS"};

// The flags the costing reads of a stay's diagnoses, in the cursor's names,
// each 1 or 0 as the engine's iif gave them. They are worked out from one
// read of the stays' diagnoses: as three subqueries of the cursor they read
// a stay's diagnoses up to three times, some 30K instructions a stay.
const std::vector<std::string> kFlagColumns = {"IS_KSLP_AST", "INFECT_MAIN_DIAG", "INFECT_SECOND_DIAG", "IS_COVID_19"};

// The first three characters of a code as the engine compared them with the
// bounds of the infections, which are ASCII: a character beyond ASCII comes
// after each of them in Windows-1251 as in UTF-8, and a shorter code is
// padded with blanks.
std::string firstThree(std::string_view code)
{
    std::string head;
    for (std::size_t i = 0; i < code.size() && head.size() < 3; ++i) {
        const auto byte = static_cast<unsigned char>(code[i]);
        if (byte < 0x80)
            head += code[i];
        else if ((byte & 0xC0) != 0x80) // a letter's first byte; the others follow it
            head += '\xff';
    }
    head.resize(3, ' ');
    return head;
}

// Whether a diagnosis is of an infectious disease, by its first three
// characters (A00-A09, A20-A49, A70-B89, B95-B99).
bool infection(const std::optional<std::string>& diag)
{
    if (!diag)
        return false;
    const std::string head = firstThree(*diag);
    const auto within = [&head](const char* low, const char* high) { return head >= low && head <= high; };
    return within("A00", "A09") || within("A20", "A49") || within("A70", "B89") || within("B95", "B99");
}

bool startsWith(const std::optional<std::string>& text, std::string_view prefix)
{
    return text && text->starts_with(prefix);
}

constexpr int kComplication = static_cast<int>(DiagStatus::complication);
constexpr int kAccompanying = static_cast<int>(DiagStatus::accompanying);

struct StayDiagnosis {
    std::optional<std::string> diag;
    std::optional<std::int64_t> status;
};

// The flags of a stay with this main diagnosis and these DIAGS rows: an
// accompanying asthenia (R54) where the main diagnosis is none, an infection
// as the main or a complication diagnosis, COVID-19 (U07) anywhere.
std::vector<db::Value> diagnosisFlags(const std::optional<std::string>& main, const std::vector<StayDiagnosis>& diags)
{
    const auto any = [&diags](auto&& fits) { return std::ranges::any_of(diags, fits); };
    const bool astenia =
        any([](const StayDiagnosis& d) { return d.status == kAccompanying && startsWith(d.diag, "R54"); }) &&
        !startsWith(main, "R54");
    const bool secondInfection =
        any([](const StayDiagnosis& d) { return d.status == kComplication && infection(d.diag); });
    const bool covid =
        startsWith(main, "U07") || any([](const StayDiagnosis& d) { return startsWith(d.diag, "U07"); });
    return {db::Value(astenia ? 1 : 0), db::Value(infection(main) ? 1 : 0), db::Value(secondInfection ? 1 : 0),
            db::Value(covid ? 1 : 0)};
}

// The cursor's registries and payment kind, and the keys of its stays and
// cases.
struct CursorScope {
    const std::array<std::int32_t, 4>& repns;
    common::PaymentKind payKind;
    std::pair<std::int64_t, std::int64_t> stays;
    std::pair<std::int64_t, std::int64_t> cases;
};

// A bed profile's OMS flag and the days it is valid, by its TIP in the
// table's order.
struct BedProfile {
    std::optional<DateTime> begin;
    DateTime end;
    db::Value oms;
};
using BedProfiles = std::unordered_map<std::int64_t, std::vector<BedProfile>>;

BedProfiles bedProfiles(db::Transaction& transaction)
{
    static const DateTime kOpenEnd = DateTime::fromDate(9999, 12, 31);
    BedProfiles profiles;
    for (const auto& row : db::Statement(transaction, kBedProfiles, "Расчёт стоимости лечения").all())
        if (const auto tip = row["TIP"].optInt())
            profiles[*tip].push_back(
                {row["DATEBEG"].optDate(), row["DATEEND"].optDate().value_or(kOpenEnd), row["OMS"]});
    return profiles;
}

// The OMS flag of the bed profile of a stay of this PROFILE discharged on
// this day; null where no row fits.
db::Value bedProfileOms(const BedProfiles& profiles, const db::Value& profile, const std::optional<DateTime>& discharge)
{
    const auto found = profile.isNull() || !discharge ? profiles.end() : profiles.find(profile.toInt());
    if (found == profiles.end())
        return {};
    for (const auto& row : found->second)
        if (row.begin && *row.begin <= *discharge && *discharge <= row.end)
            return row.oms;
    return {};
}

// The fractions of the first oncology row of each case and stay number.
std::map<std::pair<std::int64_t, std::int64_t>, db::Value> firstFractions(db::Transaction& transaction,
                                                                         const CursorScope& scope)
{
    db::Statement query(transaction, kFractions, "Расчёт стоимости лечения");
    std::map<std::pair<std::int64_t, std::int64_t>, db::Value> fractions;
    for (const auto& row : query.set("first", scope.cases.first).set("last", scope.cases.second).all())
        if (const auto nomMtl = row["NOM_MTL"].optInt())
            fractions.emplace(std::pair{row["ID_ILL"].toInt(), *nomMtl}, row["FRACTIONS"]);
    return fractions;
}

// Each case and stay number's oncology counts, in the order of
// kOncologyColumns.
std::map<std::pair<std::int64_t, std::int64_t>, std::vector<db::Value>> oncologyCounts(db::Transaction& transaction,
                                                                                      const CursorScope& scope)
{
    db::Statement query(transaction, kOncologyCounts, "Расчёт стоимости лечения");
    for (std::size_t i = 0; i < scope.repns.size(); ++i)
        query.set("repn" + std::to_string(i + 1), scope.repns[i]);
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<db::Value>> counts;
    for (const auto& row : query.set("oplat", static_cast<int>(scope.payKind)).all()) {
        const auto nomMtl = row["NOM_MTL"].optInt();
        if (!nomMtl)
            continue; // no stay's number equals it
        auto& values = counts[{row["ID_ILL"].toInt(), *nomMtl}];
        for (const auto& column : kOncologyColumns)
            values.push_back(row[column]);
    }
    return counts;
}

// The rows of the cursor with the flags of their stays' diagnoses, their
// oncology counts (0 where the case has none), the OMS flag of their bed
// profile and their fractions after their columns.
db::PackedRows withStayColumns(db::Transaction& transaction, const db::PackedRows& read, const CursorScope& scope)
{
    std::unordered_map<std::int64_t, std::vector<StayDiagnosis>> diagnoses;
    for (const auto& row : diagnosesBetween(transaction, scope.stays.first, scope.stays.second))
        diagnoses[row["MTL_ID"].toInt()].push_back({row["DIAG"].optText(), row["STATUS"].optInt()});
    const auto counts = oncologyCounts(transaction, scope);
    const auto profiles = bedProfiles(transaction);
    const auto fractions = firstFractions(transaction, scope);
    static const std::vector<StayDiagnosis> none;
    static const std::vector<db::Value> noCounts(kOncologyColumns.size(), db::Value(0));
    db::PackedRows rows;
    std::shared_ptr<const db::Columns> columns;
    for (auto walk = read.walk(); walk.next();) {
        const db::Row& row = walk.row();
        if (!columns) {
            auto names = row.columns();
            names.insert(names.end(), kFlagColumns.begin(), kFlagColumns.end());
            names.insert(names.end(), kOncologyColumns.begin(), kOncologyColumns.end());
            names.insert(names.end(), kLookedUpColumns.begin(), kLookedUpColumns.end());
            columns = std::make_shared<const db::Columns>(std::move(names));
        }
        std::vector<db::Value> values;
        values.reserve(columns->size());
        for (std::size_t i = 0; i < row.size(); ++i)
            values.push_back(row.at(i));
        const auto found = diagnoses.find(row["MTL_ID"].toInt());
        for (auto& flag : diagnosisFlags(row["STAC_DIAG"].optText(), found != diagnoses.end() ? found->second : none))
            values.push_back(std::move(flag));
        const auto nomMtl = row["NOM_MTL"].optInt();
        const auto case_ = nomMtl ? counts.find({row["ID_ILL"].toInt(), *nomMtl}) : counts.end();
        const auto& caseCounts = case_ != counts.end() ? case_->second : noCounts;
        values.insert(values.end(), caseCounts.begin(), caseCounts.end());
        values.push_back(bedProfileOms(profiles, row["PROFILE"], row["OUT_STAC"].optDate()));
        const auto first = nomMtl ? fractions.find({row["ID_ILL"].toInt(), *nomMtl}) : fractions.end();
        values.push_back(first != fractions.end() && !first->second.isNull() ? first->second : db::Value(0));
        rows.add(db::Row(columns, std::move(values)));
    }
    return rows;
}

// The message of an error in the loop: the patient of the row and the error
// (a box shows no statement: nothing in it is the user's to act on).
std::string errorMessage(const db::Row& row, const std::exception& error)
{
    const auto text = [&row](const char* column) { return row[column].textOr(""); };
    const auto birth = row["DR"].optDate();
    return "Ошибка при расчёте - " + text("FAMILY") + " " + text("NAME") + " " + text("FATHER") + " " +
           (birth ? birth->toDateTimeText() : "") + "\n" + error.what();
}

} // namespace

db::PackedRows openCostCursor(db::Transaction& transaction, const std::array<std::int32_t, 4>& repns,
                              common::PaymentKind payKind)
{
    db::Statement cursor(transaction, kCostCursor, "Расчёт стоимости лечения");
    for (std::size_t i = 0; i < repns.size(); ++i)
        cursor.set("repn" + std::to_string(i + 1), repns[i]);
    cursor.set("oplat", static_cast<int>(payKind)).open();
    // By discharge, case and stay number (an empty one first, as the engine
    // sorts it), and stays of a case under one number by their key.
    struct Key {
        std::optional<DateTime> discharge;
        std::int64_t idIll = 0;
        std::optional<std::int64_t> nomMtl;
        std::int64_t mtlId = 0;
        std::size_t at = 0;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    db::PackedRows read;
    while (cursor.next()) {
        const db::Row& row = cursor.row();
        keys.push_back({row["OUT_STAC"].optDate(), row["ID_ILL"].toInt(), row["NOM_MTL"].optInt(),
                        row["MTL_ID"].toInt(), read.size()});
        read.add(row);
    }
    db::PackedRows rows;
    if (!keys.empty()) {
        const auto [firstStay, lastStay] = std::ranges::minmax(keys, {}, &Key::mtlId);
        const auto [firstCase, lastCase] = std::ranges::minmax(keys, {}, &Key::idIll);
        rows = withStayColumns(transaction, read,
                               {repns, payKind, {firstStay.mtlId, lastStay.mtlId}, {firstCase.idIll, lastCase.idIll}});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.at);
    rows.reorder(std::move(order));
    return rows;
}

void costLoop(CostDriver& driver, const db::PackedRows& cursor, CostLoopErrors errors)
{
    auto& state = driver.state();
    auto& ui = driver.ui();
    state.startCostLoop();
    driver.stayFacts().read(cursor);
    auto walk = cursor.walk();
    for (bool more = walk.next(); more || state.ksgPending; more = more && walk.next()) {
        // Past the last row only the pending case is finished.
        const db::Row* row = more ? &walk.row() : nullptr;
        try {
            state.mtlCostVals.resetForStay();
            // A stay without its first or last day has no days; the driver
            // leaves it without a price.
            const auto startd = row ? (*row)["STARTD"].optDate() : std::nullopt;
            const auto finish = row ? (*row)["FINISH"].optDate() : std::nullopt;
            if (startd && finish)
                state.mtlCostVals.KD =
                    driver.countTreatmentDays(stacTypeOf(*row), *startd, *finish);
            driver.calcMtlCost(row);
        } catch (const std::exception& e) {
            if (errors == CostLoopErrors::Pass)
                throw;
            // Past the last row the cursor still shows its last one.
            ui.message("", errorMessage(walk.row(), e));
            return;
        }
        ui.stepProgress();
        ui.processMessages();
        if (!more)
            return;
    }
}

} // namespace quorin::costing
