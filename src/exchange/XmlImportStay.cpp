/*
 * Stores one ward stay of the XML as a row of MTL with child rows in diags, lekar and Operat, and
 * adds its sums to the registry. loadWardStay builds a StayLoader for the stay and calls run(),
 * which takes a new id, binds the row in setStay, checks for misplaced oncology elements and
 * executes the insert. Diagnoses and medicines carry that id and are committed with the stay; sums
 * and services follow the commit. A stay the database refuses is rolled back and reported in a
 * message, while a wrong value or format leaves by exception.
 */
#include "common/Rounding.h"
#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <array>

namespace quorin::exchange::detail {

using common::PaymentKind;
using common::trimText;

namespace {

// The bed profiles of the stay first, then their beds by their key: the
// outer join fixes that order, where recomputed index statistics read every
// bed for each stay; the dates of the bed keep only the rows the inner join
// kept.
constexpr const char* kBedProfile =
    "select first 1 k.tip, k.oms from profil_bed p\n"
    "left join lst_koiki k on k.tip = p.old_bed\n"
    "where p.id_mp = :profil and p.bed_id = :profil_k\n"
    " and :out between k.datebeg and coalesce(k.dateend, '31.12.9999')\n"
    " and :out between p.datebeg and coalesce(p.dateend, '31.12.9999')\n"
    "order by p.old_bed, k.tip";
// Run before the insert because the id is bound into the stay row itself and then reused by the
// diagnosis and medicine rows.
constexpr const char* kGetMtlId = "execute procedure GETMTL_ID";
// A group counts when :out lies within its dates, both ends included, and a Null dend means it is
// still open. Several groups may match one diagnosis; groupOf takes the first row, so the order by
// decides which one wins.
constexpr const char* kKsgGroup =
    "select g.ksg_id from spr_ksg_group g\n"
    "where g.dop_mkb=:mkb and g.dbeg<=:out and (g.dend>=:out or g.dend is null) and g.ts=:ts\n"
    "order by g.ksg_id";
// A level without an end date is treated as valid to the end of 9999, which lets between handle
// open and closed rows alike.
constexpr const char* kLevel =
    "select LEVEL_RESULT from UR_KOEF u\n"
    " where u.koef = :ur_koef and :out_stac between date_beg and coalesce(date_end, '31.12.9999')";
// The parameters are bound by name in setStay, and a few differ from their column: TAL_D, TAL_P
// and TAL_NUM are fed by :TAL_D_MTL, :TAL_P_MTL and :TAL_NUM_MTL. A column added here needs its
// parameter in the values list and a set() in setStay.
constexpr const char* kInsertStay =
    "insert into MTL (ID, ID_ILL, NOM_MTL, OPLAT, PODR, PROFILE, Pr_OMS, STAC_DIAG, KOD_MES, STAN_OBSL, STAN_LECEN,\n"
    " KASH_MES, RSLT, ISHOD, TELEMED,KURACIA, EXTREN, INTENSIV, KOD_MES_IT, INTERRUPT, STARTD, FINISH, REPN, REANIM,\n"
    " DREANIM, DETECT, VIDMTL,KDGUZO,ACCOMP1,ACCOMP2,ACCOMP3,MES_ACC1,MES_ACC2,MES_ACC3,COMP1,COMP2,COMP3,URMES,\n"
    " APPEND, APP_KD, IDDOKT, VR_SPEC, VR_FIO, VID_POM, PR_FED, VERS_SPEC, PRVS,RES_LECHEN,ISHOD_LECE, VMP_MET,\n"
    " PROFIL_BED, OPLAT_RMIS, COST_SF, OCNCOST, CRITERIES, DS_ONK, C_ZAB,\n"
    "COST_RMIS, FIRST_DIAG, P_PER, TAL_D,TAL_P, TAL_NUM, ksg_id, startd_t, finish_t, REAB, KD_IN, kdoms, UR_COST,\n"
    " RECOMMENT, VMP_GROUP, SL_ID)\n"
    "values (:ID, :ID_ILL, :NOM_MTL, :OPLAT, :PODR, :PROFILE, :Pr_OMS, :STAC_DIAG, :KOD_MES, :STAN_OBSL, :STAN_LECEN,\n"
    " :KASH_MES, :RSLT, :ISHOD, :TELEMED, :KURACIA, :EXTREN, :INTENSIV, :KOD_MES_IT, :INTERRUPT, :STARTD, :FINISH,\n"
    " :REPN, :REANIM, :DREANIM, :DETECT, :VIDMTL, :KDGUZO, :ACCOMP1, :ACCOMP2, :ACCOMP3, :MES_ACC1, :MES_ACC2,\n"
    " :MES_ACC3, :COMP1, :COMP2, :COMP3, :URMES, :APPEND, :APP_KD, :IDDOKT, :VR_SPEC, :VR_FIO, :VID_POM, :PR_FED,\n"
    " :VERS_SPEC, :PRVS, :RES_LECHEN, :ISHOD_LECE, :VMP_MET, :PROFIL_BED, :OPLAT_RMIS, :COST_SF, :OCNCOST,\n"
    " :CRITERIES, :DS_ONK, :C_ZAB, :COST_RMIS, :FIRST_DIAG, :P_PER, :TAL_D_MTL, :TAL_P_MTL, :TAL_NUM_MTL, :ksg_id,\n"
    " :startd_t, :finish_t, :REAB, :KD_IN, :kdoms, :UR_COST, :RECOMMENT, :VMP_GROUP, :SL_ID)";
// One row per diagnosis without a limit on their number, unlike the stay row, which has room for
// three of each sort.
constexpr const char* kInsertDiagnosis =
    "insert into diags (mtl_id, diag, mes, vr_action, status)\n"
    "values(:mid, :diag, :mes, :vr_act, :status)";
constexpr const char* kInsertMedicine =
    "insert into lekar (mtl_id, mnn, tnn, forma, doz_ed, doz_val, kol_ed, kol_val, dbeg, dend)\n"
    "values(:mtl_id, :mnn, :tnn, :forma, :doz_ed, :doz_val, :kol_ed, :kol_val, :dbeg, :dend)";
// These rows have no column for the id of the stay: they are tied to it by the case (ID_ILL) and
// the number of the stay within it (NOM_MTL).
constexpr const char* kInsertService =
    "insert into Operat (ID, ID_ILL,REPN,USLUG,COMPLIC,ANAESTHES,MULTI,DATE_OPER,TIME_OPER,APP_ENDOK,APP_LASER,\n"
    " APP_KRIOG,FIO,PRVS,IDDOKT,NOM_MTL, NPL, VID_VME, DIAG_USL, COST, DATE_END, TIME_END)\n"
    "values (:ID, :ID_ILL, :REPN, :USLUG, :COMPLIC, :ANAESTHES, :MULTI, :DATE_OPER, :TIME_OPER, :APP_ENDOK,\n"
    " :APP_LASER, :APP_KRIOG, :FIO, :PRVS, :IDDOKT, :NOM_MTL, :NPL, :VID_VME, :DIAG_USL, :COST, :DATE_END,\n"
    " :TIME_END)";

// The KSG group of an additional diagnosis, "0" for none.
constexpr std::string_view noGroup = "0";

// The trimmed text as an integer, Null when empty.
db::Value integerOrNull(const xml::Node& sl, std::string_view name)
{
    return xmlValue(sl, name, XmlValueKind::IntegerOrNull);
}

// The order of the tests is the rule: a stay with both VID_HMP and REAB = 1 counts as high-tech
// care. The result is stored as OPLAT and also decides whether the TAL_ values are kept and
// whether oncology elements are allowed.
PaymentKind stayKind(const xml::Node& sl)
{
    if (!xmlText(sl, "VID_HMP").empty())
        return PaymentKind::Vmp;
    if (xmlText(sl, "REAB") == "1")
        return PaymentKind::Rehab;
    return PaymentKind::Oms;
}

// The DS1 code in upper case, without a point that has nothing after it: "i10." becomes "I10",
// while "I10.1" has five characters and stays as it is.
std::string mainDiagnosis(const xml::Node& sl)
{
    std::string ds1 = text::upperCase(xmlText(sl, "DS1"));
    if (ds1.size() == 4 && ds1[3] == '.')
        ds1.resize(3);
    return ds1;
}

// Takes its argument by value, so the caller's text is untouched: "01.02.003" gives "0102003".
std::string withoutPoints(std::string text)
{
    std::erase(text, '.');
    return text;
}

// The text after the first "=" of the first item of the comment that names
// the high-tech care group.
db::Value vmpGroup(const std::string& comment)
{
    std::string item;
    // Tells apart an item that does not name the group (nullopt, the search goes on) and one that
    // does but has no "=" (an empty text, which ends the search).
    const auto take = [&]() -> std::optional<std::string> {
        if (item.find("VMP_GROUP") == std::string::npos)
            return std::nullopt;
        const auto equals = item.find('=');
        return equals == std::string::npos ? std::string() : item.substr(equals + 1);
    };
    // The added ";" closes the last item, which would otherwise be collected but not examined.
    // Blanks split items too: "abc VMP_GROUP=12;x" is cut into "abc" and "VMP_GROUP=12", and the
    // second gives "12".
    for (const char c : comment + ";") {
        if (c == ';' || c == ' ') {
            if (auto found = take())
                return *found;
            item.clear();
        } else {
            item += c;
        }
    }
    return {};
}

// The CRIT elements take precedence: two of them, "a" and "b", give "a;b". Without any CRIT the
// older pair DKK1 and DKK2 is joined in the same way. A stay without KSG_KPG gives Null, whereas a
// KSG_KPG with none of these elements gives an empty text.
db::Value criteries(const xml::Node& sl)
{
    const xml::Node ksg = sl.child("KSG_KPG");
    if (!ksg)
        return {};
    const auto crit = ksg.children("CRIT");
    if (!crit.empty()) {
        std::string joined;
        for (const auto& c : crit)
            joined += (joined.empty() ? "" : ";") + c.text();
        return joined;
    }
    const std::string dkk1 = ksg.child("DKK1") ? ksg.child("DKK1").text() : std::string();
    if (ksg.child("DKK1") && ksg.child("DKK2"))
        return dkk1 + ";" + ksg.child("DKK2").text();
    return dkk1;
}

// The additional diagnoses of one sort and the KSG groups they lead to.
struct DiagnosisSlots {
    // The three arrays run in parallel: index k of code, mes and group describes the same
    // diagnosis, so a replacement must write all that apply. Slots that no diagnosis fills keep
    // Null in code and mes.
    std::array<db::Value, 3> code;
    std::array<db::Value, 3> mes;
    std::array<std::string, 3> group{std::string(noGroup), std::string(noGroup), std::string(noGroup)};

    // The slot a later diagnosis of group k takes: the first whose diagnosis
    // leads to no group; with all three leading to one, the place of one whose
    // group is held twice, unless k is held already.
    std::optional<std::size_t> slotFor(const std::string& k) const
    {
        for (std::size_t i = 0; i < 3; ++i)
            if (group[i] == noGroup)
                return i;
        for (const auto& g : group)
            if (g == k)
                return std::nullopt;
        // Here all three slots lead to a group and k is new. Held groups 7, 5, 5 free slot 2, and
        // 5, 5, 7 free slot 1, so the earlier holder of the doubled group keeps its place. With 5,
        // 6, 7 nothing is doubled and the newcomer is left out.
        if (group[2] == group[0] || group[2] == group[1])
            return 2;
        if (group[0] == group[1])
            return 1;
        return std::nullopt;
    }
};

// Works on exactly one stay. It keeps references to the load, the case and the element, so these
// must outlive it, and mtlId_ is 0 until run() has fetched the number; the methods that write rows
// rely on that having happened.
class StayLoader {
public:
    StayLoader(HalfLoad& load, LoadedCase& loaded, const xml::Node& sl, int nomMtl)
        : load_(load), loaded_(loaded), sl_(sl), nomMtl_(nomMtl), tr_(load.import.expertise),
          kind_(stayKind(sl)), payKind_(load.import.request.payKind)
    {
    }

    void run();

private:
    std::string groupOf(const std::string& code);
    DiagnosisSlots slots(const std::vector<xml::Node>& list, bool accompanying);
    void setStay(db::Statement& insert, Money sumM);
    void formatStop();
    void insertDiagnoses();
    void insertMedicines();
    void insertServices();
    void countSums(Money sumM, double sumvOne);

    HalfLoad& load_;
    LoadedCase& loaded_;
    const xml::Node& sl_;
    int nomMtl_;
    db::Transaction& tr_;
    // kind_ is derived from this stay's own elements, payKind_ from the import request. They can
    // differ, and high-tech care in either one lifts the ban on oncology elements.
    PaymentKind kind_;
    PaymentKind payKind_;
    std::int32_t mtlId_ = 0;
};

// Finds the KSG group for a diagnosis at the end date of the case. A diagnosis without a matching
// group gives "0", the value that DiagnosisSlots reads as a free slot.
std::string StayLoader::groupOf(const std::string& code)
{
    // The ts of the query is 1 for a round-the-clock registry and 5 for the others, so the same
    // diagnosis may lead to different groups in the two.
    const int ts = loaded_.registry->registryStacType == common::StacType::RoundTheClock ? 1 : 5;
    // The key holds the three values the SQL binds. If the query ever depends on another value,
    // the key must get it as well, or two different questions would share one key.
    return load_.answers.ksgGroups(
        {.mkb = code, .out = loaded_.outStac, .ts = ts}, [&] { return db::Statement(tr_, kKsgGroup, "Группа КСГ сопутствующего диагноза"); },
        [](db::Statement& query) {
            const auto rows = query.all();
            return rows.empty() ? std::string(noGroup) : trimText(rows.front()["ksg_id"].textOr(""));
        });
}

// Chooses which three diagnoses go into the stay row. DS2 elements (accompanying) hold their code
// in a child CODE_DS and also have a CODE_MES; DS3 elements hold the code as their own text and
// leave mes Null.
DiagnosisSlots StayLoader::slots(const std::vector<xml::Node>& list, bool accompanying)
{
    const auto codeOf = [&](const xml::Node& d) {
        return accompanying ? xmlText(d, "CODE_DS") : trimText(d.text());
    };
    DiagnosisSlots s;
    // The first three take their slots in document order, whether or not they lead to a group; a
    // group matters only for the diagnoses after them.
    for (std::size_t k = 0; k < 3 && k < list.size(); ++k) {
        const std::string code = codeOf(list[k]);
        s.code[k] = code;
        if (accompanying)
            s.mes[k] = xmlText(list[k], "CODE_MES");
        s.group[k] = groupOf(code);
    }
    // From June 2016 a later diagnosis that leads to a group may take a slot.
    if (load_.periodStart < DateTime::fromDate(2016, 6, 1))
        return s;
    // Later diagnoses are handled in order, each against the slots as the previous one left them.
    // With groups 0, 5, 5 in the slots, a fourth of group 7 takes slot 0, giving 7, 5, 5; a fifth
    // of group 9 then takes slot 2, giving 7, 5, 9.
    for (std::size_t k = 3; k < list.size(); ++k) {
        const std::string code = codeOf(list[k]);
        const std::string group = groupOf(code);
        if (group == noGroup)
            continue;
        if (const auto slot = s.slotFor(group)) {
            s.code[*slot] = code;
            if (accompanying)
                s.mes[*slot] = xmlText(list[k], "CODE_MES");
            s.group[*slot] = group;
        }
    }
    return s;
}

// Binds the parameters of the stay row without executing it. mtlId_ must be set beforehand.
// Missing dates or a result without an outcome throw XmlValueError from here, before anything of
// this stay has been inserted.
void StayLoader::setStay(db::Statement& insert, Money sumM)
{
    const auto& request = load_.import.request;
    const xml::Node zsl = loaded_.zsl;
    const common::rRepn& registry = *loaded_.registry;
    const bool dbfSourced = load_.import.exchange.sourceFormat == common::SourceFormat::Dbf;
    // Stricter than kind_, which looks at VID_HMP alone. A stay with VID_HMP but no METOD_HMP is
    // still stored as high-tech care in OPLAT, but its KOD_MES comes from CODE_MES1 and VMP_MET
    // stays Null.
    const bool highTech = !xmlText(sl_, "VID_HMP").empty() && !xmlText(sl_, "METOD_HMP").empty();
    const bool vmpStay = kind_ == PaymentKind::Vmp;

    // Both stay 0 when no bed profile is valid at the end date of the case.
    db::Value profile = 0, prOms = 0;
    const auto profil = xmlValue(sl_, "PROFIL", XmlValueKind::Integer).toInt();
    const auto profilK = xmlValue(sl_, "PROFIL_K", XmlValueKind::Integer).toInt();
    const auto& bedProfile = load_.answers.bedProfiles(
        {.profil = profil, .profilK = profilK, .out = loaded_.outStac}, [&] { return db::Statement(tr_, kBedProfile, "Профиль койки"); },
        [](db::Statement& bed) { return bed.maybeOne(); });
    if (bedProfile) {
        profile = (*bedProfile)["tip"];
        prOms = (*bedProfile)["oms"];
    }

    const auto stanObsl = integerOrNull(sl_, "STAN_OBSL");
    const auto stanLecen = integerOrNull(sl_, "STAN_LECEN");
    // The two standards count only as a pair: if either is absent, both columns are stored as 1,
    // even where the other one was given.
    const bool standards = !stanObsl.isNull() && !stanLecen.isNull();
    const auto kashMes = xmlValue(sl_, "QUALITY_MES1", XmlValueKind::Integer).toInt();
    db::Value rslt, ishod;
    // A result demands an outcome. An outcome without a result is not an error, but then both RSLT
    // and ISHOD are stored as Null.
    if (!xmlText(sl_, "RSLT").empty()) {
        if (xmlText(sl_, "ISHOD").empty())
            throw XmlValueError(loaded_.recordText + ": у движения с результатом (RSLT) нет исхода (ISHOD)");
        rslt = integerOrNull(sl_, "RSLT");
        ishod = integerOrNull(sl_, "ISHOD");
    }
    db::Value kuracia = xmlValue(sl_, "CURATION", XmlValueKind::Integer);
    // The default of 1 applies only when the element is absent and the request is for 2015; a
    // CURATION that is present keeps the value read from it.
    if (!hasElement(sl_, "CURATION") && trimText(request.yearText) == "2015")
        kuracia = 1;
    // EXTR is stored one lower in EXTREN, with 0 as the floor: 2 becomes 1, while 1 and 0 both
    // become 0.
    const auto extr = xmlValue(sl_, "EXTR", XmlValueKind::Integer).toInt();
    // Depends on the presence of the element, not on its text. An empty MES_IT still makes
    // INTENSIV come from KD_IT, with Null in KOD_MES_IT and REANIM.
    const bool mesIt = hasElement(sl_, "MES_IT");
    const std::string date1 = xmlText(sl_, "DATE_1");
    const std::string date2 = xmlText(sl_, "DATE_2");
    // Must precede the conversions below: dateOfText returns no date for an empty text, and its
    // result is dereferenced there without a further test. If both dates are empty, the message
    // names DATE_1.
    if (date1.empty() || date2.empty())
        throw XmlValueError(loaded_.recordText + ": у движения не заполнена дата " + (date1.empty() ? "DATE_1" : "DATE_2"));
    const DateTime start = *dateOfText(normalizeDateText(date1, 0), "DATE_1");
    const DateTime finish = *dateOfText(normalizeDateText(date2, 0), "DATE_2");

    DiagnosisSlots accompanying = slots(sl_.children("DS2"), true);
    DiagnosisSlots complications = slots(sl_.children("DS3"), false);
    // Column names count from 1 and slots from 0, so slot 0 goes to ACCOMP1, MES_ACC1 and COMP1.
    // Complications have no MES column. Unfilled slots bind Null.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1);
        insert.set("ACCOMP" + n, accompanying.code[k]).set("MES_ACC" + n, accompanying.mes[k]);
        insert.set("COMP" + n, complications.code[k]);
    }

    const std::string vidpom = xmlText(zsl, "VIDPOM");
    const std::string versSpec = xmlText(sl_, "VERS_SPEC");
    const xml::Node ksg = sl_.child("KSG_KPG");
    // Null when the stay has no KOEF_U, but an empty text when a coefficient was given and no
    // level is valid for it at the end date of the case.
    db::Value urCost;
    if (ksg && hasElement(ksg, "KOEF_U")) {
        const double koefU = xmlValue(ksg, "KOEF_U", XmlValueKind::Real).toDouble();
        urCost = load_.answers.levels(
            {.urKoef = koefU, .outStac = loaded_.outStac}, [&] { return db::Statement(tr_, kLevel, "Уровень оказания помощи"); },
            [](db::Statement& level) {
                const auto rows = level.all();
                return db::Value(rows.empty() ? std::string() : rows.front().at(0).textOr(""));
            });
    }
    // Together with the kind of the stay and of the request this decides below whether DS_ONK is
    // kept; the condition matches the one by which formatStop forbids oncology elements.
    const bool mainPair = !loaded_.oncoCase;
    db::Value firstDiag = xmlValue(sl_, "DS0", XmlValueKind::Text, true);
    // The stay's own primary diagnosis wins, and that of the whole case fills in when the stay has
    // none.
    if (firstDiag.isNull())
        firstDiag = xmlValue(zsl, "DS0", XmlValueKind::Text, true);
    // The choice goes by the presence of the element: one that is present but empty in the stay
    // hides the value of the case. This differs from DS0 above, where an empty value falls through
    // to the case.
    const auto fromStayOrCase = [&](std::string_view name, XmlValueKind kind) {
        return hasElement(sl_, name) ? xmlValue(sl_, name, kind) : xmlValue(zsl, name, kind);
    };
    // Outside high-tech care the dates are dropped even if the XML has them.
    const auto talDate = [&](std::string_view name) {
        return vmpStay ? fromStayOrCase(name, XmlValueKind::DateText) : db::Value();
    };
    // Keeps Null as Null, and lets a text that is no date throw with the element's name in the
    // message.
    const auto asDate = [](const db::Value& text, std::string_view name) {
        return text.isNull() ? db::Value() : db::Value(*dateOfText(text.toText(), name));
    };
    const std::string comment = xmlText(sl_, "COMENTSL");

    // Nothing in the XML feeds these columns, but the insert names their parameters, so they are
    // bound to Null explicitly.
    for (const char* none : {"DREANIM", "DETECT", "APPEND", "URMES", "VR_SPEC"})
        insert.set(none, nullptr);
    // Some elements feed two columns that must stay equal: SUM_M goes to COST_SF and OCNCOST, KD
    // to KD_IN and kdoms, MES_IT to KOD_MES_IT and REANIM. ISHOD and RSLT are stored as given and
    // once more as the older codes valid at the end date of the case, in RES_LECHEN and
    // ISHOD_LECE.
    insert.set("ID", mtlId_)
        .set("ID_ILL", loaded_.idIll)
        .set("NOM_MTL", nomMtl_)
        .set("OPLAT", static_cast<int>(kind_))
        .set("PODR", xmlValue(sl_, "PODR", XmlValueKind::Integer))
        .set("PROFILE", profile)
        .set("Pr_OMS", prOms)
        .set("STAC_DIAG", mainDiagnosis(sl_))
        .set("KOD_MES", highTech ? db::Value(withoutPoints(xmlText(sl_, "VID_HMP")))
                                 : xmlValue(sl_, "CODE_MES1", XmlValueKind::Text))
        .set("STAN_OBSL", standards ? stanObsl : db::Value(1))
        .set("STAN_LECEN", standards ? stanLecen : db::Value(1))
        .set("KASH_MES", kashMes == 0 ? 1 : kashMes)
        .set("RSLT", rslt)
        .set("ISHOD", ishod)
        .set("TELEMED", integerOrNull(sl_, "TELEMED"))
        .set("KURACIA", kuracia)
        .set("EXTREN", extr > 0 ? extr - 1 : 0)
        .set("INTENSIV", mesIt ? integerOrNull(sl_, "KD_IT") : db::Value(0))
        .set("KOD_MES_IT", mesIt ? integerOrNull(sl_, "MES_IT") : db::Value())
        .set("REANIM", mesIt ? integerOrNull(sl_, "MES_IT") : db::Value())
        .set("INTERRUPT", 1)
        .set("STARTD", start)
        .set("FINISH", finish)
        .set("startd_t", normalizeDateText(date1, 2))
        .set("finish_t", normalizeDateText(date2, 2))
        .set("REPN", registry.repn)
        .set("VIDMTL", 0)
        .set("KDGUZO", load_.calendar.countTreatmentDays(registry.registryStacType, start, finish,
                                                         request.curLpuId))
        .set("APP_KD", xmlValue(sl_, "SOVM_P", XmlValueKind::Integer))
        .set("IDDOKT", xmlValue(sl_, "IDDOKT", XmlValueKind::Text, true))
        .set("VR_FIO", dbfSourced ? xmlValue(sl_, "VR_FIO", XmlValueKind::Text) : db::Value(""))
        // An empty kind of care cannot be stored in the integer column.
        .set("VID_POM", nullIfEmpty(vidpom))
        .set("PR_FED", integerOrNull(sl_, "PROFIL"))
        .set("VERS_SPEC", nullIfEmpty(versSpec))
        .set("PRVS", integerOrNull(sl_, "PRVS"))
        .set("RES_LECHEN", oldOutcomeCode(load_, xmlValue(sl_, "ISHOD", XmlValueKind::Integer).toInt(), loaded_.outStac))
        .set("ISHOD_LECE", oldResultCode(load_, xmlValue(sl_, "RSLT", XmlValueKind::Integer).toInt(), loaded_.outStac))
        .set("VMP_MET", highTech ? integerOrNull(sl_, "METOD_HMP") : db::Value())
        .set("PROFIL_BED", profilK)
        .set("OPLAT_RMIS", xmlValue(sl_, "FUNDING", XmlValueKind::Integer))
        .set("COST_SF", sumM)
        .set("OCNCOST", sumM)
        .set("COST_RMIS", xmlValue(sl_, "SUM_M_RMIS", XmlValueKind::Money, true))
        .set("CRITERIES", criteries(sl_))
        .set("ksg_id", ksg ? xmlValue(ksg, "N_KSG", XmlValueKind::Text) : db::Value())
        .set("UR_COST", urCost)
        .set("DS_ONK", mainPair && !vmpStay && payKind_ != PaymentKind::Vmp ? db::Value()
                                                                             : integerOrNull(sl_, "DS_ONK"))
        .set("C_ZAB", integerOrNull(sl_, "C_ZAB"))
        .set("FIRST_DIAG", firstDiag)
        .set("P_PER", integerOrNull(sl_, "P_PER"))
        .set("TAL_D_MTL", asDate(talDate("TAL_D"), "TAL_D"))
        .set("TAL_P_MTL", asDate(talDate("TAL_P"), "TAL_P"))
        .set("TAL_NUM_MTL", vmpStay ? fromStayOrCase("TAL_NUM", XmlValueKind::Text) : db::Value())
        .set("REAB", integerOrNull(sl_, "REAB"))
        .set("KD_IN", xmlValue(sl_, "KD", XmlValueKind::Integer))
        .set("kdoms", xmlValue(sl_, "KD", XmlValueKind::Integer))
        .set("RECOMMENT", comment)
        .set("VMP_GROUP", vmpGroup(comment))
        .set("SL_ID", xmlValue(sl_, "SL_ID", XmlValueKind::Text, true));
}

// Oncology elements belong to the oncology pair, to high-tech care and to
// its payment kind; anywhere else the package is of a wrong format.
void StayLoader::formatStop()
{
    if (loaded_.oncoCase || kind_ == PaymentKind::Vmp || payKind_ == PaymentKind::Vmp)
        return;
    // The first element found ends the run, so a stay with both is reported for NAPR. The same
    // text is shown to the user and carried by the exception.
    for (const char* tag : {"NAPR", "ONK_SL"}) {
        if (!hasElement(sl_, tag))
            continue;
        const std::string text = "Недопустимый тэг \"" + std::string(tag) + "\" для файла " + load_.caseName +
                                 ". Дальнейший приём/формирование отчёта невозможен.";
        load_.import.ui.message("Неверный формат", text, ui::MessageIcon::Error);
        throw common::RunAborted(text);
    }
}

// Writes all diagnoses of the stay, including those that found no slot in the stay row. Status 23
// marks the DS2 ones and 22 the DS3 ones. One statement serves both loops, so each sets every
// parameter anew, and DS3 sets mes to Null lest a DS2 value remain.
void StayLoader::insertDiagnoses()
{
    db::Statement insert(tr_, kInsertDiagnosis, "Запись сопутствующего диагноза");
    for (const auto& ds2 : sl_.children("DS2"))
        insert.set("mid", mtlId_).set("diag", xmlText(ds2, "CODE_DS")).set("mes", xmlText(ds2, "CODE_MES"))
            .set("vr_act", nullptr).set("status", 23).execute();
    for (const auto& ds3 : sl_.children("DS3"))
        insert.set("mid", mtlId_).set("diag", trimText(ds3.text())).set("mes", nullptr).set("vr_act", nullptr)
            .set("status", 22).execute();
}

// The dose and the quantity lie one level deeper, hence paths such as "DOZ/ED". A unit and its
// value are read separately, so one may be missing without the other.
void StayLoader::insertMedicines()
{
    db::Statement insert(tr_, kInsertMedicine, "Запись лекарственного препарата");
    for (const auto& lekar : sl_.children("LEKAR")) {
        insert.set("mtl_id", mtlId_)
            .set("mnn", xmlValue(lekar, "MNN", XmlValueKind::Integer))
            .set("tnn", xmlValue(lekar, "TNN", XmlValueKind::Integer))
            .set("forma", xmlValue(lekar, "FORMA", XmlValueKind::Integer))
            .set("doz_ed", xmlValue(lekar, "DOZ/ED", XmlValueKind::Integer))
            .set("doz_val", xmlValue(lekar, "DOZ/VALUE", XmlValueKind::Real))
            .set("kol_ed", xmlValue(lekar, "KOL/ED", XmlValueKind::Integer))
            .set("kol_val", xmlValue(lekar, "KOL/VALUE", XmlValueKind::Real))
            .set("dbeg", xmlDate(lekar, "DATE_1"))
            .set("dend", xmlDate(lekar, "DATE_2"))
            .execute();
    }
}

void StayLoader::insertServices()
{
    const bool dbfSourced = load_.import.exchange.sourceFormat == common::SourceFormat::Dbf;
    db::Statement insert(tr_, kInsertService, "Запись услуги");
    for (const auto& usl : sl_.children("USL")) {
        const std::string uslug = xmlText(usl, "CODE_USL");
        // A service without a code is left out silently, without a message or an effect on the
        // others.
        if (uslug.empty())
            continue;
        const std::string dateIn = xmlText(usl, "DATE_IN");
        const std::string dateOut = xmlText(usl, "DATE_OUT");
        // Bound to Null for each service, since the insert names these parameters and the XML has
        // no element for them.
        for (const char* none : {"ID", "COMPLIC", "APP_ENDOK", "APP_LASER", "APP_KRIOG"})
            insert.set(none, nullptr);
        // A time that is missing from DATE_IN or DATE_OUT is stored as "00:00". The doctor's name
        // is taken only from data that came from DBF and is Null otherwise.
        insert.set("ID_ILL", loaded_.idIll)
            .set("REPN", loaded_.registry->repn)
            .set("NOM_MTL", nomMtl_)
            .set("USLUG", uslug)
            .set("DIAG_USL", xmlText(usl, "DS"))
            .set("VID_VME", xmlText(usl, "VID_VME"))
            .set("ANAESTHES", xmlValue(usl, "CODE_ANEST", XmlValueKind::Integer))
            .set("MULTI", xmlValue(usl, "KOL_USL", XmlValueKind::Real))
            .set("COST", xmlValue(usl, "SUMV_USL", XmlValueKind::Money))
            .set("DATE_OPER", xmlDate(usl, "DATE_IN"))
            .set("TIME_OPER", normalizeDateText(dateIn, 2).empty() ? "00:00" : normalizeDateText(dateIn, 2))
            .set("DATE_END", xmlDate(usl, "DATE_OUT"))
            .set("TIME_END", normalizeDateText(dateOut, 2).empty() ? "00:00" : normalizeDateText(dateOut, 2))
            .set("FIO", dbfSourced ? xmlValue(usl, "VR_FIO", XmlValueKind::Text) : db::Value())
            .set("IDDOKT", xmlValue(usl, "CODE_MD", XmlValueKind::Text, true))
            .set("PRVS", xmlValue(usl, "PRVS", XmlValueKind::Integer))
            .set("NPL", integerOrNull(usl, "NPL"))
            .execute();
    }
}

// The hospital's sums of the stay, for the reconciliation and the invoice.
void StayLoader::countSums(Money sumM, double sumvOne)
{
    auto& stays = load_.import.exchange.patients[loaded_.patient].wardStays;
    // nomMtl_ counts from 1 and must be at least that. Gaps are filled with zero sums: for stay 3
    // and an empty list, entries 1, 2 and 3 are added, and the third is then overwritten with the
    // real sums.
    while (stays.size() < static_cast<std::size_t>(nomMtl_))
        stays.push_back(common::oPacientSl{static_cast<int>(stays.size()) + 1, Money(), 0});
    stays[static_cast<std::size_t>(nomMtl_) - 1] = common::oPacientSl{nomMtl_, sumM, sumvOne};
    common::rRepn& registry = *loaded_.registry;
    // Both parts are rounded to kopecks before they are added, so the invoice equals the total of
    // the rounded stays. The ward entry above is replaced on a repeated call, but these totals
    // would grow again, so a stay must be counted once.
    registry.invoiceSum = common::roundKopecksHalfUp(registry.invoiceSum) + common::roundKopecksHalfUp(sumM);
    registry.sumvOneSum += Money::fromDouble(sumvOne);
}

// The order of the steps matters: the id before setStay, the format check before the insert, the
// child rows after it, and the sums only once the stay is committed.
void StayLoader::run()
{
    const Money sumM = xmlValue(sl_, "SUM_M", XmlValueKind::Money).toMoney();
    double sumvOne = 0;
    // A missing SUMV_ONE leaves 0 as well, so the conversion is tried only for a text that has
    // something in it.
    if (const std::string text = xmlText(sl_, "SUMV_ONE"); !text.empty())
        try {
            sumvOne = db::Value(text).toDouble();
        } catch (const db::ValueError&) {
            sumvOne = 0; // a sum the hospital wrote as no number counts nothing
        }

    db::Statement insert(tr_, kInsertStay, "Запись движения");
    // Also published as curMtlId in the exchange, before it is known whether the row can be
    // stored.
    mtlId_ = static_cast<std::int32_t>(db::Statement(tr_, kGetMtlId, "Номер движения").one()["MTL_ID"].toInt());
    load_.import.exchange.curMtlId = mtlId_;
    setStay(insert, sumM);
    // Runs after setStay, so a wrong value in the stay is reported ahead of a misplaced oncology
    // element. Its exception is thrown outside the try below and ends the load instead of becoming
    // a message.
    formatStop();
    // Covers the stay row alone. A database error in the diagnoses, medicines or services is not
    // turned into a message here and goes on to the caller.
    try {
        insert.execute();
    } catch (const db::DbError& e) {
        // Nothing of the stay is kept: what its oncology step stored goes too.
        tr_.rollback();
        addMessage(*loaded_.messages, "Движение " + std::to_string(nomMtl_) + " не записано: " + insertFailure(e));
        // Leaving here skips the child rows and countSums, so a refused stay adds nothing to the
        // invoice.
        return;
    }
    insertDiagnoses();
    insertMedicines();
    // Makes the stay, its diagnoses and its medicines permanent together. The services are
    // inserted after this point, so a failure among them does not undo the stay.
    tr_.commit();
    countSums(sumM, sumvOne);
    insertServices();
}

} // namespace

// nomMtl is the number of the stay within its case, counted from 1; it is stored as NOM_MTL and
// gives the stay its place among the patient's ward stays.
void loadWardStay(HalfLoad& load, LoadedCase& loaded, const xml::Node& sl, int nomMtl)
{
    StayLoader(load, loaded, sl, nomMtl).run();
}

} // namespace quorin::exchange::detail
