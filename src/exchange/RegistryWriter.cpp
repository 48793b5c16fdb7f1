/*
 * Builds the personal-data document and the case document side by side in memory and puts them on
 * disk at the end. The constructor fills the headers and keeps two of their nodes, because some
 * header values are known only after the cases. Each added case raises the record counter and
 * replaces the remembered insurer code, and finish writes its elements from these two. The order
 * is therefore the constructor, addCase for each case, finish once, then save.
 */
#include "exchange/RegistryWriter.h"

#include "common/TextUtils.h"
#include "exchange/RegistryElements.h"
#include "exchange/XmlValues.h"
#include "platform/xml/IndentedWriter.h"

namespace quorin::exchange {

using detail::always;
using detail::appendList;
using detail::ifSet;
using common::trimText;

namespace {

// The insurer as PACIENT names it, in trimmed texts. The OGRN stays empty when the values come
// from the case itself.
struct CaseInsurer {
    std::string code;  // SMO
    std::string okato; // ST_OKATO and SMO_OK
    std::string ogrn;  // SMO_OGRN
};

// The insurer of the case's policy code when it has a federal code; else the
// first insurer of the case's region; else what the case itself names.
CaseInsurer insurerOf(const std::vector<Insurer>& insurers, const RegistryCase& c)
{
    const std::string polis = trimText(c.polis);
    const std::string region = trimText(c.polObl);
    const auto found = [](const Insurer& i) {
        return CaseInsurer{trimText(i.smoCod), trimText(i.terrOkato), trimText(i.ogrn)};
    };
    if (!polis.empty())
        for (const Insurer& i : insurers)
            if (trimText(i.oCod) == polis) {
                if (!trimText(i.smoCod).empty())
                    return found(i);
                // The first insurer with this policy code decides. When it has no federal code the
                // search ends here and the region is tried, even if a later entry has the same
                // policy code.
                break;
            }
    // By region the first match is taken as it is, without the test for a federal code made above.
    if (!region.empty())
        for (const Insurer& i : insurers)
            if (trimText(i.oTerr) == region)
                return found(i);
    return {trimText(c.smo), trimText(c.smoOk), {}};
}

// The address code: its parts joined up to the first empty one.
std::string kladr(const RegistryCase& c)
{
    std::string code;
    // Stops at the first gap so that a later part cannot move into the place of an empty one. With
    // "45", "001", an empty third part and a filled street the result is "45001", and the street
    // is left out.
    for (const std::string* part : {&c.klReg, &c.klRay, &c.klG, &c.klPunkt, &c.klStreet}) {
        const std::string trimmed = trimText(*part);
        if (trimmed.empty())
            break;
        code += trimmed;
    }
    return code;
}

// An empty value becomes "0" except for a case with vozrastm 0 in months 1 to 3, where it stays
// empty. So with vozrastm 0 and no value, month 2 gives an empty text and month 5 gives "0". A
// value that is present goes out unchanged in both.
std::string novor(const RegistryContext& context, const RegistryCase& c)
{
    const std::string text = intToXml(c.novor);
    const bool newbornSeason = c.vozrastm == 0 && context.month >= 1 && context.month <= 3;
    return newbornSeason || !text.empty() ? text : "0";
}

} // namespace

// Both parameters are moved into the members, so the body must read context_ and header_ and not
// the parameters.
RegistryPairWriter::RegistryPairWriter(RegistryContext context, PairHeader header)
    : context_(std::move(context)), header_(std::move(header))
{
    const std::string writtenOn = dateToXml(context_.writtenOn);

    xml::Node persZglv = pers_.createRoot("PERS_LIST").appendElement("ZGLV");
    always(persZglv, "VERSION", "3.2");
    if (context_.dbfSourced)
        always(persZglv, "DATA_FORMAT", "DBF");
    always(persZglv, "DATA", writtenOn);
    always(persZglv, "FILENAME", header_.persFileName);
    always(persZglv, "FILENAME1", header_.caseFileName);

    xml::Node root = cases_.createRoot("ZL_LIST");
    // Kept as a member, like schet_ below, because finish appends to it after the cases are in.
    casesZglv_ = root.appendElement("ZGLV");
    always(casesZglv_, "VERSION", "3.1");
    always(casesZglv_, "DATA", writtenOn);
    always(casesZglv_, "FILENAME", header_.caseFileName);
    always(casesZglv_, "EXPR_VER", context_.calcVersions);

    schet_ = root.appendElement("SCHET");
    always(schet_, "CODE", intToXml(header_.schetCode));
    always(schet_, "CODE_MO", context_.lpuMcod);
    always(schet_, "YEAR", std::to_string(header_.year));
    always(schet_, "MONTH", std::to_string(header_.month));
    always(schet_, "NSCHET", header_.schetNumber);
    // A registry sourced from DBF carries the day of writing as its invoice date; otherwise the
    // date comes from the header.
    always(schet_, "DSCHET", context_.dbfSourced ? writtenOn : dateToXml(header_.schetDate));
    // SUMMAV and SUMMAP are written from the same sum, so outside a hospital the two are equal.
    always(schet_, "SUMMAV", moneyToXml(header_.summav));
    if (context_.notHospital())
        always(schet_, "SUMMAP", moneyToXml(header_.summav));
    // The TS attribute counts from 1 and the slots from 0: bedDays[0] goes out with TS 1. A slot
    // without days is passed as an empty text, not as "0".
    for (std::size_t type = 0; type < header_.bedDays.size(); ++type) {
        const std::int64_t days = header_.bedDays[type];
        addXmlElement(schet_, "KOL_KD", days == 0 ? "" : std::to_string(days), "TS", std::to_string(type + 1));
    }
}

// The two entries of a case belong together through ID_PAC, which both methods write from the same
// field.
void RegistryPairWriter::addCase(const RegistryCase& registryCase)
{
    appendPers(registryCase);
    appendZap(registryCase);
}

void RegistryPairWriter::appendPers(const RegistryCase& c)
{
    xml::Node pers = pers_.root().appendElement("PERS");
    always(pers, "ID_PAC", c.idPac);
    ifSet(pers, "FAM", titleCaseName(c.family));
    ifSet(pers, "IM", titleCaseName(c.name));
    ifSet(pers, "OT", titleCaseName(c.father));
    always(pers, "W", intToXml(c.pol));
    always(pers, "DR", dateToXml(c.dr));
    appendList(pers, "DOST", c.dost);
    ifSet(pers, "FAM_P", titleCaseName(c.parent.family));
    ifSet(pers, "IM_P", titleCaseName(c.parent.name));
    ifSet(pers, "OT_P", titleCaseName(c.parent.father));
    ifSet(pers, "W_P", intToXml(c.parent.pol));
    ifSet(pers, "DR_P", dateToXml(c.parent.dr));
    appendList(pers, "DOST_P", c.parent.dost);
    ifSet(pers, "DOCTYPE", intToXml(c.fDocs));
    ifSet(pers, "DOCSER", c.dSeria);
    ifSet(pers, "DOCNUM", c.dNomber);
    ifSet(pers, "DOCDATE", dateToXml(c.docDate, false, "DOCDATE"));
    ifSet(pers, "DOCORG", c.docOrg);
    ifSet(pers, "SNILS", trimText(c.snils));
    always(pers, "OKATOG", trimText(c.okatog));
    // The address code entered the format in February 2016.
    if (context_.yearText >= "2016" && context_.month != 1)
        always(pers, "KLADRG", kladr(c));
    ifSet(pers, "OKATOP", trimText(c.okatop));
}

// The insurer is looked up once per case and serves four PACIENT elements here as well as
// SCHET/PLAT in finish.
void RegistryPairWriter::appendZap(const RegistryCase& c)
{
    const CaseInsurer insurer = insurerOf(context_.insurers, c);
    // Each case overwrites this, so PLAT gets the code of the case added last, and an empty text
    // when no case was added.
    lastInsurerCode_ = insurer.code;

    xml::Node zap = cases_.root().appendElement("ZAP");
    // Counting up before the write makes the first N_ZAP 1 and leaves records_ equal to the number
    // of cases, which finish writes as SD_Z.
    always(zap, "N_ZAP", std::to_string(++records_));
    always(zap, "PR_NOV", intToXml(c.prNov));

    xml::Node pacient = always(zap, "PACIENT");
    always(pacient, "ID_PAC", c.idPac);
    always(pacient, "VPOLIS", intToXml(c.vpolis));
    always(pacient, "SPOLIS", trimText(c.seria));
    always(pacient, "NPOLIS", trimText(c.number));
    ifSet(pacient, "ENP", trimText(c.enp));
    always(pacient, "ST_OKATO", insurer.okato);
    always(pacient, "SMO", insurer.code);
    always(pacient, "SMO_OGRN", insurer.ogrn);
    always(pacient, "SMO_OK", insurer.okato);
    ifSet(pacient, "MCOD", trimText(c.mcod));
    ifSet(pacient, "PR_DATE_1", dateToXml(c.prikStart));
    ifSet(pacient, "PR_DATE_2", dateToXml(c.prikFinish));
    ifSet(pacient, "INV", intToXml(c.inv));
    ifSet(pacient, "MSE", intToXml(c.mse));
    always(pacient, "NOVOR", novor(context_, c));
    // A stored 0 is treated like a missing value, and the element is left out for both.
    if (c.vnovD.value_or(0) != 0)
        always(pacient, "VNOV_D", intToXml(c.vnovD));

    detail::appendCompletedCase(zap, context_, c);
}

void RegistryPairWriter::finish(Money mekSum)
{
    always(casesZglv_, "SD_Z", std::to_string(records_));
    // Out-of-territory registries name the fixed payer "45", whatever insurers their cases have.
    always(schet_, "PLAT", context_.outOfTerritory ? "45" : lastInsurerCode_);
    if (context_.notHospital() && mekSum > Money())
        always(schet_, "SANK_MEK", moneyToXml(mekSum));
}

// The names on disk are those written in the FILENAME elements, plus the extension. The
// personal-data file goes first, so an error on the case file leaves the first one already
// written.
void RegistryPairWriter::save(const std::filesystem::path& folder) const
{
    xml::saveXmlIndented(pers_, folder / (header_.persFileName + ".xml"));
    xml::saveXmlIndented(cases_, folder / (header_.caseFileName + ".xml"));
}

} // namespace quorin::exchange
