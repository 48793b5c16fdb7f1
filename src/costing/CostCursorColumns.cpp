#include "costing/CostCursorColumns.h"

#include "costing/DiagStatus.h"
#include "costing/StayFacts.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorin::costing {
namespace {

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

// The registries of the cursor with their hospitals: the same two rows for
// every stay of a registry, which the cursor read by their keys for each
// stay. A registry without its hospital has none of its stays priced.
constexpr const char* kRegistries =
    "select r.repn, r.tip_stac, r.lpu, r.date_end, r.xmlrep, l.mcod lpu_mcod, l.UR_KSG\n"
    "from reports r\n"
    "left join lpu l on l.id = r.lpu\n"
    "where r.repn in (:repn1, :repn2, :repn3, :repn4) and l.id is not null";
// In the cursor's rows, the registry's columns come first and the hospital's
// after the row's own.
const std::vector<std::string> kRegistryColumns = {"TIP_STAC", "LPU", "DATE_END", "XMLREP"};
const std::vector<std::string> kHospitalColumns = {"LPU_MCOD", "UR_KSG"};

// The nosology flag of a main diagnosis: that of the first row, by code, whose
// code begins with it. The index of the codes gives no start for a code
// known only per row, so the engine walks the codes from the first up to a
// match: once for each main diagnosis of the cursor, not for each stay (as
// a subquery of the cursor, some 10K instructions a stay with no codes
// at all). The parameter is the width and character set of
// MTL.STAC_DIAG, as the column was where it was compared.
constexpr const char* kAstheniaColumn = "IS_ASTENIA_KSG";
constexpr const char* kAsthenia =
    "select first 1 n.is_astenia_ksg from nozolog n\n"
    "where char_length(trim(cast(:diag as varchar(7)))) > 0 and n.mkb starting with trim(cast(:diag as varchar(7)))\n"
    "order by n.mkb";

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
    for (const auto& [first, last] : scope.cases)
        for (const auto& row : query.set("first", first).set("last", last).all())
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

// The nosology flag of each main diagnosis asked; null where no code fits
// (and for a stay without one, or with blanks alone).
class AstheniaFlags {
public:
    explicit AstheniaFlags(db::Transaction& transaction)
        : query_(transaction, kAsthenia, "Расчёт стоимости лечения")
    {
    }

    db::Value of(const std::optional<std::string>& diag)
    {
        if (!diag || diag->find_first_not_of(' ') == std::string::npos)
            return {}; // no code begins with nothing
        const auto known = flags_.find(*diag);
        if (known != flags_.end())
            return known->second;
        const auto row = query_.set("diag", *diag).maybeOne();
        return flags_.emplace(*diag, row ? row->at(0) : db::Value()).first->second;
    }

private:
    db::Statement query_;
    std::unordered_map<std::string, db::Value> flags_;
};

} // namespace

CursorRegistries cursorRegistries(db::Transaction& transaction, const std::array<std::int32_t, 4>& repns)
{
    db::Statement query(transaction, kRegistries, "Расчёт стоимости лечения");
    for (std::size_t i = 0; i < repns.size(); ++i)
        query.set("repn" + std::to_string(i + 1), repns[i]);
    CursorRegistries registries;
    for (const auto& row : query.all()) {
        auto& values = registries[row["REPN"].toInt()];
        for (const auto* columns : {&kRegistryColumns, &kHospitalColumns})
            for (const auto& column : *columns)
                values.push_back(row[column]);
    }
    return registries;
}

db::PackedRows withStayColumns(db::Transaction& transaction, const db::PackedRows& read, const CursorScope& scope)
{
    std::unordered_map<std::int64_t, std::vector<StayDiagnosis>> diagnoses;
    for (const auto& row : diagnosesIn(transaction, scope.stays))
        diagnoses[row["MTL_ID"].toInt()].push_back({row["DIAG"].optText(), row["STATUS"].optInt()});
    const auto counts = oncologyCounts(transaction, scope);
    const auto profiles = bedProfiles(transaction);
    const auto fractions = firstFractions(transaction, scope);
    AstheniaFlags asthenia(transaction);
    static const std::vector<StayDiagnosis> none;
    static const std::vector<db::Value> noCounts(kOncologyColumns.size(), db::Value(0));
    db::PackedRows rows;
    std::shared_ptr<const db::Columns> columns;
    for (auto walk = read.walk(); walk.next();) {
        const db::Row& row = walk.row();
        if (!columns) {
            // The row's own columns but its first, CASE_REPN.
            auto names = kRegistryColumns;
            names.insert(names.end(), row.columns().begin() + 1, row.columns().end());
            names.insert(names.end(), kHospitalColumns.begin(), kHospitalColumns.end());
            names.emplace_back(kAstheniaColumn);
            names.insert(names.end(), kFlagColumns.begin(), kFlagColumns.end());
            names.insert(names.end(), kOncologyColumns.begin(), kOncologyColumns.end());
            names.insert(names.end(), kLookedUpColumns.begin(), kLookedUpColumns.end());
            columns = std::make_shared<const db::Columns>(std::move(names));
        }
        std::vector<db::Value> values;
        values.reserve(columns->size());
        const auto& registry = scope.registries.at(row.at(0).toInt());
        const auto hospital = registry.begin() + static_cast<std::ptrdiff_t>(kRegistryColumns.size());
        values.insert(values.end(), registry.begin(), hospital);
        for (std::size_t i = 1; i < row.size(); ++i)
            values.push_back(row.at(i));
        values.insert(values.end(), hospital, registry.end());
        values.push_back(asthenia.of(row["STAC_DIAG"].optText()));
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

} // namespace quorin::costing
