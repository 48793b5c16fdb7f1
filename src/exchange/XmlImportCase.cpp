/*
 * Stores one ZAP record of a case file: the case row in STACION, a representative in Parents,
 * sanctions in the acts database, then the ward stays. loadCaseRecord settles insurer, person and
 * care type first, and any text in `messages` by then ends the record. It then gathers the row's
 * values before writing the row, commits that row alone, and goes on to sanctions, representative
 * and stays. HalfLoad carries kept directory answers and open transactions from record to record.
 * A value that cannot be read ends the whole import, while a refused case insert ends only its
 * record.
 */
#include "checks/MekSanctions.h"
#include "common/DateUtils.h"
#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "exchange/SetUpSteps.h"
#include "exchange/XmlImportDetail.h"
#include "exchange/XmlValueError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cmath>

namespace quorin::exchange::detail {

using common::Mode;
using common::Role;
using common::SourceFormat;
using common::StacType;

namespace {

// The OKATO of the home region: a policy issued here is matched by its insurer's code.
constexpr std::string_view homeOkato = "37000";

constexpr const char* kInsurerByOkato =
    "select first 1 s.smocod comp_okato, s.terr_okato, s.o_cod comp_code, s.o_terr terr_code\n"
    "from smo s where s.terr_okato = :key";
// Unlike the OKATO query this may return several distinct rows for one insurer code; findInsurer
// uses the first.
constexpr const char* kInsurerBySmo =
    "select distinct s.smocod comp_okato, s.terr_okato, s.o_cod comp_code, s.o_terr terr_code\n"
    "from smo s where s.smocod = :key";
constexpr const char* kGetIdIll = "execute procedure GETID_ILL";
// Built during static initialisation, because codeOnDaySql composes the text. Nothing that runs
// before main in another source file may rely on these two strings, as the order of such
// initialisation between files is not fixed.
const std::string kOldOutcome = codeOnDaySql("ishod_fed", "idiz", "old_id");
const std::string kOldResult = codeOnDaySql("result_fed", "idrmp", "old_result");
// The parameters are filled in four places: ID_ILL and REPN in loadCaseRecord, the rest in
// setPerson, setCaseValues and setSanctions. A new column needs its name in both lists here and a
// `set` in one of those functions.
constexpr const char* kInsertCase =
    "insert into STACION (ID_ILL, FAMILY, NAME, FATHER, POL, DR, D_SERIA, D_NOMBER, REPN, HASH, OBL, RESP, RAION,\n"
    " PUNCT, STRIT, HOUSE, COURP, FLAT, G_S, NOMIB, DOKUMENT, POLIS, POL_OBL, SOCIUM, KATEGOR, PODR, IN_STAC,\n"
    " OUT_STAC, NAPR_DIAG, PROF_DIAG, FIRST, RW_RESULT, AIDS_RESULT, TRAVMA, BL1_START, BL1_END, BL1_FIRST,\n"
    " BL1_POVOD, BL1_POL, BL1_VOZR, NAPRAVLEN, VOZRAST, KOD_MESS, SRES_LECHEN, SISHOD_LECE, DISE_TIME, IN_STAC_T,\n"
    " OUT_STAC_T, PRIK_START, PRIK_FINISH, SOOTVTSTV, DATA_ZAPOL, KOD_LPU, NUM_KARTA, VOZRASTM, DATE_CONS, CONSENT,\n"
    " F_PLACEW, F_STREET, F_NPUNKT, F_OKSM, F_DELEGAT, F_STATUS, F_DOCS, VOV, DATE_N, DATE_E, VPOLIS, MCOD, PENSION,\n"
    " SERIA, NUMBER, SNILS, OKATOG, OKATOP, RSLT, ISHOD, IDCASE, NOVOR, VNOV_D, VNOV_M, SPRAV_DATE, SUM_MEK, SUM_MEE,\n"
    " SUM_EKMP, DOPFOND, PR_NOV, DZ, EXPERT, MR, DOST, KL_REG, KL_RAY, KL_G, KL_PUNKT, KL_STREET, OCNCOSTMTL,\n"
    " MTLCOSTMTL, NAPR_DATE, ONCO_SLUCH, ENP, FOR_POM, OS_SLUCH, INV, DOCDATE, DOCORG, VB_P, KDMTL, SMO, SMO_OK,\n"
    " MTLCNT)\n"
    "values (:ID_ILL, :FAMILY, :NAME, :FATHER, :POL, :DR, :D_SERIA, :D_NOMBER, :REPN, :HASH, :OBL, :RESP, :RAION,\n"
    " :PUNCT, :STRIT, :HOUSE, :COURP, :FLAT, :G_S, :NOMIB, :DOKUMENT, :POLIS, :POL_OBL, :SOCIUM, :KATEGOR, :PODR,\n"
    " :IN_STAC, :OUT_STAC, :NAPR_DIAG, :PROF_DIAG, :FIRST, :RW_RESULT, :AIDS_RESULT, :TRAVMA, :BL1_START, :BL1_END,\n"
    " :BL1_FIRST, :BL1_POVOD, :BL1_POL, :BL1_VOZR, :NAPRAVLEN, :VOZRAST, :KOD_MESS, :SRES_LECHEN, :SISHOD_LECE,\n"
    " :DISE_TIME, :IN_STAC_T, :OUT_STAC_T, :PRIK_START, :PRIK_FINISH, :SOOTVTSTV, :DATA_ZAPOL, :KOD_LPU, :NUM_KARTA,\n"
    " :VOZRASTM, :DATE_CONS, :CONSENT, :F_PLACEW, :F_STREET, :F_NPUNKT, :F_OKSM, :F_DELEGAT, :F_STATUS, :F_DOCS,\n"
    " :VOV, :DATE_N, :DATE_E, :VPOLIS, :MCOD, :PENSION, :SERIA, :NUMBER, :SNILS, :OKATOG, :OKATOP, :RSLT, :ISHOD,\n"
    " :IDCASE, :NOVOR, :VNOV_D, :VNOV_M, :SPRAV_DATE, :SUM_MEK, :SUM_MEE, :SUM_EKMP, :DOPFOND, :PR_NOV, :DZ, :EXPERT,\n"
    " :MR, :DOST, :KL_REG, :KL_RAY, :KL_G, :KL_PUNKT, :KL_STREET, :OCNCOSTMTL, :MTLCOSTMTL, :NAPR_DATE, :ONCO_SLUCH,\n"
    " :ENP, :FOR_POM, :OS_SLUCH, :INV, :DOCDATE, :DOCORG, :VB_P, :KDMTL, :SMO, :SMO_OK, :MTLCNT)";
constexpr const char* kInsertParent =
    "insert into Parents (id_ill, repn, family, name, father, DR, pol, seria, number, doc_s, doc_n, adr, obl, dost,\n"
    " DOCDATE, DOCORG)\n"
    "values (:id_ill, :repn, :family, :name, :father, :DR, :pol, :seria, :number, :doc_s, :doc_n, :adr, :obl, :dost,\n"
    " :DOCDATE, :DOCORG)";

// The insurer of a record as the registry and the directory name it.
struct CaseInsurer {
    std::string key; // the text looked up: ST_OKATO of another region, else SMO
    // The file's own values win; the directory row fills only those the file leaves empty. `smo`
    // can still be empty afterwards, and loadCaseRecord then refuses the case as one of an unknown
    // insurer.
    std::string smo, smoOk;
    std::string code;   // the policy code, "45" when unknown
    std::string region; // POL_OBL
};

db::Value dateOrNull(const std::optional<DateTime>& date)
{
    return date ? db::Value(*date) : db::Value();
}

// A date kind 5 gives: its text, as a date.
db::Value dateValue(const xml::Node& base, std::string_view path)
{
    return dateOrNull(xmlDate(base, path));
}

std::string upper(const std::string& text)
{
    return text::upperCase(text);
}

// Picks the key, looks it up and fills the gaps of the record from the directory. Only a missing
// key adds a message; a key the directory does not know adds none and shows later as an empty
// `smo`, a default `code` or an empty `region`.
CaseInsurer findInsurer(HalfLoad& load, const xml::Node& zap, std::string& messages)
{
    CaseInsurer insurer;
    insurer.smo = xmlText(zap, "PACIENT/SMO");
    insurer.smoOk = xmlText(zap, "PACIENT/SMO_OK");
    const std::string okato = xmlText(zap, "PACIENT/ST_OKATO");
    // The territory decides only for patients insured elsewhere. With ST_OKATO "45000" the key is
    // "45000" even if SMO is filled; with "37000" or no ST_OKATO the key is the SMO text.
    const bool byOkato = !okato.empty() && okato != homeOkato;
    insurer.key = byOkato ? okato : insurer.smo;
    if (insurer.key.empty()) {
        addMessage(messages, "Не заполнены обязательные поля кода страховой (SMO) и ОКАТО территории страхования "
                             "(ST_OKATO), ID_PAC = " + xmlText(zap, "PACIENT/ID_PAC") + ". ");
    } else {
        // Answers are kept by key for the half, so the many records of one insurer share a lookup.
        // The return type is spelled out because a lambda's deduced type would drop the reference
        // and copy the row.
        const auto lookUp = [&](auto& answers, const char* sql) -> const std::optional<db::Row>& {
            return answers(
                {.key = insurer.key}, [&] { return db::Statement(load.import.expertise, sql, "Поиск СМО"); },
                [](db::Statement& statement) -> std::optional<db::Row> {
                    auto rows = statement.all();
                    // nullopt is an answer in its own right: the directory has no such insurer.
                    if (rows.empty())
                        return std::nullopt;
                    return std::move(rows.front());
                });
        };
        // The two lookups keep their answers apart, since their keys have the same type and the
        // same text could be an OKATO in one and an insurer code in the other.
        const auto& found = byOkato ? lookUp(load.answers.insurersByOkato, kInsurerByOkato)
                                    : lookUp(load.answers.insurersBySmo, kInsurerBySmo);
        if (found) {
            const db::Row& row = *found;
            if (insurer.smo.empty())
                insurer.smo = common::trimText(row["comp_okato"].textOr(""));
            if (insurer.smoOk.empty())
                insurer.smoOk = common::trimText(row["terr_okato"].textOr(""));
            insurer.code = common::trimText(row["comp_code"].textOr(""));
            insurer.region = common::trimText(row["terr_code"].textOr(""));
        }
    }
    // Covers three cases alike: no key, no directory row, and a row whose code is blank.
    if (insurer.code.empty())
        insurer.code = "45";
    return insurer;
}

// The hospital type of a record's care condition: 1, 11, 12 round-the-clock,
// 22, 23, 24 the day-care types.
StacType stacTypeOf(const xml::Node& zap)
{
    const auto uslOk = xmlValue(zap, "Z_SL/USL_OK", XmlValueKind::Integer).toInt();
    if (uslOk == 1 || uslOk == 11 || uslOk == 12)
        return StacType::RoundTheClock;
    // The day-care types are numbered by the last digit of the condition: 22 gives 2, 23 gives 3
    // and 24 gives 4. The values of StacType have to keep matching this subtraction.
    return StacType{static_cast<int>(uslOk - 20)};
}

// The number after the year and month that follow "_" in the case file's name.
std::int32_t fileNumber(const std::string& caseName)
{
    // The first underscore counts, and four characters after it are skipped. For "HM1_24037" the
    // underscore is at 3, so the number starts at 8 and is 7. A name with no underscore, or with
    // nothing after those four characters, gives 0; anything else that is not a whole number
    // throws.
    const auto underscore = caseName.find('_');
    if (underscore == std::string::npos || caseName.size() <= underscore + 5)
        return 0;
    const std::string digits = caseName.substr(underscore + 5);
    if (const auto number = wholeNumber(digits))
        return *number;
    throw XmlValueError("Имя файла " + caseName + ": номер файла \"" + digits + "\" не является числом");
}

// Lists the file under its recipient in the registry, once for each recipient code. It runs before
// the record is accepted, so a record with messages still gets its recipient listed, provided its
// insurer key is known.
void noteRecipientFile(HalfLoad& load, common::rRepn& registry, const CaseInsurer& insurer)
{
    if (insurer.key.empty())
        return;
    // Outside the local half the recipient is the fund, whatever insurer the record names. In the
    // local half it is the insurer key itself, which therefore has to be a whole number.
    std::int32_t code = common::fundCode;
    if (load.half == PopulationHalf::Local) {
        const auto number = wholeNumber(insurer.key);
        if (!number)
            throw XmlValueError("Код страховой \"" + insurer.key + "\" не является числом");
        code = *number;
    }
    auto& files = registry.smoFiles;
    // Later records for the same recipient stop here, so the first one fixes the file number and
    // the invoice data of the entry.
    if (std::any_of(files.begin(), files.end(), [code](const common::rSMOf& f) { return f.smoRecipientCode == code; }))
        return;
    const auto& fileSet = load.import.exchange.senders[0].recipients[load.recipient].fileSets[0];
    common::rSMOf file;
    file.smoRecipientCode = code;
    file.fileNum = fileNumber(load.caseName);
    file.schetNumber = fileSet.schetNumber;
    file.schetCode = fileSet.schetCode;
    file.schetDate = fileSet.schetDate;
    files.push_back(std::move(file));
}

std::string recordName(const HalfLoad& load, const xml::Node& zap)
{
    return "Файл " + load.caseName + ".xml, запись N_ZAP " + xmlText(zap, "N_ZAP");
}

// The values of a case row and what goes with it, gathered before anything
// of the case is written.
struct CaseRow {
    std::int32_t idIll = 0;
    // Points into `load.registries`, so that vector must not grow or shrink while a case is being
    // loaded.
    common::rRepn* registry = nullptr;
    DateTime outStac;
    // Filled by setSanctions and written by passSanctions, which runs only once the case row is
    // committed. Until then a failure leaves nothing of this case in the acts database.
    std::vector<checks::SankRow> sanctions;
};

// Sets the parameters that come from the personal data. The age in years is taken at admission,
// the age in months at discharge. Months are days divided by 30.4375, a twelfth of 365.25, with
// the fraction cut off: 100 days give 3.28 and are stored as 3. A birth date of 01.01.1900 stands
// for a missing one and goes into DR as Null.
void setPerson(db::Statement& insert, const rPers* person, DateTime dateBegin, DateTime dateEnd)
{
    static const rPers nobody{};
    const rPers& p = person ? *person : nobody;
    const DateTime dr = person ? p.dr : noBirthDate();
    insert.set("FAMILY", nullIfEmpty(upper(p.fam)))
        .set("NAME", nullIfEmpty(upper(p.im)))
        .set("FATHER", nullIfEmpty(upper(p.ot)))
        .set("POL", p.w)
        .set("DR", dr > noBirthDate() ? db::Value(dr) : db::Value())
        .set("D_SERIA", p.docSer)
        .set("D_NOMBER", p.docNum)
        .set("VOZRAST", common::ageInYears(dr, dateBegin))
        .set("VOZRASTM", static_cast<std::int64_t>(std::trunc((dateEnd.datePart().days() - dr.datePart().days()) / 30.4375)))
        .set("F_DOCS", p.docType.empty() ? 0 : common::strToInt(p.docType))
        .set("SNILS", p.snils)
        .set("OKATOG", p.okatoG)
        .set("OKATOP", nullIfEmpty(p.okatoP))
        .set("MR", nullIfEmpty(p.mr))
        .set("DOST", nullIfEmpty(p.dost))
        .set("DOCDATE", p.docDate)
        .set("DOCORG", p.docOrg);
    // The address code: region, district, town, settlement, street.
    const std::size_t length = text::characterCount(p.kladrG);
    // The first four parts need 2, 5, 8 and 11 characters of the code, and a part the code is too
    // short for is Null. "37000001" gives region 37, district 000 and town 001, with no
    // settlement.
    insert.set("KL_REG", length >= 2 ? db::Value(text::characterRange(p.kladrG, 0, 2)) : db::Value())
        .set("KL_RAY", length >= 5 ? db::Value(text::characterRange(p.kladrG, 2, 3)) : db::Value())
        .set("KL_G", length >= 8 ? db::Value(text::characterRange(p.kladrG, 5, 3)) : db::Value())
        .set("KL_PUNKT", length >= 11 ? db::Value(text::characterRange(p.kladrG, 8, 3)) : db::Value())
        .set("KL_STREET", length >= 2 ? db::Value(text::characterRange(p.kladrG, 11, 4)) : db::Value());
}

// The insert's parameters that do not depend on the person or the sanctions.
void setCaseValues(HalfLoad& load, db::Statement& insert, const xml::Node& zap, const CaseInsurer& insurer,
                   const std::string& nhistory, DateTime dateBegin, DateTime dateEnd)
{
    const bool dbfSourced = load.import.exchange.sourceFormat == SourceFormat::Dbf;
    const xml::Node zsl = zap.child("Z_SL");
    const xml::Node firstSl = zsl.child("SL");
    // Read from the file's SMO and not from `insurer.smo`, so a number filled in from the
    // directory does not count here. Two insurers have fixed policy codes; every other record, one
    // without SMO included, takes the directory's code or its default.
    const auto polisCode = xmlValue(zap, "PACIENT/SMO", XmlValueKind::IntegerOrNull).optInt();
    const std::string polis = polisCode == common::firstInsurerCode    ? "2778"
                              : polisCode == common::secondInsurerCode ? "2779"
                                                                       : insurer.code;
    // The texts serve IN_STAC_T and OUT_STAC_T, through normalizeDateText mode 2; IN_STAC and
    // OUT_STAC get the parsed dates handed in by the caller.
    const std::string dateZ1 = xmlText(zsl, "DATE_Z_1");
    const std::string dateZ2 = xmlText(zsl, "DATE_Z_2");
    const std::string kodMes = xmlText(zsl, "CODE_MES1");
    // The first two OS_SLUCH elements are added into one column value, so 1 and 2 are stored as 3.
    // Further ones are not counted.
    const auto osSluch = zsl.children("OS_SLUCH");

    // These columns get an empty text and not Null, unlike the group after them; a query on them
    // has to compare with ''.
    for (const char* empty : {"HASH", "RESP", "RAION", "PUNCT", "STRIT", "HOUSE", "COURP", "FLAT", "SOCIUM", "PROF_DIAG"})
        insert.set(empty, "");
    // Numeric columns the old case form left blank.
    for (const char* none : {"OBL", "G_S", "FIRST", "RW_RESULT", "AIDS_RESULT", "TRAVMA", "BL1_START", "BL1_END",
                             "BL1_FIRST", "BL1_POVOD", "BL1_POL", "BL1_VOZR", "DATA_ZAPOL", "KOD_LPU", "NUM_KARTA",
                             "DATE_CONS", "CONSENT", "F_PLACEW", "F_STREET", "F_NPUNKT", "F_OKSM", "F_DELEGAT",
                             "F_STATUS", "VOV", "DATE_N", "DATE_E"})
        insert.set(none, nullptr);
    // DOPFOND and DZ are taken only when the package came from DBF and are Null otherwise. The old
    // outcome and result codes are those valid on the discharge day, so `dateEnd` has to be the
    // real end of treatment.
    insert.set("NOMIB", nhistory)
        .set("DOKUMENT", 0)
        .set("POLIS", polis)
        .set("POL_OBL", insurer.region)
        .set("KATEGOR", 0)
        .set("PODR", xmlValue(zsl, "PODR", XmlValueKind::IntegerOrNull))
        .set("IN_STAC", dateBegin)
        .set("OUT_STAC", dateEnd)
        .set("NAPR_DIAG", firstSl && firstSl.child("DS0") ? upper(common::trimText(firstSl.child("DS0").text())) : "")
        .set("NAPRAVLEN", xmlValue(zsl, "NPR_MO", XmlValueKind::IntegerOrNull))
        .set("KOD_MESS", nullIfEmpty(kodMes))
        .set("SRES_LECHEN", oldOutcomeCode(load, xmlValue(zsl, "ISHOD", XmlValueKind::Integer).toInt(), dateEnd))
        .set("SISHOD_LECE", oldResultCode(load, xmlValue(zsl, "RSLT", XmlValueKind::Integer).toInt(), dateEnd))
        .set("DISE_TIME", xmlValue(zsl, "DISE_TIME", XmlValueKind::IntegerOrNull))
        .set("IN_STAC_T", normalizeDateText(dateZ1, 2))
        .set("OUT_STAC_T", normalizeDateText(dateZ2, 2))
        .set("PRIK_START", dateValue(zap, "PACIENT/PR_DATE_1"))
        .set("PRIK_FINISH", dateValue(zap, "PACIENT/PR_DATE_2"))
        .set("SOOTVTSTV", 1)
        .set("VPOLIS", xmlValue(zap, "PACIENT/VPOLIS", XmlValueKind::IntegerOrNull))
        .set("MCOD", xmlValue(zap, "PACIENT/MCOD", XmlValueKind::Text))
        .set("PENSION", 0)
        .set("SERIA", xmlValue(zap, "PACIENT/SPOLIS", XmlValueKind::Text))
        .set("NUMBER", xmlValue(zap, "PACIENT/NPOLIS", XmlValueKind::Text))
        .set("RSLT", xmlValue(zsl, "RSLT", XmlValueKind::Integer))
        .set("ISHOD", xmlValue(zsl, "ISHOD", XmlValueKind::Integer))
        .set("IDCASE", xmlValue(zsl, "IDCASE", XmlValueKind::Integer))
        .set("NOVOR", xmlValue(zap, "PACIENT/NOVOR", XmlValueKind::Text))
        .set("VNOV_D", xmlValue(zap, "PACIENT/VNOV_D", XmlValueKind::IntegerOrNull))
        .set("VNOV_M", xmlValue(zsl, "VNOV_M", XmlValueKind::IntegerOrNull))
        .set("SPRAV_DATE", dateValue(zsl, "REF_COST_DATE"))
        .set("DOPFOND", dbfSourced ? xmlValue(zsl, "DOPFOND", XmlValueKind::Integer) : db::Value())
        .set("PR_NOV", xmlValue(zap, "PR_NOV", XmlValueKind::Integer))
        .set("DZ", dbfSourced ? dateValue(zsl, "DZ") : db::Value())
        .set("NAPR_DATE", dateValue(zsl, "NPR_DATE"))
        .set("ONCO_SLUCH", load.isOncoFile ? db::Value(1) : db::Value())
        .set("ENP", xmlValue(zap, "PACIENT/ENP", XmlValueKind::Text, true))
        .set("FOR_POM", xmlValue(zsl, "FOR_POM", XmlValueKind::IntegerOrNull))
        .set("OS_SLUCH", readXmlValue(osSluch, 0, {}, XmlValueKind::Integer, false).toInt() +
                             readXmlValue(osSluch, 1, {}, XmlValueKind::Integer, false).toInt())
        .set("INV", xmlValue(zap, "PACIENT/INV", XmlValueKind::IntegerOrNull))
        .set("VB_P", xmlValue(zsl, "VB_P", XmlValueKind::IntegerOrNull))
        .set("KDMTL", xmlValue(zsl, "KD_Z", XmlValueKind::Integer))
        .set("SMO", insurer.smo)
        .set("SMO_OK", insurer.smoOk)
        // The number of its stays is known before they load: no update of
        // the row afterwards, which would cost a write and a commit per case.
        .set("MTLCNT", static_cast<std::int64_t>(zsl.children("SL").size()));
}

// The MEK sum and the sanctions the file gives a case, where the role and
// mode keep them.
void setSanctions(HalfLoad& load, db::Statement& insert, const xml::Node& zap, CaseRow& row, StacType stacType,
                  const std::string& recordText)
{
    const auto& request = load.import.request;
    const xml::Node zsl = zap.child("Z_SL");
    // Starting values for a case without sanctions. EXPERT, OCNCOSTMTL and MTLCOSTMTL are set
    // again at the end if sanctions were gathered, so this must stay ahead of that.
    insert.set("SUM_MEE", nullptr).set("SUM_EKMP", nullptr).set("EXPERT", nullptr);
    insert.set("OCNCOSTMTL", xmlValue(zsl, "SUMV", XmlValueKind::Money)).set("MTLCOSTMTL", nullptr);
    // The comparison with Role::Fund depends on the order of the Role values: a role inserted
    // after Fund would keep MEK sums too.
    const bool keepsMek = request.mode == Mode::Accept && (request.role == Role::Hospital || request.role > Role::Fund);
    if (!keepsMek) {
        insert.set("SUM_MEK", nullptr);
        return;
    }
    const std::string sankIt = xmlText(zsl, "SANK_IT");
    // An empty SANK_IT is stored as Null, which keeps "no sum given" apart from a sum of zero.
    const db::Value sumMek = sankIt.empty() ? db::Value() : db::Value(db::Value(sankIt).toMoney());
    insert.set("SUM_MEK", sumMek);
    // SUM_MEK is already set here, so without the acts database the case keeps its sum, while its
    // sanctions are not gathered and EXPERT stays Null.
    if (!load.import.actsDbOn || !load.import.acts)
        return;
    const auto& recipient = load.import.exchange.senders[0].recipients[load.recipient];
    for (const auto& sank : zsl.children("SANK")) {
        const std::string sSum = xmlText(sank, "S_SUM");
        // The throw reaches the gathering handler of loadCaseRecord and ends the import; the case
        // row has not been written yet.
        if (sSum.empty())
            throw XmlValueError(recordText + ": в санкции (SANK) нет суммы S_SUM");
        checks::SankRow s;
        s.uslOk = common::uslOkFor(stacType, request.payKind);
        s.idReport = row.registry->repn;
        s.dateReport = load.periodEnd;
        s.idCase = row.idIll;
        s.mcod = load.import.exchange.senders[0].partyNo;
        // The fund has its own code, and an insurer's is built from its party number: party 3
        // gives 45003.
        s.smo = recipient.partyKind == common::PartyKind::Fund ? common::fundCode : 45000 + recipient.partyNo;
        s.sSum = db::Value(sSum).toMoney();
        // The total of the case, the same on each of its sanctions; `sSum` is the amount of the
        // single one.
        s.sumv = xmlValue(zsl, "SANK_IT", XmlValueKind::Real);
        s.sOsn = static_cast<int>(xmlValue(sank, "S_OSN", XmlValueKind::Integer).toInt());
        s.sCom = xmlText(sank, "S_COM");
        s.sIst = static_cast<int>(xmlValue(sank, "S_IST", XmlValueKind::Integer).toInt());
        row.sanctions.push_back(std::move(s));
    }
    if (!row.sanctions.empty())
        insert.set("EXPERT", "4").set("OCNCOSTMTL", sumMek).set("MTLCOSTMTL", sumMek);
}

// The acts database is connected at the half's first sanction, so a half without any never opens
// it. The transaction then stays in `load.acts` for the following cases and is not committed here.
void passSanctions(HalfLoad& load, const CaseRow& row)
{
    if (row.sanctions.empty())
        return;
    if (!load.acts) {
        load.import.acts->connect();
        load.acts.emplace(*load.import.acts);
    }
    for (const auto& sanction : row.sanctions)
        checks::setSank(*load.acts, sanction);
}

// Writes into the transaction that loadStays commits before the first stay. The policy and the
// identity document are those of the patient's record; name, birth date, sex and birthplace field
// are the representative's own.
void insertRepresentative(HalfLoad& load, const rPers& person, std::int32_t idIll, const xml::Node& zap,
                          std::int32_t repn)
{
    db::Statement insert(load.import.expertise, kInsertParent, "Запись представителя");
    insert.set("id_ill", idIll)
        .set("repn", repn)
        .set("family", upper(common::trimText(person.famP)))
        .set("name", upper(common::trimText(person.imP)))
        .set("father", upper(common::trimText(person.otP)))
        .set("DR", person.drP)
        .set("pol", person.wP)
        .set("seria", xmlValue(zap, "PACIENT/SPOLIS", XmlValueKind::Text))
        .set("number", xmlValue(zap, "PACIENT/NPOLIS", XmlValueKind::Text))
        .set("doc_s", person.docSer)
        .set("doc_n", person.docNum)
        .set("adr", "")
        .set("obl", load.half == PopulationHalf::Local ? std::string(common::homeRegionCode) : std::string())
        .set("dost", nullIfEmpty(person.dostP))
        .set("DOCDATE", person.docDate)
        .set("DOCORG", person.docOrg)
        .execute();
}

// A case the period leaves out is named in the act, as the hospital's
// invoice may count it: by its history number, else by its record.
void noteCaseLeftOut(common::ExchangeState& exchange, const xml::Node& zap, const xml::Node& zsl, const rPers& person,
                     std::string reason)
{
    const xml::Node firstSl = zsl.child("SL");
    std::string number = firstSl ? xmlText(firstSl, "NHISTORY") : std::string();
    if (number.empty())
        number = "N_ZAP " + xmlText(zap, "N_ZAP");
    exchange.casesLeftOut.push_back({number, upper(person.fam), upper(person.im), upper(person.ot), std::move(reason)});
}

// Called inside the handler of `e`: a connection that broke is no fault of
// the record, and leaves as it is.
[[noreturn]] void gatheringFailed(HalfLoad& load, const std::string& recordText, const std::exception& e)
{
    // The bare `throw` passes the current exception on with its type intact. Outside a handler it
    // would end the program.
    if (db::isConnectionLost(e))
        throw;
    const std::string text = recordText + ": " + e.what();
    load.import.ui.message("", text, ui::MessageIcon::Error);
    throw common::RunAborted(text);
}

// Stores the stays one at a time, oncology part first. Sorting before numbering makes nomMtl
// follow the dates: if the second SL in the file is the earlier one, it gets number 1.
void loadStays(HalfLoad& load, LoadedCase& loaded)
{
    auto& tr = load.import.expertise;
    std::vector<xml::Node> stays = loaded.zsl.children("SL");
    sortSlByDate(stays);
    int nomMtl = 0;
    for (const auto& sl : stays) {
        ++nomMtl;
        // What the stay's failure takes back begins here.
        tr.commit();
        load.import.steps.loadStayOncology(
            StayOncologyArgs{tr, load.consiliumInsert, load.oncology, sl, loaded.idIll, nomMtl, loaded.registry->repn});
        loadWardStay(load, loaded, sl, nomMtl);
    }
}

// Null means no code is valid on that day. Outcomes and results come with separate `answers`,
// since the same number on the same day means different things in the two tables.
db::Value oldCode(HalfLoad& load, KeptAnswers<db::Value, CodeOnDay>& answers,
                  const std::string& sql, std::int64_t code, DateTime out)
{
    return answers(
        {.code = code, .out = out}, [&] { return db::Statement(load.import.expertise, sql, "Код исхода и результата"); },
        [](db::Statement& lookUp) {
            const auto row = lookUp.maybeOne();
            return row ? row->at(0) : db::Value();
        });
}

} // namespace

db::Value oldOutcomeCode(HalfLoad& load, std::int64_t code, DateTime date)
{
    return oldCode(load, load.answers.oldOutcomes, kOldOutcome, code, date);
}

db::Value oldResultCode(HalfLoad& load, std::int64_t code, DateTime date)
{
    return oldCode(load, load.answers.oldResults, kOldResult, code, date);
}

// loadCaseRecord takes any content of `messages` as a reason not to store the record, so a mere
// notice added before its check would keep the case out.
void addMessage(std::string& messages, const std::string& text)
{
    messages += text + "\r";
}

std::string insertFailure(const db::DbError& error)
{
    std::string reason;
    // Each line is trimmed and joined by a space: "first\n  second" becomes "first second".
    for (const auto& line : common::splitLines(error.engineMessage()))
        reason += (reason.empty() ? "" : " ") + common::trimText(line);
    return reason;
}

// `messages` has to be empty on entry, because text left from an earlier record would stop this
// one before anything is stored.
void loadCaseRecord(HalfLoad& load, const xml::Node& zap, const std::vector<rPers>& persons, std::string& messages)
{
    auto& im = load.import;
    auto& exchange = im.exchange;
    const std::string recordText = recordName(load, zap);

    const CaseInsurer insurer = findInsurer(load, zap, messages);
    const std::string idPac = xmlText(zap, "PACIENT/ID_PAC");
    const auto found = std::find_if(persons.begin(), persons.end(), [&](const rPers& p) { return p.idPac == idPac; });
    const rPers* person = found == persons.end() ? nullptr : &*found;
    if (!person)
        addMessage(messages, "Пациент с идентификатором " + idPac + " не найден в файле персональных данных " +
                                 load.persFileName);
    const std::string surname = person ? person->fam : std::string();
    if (im.loadingPatient)
        *im.loadingPatient = surname;
    const xml::Node zsl = zap.child("Z_SL");
    if (!zsl)
        addMessage(messages, "У пациента " + surname + " не заполнена стат.карта");
    // A record that already has messages borrows the care type of the record before it, as its own
    // may be unreadable without Z_SL. That is enough to find a registry and list the recipient.
    if (messages.empty())
        load.lastStacType = stacTypeOf(zap);
    const StacType stacType = load.lastStacType;

    const auto registry = std::find_if(load.registries.begin(), load.registries.end(),
                                       [&](const common::rRepn& r) { return r.registryStacType == stacType; });
    if (registry != load.registries.end())
        noteRecipientFile(load, *registry, insurer);
    // Past this point `person` and `zsl` are both present, since a missing one has added a
    // message. The code below dereferences them without asking again.
    if (!messages.empty() || registry == load.registries.end())
        return;

    CaseRow row;
    row.registry = &*registry;
    db::Statement insert(im.expertise, kInsertCase, "Запись случая");
    std::size_t patient = 0;
    try {
        const DateTime dateEnd = requiredDate(zsl, "DATE_Z_2");
        const auto prNov = xmlValue(zap, "PR_NOV", XmlValueKind::Integer).toInt();
        // PR_NOV 1 also admits cases that ended earlier. With a March period, 20 February passes
        // only with PR_NOV 1, and 2 April of the same year is left out either way.
        const bool inPeriod = dateEnd.month() == load.periodStart.month() || (prNov == 1 && dateEnd <= load.periodEnd);
        if (!inPeriod) {
            noteCaseLeftOut(exchange, zap, zsl, *person, "не загружен: дата окончания лечения вне отчётного периода");
            return;
        }
        // The number is drawn before the insert because the patient entry, the sanctions and the
        // stays all carry it.
        row.idIll = static_cast<std::int32_t>(db::Statement(im.expertise, kGetIdIll, "Номер случая").one()["RID_ILL"].toInt());
        exchange.curIdIll = row.idIll;
        const xml::Node firstSl = zsl.child("SL");
        const std::string nhistory = firstSl ? xmlText(firstSl, "NHISTORY") : std::string();
        exchange.patients.push_back(common::oPacient{row.idIll, person->idPac, nhistory, {}});
        // An index and not a pointer, as the vector may move its elements when it grows.
        patient = exchange.patients.size() - 1;
        // Reached when the record names another territory without SMO and the directory has no
        // insurer for it. findInsurer adds no message for that, so it is reported through
        // loadErrors.
        if (insurer.smo.empty()) {
            exchange.unknownInsurerFound = true;
            exchange.loadErrors.push_back(common::rOsh{"Неизвестная СМО;", nhistory, upper(person->fam)});
            return;
        }
        const DateTime dateBegin = requiredDate(zsl, "DATE_Z_1");
        row.outStac = dateEnd;
        insert.set("ID_ILL", row.idIll).set("REPN", registry->repn);
        setPerson(insert, person, dateBegin, dateEnd);
        setCaseValues(load, insert, zap, insurer, nhistory, dateBegin, dateEnd);
        setSanctions(load, insert, zap, row, stacType, recordText);
    } catch (const common::RunAborted&) {
        // This handler has to come before the general one, which would show the stop as an error
        // of this record.
        throw;
    } catch (const std::exception& e) {
        gatheringFailed(load, recordText, e);
    }

    try {
        insert.execute();
        // Committed before the stays are loaded, so taking back a failed stay leaves the case row
        // in place.
        im.expertise.commit();
    } catch (const db::DbError& e) {
        // Nothing of the case is kept, and its sums are not counted.
        im.expertise.rollback();
        // The entry is still the last one, so removing it shifts no other patient's index.
        exchange.patients.erase(exchange.patients.begin() + static_cast<std::ptrdiff_t>(patient));
        addMessage(messages, "Случай не записан: " + insertFailure(e));
        return;
    }
    try {
        passSanctions(load, row);
    } catch (const std::exception& e) {
        gatheringFailed(load, recordText, e);
    }
    // The representative's surname decides whether there is one; other fields filled without it
    // are not stored.
    if (!person->famP.empty())
        insertRepresentative(load, *person, row.idIll, zap, registry->repn);

    LoadedCase loaded;
    loaded.idIll = row.idIll;
    loaded.registry = &*registry;
    loaded.patient = patient;
    loaded.outStac = row.outStac;
    loaded.oncoCase = load.isOncoFile;
    loaded.zsl = zsl;
    // The stays add to the caller's own text, so what they report ends up with the messages of
    // this record.
    loaded.messages = &messages;
    loaded.recordText = recordText;
    loadStays(load, loaded);
}

} // namespace quorin::exchange::detail
