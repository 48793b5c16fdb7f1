#include "reception/FederalCodesAct.h"

#include "platform/db/Statement.h"
#include "reception/CasesToMend.h"

#include <string>

namespace quorin::reception {

namespace {

// A row per stay of the registry whose own federal code or whose case's is
// empty, by case and stay. The registry's stays are read through MTL_REPN
// first and their cases by their keys: the outer join fixes that order
// whatever the index statistics say, where the engine would read every stay
// of the database. A stay is of its case's registry, which is asked all the
// same.
constexpr const char* kCasesWithoutFederalCodes =
    "select s.id_ill, s.nomib, s.family, s.sres_lechen, s.sishod_lece, s.ishod, s.rslt,\n"
    "  m.nom_mtl, m.res_lechen, m.ishod_lece, m.ishod m_ishod, m.rslt m_rslt\n"
    "from mtl m left join stacion s on s.id_ill = m.id_ill\n"
    "where m.repn = :repn and s.repn = :repn and\n"
    "  (s.ishod is null or s.rslt is null or m.ishod is null or m.rslt is null)\n"
    "order by s.id_ill, m.nom_mtl";

std::string packageCode(const db::Value& code)
{
    return code.isNull() ? "(пусто)" : code.toText();
}

// What is missing of one case or stay, after `who` ("Случай", "МТЛ 1").
std::string missingCodes(const std::string& who, const db::Value& ishod, const db::Value& resLechen,
                         const db::Value& rslt, const db::Value& ishodLece)
{
    std::string text;
    if (ishod.isNull())
        text += who + ": нет федерального исхода (ISHOD) для кода результата лечения " + packageCode(resLechen) +
                ". ";
    if (rslt.isNull())
        text += who + ": нет федерального результата (RSLT) для кода исхода лечения " + packageCode(ishodLece) +
                ". ";
    return text;
}

} // namespace

void listCasesWithoutFederalCodes(ReceptionContext& ctx, std::int32_t repn)
{
    if (ctx.request.role != common::Role::Hospital)
        return;
    db::Statement q(ctx.expertise(), kCasesWithoutFederalCodes, "Случаи без федеральных кодов результата и исхода");
    writeCasesToMend(
        ctx.act,
        "Обнаружены случаи без федерального кода результата или исхода лечения (ISHOD_FED, RESULT_FED); "
        "исправьте их до отправки:",
        q.set("repn", repn).all(),
        [](const db::Row& c) {
            return missingCodes("Случай", c["ISHOD"], c["SRES_LECHEN"], c["RSLT"], c["SISHOD_LECE"]);
        },
        [](const db::Row& m) {
            return missingCodes("МТЛ " + m["NOM_MTL"].toText(), m["M_ISHOD"], m["RES_LECHEN"], m["M_RSLT"],
                                m["ISHOD_LECE"]);
        });
}

} // namespace quorin::reception
