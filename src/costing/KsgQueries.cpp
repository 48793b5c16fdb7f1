/*
 * Assembles the SQL text of the KSG grouping of a ward stay and runs none of it. One query reads
 * the stay's services with their coefficients, one finds the KSG rules that fit the stay, and one
 * finds the accompanying-disease coefficients from bound diagnoses. They share small builders of
 * conditions, so a rule about a diagnosis is written once for the places that use it. The values
 * of a stay stay named parameters; the text varies with the version, the cost column and the
 * lengths of the bound lists.
 */
#include "costing/KsgQueries.h"

#include "costing/DiagStatus.h"

namespace quorin::costing {
namespace {

std::string status(DiagStatus s)
{
    return std::to_string(static_cast<int>(s));
}

// Becomes "(22,23)", ready to follow `in`. It is built at program start, so the service query,
// whose text is kept from its first use, must not be asked for before that.
const std::string kSecondary = "(" + status(DiagStatus::complication) + "," + status(DiagStatus::accompanying) + ")";

// Parameters inside an expression are described with the expression's width
// (a substring of one character, a list of criteria as wide as their column):
// each is cast to the width of the value it carries. 10 holds every
// diagnosis code, 250 the criteria of a stay (MTL.CRITERIES).
constexpr const char* kMkb = "cast(:MKB as varchar(10))";
constexpr const char* kCriterionWidth = "250";
// DIAGS.DIAG, the stay's secondary diagnoses.
constexpr const char* kDiagWidth = "10";

// The accompanying-disease coefficients that fit a stay of age :vozr
// discharged in the month :dbeg to :dend: by a secondary diagnosis of the
// stay (cf.mkb in `diagnoses`), or a group rule by its first three characters
// (cf.mkb in `heads`).
std::string copKfFits(const std::string& diagnoses, const std::string& heads)
{
    // An empty age bound counts as 0 or 150, and the rule must be valid for the whole month, not a
    // part of it. A diagnosis E11.9 fits a rule E11.9 directly, but a rule E11 only when that rule
    // has grp=1, through the head "E11". Both arguments must be complete bracketed lists or
    // subqueries, as they follow `in`. The `or` is bracketed, so the text can stand after `on` or
    // `where`.
    return "(:vozr between coalesce(cf.vozr_min, 0) and coalesce(cf.vozr_max, 150)) and "
           "cf.dbeg<=:dbeg and (cf.dend>=:dend or cf.dend is null) and\n"
           "((cf.mkb in " + diagnoses + ") or\n(cf.grp=1 and cf.mkb in " + heads + "))";
}

// The outer joins keep the stay's row even when it has no service to show; the columns of t are
// then null. A service is kept when it has a tariff or at least one rule, and `count(distinct
// g.id)` stops the other joins from inflating the rule count. Grouping by rec_ksg gives a service
// one row per distinct rec_ksg it leads to, and several fitting accompanying coefficients multiply
// the rows again, so a caller must not take a row for a service.
std::string serviceQuery(KsgVersion version)
{
    const bool v2021 = version == KsgVersion::v2021;
    // The subquery t2 finds paired operations within one grp of a stay. Two services with sgr 1
    // and 2 take the coefficient npr 10; two operations with sgr 0, or one with multi above 1,
    // take npr 11. It is joined by the stay and not by the service, so all services of the stay
    // carry the coefficient, and a stay with both kinds gets its rows twice. Without a pair the
    // factor is 1. The 2021 version takes the coefficient valid at :dend.
    return std::string("select distinct m.id mid, m.stan_obsl, m.stan_lecen, m.pr_oms, ") +
           (v2021 ? "m.profil_bed, " : "") +
           "cf.kf copkf, t.id, trim(t.uslug) uslug, t.cost USLcost,\n"
           "t.date_oper, t.anaesthes, npr, coalesce(koef, 1) usl_koef, t.g_cnt, t.type, t.subtype, t.IS_HIR_KSG "
           "from mtl m\n"
           "left join\n"
           "(select k.rec_ksg, o.id, o.id_ill, o.nom_mtl, o.uslug, o.date_oper, o.anaesthes, "
           "coalesce(k.IS_HIR_KSG, 0) IS_HIR_KSG, uc.cost, u.type, u.subtype, "
           "CAST(count(distinct g.id) AS INTEGER) g_cnt from operat o\n"
           "left join spr_ksg_group g on g.uslug=o.uslug and g.ts=:ts and g.dbeg<=:dbeg and "
           "(g.dend>=:dend or g.dend is null)\n"
           "left join spr_ksg k on k.ts=g.ts and k.ksg_id=g.ksg_id and k.dbeg<=:dbeg and "
           "(k.dend>=:dend or k.dend is null)\n"
           "left join usl_cost uc on uc.uslug=trim(o.uslug) and uc.ts=:ts and uc.dbeg<=:dbeg and "
           "(uc.dend>=:dend or uc.dend is null)\n"
           "left join SPR_USLUG u on (u.uslug = o.uslug) and "
           "(cast(:dend as date) between u.date_beg and coalesce(u.date_end, \"31.12.9999\"))\n"
           "where coalesce(o.npl,0)=0\n"
           "group by k.rec_ksg, o.id, o.id_ill, o.nom_mtl, o.uslug, o.date_oper, o.anaesthes, k.IS_HIR_KSG, "
           "uc.cost, u.type, u.subtype\n"
           "having (uc.cost is not null) or (CAST(count(distinct g.id) AS INTEGER)>0)) t "
           "on t.id_ill=m.id_ill and t.nom_mtl=m.nom_mtl\n"
           "left join\n"
           "(select distinct o1.id_ill, o1.nom_mtl, us.grp, us.sgr, kf.npr, kf.zkoeff koef from operat o1\n"
           "join usl_group us on us.uslug=o1.uslug and us.ts=:ts and us.dbeg<=:dbeg and "
           "(us.dend>=:dend or us.dend is null) and\n"
           "exists(select * from operat o2\n"
           "join usl_group us2 on us2.uslug=trim(o2.uslug) and "
           "cast(:dend as date) between us2.dbeg and coalesce(us2.dend, \"31.12.9999\")\n"
           "where o1.id_ill = o2.id_ill and o1.nom_mtl = o2.nom_mtl and\n"
           "us.grp = us2.grp and\n"
           "(((us.sgr = 0) and (us2.sgr = 0) and ((o1.id <> o2.id) or (o1.multi > 1))) or\n"
           "(((us.sgr > 0) and (us2.sgr > 0)) and (us.sgr <> us2.sgr))))\n"
           // The coefficient of 2019 is the one valid on the service's date.
           "join koeff kf on kf.npr = iif(us.sgr > 0, 10, 11) and " +
           (v2021 ? ":dend" : "o1.date_oper") +
           " between kf.datebeg and coalesce(kf.dateend, \"31.12.9999\")) t2 "
           "on t2.id_ill = m.id_ill and t2.nom_mtl = m.nom_mtl\n"
           "left join cop_kf cf on " +
           copKfFits("(select d.diag from diags d where d.mtl_id=:mtl_id and d.status in " + kSecondary + ")",
                     "(select substring(d.diag from 1 for 3) from diags d where d.mtl_id=:mtl_id and d.status in " +
                         kSecondary + ")") +
           "\n"
           "where m.id_ill=:id_ill and m.nom_mtl=:nom_mtl\n"
           "order by t.rec_ksg, t.id";
}

// A secondary diagnosis of the stay against a rule's diagnosis column: the
// code itself, or a range of 7 or more characters.
std::string diagnosisFits(const std::string& diag, const std::string& column)
{
    // A range has to be written like C00-C97: the lower number is read from characters 2 and 3,
    // the upper from 6 and 7, and the letter from the first bound alone. C50.1 gives C and 50,
    // which lies between 0 and 97, so it fits. The numbers are cast to integers, so characters
    // there that are no digits make the statement fail.
    return "((" + diag + " = " + column + ") or ((char_length(" + column + ") > 6) and\n" +
           "((substring(" + diag + " from 1 for 1) = substring(" + column + " from 1 for 1)) and\n" +
           "(cast((substring(" + diag + " from 2 for 2)) as integer) >= cast((substring(" + column +
           " from 2 for 2)) as integer)) and\n" +
           "(cast((substring(" + diag + " from 2 for 2)) as integer) <= cast((substring(" + column +
           " from 6 for 2)) as integer)))))";
}

// Whether one of the stay's diagnoses bound as name1 to nameN fits the
// column; false without any.
std::string anyDiagnosisFits(std::size_t count, const std::string& name, const std::string& column)
{
    // An always false condition keeps the surrounding `or` chain valid, where empty brackets would
    // be a syntax error.
    if (count == 0)
        return "(1 = 0)";
    std::string fits;
    for (std::size_t i = 1; i <= count; ++i)
        fits += (i > 1 ? " or\n" : "") +
                diagnosisFits("cast(:" + name + std::to_string(i) + " as varchar(" + kDiagWidth + "))", column);
    return "(" + fits + ")";
}

} // namespace

const std::string& ksgServiceQuery(KsgVersion version)
{
    // Both texts are built once, at the first call for their line, and live until the program
    // ends, so callers may keep the reference.
    static const std::string v2019 = serviceQuery(KsgVersion::v2019);
    static const std::string v2021 = serviceQuery(KsgVersion::v2021);
    return version == KsgVersion::v2021 ? v2021 : v2019;
}

// Uses the same conditions as the service query, with bound values in place of its subqueries on
// DIAGS; a change to copKfFits therefore reaches both. A count of 0 would produce `in ()`, which
// is no valid SQL.
std::string ksgCopKfQuery(std::size_t diagnoses)
{
    std::string list;
    std::string heads;
    for (std::size_t i = 1; i <= diagnoses; ++i) {
        const std::string diag = "cast(:" + std::string(kCopDiagnosisParam) + std::to_string(i) + " as varchar(" +
                                 kDiagWidth + "))";
        list += (i > 1 ? ", " : "") + diag;
        heads += (i > 1 ? ", " : "") + ("substring(" + diag + " from 1 for 3)");
    }
    return "select distinct cf.kf from cop_kf cf where " + copKfFits("(" + list + ")", "(" + heads + ")");
}

std::string ksgCriterionParam(std::size_t i)
{
    return kCriterionParam + std::to_string(i);
}

// The text depends on the three list lengths, so the caller must bind exactly as many values,
// numbered from 1, as it passed here. The cost column is spliced into the text, in the select list
// and the ordering, because a column name cannot be a parameter.
std::string ksgCandidateQuery(KsgVersion version, std::string_view costColumn, std::size_t criteria,
                              std::size_t complications, std::size_t secondaries)
{
    const bool v2021 = version == KsgVersion::v2021;
    const std::string column(costColumn);
    const std::string mkb = kMkb;
    std::string criteriaFragment;
    // Without criteria the fragment stays empty and only rules with no criterion remain. With two
    // it reads `or (G.CRITERIA_CODE in (...criterion1..., ...criterion2...))`, beside those same
    // rules.
    if (criteria > 0) {
        criteriaFragment = " or (G.CRITERIA_CODE in (";
        for (std::size_t i = 1; i <= criteria; ++i)
            criteriaFragment += (i > 1 ? ", " : "") + std::string("cast(:") + ksgCriterionParam(i) + " as varchar(" +
                                kCriterionWidth + "))";
        criteriaFragment += "))";
    }
    // An empty rule column sets no condition. A two-character G.MKB fits by its first letter, a
    // longer range as C00-C97 does. Age groups 1, 2, 3 and 6 fit an equal rule; rules 4 and 5 also
    // take lower groups, so group 2 fits rule 5. Fractions such as fr06-10 are read from
    // characters 3-4 and the last two, so 7 fits, and a null count is 0. A rule with both
    // COMPLIC_MKB and DOP_MKB needs just one to fit. A KSG without a cost row stays, with a null
    // COST.
    return "select G.LOS, G.KSG_ID, G.MKB, trim(G.USLUG) USLUG, G.DOP_MKB, G.CRITERIA_CODE, g.fractions, "
           "KP.KOD_OBL, KC." +
           column + " COST, ST.STAGE, st.ksg eco_ksg,\n" +
           (v2021 ? "ST.COST as STAGE_COST, ST.KV, K.GR, K.SGR, GF.KF, coalesce(GF.KSG_ORDER, 0) KSG_ORDER, "
                    "K.OVSHORT, K.OVLONG, K.REC_KSG, coalesce(k.IS_HIR_KSG, 0) IS_HIR_KSG,\n"
                    "iif (K.OPLAT = 7 or\n"
                  : "ST.COST as STAGE_COST, ST.KV, K.GR, K.SGR, GF.KF, K.OVSHORT, K.OVLONG, K.REC_KSG, "
                    "coalesce(k.IS_HIR_KSG, 0) IS_HIR_KSG,\n"
                    "iif ((coalesce(g.criteria_code, \"\") starting with \"rb\") or\n") +
           "(g.los = 1) or\n"
           "((g.mkb in (\"L08.0\", \"L26\", \"L27.0\", \"L27.2\")) and (g.vozr = 1)), 1, 0) priority\n"
           // The rules first, then their KSG by its key: the outer join fixes
           // that order, where recomputed index statistics read every KSG
           // for each stay; the KSG's key in the conditions keeps only the
           // rows the inner join kept.
           "from SPR_KSG_GROUP G\n"
           "left join SPR_KSG K on K.KSG_ID = G.KSG_ID and\n"
           "K.TS = G.TS and\n"
           "K.DBEG <= :DBEG and\n"
           "(K.DEND >= :DEND or K.DEND is null)\n"
           "left join KSG16_POLITRAVM KP on (KP.MKB like '%,' || :MKB || ',%') or "
           "(KP.MKB like '%,' || substring(" +
           mkb + " from 1 for 5) || ',%')\n" +
           "left join GROUP_KF GF on GF.GRP = K.GR and\n"
           "GF.DBEG <= :DBEG and\n"
           "(GF.DEND >= :DEND or GF.DEND is null)\n"
           "left join SPR_KSG_COST KC on KC.KSG = G.KSG_ID and\n"
           "KC.TS = G.TS and\n"
           "KC.DBEG <= :DBEG and\n"
           "(KC.DEND >= :DEND or KC.DEND is null)\n"
           "left join STAGE_KSG ST on ST.KSG = G.KSG_ID and\n"
           "ST.USLUG = G.USLUG and\n"
           "ST.DATEBEG <= :DBEG and\n"
           "(ST.DATEEND >= :DEND or ST.DATEEND is null)\n"
           "where K.KSG_ID is not null and ((G.MKB = :MKB) or\n"
           "(G.MKB is null) or\n"
           "((char_length(G.MKB) > 6) and\n"
           "((substring(" +
           mkb + " from 1 for 1)) = (substring(G.MKB from 1 for 1))) and\n" + "((substring(" + mkb +
           " from 2 for 2)) >= (substring(G.MKB from 2 for 2))) and\n" + "((substring(" + mkb +
           " from 2 for 2)) <= (substring(G.MKB from 6 for 2)))) or\n" +
           "((char_length(G.MKB) = 2) and ((substring(" + mkb + " from 1 for 1)) = (substring(G.MKB from 1 for 1))))) and\n" +
           "((G.CRITERIA_CODE is null)" + criteriaFragment + ") and\n" +
           "((G.FRACTIONS is null) or (cast(coalesce(:fractions, 0) as integer) between "
           "cast(substring(G.FRACTIONS from 3 for 2) as integer) and cast(right(G.FRACTIONS, 2) as integer))) and\n"
           "(G.USLUG = :USLUG or G.USLUG is null) and\n"
           "(G.LOS = :LOS or G.LOS is null) and\n"
           "(G.POL = :POL or G.POL is null) and\n"
           "(((:vozr in (1,2,3,6)) and (:vozr = g.vozr)) or ((g.vozr in (4,5)) and (:vozr <= g.vozr)) or "
           "(g.vozr is null)) and\n"
           "(G.TS = :TS) and\n"
           "(" + anyDiagnosisFits(complications, kComplicationParam, "G.COMPLIC_MKB") + "\nor\n" +
           anyDiagnosisFits(secondaries, kSecondaryParam, "G.DOP_MKB") + "\n" +
           "or ((G.COMPLIC_MKB is null) and (G.DOP_MKB is null))) and\n"
           "((K.OPLAT = :OPLAT) or (:lpu = 131)) and\n"
           "(G.DBEG <= :DBEG) and\n"
           "(G.DEND >= :DEND or G.DEND is null)\n"
           "order by G.LOS, K.REC_KSG, K.GR, KC." +
           column;
}

} // namespace quorin::costing
