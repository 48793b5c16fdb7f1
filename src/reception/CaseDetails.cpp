#include "reception/CaseDetails.h"

#include "platform/db/Row.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

namespace quorin::reception {

namespace {

// The case's figures over all its stays: the statement for one stay asks
// for them, the half's read counts them from the stays it reads.
const char* const kIsNeedOncoFile =
    "iif(((r.oplat <> 6) and (select sum(m1.mtl_onco_status) from mtl m1 where m1.id_ill=s.id_ill and m1.oplat<>6) > 0), 1, 0)";
const char* const kCntSameOplat = "(select count(*) from mtl m where m.id_ill=s.id_ill and m.oplat = r.oplat)";
const char* const kHasVidmtl1 = "iif(exists(select v.id from mtl v where v.id_ill=s.id_ill and v.vidmtl=1), 1, 0)";

// The checks read these columns alone, of what the whole rows of the case and
// the stay (s.*, m.*) would give: each is taken from where such a row would
// give it first, the case before the stay. The case's figures are given.
std::string columns(const std::string& isNeedOncoFile, const std::string& cntSameOplat, const std::string& hasVidmtl1)
{
    return "select s.id_ill, m.nom_mtl, s.in_stac, s.out_stac, s.vpolis, s.f_docs, s.vozrastm, s.DOCDATE, s.DOCORG, s.onco_sluch, \n"
           "       m.startd, m.finish, m.intensiv, m.prvs, m.c_zab, m.mtl_onco_status, \n"
           "       coalesce(pr.family,\"\") pr_fam, coalesce(pr.name,\"\") pr_name, coalesce(pr.father,\"\") pr_father, \n"
           "       r.date_beg, r.date_end, m.oplat MTL_OPLAT, p.bed_name, sp.specname, r.xmlrep, \n"
           "       " + isNeedOncoFile + " isNeedOncoFile,\n"
           "       iif(trim(coalesce(m.iddokt,\"\")) = \"\" and trim(coalesce(m.vr_fio,\"\")) in (\"\", \"0\"), 1, 0) noDoctInMTL, \n"
           "       iif(exists(select o.id from operat o where o.id_ill=s.id_ill and o.nom_mtl=m.nom_mtl and                                                \n"
           "                        ((coalesce(o.prvs,0) = 0) or ( trim(coalesce(o.iddokt,\"\")) = \"\" and trim(coalesce(o.fio,\"\")) = \"\" ))), 1, 0) noUslPRVS, \n"
           "       m.TAL_D TAL_D_MTL, m.TAL_NUM TAL_NUM_MTL, m.TAL_P TAL_P_MTL, trim(s.d_seria) doc_seria, trim(s.d_nomber) doc_nomber, " + cntSameOplat + " cnt_same_oplat,\n"
           "       trim(s.seria) SPOLIS, trim(s.number) NPOLIS,\n"
           "       " + hasVidmtl1 + " HAS_VIDMTL1";
}

const char* const kVidmtl1Sql = "SELECT VIDMTL FROM MTL\nWHERE ID_ILL=:p_ID_ILL and VIDMTL=1";

// The stay's own profile and specialty, the last joins.
const char* const kProfileAndSpecialty =
    "left JOIN PROFIL_BED p on p.bed_id=m.profil_bed and p.id_mp=m.pr_fed and p.old_bed=m.profile and (r.date_beg between p.datebeg and coalesce(p.dateend, \"31.12.9999\"))\n"
    "left join spr_speciality sp on sp.code_spec = m.prvs and (r.date_beg between sp.datebeg and coalesce(sp.dateend, \"31.12.9999\"))\n";

// One stay.
const std::string kStaySql = columns(kIsNeedOncoFile, kCntSameOplat, kHasVidmtl1) +
                             "\nfrom STACION s                             \n"
                             "left join parents pr on pr.id_ill=s.id_ill \n"
                             "join reports r on r.repn=s.repn            \n"
                             "join lpu l on l.id=r.lpu                   \n"
                             "left JOIN MTL m on s.id_ill=m.id_ill       \n" +
                             kProfileAndSpecialty + "where s.id_ill = :id_ill and m.nom_mtl = :nom_mtl";

// Every stay of the registries' cases: each registry and its hospital read
// once by their keys, then its cases through its own index, and as in the
// statement for one stay, the case's representatives, its stays, their
// profile and specialty, each read by its keys in the order the engine keeps
// them. The outer joins fix that order, so a stay's first row here is its
// first row there; the conditions keep the rows the inner joins kept. Each
// stay of a case comes, for the case's figures, with its key, its kind and
// the registry's payment kind after the columns of the statement for one
// stay. The registry list follows "in".
const std::string kHalfSql = columns("0", "0", "0") +
                             ", m.id STAY_ID, m.vidmtl STAY_VIDMTL, r.oplat REGISTRY_OPLAT\n"
                             "from reports r\n"
                             "left join lpu l on l.id=r.lpu\n"
                             "left join STACION s on s.repn=r.repn\n"
                             "left join parents pr on pr.id_ill=s.id_ill\n"
                             "left JOIN MTL m on s.id_ill=m.id_ill\n" +
                             kProfileAndSpecialty +
                             "where l.id is not null and s.id_ill is not null and m.id is not null and r.repn in ";
constexpr std::size_t kHelpers = 3;

// The case's figures as the statement for one stay computes them from all
// the case's stays (NULLs as SQL takes them), from the rows of the case.
struct CaseFigures {
    std::int64_t isNeedOncoFile = 0;
    std::int64_t cntSameOplat = 0;
    std::int64_t hasVidmtl1 = 0;

    explicit CaseFigures(const std::vector<db::Row>& rows)
    {
        std::vector<std::int64_t> seen;
        std::optional<std::int64_t> oncoSum;
        for (const db::Row& row : rows) {
            const std::int64_t stay = row["STAY_ID"].toInt();
            if (std::find(seen.begin(), seen.end(), stay) != seen.end())
                continue;
            seen.push_back(stay);
            const auto oplat = row["MTL_OPLAT"].optInt();
            const auto status = row["MTL_ONCO_STATUS"].optInt();
            if (oplat && *oplat != 6 && status)
                oncoSum = oncoSum.value_or(0) + *status;
            const auto registryOplat = row["REGISTRY_OPLAT"].optInt();
            if (oplat && registryOplat && *oplat == *registryOplat)
                ++cntSameOplat;
            if (row["STAY_VIDMTL"].optInt() == 1)
                hasVidmtl1 = 1;
        }
        const auto registryOplat = rows.front()["REGISTRY_OPLAT"].optInt();
        isNeedOncoFile = registryOplat && *registryOplat != 6 && oncoSum && *oncoSum > 0 ? 1 : 0;
    }
};

bool before(std::int32_t idIll, std::int32_t nomMtl, std::int32_t otherIdIll, std::int32_t otherNomMtl)
{
    return std::tie(idIll, nomMtl) < std::tie(otherIdIll, otherNomMtl);
}

} // namespace

CaseDetails::CaseDetails(db::Transaction& expertise)
    : expertise_(expertise), stay_(expertise, kStaySql, "Проверка ошибок: данные случая"),
      vidmtl1_(expertise, kVidmtl1Sql, "Проверка ошибок: МТЛ вида 1")
{
}

void CaseDetails::read(const std::vector<std::int32_t>& registries)
{
    if (registries.empty())
        return;
    db::Statement half(expertise_, kHalfSql + "(" + db::numberedParams("repn", registries.size()) + ")",
                       "Проверка ошибок: данные случаев");
    db::bindNumbered(half, "repn", registries);
    // A case's rows follow one another: each is kept once the case's figures
    // are known.
    std::vector<db::Row> ofCase;
    std::shared_ptr<const db::Columns> kept;
    std::size_t isNeedOncoFile = 0, cntSameOplat = 0, hasVidmtl1 = 0;
    const auto keep = [&] {
        if (ofCase.empty())
            return;
        const CaseFigures figures(ofCase);
        for (const db::Row& row : ofCase) {
            if (row["NOM_MTL"].isNull())
                continue;
            if (!kept) {
                const auto& names = row.columns();
                kept = std::make_shared<const db::Columns>(
                    std::vector<std::string>(names.begin(), names.end() - kHelpers));
                isNeedOncoFile = static_cast<std::size_t>(kept->find("ISNEEDONCOFILE", 0));
                cntSameOplat = static_cast<std::size_t>(kept->find("CNT_SAME_OPLAT", 0));
                hasVidmtl1 = static_cast<std::size_t>(kept->find("HAS_VIDMTL1", 0));
            }
            std::vector<db::Value> values;
            values.reserve(kept->size());
            for (std::size_t i = 0; i < kept->size(); ++i)
                values.push_back(row.at(i));
            values[isNeedOncoFile] = figures.isNeedOncoFile;
            values[cntSameOplat] = figures.cntSameOplat;
            values[hasVidmtl1] = figures.hasVidmtl1;
            const db::Row detail(kept, std::move(values));
            keys_.push_back({static_cast<std::int32_t>(row["ID_ILL"].toInt()),
                             static_cast<std::int32_t>(row["NOM_MTL"].toInt()),
                             static_cast<std::uint32_t>(rows_.size()), figures.hasVidmtl1 == 1});
            rows_.add(detail);
        }
        ofCase.clear();
    };
    for (half.open(); half.next();) {
        if (!ofCase.empty() && ofCase.front()["ID_ILL"] != half.row()["ID_ILL"])
            keep();
        ofCase.push_back(half.row());
    }
    keep();
    // A stay's rows follow one another, its first one first.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return before(a.idIll, a.nomMtl, b.idIll, b.nomMtl); });
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const Key& a, const Key& b) { return a.idIll == b.idIll && a.nomMtl == b.nomMtl; }),
                keys_.end());
    walk_.emplace(rows_.walk());
}

std::optional<db::Row> CaseDetails::of(const db::Value& idIll, const db::Value& nomMtl)
{
    const auto id = idIll.optInt();
    const auto nom = nomMtl.optInt();
    if (id && deleted_.count(static_cast<std::int32_t>(*id)))
        return std::nullopt;
    if (id && nom && walk_) {
        const auto i = static_cast<std::int32_t>(*id);
        const auto n = static_cast<std::int32_t>(*nom);
        const auto found = firstKey(i, n);
        if (found != keys_.end() && found->idIll == i && found->nomMtl == n)
            return walk_->at(found->position);
    }
    stay_.set("id_ill", idIll).set("nom_mtl", nomMtl);
    stay_.open();
    std::optional<db::Row> first;
    if (stay_.next())
        first = stay_.row();
    stay_.close();
    return first;
}

bool CaseDetails::hasVidmtl1(std::int32_t idIll)
{
    if (deleted_.count(idIll))
        return false;
    // Any stay of the case tells.
    if (const auto found = firstKey(idIll, std::numeric_limits<std::int32_t>::min());
        found != keys_.end() && found->idIll == idIll)
        return found->vidmtl1;
    return !vidmtl1_.set("p_ID_ILL", idIll).all().empty();
}

std::vector<CaseDetails::Key>::const_iterator CaseDetails::firstKey(std::int32_t idIll, std::int32_t nomMtl) const
{
    return std::lower_bound(keys_.begin(), keys_.end(), Key{idIll, nomMtl, 0}, [](const Key& a, const Key& b) {
        return before(a.idIll, a.nomMtl, b.idIll, b.nomMtl);
    });
}

} // namespace quorin::reception
