#include "reception/CaseDetails.h"

#include "platform/db/Row.h"
#include "platform/db/SqlParams.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>

namespace quorin::reception {

namespace {

// The checks read these columns alone, of what the whole rows of the case and
// the stay (s.*, m.*) would give: each is taken from where such a row would
// give it first, the case before the stay.
const char* const kColumns =
    "select s.id_ill, m.nom_mtl, s.in_stac, s.out_stac, s.vpolis, s.f_docs, s.vozrastm, s.DOCDATE, s.DOCORG, s.onco_sluch, \n"
    "       m.startd, m.finish, m.intensiv, m.prvs, m.c_zab, m.mtl_onco_status, \n"
    "       coalesce(pr.family,\"\") pr_fam, coalesce(pr.name,\"\") pr_name, coalesce(pr.father,\"\") pr_father, \n"
    "       r.date_beg, r.date_end, m.oplat MTL_OPLAT, p.bed_name, sp.specname, r.xmlrep, \n"
    "       iif(((r.oplat <> 6) and (select sum(m1.mtl_onco_status) from mtl m1 where m1.id_ill=s.id_ill and m1.oplat<>6) > 0), 1, 0) isNeedOncoFile,\n"
    "       iif(trim(coalesce(m.iddokt,\"\")) = \"\" and trim(coalesce(m.vr_fio,\"\")) in (\"\", \"0\"), 1, 0) noDoctInMTL, \n"
    "       iif(exists(select o.id from operat o where o.id_ill=s.id_ill and o.nom_mtl=m.nom_mtl and                                                \n"
    "                        ((coalesce(o.prvs,0) = 0) or ( trim(coalesce(o.iddokt,\"\")) = \"\" and trim(coalesce(o.fio,\"\")) = \"\" ))), 1, 0) noUslPRVS, \n"
    "       m.TAL_D TAL_D_MTL, m.TAL_NUM TAL_NUM_MTL, m.TAL_P TAL_P_MTL, trim(s.d_seria) doc_seria, trim(s.d_nomber) doc_nomber, (select count(*) from mtl m where m.id_ill=s.id_ill and m.oplat = r.oplat) cnt_same_oplat,\n"
    "       trim(s.seria) SPOLIS, trim(s.number) NPOLIS,\n"
    "       iif(exists(select v.id from mtl v where v.id_ill=s.id_ill and v.vidmtl=1), 1, 0) HAS_VIDMTL1\n";

const char* const kVidmtl1Sql = "SELECT VIDMTL FROM MTL\nWHERE ID_ILL=:p_ID_ILL and VIDMTL=1";

// The stay's own profile and specialty, the last joins.
const char* const kProfileAndSpecialty =
    "left JOIN PROFIL_BED p on p.bed_id=m.profil_bed and p.id_mp=m.pr_fed and p.old_bed=m.profile and (r.date_beg between p.datebeg and coalesce(p.dateend, \"31.12.9999\"))\n"
    "left join spr_speciality sp on sp.code_spec = m.prvs and (r.date_beg between sp.datebeg and coalesce(sp.dateend, \"31.12.9999\"))\n";

// One stay.
const std::string kStaySql = std::string(kColumns) +
                             "from STACION s                             \n"
                             "left join parents pr on pr.id_ill=s.id_ill \n"
                             "join reports r on r.repn=s.repn            \n"
                             "join lpu l on l.id=r.lpu                   \n"
                             "left JOIN MTL m on s.id_ill=m.id_ill       \n" +
                             kProfileAndSpecialty + "where s.id_ill = :id_ill and m.nom_mtl = :nom_mtl";

// Every stay of the registries' cases, reached through the registries' own
// index: the outer joins fix the order of the statement for one stay (the
// case, its representatives, its registry and hospital, its stays, their
// profile and specialty, each read by its keys in the order the engine keeps
// them), so a stay's first row here is its first row there; the conditions
// keep the rows the inner joins kept. The registry list follows "in".
const std::string kHalfSql = std::string(kColumns) +
                             "from STACION s\n"
                             "left join parents pr on pr.id_ill=s.id_ill\n"
                             "left join reports r on r.repn=s.repn\n"
                             "left join lpu l on l.id=r.lpu\n"
                             "left JOIN MTL m on s.id_ill=m.id_ill\n" +
                             kProfileAndSpecialty +
                             "where r.repn is not null and l.id is not null and m.nom_mtl is not null and s.repn in ";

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
    for (half.open(); half.next();) {
        const db::Row& row = half.row();
        keys_.push_back({static_cast<std::int32_t>(row["ID_ILL"].toInt()),
                         static_cast<std::int32_t>(row["NOM_MTL"].toInt()),
                         static_cast<std::uint32_t>(rows_.size()), row["HAS_VIDMTL1"].toInt() == 1});
        rows_.add(row);
    }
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
