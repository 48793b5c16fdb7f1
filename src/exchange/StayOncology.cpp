/*
 * Turns the councils, referrals and oncology block of one ward stay into lists of named
 * parameters, then runs one statement per list. The whole stay is read before the first statement
 * runs, so a value that does not convert stores nothing of it. Storing goes from parent to child:
 * the oncology procedure returns the id that keys diagnostics, refusals and services, and each
 * service returns the id that keys its drug injections. The names given by the readers must match
 * the placeholders of the statements, because they are joined by name alone.
 */
#include "exchange/StayOncology.h"

#include "common/OncologyProcedures.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"

namespace quorin::exchange {

using detail::xmlValue;

namespace {

// Of the nine parameters loadStayOncology gives the two keys and readReferral five; IN_USLUG_FROM
// and IN_DATE_FROM are set by neither and stay as clearParams leaves them.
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
    // A null here ends the reading of the whole stay, with the element's name in the message.
    db::Value value = integerOrNull(base, name);
    if (value.isNull())
        throw XmlValueError("Элемент " + std::string(name) + " не заполнен");
    return value;
}

OncologyParams readCouncil(const xml::Node& cons)
{
    // These names have no IN_ prefix because they feed the placeholders of the CONSILIUM insert,
    // not a procedure. PR_CONS is read as Integer, unlike the other codes here, which are read as
    // IntegerOrNull.
    return {{"PR_CONS", xmlValue(cons, "PR_CONS", XmlValueKind::Integer)}, {"DT_CONS", dateOrNull(cons, "DT_CONS")}};
}

OncologyParams readReferral(const xml::Node& napr)
{
    return {{"IN_NAPR_MO", integerOrNull(napr, "NAPR_MO")},
            {"IN_DIR_TYPE", integerOrNull(napr, "NAPR_V")},
            {"IN_METHOD", integerOrNull(napr, "MET_ISSL")},
            {"IN_USLUG_TO", xmlValue(napr, "NAPR_USL", XmlValueKind::Text)},
            {"IN_DATE_DIR", dateOrNull(napr, "NAPR_DATE")}};
}

OncologyParams readOncology(const xml::Node& onk)
{
    return {{"IN_ID_CAUSE", integerOrNull(onk, "DS1_T")},  {"IN_ID_STAGE", integerOrNull(onk, "STAD")},
            {"IN_ID_TUMOR", integerOrNull(onk, "ONK_T")},  {"IN_ID_NODUS", integerOrNull(onk, "ONK_N")},
            {"IN_ID_METAS", integerOrNull(onk, "ONK_M")},  {"IN_DIST_METAS", integerOrNull(onk, "MTSTZ")},
            {"IN_DOSE", realOrNull(onk, "SOD")},           {"IN_FRACTIONS", integerOrNull(onk, "K_FR")},
            {"IN_WEIGHT", realOrNull(onk, "WEI")},         {"IN_HEIGHT", integerOrNull(onk, "HEI")},
            {"IN_BSA", realOrNull(onk, "BSA")}};
}

// A histology (1) or a marker (2) diagnostic names its code and result
// under the columns of its type.
OncologyParams readDiagnostic(const xml::Node& diag)
{
    // Read once, since the type is stored itself and also decides which pair of columns takes the
    // code and result.
    const db::Value type = integerOrNull(diag, "DIAG_TIP");
    OncologyParams params = {{"IN_DIAG_DATE", dateOrNull(diag, "DIAG_DATE")},
                             {"IN_DIAG_TYPE", type},
                             {"IN_REC_RSLT", integerOrNull(diag, "REC_RSLT")}};
    // With DIAG_TIP 1, DIAG_CODE 5 and DIAG_RSLT 3 the list gains IN_ID_G_S = 5 and IN_ID_G_T = 3;
    // with DIAG_TIP 2 the same values go to IN_ID_MARK and IN_ID_M_R. A null or other type adds
    // neither pair, so the lists differ in length and bind has to clear what the last call left.
    if (type.optInt() == 1) {
        params.emplace_back("IN_ID_G_S", integerOrNull(diag, "DIAG_CODE"));
        params.emplace_back("IN_ID_G_T", integerOrNull(diag, "DIAG_RSLT"));
    } else if (type.optInt() == 2) {
        params.emplace_back("IN_ID_MARK", requiredInteger(diag, "DIAG_CODE"));
        params.emplace_back("IN_ID_M_R", integerOrNull(diag, "DIAG_RSLT"));
    }
    return params;
}

OncologyParams readRefusal(const xml::Node& prot)
{
    return {{"IN_ID_DEC", integerOrNull(prot, "PROT")}, {"IN_DATE_DEC", dateOrNull(prot, "D_PROT")}};
}

OncologyTreatment readTreatment(const xml::Node& usl)
{
    OncologyTreatment treatment;
    treatment.service = {{"IN_ID_U_TYPE", integerOrNull(usl, "USL_TIP")},
                         {"IN_ID_SURGERY", integerOrNull(usl, "HIR_TIP")},
                         {"IN_ID_T_LINE", integerOrNull(usl, "LEK_TIP_L")},
                         {"IN_ID_T_CYCLE", integerOrNull(usl, "LEK_TIP_V")},
                         {"IN_ID_R_TYPE", integerOrNull(usl, "LUCH_TIP")},
                         {"IN_REFLEX", integerOrNull(usl, "PPTR")}};
    // The drug's code and scheme are repeated for each date: two LEK_PR with three dates and one
    // date give four entries, and a LEK_PR without DATE_INJ gives none.
    for (const auto& drug : usl.children("LEK_PR")) {
        const db::Value regnum = xmlValue(drug, "REGNUM", XmlValueKind::Text);
        const db::Value scheme = xmlValue(drug, "CODE_SH", XmlValueKind::Text);
        const auto injections = drug.children("DATE_INJ");
        for (int i = 0; i < static_cast<int>(injections.size()); ++i) {
            // The date is taken by its position among the DATE_INJ elements, first as text and
            // then converted by dateOfText, which also gets the element name.
            const db::Value date = readXmlValue(injections, i, "DATE_INJ", XmlValueKind::DateText, false);
            treatment.injections.push_back({{"IN_CODE_DRUG", regnum},
                                            {"IN_CODE_SCHEM", scheme},
                                            {"IN_DATE_INJ", db::Value(detail::dateOfText(date.textOr(""), "DATE_INJ"))}});
        }
    }
    return treatment;
}

// One call: its keys, then what the file gave.
db::Statement& bind(db::Statement& q, const OncologyParams& keys, const OncologyParams& params)
{
    // The same statement serves row after row. Without clearing, a marker bound after a histology
    // would still carry IN_ID_G_S and IN_ID_G_T. The keys are set first, so a name present in both
    // lists would end with the value from the file.
    q.clearParams();
    for (const auto& list : {&keys, &params})
        for (const auto& [name, value] : *list)
            q.set(name, value);
    return q;
}

} // namespace

// All six statements work in the one transaction passed in, so what they store is committed or
// rolled back together.
OncologyStatements::OncologyStatements(db::Transaction& t)
    : direction(t, kNewOncoDirect, "Загрузка направлений"),
      oncology(t, common::kNewOncology, "Загрузка онкологии"),
      diagnostic(t, common::kNewOncoDiagnostic, "Загрузка онкологической диагностики"),
      decline(t, common::kNewOncoDecline, "Загрузка отказов"),
      service(t, common::kNewOncoUslug, "Загрузка онкологических услуг"),
      drug(t, common::kNewOncoMedicals, "Загрузка лекарственных препаратов")
{
}

StayOncologyData readStayOncology(const xml::Node& sl)
{
    StayOncologyData data;
    // Councils and referrals are children of the stay itself, so they are read before the oncology
    // block is looked for and are kept when there is none.
    for (const auto& cons : sl.children("CONS"))
        data.councils.push_back(readCouncil(cons));
    for (const auto& napr : sl.children("NAPR"))
        data.referrals.push_back(readReferral(napr));
    // An ONK_SL without text counts as absent: `oncology` stays empty, and so do the lists of
    // diagnostics, refusals and treatments that would need its id.
    const xml::Node onk = sl.child("ONK_SL");
    if (!onk || !nodeHasText(onk))
        return data;
    data.oncology = readOncology(onk);
    for (const auto& diag : onk.children("B_DIAG"))
        data.diagnostics.push_back(readDiagnostic(diag));
    for (const auto& prot : onk.children("B_PROT"))
        data.refusals.push_back(readRefusal(prot));
    for (const auto& usl : onk.children("ONK_USL"))
        data.treatments.push_back(readTreatment(usl));
    return data;
}

void loadStayOncology(const StayOncologyArgs& a)
{
    const StayOncologyData data = readStayOncology(a.sl);
    auto& s = a.oncology;
    for (const auto& council : data.councils)
        bind(a.consiliumInsert, {{"ID_ILL", a.idIll}, {"NOM_MTL", a.nomMtl}}, council).execute();
    for (const auto& referral : data.referrals)
        bind(s.direction, {{"IN_ID_ILL", a.idIll}, {"IN_NOM_MTL", a.nomMtl}}, referral).execute();
    if (!data.oncology)
        return;
    // The row returned by the call must be read before the loops below, as each of them passes
    // this id as its key.
    const std::int64_t idOnco =
        bind(s.oncology, {{"IN_ID_ILL", a.idIll}, {"IN_NOM_MTL", a.nomMtl}, {"IN_REPN", a.repn}}, *data.oncology)
            .one()["OUT_ID_ONCO"]
            .toInt();
    for (const auto& diagnostic : data.diagnostics)
        bind(s.diagnostic, {{"IN_ID_ONCO", idOnco}}, diagnostic).execute();
    for (const auto& refusal : data.refusals)
        bind(s.decline, {{"IN_ID_ONCO", idOnco}}, refusal).execute();
    for (const auto& treatment : data.treatments) {
        // Each service has its own id, so its injections are stored before the next service is
        // run.
        const std::int64_t idOncUsl =
            bind(s.service, {{"IN_ID_ONCO", idOnco}}, treatment.service).one()["OUT_ID_ONC_USL"].toInt();
        for (const auto& injection : treatment.injections)
            bind(s.drug, {{"IN_ID_ONC_USL", idOncUsl}}, injection).execute();
    }
}

} // namespace quorin::exchange
