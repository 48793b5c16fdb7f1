/*
 * Writes the Z_SL element of one case: the fields of the case, its totals and sanctions, and then
 * its ward stays in groups. Small functions choose the coded values, and the child elements are
 * appended one after another, so the order of the calls is the order of the elements. Each group
 * of stays goes to appendStay as a range, together with one CaseServices object that all groups of
 * the case share.
 */
#include "common/TextUtils.h"
#include "exchange/RegistryElements.h"
#include "exchange/XmlValues.h"

#include <algorithm>
#include <iterator>

namespace quorin::exchange::detail {

using common::PaymentKind;
using common::StacType;
using common::trimText;

namespace {

// The kind of care by the registry's payment kind; none for the other kinds.
std::string vidpom(const RegistryCase& c)
{
    // An unset hospital type equals neither of the two types tested, so an Oms case without one
    // gives 31. An empty result makes the caller leave VIDPOM out.
    switch (c.payKind.value_or(PaymentKind{0})) {
    case PaymentKind::Oms:
        return c.stacType == StacType::DayPolyclinic || c.stacType == StacType::AtHome ? "13" : "31";
    case PaymentKind::Vmp:
        return "32";
    case PaymentKind::Rehab:
        return "31";
    default:
        return {};
    }
}

void appendSanction(xml::Node zsl, const Sanction& s)
{
    xml::Node sank = always(zsl, "SANK");
    always(sank, "S_CODE", trimText(s.sCode));
    always(sank, "S_SUM", moneyToXml(s.sSum));
    always(sank, "S_TIP", "1");
    always(sank, "S_OSN", trimText(s.sOsn));
    always(sank, "DATE_ACT", trimText(s.dateStarts));
    always(sank, "NUM_ACT", trimText(s.actNumber));
    ifSet(sank, "S_COM", trimText(s.sCom));
    always(sank, "S_IST", trimText(s.sIst));
}

// An unset vidmtl counts as 0, so such a stay opens an SL of its own.
bool mergedIntoPrevious(const WardStay& stay)
{
    return stay.vidmtl.value_or(0) != 0;
}

} // namespace

// Cuts the list at semicolons: "a;b" gives the piece at 0 to 1, then the one at 2 to 3, and
// `start` becomes 4, past the size of 3. An empty list or a trailing semicolon gives an empty
// piece, which is left to ifSet.
void appendList(xml::Node parent, std::string_view name, std::string_view list)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        ifSet(parent, name, list.substr(start, end - start));
        start = end + 1;
    }
}

// A type with the number 3 that is not RoundTheClock gives "23"; an unset type gives "2" alone.
std::string uslOk(const RegistryCase& c)
{
    if (c.stacType == StacType::RoundTheClock)
        return "1";
    return c.stacType ? "2" + std::to_string(static_cast<int>(*c.stacType)) : "2";
}

// 18 and above gives 0; 17 and below gives 1, and so does a missing value.
std::string det(const RegistryCase& c)
{
    return c.vozrast.value_or(0) > 17 ? "0" : "1";
}

void appendCompletedCase(xml::Node zap, const RegistryContext& context, const RegistryCase& c)
{
    // A case without stays takes the first-stay fields below from this default stay, since front()
    // of an empty vector is undefined.
    static const WardStay noStay;
    const WardStay& firstStay = c.stays.empty() ? noStay : c.stays.front();
    const bool settling = context.fundOrInsurerForming();

    Money ocncost, costSf;
    for (const WardStay& stay : c.stays) {
        ocncost += stay.ocncost;
        costSf += stay.costSf;
    }

    xml::Node zsl = always(zap, "Z_SL");
    always(zsl, "IDCASE", intToXml(c.idcase));
    always(zsl, "USL_OK", uslOk(c));
    if (const std::string kind = vidpom(c); !kind.empty())
        always(zsl, "VIDPOM", kind);
    always(zsl, "FOR_POM", intToXml(c.forPom));
    ifSet(zsl, "NPR_MO", intToXml(c.napravlen));
    ifSet(zsl, "NPR_DATE", dateToXml(c.naprDate));
    if (context.dbfSourced)
        ifSet(zsl, "DZ", dateToXml(c.dz));
    always(zsl, "EXTR", firstStay.extren == 1 ? "2" : "1");
    always(zsl, "LPU", context.lpuMcod);
    always(zsl, "PODR", intToXml(c.podr));
    always(zsl, "NHISTORY", trimText(c.nomib));
    if (c.inStac)
        always(zsl, "DATE_Z_1", dateTimeToXml(c.inStac, c.inStacT, "DATE_Z_1"));
    if (c.outStac)
        always(zsl, "DATE_Z_2", dateTimeToXml(c.outStac, c.outStacT, "DATE_Z_2"));
    always(zsl, "KD_Z", intToXml(c.kdmtl));
    // Two passes put every DS2 before the first DS3, however the diagnoses are mixed in the list.
    for (const Diagnosis& d : c.diagnoses)
        if (d.status == 13)
            always(always(zsl, "DS2"), "CODE_DS", trimText(d.diag));
    for (const Diagnosis& d : c.diagnoses)
        if (d.status == 12)
            always(zsl, "DS3", trimText(d.diag));
    if (c.vnovM.value_or(0) != 0)
        always(zsl, "VNOV_M", intToXml(c.vnovM));
    if (c.spravDate)
        always(zsl, "REF_COST_DATE", c.spravDate->toDateTimeText());
    ifSet(zsl, "CODE_MES1", trimText(c.kodMess));
    always(zsl, "RSLT", intToXml(c.rslt));
    always(zsl, "ISHOD", intToXml(c.ishod));
    // The value 3 means both marks and writes two elements. Other positive values are written as
    // they are; unset, zero and negative ones write nothing.
    if (c.osSluch == 3) {
        always(zsl, "OS_SLUCH", "1");
        always(zsl, "OS_SLUCH", "2");
    } else if (c.osSluch.value_or(0) > 0) {
        always(zsl, "OS_SLUCH", intToXml(c.osSluch));
    }
    if (context.runPayKind != PaymentKind::Vmp)
        ifSet(zsl, "VB_P", intToXml(c.vbP));
    always(zsl, "IDSP", c.payKind == PaymentKind::Vmp ? "32" : "33");
    ifSet(zsl, "SUMV", numberToXml(c.mtlcostmtl));
    always(zsl, "PRVS", intToXml(firstStay.prvs));
    always(zsl, "VERS_SPEC", firstStay.versSpec);
    always(zsl, "IDDOKT", trimText(firstStay.iddokt));
    ifSet(zsl, "DISE_TIME", intToXml(c.diseTime));
    // With an ocncost total of 1000, a costSf total of 950 and a sumMek of 200, settling writes
    // SUM_M 950 and SUMP 800; otherwise SUM_M is 1000 and there is no SUMP.
    always(zsl, "SUM_M", moneyToXml(settling ? costSf : ocncost));
    always(zsl, "SUM_M_RMIS", moneyToXml(firstStay.costRmis));
    if (settling) {
        always(zsl, "OPLATA", c.hasSanctions ? "2" : "1");
        always(zsl, "SUMP", moneyToXml(ocncost - c.sumMek));
        if (c.sumMek > Money() && c.hasSanctions) {
            always(zsl, "SANK_IT", moneyToXml(c.sumMek));
            for (const Sanction& s : c.sanctions)
                appendSanction(zsl, s);
        }
    }

    // A stay merged into the one before it joins that stay's SL. Merged stays
    // at the start of a case join the SL of the case's first stay of its own;
    // a case without one gets one SL from its first stay, so that nothing of
    // a case ends up in another case's SL.
    CaseServices written;
    // With vidmtl values 1, 0, 1, 0 the opener is the second stay and the first range covers three
    // stays; the fourth stay forms the next range. After the first round `first` is itself
    // unmerged, so it is its own opener.
    for (auto first = c.stays.begin(); first != c.stays.end();) {
        auto opener = std::find_if(first, c.stays.end(), [](const WardStay& s) { return !mergedIntoPrevious(s); });
        if (opener == c.stays.end())
            opener = first;
        // Starting behind the opener puts `last` beyond `first` in every round, which is what ends
        // the outer loop.
        auto last = std::next(opener);
        while (last != c.stays.end() && mergedIntoPrevious(*last))
            ++last;
        appendStay(zsl, context, c, *opener, first, last, written);
        first = last;
    }
}

} // namespace quorin::exchange::detail
