#include "reception/DoctorProfileAct.h"

#include "common/TextUtils.h"
#include "platform/db/Statement.h"
#include "reception/CasesToMend.h"

#include <string>

namespace quorin::reception {

namespace {

// A row per stay of the registry without a doctor's code or without the
// federal profile the XML output would write for it (the output's own
// look-up: the stay's PR_FED, else its bed profile's on the discharge day),
// by case and stay. The registry's stays are read through MTL_REPN and their
// cases by their keys: the outer join fixes that order whatever the index
// statistics say, where the engine would read every stay of the database. A
// stay is of its case's registry, which is asked all the same.
constexpr const char* kStaysWithoutDoctorOrProfile =
    "select * from (select s.id_ill, s.nomib, s.family, m.nom_mtl, m.vr_fio, m.profile,\n"
    "    iif(trim(coalesce(m.iddokt, '')) = '', 1, 0) no_doctor,\n"
    "    iif(m.pr_fed is null and not exists (select 1 from profil_bed pb\n"
    "        join fed_to_vidir f on f.kod_new = pb.id_mp\n"
    "        where pb.bed_id = m.profil_bed and f.kod_old = m.pr_oms and pb.datebeg <= s.out_stac\n"
    "          and (pb.dateend >= s.out_stac or pb.dateend is null)), 1, 0) no_profile\n"
    "  from mtl m left join stacion s on s.id_ill = m.id_ill\n"
    "  where m.repn = :repn and s.repn = :repn) t\n"
    "where t.no_doctor = 1 or t.no_profile = 1\n"
    "order by t.id_ill, t.nom_mtl";

// The package's value as the act names it; a name in quotes, since it may
// end with a full stop.
std::string packageValue(const db::Value& value, bool quoted)
{
    const std::string text = value.isNull() ? "" : common::trimText(value.toText());
    if (text.empty())
        return "(пусто)";
    return quoted ? "«" + text + "»" : text;
}

// What one stay lacks.
std::string missing(const db::Row& m)
{
    const std::string who = "МТЛ " + m["NOM_MTL"].toText();
    std::string text;
    if (m["NO_DOCTOR"].toInt() == 1)
        text += who + ": нет врача в справочнике (VRACHI) для VR_FIO " + packageValue(m["VR_FIO"], true) + ". ";
    if (m["NO_PROFILE"].toInt() == 1)
        text += who + ": нет федерального профиля (FED_TO_VIDIR) для профиля " + packageValue(m["PROFILE"], false) +
                ". ";
    return text;
}

} // namespace

void listStaysWithoutDoctorOrProfile(ReceptionContext& ctx, std::int32_t repn)
{
    if (ctx.request.role != common::Role::Hospital)
        return;
    db::Statement q(ctx.expertise(), kStaysWithoutDoctorOrProfile, "Движения без врача или федерального профиля");
    writeCasesToMend(ctx.act,
                     "Обнаружены случаи без кода врача (VRACHI) или федерального профиля (FED_TO_VIDIR); "
                     "исправьте их до отправки:",
                     q.set("repn", repn).all(), [](const db::Row&) { return std::string(); }, missing);
}

} // namespace quorin::reception
