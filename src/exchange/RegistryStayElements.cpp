/*
 * Turns one ward stay, together with the stays merged into it, into the SL element of a case in
 * the registry XML. The one entry point sums the money of the group, writes the stay's own data in
 * a fixed sequence of calls, and hands the nested blocks (oncology, KSG, medicines, services) to
 * the local helpers. Elements are appended as the calls run, so the order of statements is the
 * order in the file. The CaseServices object passed by reference is the only state carried between
 * calls: it holds the running service number and the ids already written.
 */
#include "common/TextUtils.h"
#include "exchange/RegistryElements.h"
#include "exchange/XmlValues.h"

#include <cmath>

namespace quorin::exchange::detail {

using common::trimText;

namespace {

using Stays = std::vector<WardStay>::const_iterator;

std::string koefProductText(const std::vector<KsgCoefficient>& coefficients)
{
    // Coefficients above 1 add their excess, the others multiply.
    double excess = 0;
    // Starts at 1 so that a list holding only values above 1 yields 1 plus their excess.
    double product = 1;
    for (const KsgCoefficient& k : coefficients) {
        // A missing value counts as 0 and falls into the multiplying branch, which makes the whole
        // result 0.
        const double value = k.koefValue.value_or(0);
        if (value > 1)
            excess += value - 1;
        else
            product *= value;
    }
    return numberToXml((1 + excess) * product);
}

// Writes the KSG block from the stay it is given; coefficients of merged stays are not looked at.
void appendKsg(xml::Node sl, const RegistryContext& context, const WardStay& stay)
{
    xml::Node ksg = always(sl, "KSG_KPG");
    always(ksg, "N_KSG", trimText(stay.ksgId));
    always(ksg, "VER_KSG", context.yearText);
    always(ksg, "KSG_PG", stay.ksgCodeKind);
    always(ksg, "KOEF_Z", numberToXml(stay.kz));
    always(ksg, "KOEF_UP", numberToXml(stay.kz2));
    always(ksg, "BZTSZ", numberToXml(stay.baseCost));
    always(ksg, "KOEF_D", numberToXml(stay.koefDiff));
    always(ksg, "KOEF_U", numberToXml(stay.urKoef));
    appendList(ksg, "CRIT", stay.criteries);
    always(ksg, "SL_K", stay.coefficients.empty() ? "0" : "1");
    // With no coefficients the block ends at SL_K "0". Going on would write an IT_SL of 1, the
    // result for an empty list, with no SL_KOEF beneath it.
    if (stay.coefficients.empty())
        return;
    always(ksg, "IT_SL", koefProductText(stay.coefficients));
    for (const KsgCoefficient& k : stay.coefficients) {
        xml::Node koef = always(ksg, "SL_KOEF");
        always(koef, "IDSL", intToXml(k.koefId));
        always(koef, "Z_SL", numberToXml(k.koefValue));
    }
}

// Grouping compares each injection only with the one before it, so it relies on the drugs arriving
// sorted by drug and scheme. Injections A, A, B in one scheme give two LEK_PR, the first with two
// dates; the unsorted order A, B, A would give three.
void appendOncoService(xml::Node onkSl, const OncoService& service)
{
    xml::Node usl = always(onkSl, "ONK_USL");
    ifSet(usl, "USL_TIP", intToXml(service.idUType));
    ifSet(usl, "HIR_TIP", intToXml(service.idSurgery));
    ifSet(usl, "LEK_TIP_L", intToXml(service.idTLine));
    ifSet(usl, "LEK_TIP_V", intToXml(service.idTCycle));
    ifSet(usl, "LUCH_TIP", intToXml(service.idRType));
    ifSet(usl, "PPTR", intToXml(service.reflex));
    // One LEK_PR per run of injections of one drug in one scheme.
    xml::Node lekPr;
    // Null until the first injection, which forces a LEK_PR to be opened before any date is
    // written. It points into service.drugs, which does not change during the loop.
    const OncoDrug* previous = nullptr;
    for (const OncoDrug& drug : service.drugs) {
        if (!previous || drug.codeDrug != previous->codeDrug || drug.codeSchem != previous->codeSchem) {
            lekPr = always(usl, "LEK_PR");
            ifSet(lekPr, "REGNUM", trimText(drug.codeDrug));
            ifSet(lekPr, "CODE_SH", trimText(drug.codeSchem));
        }
        ifSet(lekPr, "DATE_INJ", dateToXml(drug.dateInj));
        previous = &drug;
    }
}

void appendOncology(xml::Node sl, const Oncology& onco)
{
    xml::Node onkSl = always(sl, "ONK_SL");
    always(onkSl, "DS1_T", intToXml(onco.idCause));
    ifSet(onkSl, "STAD", intToXml(onco.idStage));
    ifSet(onkSl, "ONK_T", intToXml(onco.idTumor));
    ifSet(onkSl, "ONK_N", intToXml(onco.idNodus));
    ifSet(onkSl, "ONK_M", intToXml(onco.idMetas));
    ifSet(onkSl, "MTSTZ", intToXml(onco.distMetas));
    ifSet(onkSl, "SOD", numberToXml(onco.dose));
    ifSet(onkSl, "K_FR", intToXml(onco.fractions));
    ifSet(onkSl, "WEI", numberToXml(onco.weight));
    ifSet(onkSl, "HEI", intToXml(onco.height));
    ifSet(onkSl, "BSA", numberToXml(onco.bsa));
    for (const OncoDiagnostic& d : onco.diagnostics) {
        xml::Node diag = always(onkSl, "B_DIAG");
        always(diag, "DIAG_DATE", dateToXml(d.diagDate));
        always(diag, "DIAG_TIP", intToXml(d.diagType));
        // An empty type compares unequal to both numbers, so such a diagnostic, like one of
        // another type, gets neither DIAG_CODE nor DIAG_RSLT.
        if (d.diagType == 1) {
            always(diag, "DIAG_CODE", intToXml(d.idGS));
            ifSet(diag, "DIAG_RSLT", intToXml(d.idGT));
        } else if (d.diagType == 2) {
            always(diag, "DIAG_CODE", intToXml(d.idMark));
            ifSet(diag, "DIAG_RSLT", intToXml(d.idMR));
        }
        ifSet(diag, "REC_RSLT", intToXml(d.recRslt));
    }
    for (const OncoRefusal& r : onco.refusals) {
        xml::Node prot = always(onkSl, "B_PROT");
        always(prot, "PROT", intToXml(r.idDec));
        always(prot, "D_PROT", dateToXml(r.dateDec));
    }
    for (const OncoService& service : onco.services)
        appendOncoService(onkSl, service);
}

void appendMedicine(xml::Node sl, const Medicine& m)
{
    xml::Node lekar = always(sl, "LEKAR");
    always(lekar, "MNN", intToXml(m.mnn));
    always(lekar, "TNN", intToXml(m.tnn));
    always(lekar, "FORMA", intToXml(m.forma));
    xml::Node doz = always(lekar, "DOZ");
    always(doz, "ED", intToXml(m.dozEd));
    always(doz, "VALUE", numberToXml(m.dozVal));
    xml::Node kol = always(lekar, "KOL");
    always(kol, "ED", intToXml(m.kolEd));
    always(kol, "VALUE", numberToXml(m.kolVal));
    always(lekar, "DATE_1", dateTimeToXml(m.dbeg));
    always(lekar, "DATE_2", dateTimeToXml(m.dend));
}

// The federal profile of a stay: its own, else the one its bed profile gives.
OptInt federalProfile(const WardStay& stay)
{
    // Tests presence, not value: a stored 0 in prFed still wins over the bed profile.
    return stay.prFed ? stay.prFed : stay.profilOfBed;
}

// The elements an operation and a service of a stay share at the start.
xml::Node appendUslHead(xml::Node sl, const RegistryContext& context, const WardStay& stay, CaseServices& written)
{
    xml::Node usl = always(sl, "USL");
    // The counter is raised before it is written and belongs to the caller, so operations and
    // services share one numbering that runs on from stay to stay.
    always(usl, "IDSERV", std::to_string(++written.count));
    always(usl, "LPU", trimText(context.lpuMcod));
    always(usl, "PODR", intToXml(stay.podr));
    always(usl, "PROFIL", intToXml(federalProfile(stay)));
    return usl;
}

// Rounds to the nearest whole number and reads a missing value as 0. In the default rounding mode
// halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::string wholeNumber(const OptDouble& value)
{
    return std::to_string(static_cast<std::int64_t>(std::nearbyint(value.value_or(0))));
}

void appendOperation(xml::Node sl, const RegistryContext& context, const RegistryCase& c, const WardStay& stay,
                     const Operation& op, CaseServices& written)
{
    xml::Node usl = appendUslHead(sl, context, stay, written);
    ifSet(usl, "VID_VME", trimText(op.vidVme));
    always(usl, "DET", det(c));
    if (op.dateOper)
        always(usl, "DATE_IN", dateTimeToXml(op.dateOper, op.timeOper, "DATE_IN"));
    if (op.dateEnd)
        always(usl, "DATE_OUT", dateTimeToXml(op.dateEnd, op.timeEnd, "DATE_OUT"));
    always(usl, "DS", trimText(op.diagUsl));
    always(usl, "CODE_USL", trimText(op.uslug));
    // Missing and 0 both mean that no anaesthesia code is written.
    if (op.anaesthes.value_or(0) != 0)
        always(usl, "CODE_ANEST", intToXml(op.anaesthes));
    always(usl, "KOL_USL", wholeNumber(op.multi));
    // TARIF and SUMV_USL carry the same cost; it is not multiplied by KOL_USL.
    always(usl, "TARIF", moneyToXml(op.cost));
    always(usl, "SUMV_USL", moneyToXml(op.cost));
    always(usl, "PRVS", intToXml(op.prvs));
    ifSet(usl, "VR_FIO", trimText(op.fio));
    always(usl, "CODE_MD", trimText(op.iddokt));
    if (op.npl.value_or(0) != 0)
        always(usl, "NPL", intToXml(op.npl));
}

// A service shows the cost and NPL of the operation of its row.
void appendService(xml::Node sl, const RegistryContext& context, const RegistryCase& c, const WardStay& stay,
                   const Service& service, const Operation* rowOperation, CaseServices& written)
{
    // A row without an operation gives a zero cost and no NPL element.
    const Money cost = rowOperation ? rowOperation->cost : Money();
    const OptInt npl = rowOperation ? rowOperation->npl : std::nullopt;
    xml::Node usl = appendUslHead(sl, context, stay, written);
    always(usl, "DET", det(c));
    // A service has a single date, which serves as both its start and its end.
    always(usl, "DATE_IN", dateTimeToXml(service.dokaz));
    always(usl, "DATE_OUT", dateTimeToXml(service.dokaz));
    always(usl, "DS", trimText(stay.stacDiag));
    always(usl, "CODE_USL", trimText(service.uslug));
    always(usl, "KOL_USL", std::to_string(service.kolvo.value_or(0)));
    always(usl, "TARIF", moneyToXml(cost));
    always(usl, "SUMV_USL", moneyToXml(cost));
    always(usl, "PRVS", intToXml(stay.prvs));
    always(usl, "CODE_MD", trimText(stay.iddokt));
    if (npl.value_or(0) != 0)
        always(usl, "NPL", intToXml(npl));
}

// Each operation and service once per case, in the order of the stay's rows.
void appendServices(xml::Node sl, const RegistryContext& context, const RegistryCase& c, const WardStay& stay,
                    CaseServices& written)
{
    // Rows are pairings, so ids repeat. Rows (op1, s1), (op1, s2), (op2, s1) write op1, s1, s2,
    // op2: s1 keeps the cost of op1 from its first row, and its second row is skipped.
    for (const ServiceRow& row : stay.serviceRows) {
        const Operation* op = row.operation ? &*row.operation : nullptr;
        // The insert both tests and records the id, so the null check must come first. An
        // operation already written is still passed on to the service of its row.
        if (op && written.operations.insert(op->id).second)
            appendOperation(sl, context, c, stay, *op, written);
        if (row.service && written.services.insert(row.service->id).second)
            appendService(sl, context, c, stay, *row.service, op, written);
    }
}

} // namespace

// The range first to last is the whole merged group and must include `stay` itself, since its
// amounts, medicines and services are reached only through the range. Descriptive elements come
// from `stay` alone.
void appendStay(xml::Node zsl, const RegistryContext& context, const RegistryCase& c, const WardStay& stay,
                Stays first, Stays last, CaseServices& written)
{
    const bool settling = context.fundOrInsurerForming();
    Money ocncost, costSf, onechCost;
    for (Stays s = first; s != last; ++s) {
        ocncost += s->ocncost;
        costSf += s->costSf;
        onechCost += s->onechCost;
    }

    xml::Node sl = always(zsl, "SL");
    always(sl, "IDCASE", intToXml(c.idcase));
    // The stay's own identifier is used whenever present; otherwise its NOM_MTL number stands in.
    always(sl, "SL_ID", stay.slId ? *stay.slId : intToXml(stay.nomMtl));
    always(sl, "USL_OK", uslOk(c));
    if (stay.oplat == common::PaymentKind::Rehab)
        always(sl, "REAB", "1");
    if (stay.oplat == common::PaymentKind::Vmp) {
        ifSet(sl, "VID_HMP", stay.vmpKod);
        ifSet(sl, "METOD_HMP", intToXml(stay.vmpMet));
    }
    ifSet(sl, "COMENTSL", stay.recomment);
    // Shifts the stored value up by one: 0 or missing becomes 1, and 1 becomes 2.
    always(sl, "EXTR", std::to_string(stay.extren.value_or(0) + 1));
    always(sl, "LPU", context.lpuMcod);
    always(sl, "PODR", intToXml(stay.podr));
    always(sl, "PROFIL", intToXml(federalProfile(stay)));
    always(sl, "PROFIL_K", intToXml(stay.profilBed));
    always(sl, "DET", det(c));
    ifSet(sl, "TAL_D", dateToXml(stay.talD));
    ifSet(sl, "TAL_NUM", trimText(stay.talNum));
    ifSet(sl, "TAL_P", dateToXml(stay.talP));
    always(sl, "NHISTORY", trimText(c.nomib));
    ifSet(sl, "P_PER", intToXml(stay.pPer));
    if (stay.startd)
        always(sl, "DATE_1", dateTimeToXml(stay.startd, stay.startdT, "DATE_1"));
    if (stay.finish)
        always(sl, "DATE_2", dateTimeToXml(stay.finish, stay.finishT, "DATE_2"));
    always(sl, "KD", intToXml(stay.kdoms));
    always(sl, "DS0", trimText(stay.firstDiag));
    always(sl, "DS1", trimText(stay.stacDiag));
    // Two passes over the same list put every DS2 before the first DS3, whatever their mixture in
    // NUM order.
    for (const Diagnosis& d : stay.diagnoses)
        if (d.status == 23) {
            xml::Node ds2 = always(sl, "DS2");
            always(ds2, "CODE_DS", trimText(d.diag));
            ifSet(ds2, "CODE_MES", trimText(d.mes));
        }
    for (const Diagnosis& d : stay.diagnoses)
        if (d.status == 22)
            always(sl, "DS3", trimText(d.diag));
    for (const Direction& d : stay.directions) {
        xml::Node napr = always(sl, "NAPR");
        ifSet(napr, "NAPR_DATE", dateToXml(d.dateDir));
        ifSet(napr, "NAPR_MO", intToXml(d.naprMo));
        ifSet(napr, "NAPR_V", intToXml(d.dirType));
        ifSet(napr, "MET_ISSL", intToXml(d.method));
        ifSet(napr, "NAPR_USL", trimText(d.uslugTo));
    }
    for (const Council& council : stay.councils) {
        xml::Node cons = always(sl, "CONS");
        always(cons, "PR_CONS", intToXml(council.prCons));
        ifSet(cons, "DT_CONS", dateToXml(council.dtCons));
    }
    ifSet(sl, "DS_ONK", intToXml(stay.dsOnk));
    if (stay.oncology)
        appendOncology(sl, *stay.oncology);
    always(sl, "CODE_MES1", trimText(stay.kodMes));
    // An empty payment kind is also unequal to Vmp, so a stay without one gets a KSG block.
    if (stay.oplat != common::PaymentKind::Vmp)
        appendKsg(sl, context, stay);
    always(sl, "QUALITY_MES1", intToXml(stay.kashMes));
    ifSet(sl, "MES_IT", stay.kodMesIt);
    ifSet(sl, "DS_IT", stay.dreanim);
    ifSet(sl, "KD_IT", intToXml(stay.intensiv));
    always(sl, "TELEMED", std::to_string(stay.telemed.value_or(0)));
    always(sl, "RSLT", intToXml(stay.rslt));
    always(sl, "ISHOD", intToXml(stay.ishod));
    always(sl, "CURATION", std::to_string(stay.kuracia.value_or(0)));
    always(sl, "PRVS", intToXml(stay.prvs));
    always(sl, "VERS_SPEC", stay.versSpec);
    always(sl, "IDDOKT", trimText(stay.iddokt));
    always(sl, "TARIF", numberToXml(stay.tarif));
    always(sl, "ED_KOL", "1.00");
    ifSet(sl, "STAN_OBSL", intToXml(stay.stanObsl));
    ifSet(sl, "STAN_LECEN", intToXml(stay.stanLecen));
    if (stay.appKd.value_or(0) > 0)
        always(sl, "SOVM_P", intToXml(stay.appKd));
    ifSet(sl, "C_ZAB", intToXml(stay.cZab));
    // The amount billed depends on who forms the file: the summed COST_SF for a fund or insurer
    // forming, the summed OCNCOST otherwise.
    always(sl, "SUM_M", moneyToXml(settling ? costSf : ocncost));
    always(sl, "SUMV_ONE", moneyToXml(onechCost));
    always(sl, "SUM_M_RMIS", moneyToXml(stay.costRmis));
    if (stay.oplatRmis.value_or(0) != 0)
        always(sl, "FUNDING", intToXml(stay.oplatRmis));
    // The MEK sum belongs to the case, so when it is above 0 every stay of the case shows nothing
    // accepted. With an OCNCOST of 1000 and a MEK sum of 50, SUMP is "0", not 950.
    if (settling)
        always(sl, "SUMP", c.sumMek > Money() ? "0" : moneyToXml(ocncost));
    // Medicines before services, as the format orders them, also for the
    // stays merged into this one.
    for (Stays s = first; s != last; ++s)
        for (const Medicine& m : s->medicines)
            appendMedicine(sl, m);
    // Passes each merged stay as itself, so its services carry its own department, profile,
    // diagnosis and doctor although they sit in the shared SL.
    for (Stays s = first; s != last; ++s)
        appendServices(sl, context, c, *s, written);
}

} // namespace quorin::exchange::detail
