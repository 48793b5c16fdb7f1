#include "exchange/StayOncology.h"

#include "common/OncologyProcedures.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"

namespace quorin::exchange {

using detail::xmlValue;

namespace {

constexpr const char* kNewOncoDirect =
    "execute procedure NEW_ONCO_DIRECT(:IN_ID_ILL, :IN_NOM_MTL, :IN_USLUG_FROM, :IN_DATE_FROM, :IN_NAPR_MO, "
    ":IN_DIR_TYPE, :IN_METHOD, :IN_USLUG_TO, :IN_DATE_DIR)";

db::Value integerOrNull(const xml::Node& base, std::string_view name)
{
    return xmlValue(base, name, XmlValueKind::IntegerOrNull);
}

db::Value realOrNull(const xml::Node& base, std::string_view name)
{
    return xmlValue(base, name, XmlValueKind::Real, true);
}

// A date element of the exchange format; Null when it is missing.
db::Value dateOrNull(const xml::Node& base, std::string_view name)
{
    return db::Value(detail::xmlDate(base, name));
}

// A marker diagnostic must name its marker.
db::Value requiredInteger(const xml::Node& base, std::string_view name)
{
    db::Value value = integerOrNull(base, name);
    if (value.isNull())
        throw XmlValueError("Элемент " + std::string(name) + " не заполнен");
    return value;
}

void storeCouncils(const StayOncologyArgs& a)
{
    for (const auto& cons : a.sl.children("CONS")) {
        auto& q = a.consiliumInsert;
        q.clearParams();
        q.set("ID_ILL", a.idIll)
            .set("NOM_MTL", a.nomMtl)
            .set("PR_CONS", xmlValue(cons, "PR_CONS", XmlValueKind::Integer))
            .set("DT_CONS", dateOrNull(cons, "DT_CONS"))
            .execute();
    }
}

void storeReferrals(const StayOncologyArgs& a)
{
    auto& q = a.oncology.direction;
    for (const auto& napr : a.sl.children("NAPR")) {
        q.clearParams();
        q.set("IN_ID_ILL", a.idIll)
            .set("IN_NOM_MTL", a.nomMtl)
            .set("IN_NAPR_MO", integerOrNull(napr, "NAPR_MO"))
            .set("IN_DIR_TYPE", integerOrNull(napr, "NAPR_V"))
            .set("IN_METHOD", integerOrNull(napr, "MET_ISSL"))
            .set("IN_USLUG_TO", xmlValue(napr, "NAPR_USL", XmlValueKind::Text))
            .set("IN_DATE_DIR", dateOrNull(napr, "NAPR_DATE"))
            .execute();
    }
}

void storeDiagnostics(OncologyStatements& s, const xml::Node& onk, std::int64_t idOnco)
{
    auto& q = s.diagnostic;
    for (const auto& diag : onk.children("B_DIAG")) {
        q.clearParams();
        const db::Value type = integerOrNull(diag, "DIAG_TIP");
        q.set("IN_ID_ONCO", idOnco)
            .set("IN_DIAG_DATE", dateOrNull(diag, "DIAG_DATE"))
            .set("IN_DIAG_TYPE", type)
            .set("IN_REC_RSLT", integerOrNull(diag, "REC_RSLT"));
        if (type.optInt() == 1)
            q.set("IN_ID_G_S", integerOrNull(diag, "DIAG_CODE")).set("IN_ID_G_T", integerOrNull(diag, "DIAG_RSLT"));
        else if (type.optInt() == 2)
            q.set("IN_ID_MARK", requiredInteger(diag, "DIAG_CODE")).set("IN_ID_M_R", integerOrNull(diag, "DIAG_RSLT"));
        q.execute();
    }
}

void storeRefusals(OncologyStatements& s, const xml::Node& onk, std::int64_t idOnco)
{
    auto& q = s.decline;
    for (const auto& prot : onk.children("B_PROT")) {
        q.clearParams();
        q.set("IN_ID_ONCO", idOnco)
            .set("IN_ID_DEC", integerOrNull(prot, "PROT"))
            .set("IN_DATE_DEC", dateOrNull(prot, "D_PROT"))
            .execute();
    }
}

void storeTreatments(OncologyStatements& s, const xml::Node& onk, std::int64_t idOnco)
{
    for (const auto& usl : onk.children("ONK_USL")) {
        auto& q = s.service;
        q.clearParams();
        q.set("IN_ID_ONCO", idOnco)
            .set("IN_ID_U_TYPE", integerOrNull(usl, "USL_TIP"))
            .set("IN_ID_SURGERY", integerOrNull(usl, "HIR_TIP"))
            .set("IN_ID_T_LINE", integerOrNull(usl, "LEK_TIP_L"))
            .set("IN_ID_T_CYCLE", integerOrNull(usl, "LEK_TIP_V"))
            .set("IN_ID_R_TYPE", integerOrNull(usl, "LUCH_TIP"))
            .set("IN_REFLEX", integerOrNull(usl, "PPTR"));
        const std::int64_t idOncUsl = q.one()["OUT_ID_ONC_USL"].toInt();
        for (const auto& drug : usl.children("LEK_PR")) {
            const db::Value regnum = xmlValue(drug, "REGNUM", XmlValueKind::Text);
            const db::Value scheme = xmlValue(drug, "CODE_SH", XmlValueKind::Text);
            const auto injections = drug.children("DATE_INJ");
            for (int i = 0; i < static_cast<int>(injections.size()); ++i) {
                const db::Value date = readXmlValue(injections, i, "DATE_INJ", XmlValueKind::DateText, false);
                auto& qd = s.drug;
                qd.clearParams();
                qd.set("IN_ID_ONC_USL", idOncUsl)
                    .set("IN_CODE_DRUG", regnum)
                    .set("IN_CODE_SCHEM", scheme)
                    .set("IN_DATE_INJ", detail::dateOfText(date.textOr(""), "DATE_INJ"))
                    .execute();
            }
        }
    }
}

} // namespace

OncologyStatements::OncologyStatements(db::Transaction& t)
    : direction(t, kNewOncoDirect, "Загрузка направлений"),
      oncology(t, common::kNewOncology, "Загрузка онкологии"),
      diagnostic(t, common::kNewOncoDiagnostic, "Загрузка онкологической диагностики"),
      decline(t, common::kNewOncoDecline, "Загрузка отказов"),
      service(t, common::kNewOncoUslug, "Загрузка онкологических услуг"),
      drug(t, common::kNewOncoMedicals, "Загрузка лекарственных препаратов")
{
}

void loadStayOncology(const StayOncologyArgs& a)
{
    storeCouncils(a);
    storeReferrals(a);
    const xml::Node onk = a.sl.child("ONK_SL");
    if (!onk || !nodeHasText(onk))
        return;
    auto& q = a.oncology.oncology;
    q.clearParams();
    q.set("IN_ID_ILL", a.idIll).set("IN_NOM_MTL", a.nomMtl).set("IN_REPN", a.repn);
    q.set("IN_ID_CAUSE", integerOrNull(onk, "DS1_T"))
        .set("IN_ID_STAGE", integerOrNull(onk, "STAD"))
        .set("IN_ID_TUMOR", integerOrNull(onk, "ONK_T"))
        .set("IN_ID_NODUS", integerOrNull(onk, "ONK_N"))
        .set("IN_ID_METAS", integerOrNull(onk, "ONK_M"))
        .set("IN_DIST_METAS", integerOrNull(onk, "MTSTZ"))
        .set("IN_DOSE", realOrNull(onk, "SOD"))
        .set("IN_FRACTIONS", integerOrNull(onk, "K_FR"))
        .set("IN_WEIGHT", realOrNull(onk, "WEI"))
        .set("IN_HEIGHT", integerOrNull(onk, "HEI"))
        .set("IN_BSA", realOrNull(onk, "BSA"));
    const std::int64_t idOnco = q.one()["OUT_ID_ONCO"].toInt();
    storeDiagnostics(a.oncology, onk, idOnco);
    storeRefusals(a.oncology, onk, idOnco);
    storeTreatments(a.oncology, onk, idOnco);
}

} // namespace quorin::exchange
