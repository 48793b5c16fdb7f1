/*
 * Prices one KSG candidate: the stay, service and candidate rows become additive factors, an
 * interruption factor, a cost and two texts that explain them. priceKsgCandidate runs a
 * CandidateRules, whose steps fill the shared factors, u_ and the price in a fixed order. Early
 * steps judge the KSG the grouping chose, polytrauma() may replace it, and later steps work with
 * the replacement. priceCandidate() then sums the factors into kslp and multiplies, and
 * listCoefficients() adds the KOEFF entries. Answers that hold for the whole stay go into the
 * context's lookups, where further candidates find them.
 */
#include "costing/KsgCoefficients.h"

#include "common/Rounding.h"
#include "common/TextUtils.h"
#include "costing/CostDriver.h"
#include "platform/db/Row.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quorin::costing {
namespace {

// Read without conditions; findKoeffId narrows the rows by type, date and value in code.
constexpr const char* kKoeff = "select * from koeff k";

// An empty end date is open.
const DateTime kOpenEnd = DateTime::fromDate(9999, 12, 31);

// Labels of the factors in the calculation text.
constexpr const char* kTimeLabel = "(time)";
constexpr const char* kCopLabel = "(cop)";
constexpr const char* kAppLabel = "(app)";
constexpr const char* kOnkoLabel = "(onko)";
constexpr const char* kAsteniaLabel = "(astenia)";
constexpr const char* kAntimicrobialLabel = "(Антимикр.терапия)";
constexpr const char* kRsvLabel = "(Иммунизация против РСВ)";
constexpr const char* kPairedLabel = "(сочетанные и парные операции)";
constexpr const char* kCovidLabel = "(Случаи лечения пациентов с COVID – 19)";
constexpr const char* kLoweringLabel = "(Понижмющий КСЛП для коротких случаев долечивания COVID-19)";

// The calculation text spells this limit out as "1.8(MAX)", so a new limit has to be entered in
// priceCandidate() as well.
constexpr double kKslpMax = 1.8;

// Results that mark a case interrupted; in 2019 they changed twice.
constexpr int kInterrupting[] = {102, 105, 106, 107, 108, 110, 202, 205, 206, 207, 208};
constexpr int kInterruptingFeb2019[] = {102, 103, 105, 106, 107, 108, 110, 202, 203, 205, 206, 207, 208};
constexpr int kInterruptingJan2019[] = {102, 107, 108, 110, 202, 207, 208};
// None of these four is in the January 2019 list, so interruption() can still meet them in a
// branch of its own for that time. Both later lists contain them.
constexpr int kDeath[] = {105, 106, 205, 206};

// Services that raise the priority of the two KSGs of childbirth.
constexpr std::string_view kSt02003Services[] = {"A16.20.007", "A16.20.015", "A16.20.023", "A16.20.024",
                                                 "A16.20.030"};

// Each date is the first day of the new rule: the code tests < for the old rule and >= for the new
// one, so an OUT_STAC of 1 February 2019 already falls under the February list.
const DateTime kFeb2019 = DateTime::fromDate(2019, 2, 1);
const DateTime kAug2019 = DateTime::fromDate(2019, 8, 1);
const DateTime kSep2019 = DateTime::fromDate(2019, 9, 1);
const DateTime kMar2020 = DateTime::fromDate(2020, 3, 1);
const DateTime kApr2020 = DateTime::fromDate(2020, 4, 1);
const DateTime kNov2020 = DateTime::fromDate(2020, 11, 1);
const DateTime kFeb2021 = DateTime::fromDate(2021, 2, 1);

template <typename List, typename T>
bool among(const List& list, const T& value)
{
    return std::ranges::find(list, value) != std::end(list);
}

// "+" and the factor's share with its label.
std::string share(double factor, const char* label)
{
    // A factor of 1.3 gives "+0.3(cop)"; the 15 digits of coefficientText hide the binary
    // remainder the subtraction leaves.
    return "+" + coefficientText(factor - 1) + label;
}

// The factors of a candidate, 1 unless a rule sets them.
struct Factors {
    // 1 is neutral because priceCandidate() adds up factor - 1, so a factor no rule touches
    // contributes 0.
    double time = 1;
    double cop = 1;
    double app = 1;
    double eco = 1;
    double onko = 1;
    double astenia = 1;
    double antimicrobial = 1;
    double rsv = 1;
    double paired = 1;
    double covid = 1;
    double lowering = 1;
};

// The rules of one candidate. Both versions share their course; the version
// switches the rules that differ.
class CandidateRules {
public:
    // Keeps references to all three arguments, so they must outlive the object. The service code
    // is trimmed here once because the rules compare it with bare literals.
    CandidateRules(CostDriver& driver, const KsgCandidateContext& context, KsgCandidatePrice& price)
        : d_(driver), c_(context), p_(price), v2021_(context.version == KsgVersion::v2021),
          roundTheClock_(context.ts == 1), outStac_(context.stay["OUT_STAC"].toDate()),
          uslug_(common::trimText(context.candidate["USLUG"].textOr("")))
    {
    }

    void run();

private:
    void startValues();
    void astenia();
    void antimicrobial();
    void covid();
    void rsv();
    void priorities();
    void eco();
    void polytrauma();
    void accompanyingDiseases();
    void interruption();
    void overlongStay();
    void lowering();
    void app();
    void priceCandidate();
    void listCoefficients();

    void interrupt(int type, double u, const std::string& reason);
    void schemeOfShortCase();
    void schemeOfResult();
    // Case-sensitive, and "sh" may stand anywhere in the code; a null code counts as no scheme.
    bool schemeFlag() const { return c_.candidate["CRITERIA_CODE"].textOr("").find("sh") != std::string::npos; }
    // Runs a query at every call, so interruption() gets here only after schemeFlag() has said
    // yes.
    bool schemeFinished()
    {
        return isSchemeFinished(d_, stayId("ID_ILL"), common::trimText(c_.candidate["CRITERIA_CODE"].textOr("")));
    }
    // Reads the id from the price and not from the candidate row, so a rule that runs after
    // polytrauma() sees the replaced KSG.
    bool ksgIs(std::string_view ksg) const { return common::trimText(p_.ksgId) == ksg; }
    // A null column reads as 0, which the flag and count tests of the rules take as "no".
    std::int64_t stayValue(const char* column) const { return c_.stay[column].intOr(0); }
    std::int32_t stayId(const char* column) const { return static_cast<std::int32_t>(c_.stay[column].toInt()); }
    std::string entry(int type, double value) { return kfEntry(d_, type, outStac_, value); }

    CostDriver& d_;
    const KsgCandidateContext& c_;
    KsgCandidatePrice& p_;
    const bool v2021_;
    const bool roundTheClock_;
    const DateTime outStac_;
    const std::string uslug_; // the candidate's service
    Factors f_;
    double u_ = 1.0;           // interruption factor
    std::string interruption_; // its reason
    std::string ecoStages_; // of in-vitro fertilisation (2019)
    int ecoType_ = 0;
    bool polytraumaKsg_ = false;
};

// The order matters. astenia(), rsv() and priorities() test the KSG before polytrauma() can
// replace it, while interruption() and overlongStay() need the surgical flag and OVLONG of the
// replacement. eco() must precede interruption(), which asks whether there are stages. kfCom is
// emptied before interruption() writes to it, and the other factors are appended at the end.
void CandidateRules::run()
{
    startValues();
    if (!v2021_)
        astenia();
    antimicrobial();
    if (!v2021_)
        covid();
    rsv();
    priorities();
    p_.calcText.clear();
    p_.kfCom.clear();
    if (!v2021_)
        eco();
    polytrauma();
    accompanyingDiseases();
    interruption();
    overlongStay();
    if (!v2021_)
        lowering();
    app();
    p_.costSf = common::roundKopecksHalfUp(c_.stay["cost_sf"].moneyOr(Money()));
    priceCandidate();
    listCoefficients();
}

void CandidateRules::startValues()
{
    // Combined and paired operations; a stay without services has no row
    // that could give them.
    if (!v2021_ || roundTheClock_)
        f_.paired = c_.service["usl_koef"].doubleOr(1.0);
    // Schemes, rays and operations are the three kinds, and XRay and MT counts both mean rays. One
    // scheme with an operation gives 1.5, and so do two schemes alone; one scheme alone, or rays
    // alone, leaves 1.
    if (!v2021_ && roundTheClock_ && stayValue("MTL_ONCO_STATUS") >= 1) {
        // Two kinds of oncology treatment in the case, or more than one scheme.
        const auto schemes = stayValue("Scheme_cnt_case");
        const bool rays = stayValue("XRay_cnt_case") > 0 || stayValue("MT_CNT_CASE") > 0;
        const bool operations = stayValue("Oper_cnt_case") > 0;
        if ((schemes > 0 && (rays || operations)) || (rays && operations) || schemes > 1)
            f_.onko = 1.5;
    }
}

void CandidateRules::astenia()
{
    // The exclusions add up over time: from August 2019 st38.001 gets no factor, and from
    // September 2019 neither does a stay flagged IS_ASTENIA_KSG.
    if (roundTheClock_ && stayValue("Is_kslp_ast") == 1 && stayValue("Profil_bed") == 16 &&
        !(outStac_ >= kAug2019 && ksgIs("st38.001")) && !(outStac_ >= kSep2019 && stayValue("IS_ASTENIA_KSG") == 1))
        f_.astenia = 1.1;
}

void CandidateRules::antimicrobial()
{
    if (!roundTheClock_ || (stayValue("infect_main_diag") != 1 && stayValue("infect_second_diag") != 1))
        return;
    // A reference into the stay's lookups, so the assignment below also serves the stay's next
    // candidates. A result of 1.0 fills the optional too, and the query is not repeated for a stay
    // without such drugs.
    auto& found = c_.lookups.antimicrobial;
    if (!found)
        found = antimicrobialKoef(d_, stayId("ID"), outStac_);
    f_.antimicrobial = *found;
}

void CandidateRules::covid()
{
    const std::string dopMkb = c_.candidate["DOP_MKB"].textOr("");
    // An additional diagnosis starting with U07 rules the factor out; an empty one does not. The
    // factor is 1.5 until the end of October 2020 and 1.1 from November.
    if (roundTheClock_ && outStac_ >= kApr2020 && stayValue("IS_COVID_19") == 1 &&
        std::string_view(dopMkb).substr(0, 3) != "U07")
        f_.covid = outStac_ < kNov2020 ? 1.5 : 1.1;
}

void CandidateRules::rsv()
{
    if (ksgIs("st36.003") && uslug_ == "A25.30.035")
        f_.rsv = v2021_ ? 1.2 : 1.05;
}

// A later rule overrides an earlier one.
void CandidateRules::priorities()
{
    const db::Row& service = c_.service;
    // The service row must be about the candidate's own service; a match of type and subtype on
    // another service does not count.
    const bool serviceOfKind = common::trimText(service["uslug"].textOr("")) == uslug_ &&
                               service["type"].intOr(0) == 1 && service["subtype"].intOr(0) == 6;
    const bool st02003 = ksgIs("st02.003") && among(kSt02003Services, uslug_);
    const bool st02004 = ksgIs("st02.004") && uslug_ == "A16.20.005";
    // The versions differ in two points: 2021 asks for bed profile 6 or 7 as well, and it gives
    // st02.004 with A16.20.005 priority 2 where the older rules give 3. If no rule matches, the
    // priority read by the grouping stays.
    if (v2021_) {
        if (st02004)
            p_.priority = 2;
        if (serviceOfKind && among(std::array{6, 7}, service["profil_bed"].intOr(0)))
            p_.priority = 2;
        if (st02003)
            p_.priority = 3;
    } else {
        if (serviceOfKind)
            p_.priority = 2;
        if (st02003 || st02004)
            p_.priority = 3;
    }
}

// In-vitro fertilisation: its stages give the factor, and a case with stages
// is not interrupted by its length.
void CandidateRules::eco()
{
    auto& found = c_.lookups.ecoStages;
    if (!found)
        found = ecoStages(d_, stayId("ID_ILL"));
    ecoStages_ = *found;
    if (ecoStages_.empty())
        return;
    u_ = 1.0;
    // Reads the stage digits as one number, so stages 1, 2 and 3 arrive as 123. Text that is no
    // whole number makes wholeNumber throw, which ends the pricing of the candidate. Values not
    // named below keep the factor at 1, yet the filled ecoStages_ still turns off the interruption
    // by length.
    const auto stages = wholeNumber(ecoStages_);
    if (stages == 1 || stages == 12 || stages == 123) {
        f_.eco = 0.6;
        ecoType_ = 12;
    } else if (stages == 6) {
        f_.eco = 0.19;
        ecoType_ = 14;
    } else if (stages == 12345) {
        f_.eco = 1.1;
        ecoType_ = 13;
    }
    // 1234 and 1235 leave the factor at 1.
}

void CandidateRules::polytrauma()
{
    const bool byCriteria = !v2021_ || among(c_.criteria, std::string("plt"));
    // The row and criteria tests come first because they cost nothing; the queries below run only
    // for a candidate with a body region and, in 2021, with the "plt" criterion.
    if (c_.candidate["KOD_OBL"].isNull() || !byCriteria)
        return;
    auto& isPolytraumaStay = c_.lookups.polytrauma;
    if (!isPolytraumaStay)
        isPolytraumaStay = isPolytrauma(d_, c_.stay);
    if (!*isPolytraumaStay)
        return;
    auto& ksg = c_.lookups.polytraumaKsg;
    if (!ksg)
        ksg = polytraumaKsg(d_, c_.ts);
    // Id, cost, OVLONG and surgical flag change together, since later steps combine them: the flag
    // chooses the interruption factor, OVLONG the day threshold, and the base cost enters the
    // price.
    p_.ksgId = kPolytraumaKsg;
    p_.baseCost = ksg->baseCost;
    p_.ovlong = ksg->ovlong;
    p_.surgical = ksg->surgical;
    polytraumaKsg_ = true;
}

void CandidateRules::accompanyingDiseases()
{
    const double copkf = c_.service["copkf"].doubleOr(0);
    if (copkf <= 0)
        return;
    // In the older version day care gets the factor only until the end of July 2019, and a
    // polytrauma KSG is barred from it until the end of February 2020. From March 2020
    // round-the-clock care is the sole condition, as in 2021.
    const bool applies = v2021_ ? roundTheClock_
                                : (outStac_ < kMar2020 && !polytraumaKsg_ && (roundTheClock_ || outStac_ < kAug2019)) ||
                                      (outStac_ >= kMar2020 && roundTheClock_);
    if (applies)
        f_.cop = common::roundHalfUp(1, copkf);
}

void CandidateRules::interrupt(int type, double u, const std::string& reason)
{
    // The factor is overwritten, but entry and reason are appended, so a scheme rule that follows
    // has to replace the reason itself.
    u_ = u;
    p_.kfCom += entry(type, u);
    interruption_ += coefficientText(u) + reason;
}

// A drug scheme of a short case: finished, the case is paid whole; not
// finished, by the scheme's own factor alone.
void CandidateRules::schemeOfShortCase()
{
    // Both branches replace what interrupt() has just written. kfCom may be cleared or overwritten
    // whole because at this point it holds nothing but that one entry.
    if (schemeFinished()) {
        u_ = 1.0;
        interruption_ = std::string(v2021_ ? "1" : "1.0") + " <= (interrupted, KD <= 3, finished_scheme) ";
        p_.kfCom.clear();
    } else {
        u_ = 0.5;
        p_.kfCom = entry(125, u_);
        interruption_ = "0.5 <= (interrupted, KD <= 3, not_finished_scheme) ";
    }
}

// The same for a case interrupted by its result.
void CandidateRules::schemeOfResult()
{
    const std::string result = c_.stay["RSLT_MTL"].textOr("");
    if (schemeFinished()) {
        u_ = 1.0;
        interruption_ = std::string(v2021_ ? "1" : "1.0") + " <= (interrupted, rslt=" + result + ", finished_scheme) ";
        p_.kfCom.clear();
    } else {
        u_ = 0.8;
        p_.kfCom += entry(126, u_);
        interruption_ = "0.8 <= (interrupted, rslt=" + result + ", not_finished_scheme) ";
    }
}

// Types: 105/106 short surgical, 103/104 short other, 113/123 interrupted by
// the result (round-the-clock/day care). Until August 2019 the stay's result
// marked an interrupted case, from then on the case's; the list of such
// results changed in February and in September 2019.
void CandidateRules::interruption()
{
    // A missing result reads as 0, which is in none of the lists, so such a stay can be
    // interrupted by its length alone.
    const std::int64_t result = stayValue(outStac_ < kAug2019 ? "RSLT_MTL" : "RSLT_CASE");
    const bool byResult = outStac_ < kFeb2019   ? among(kInterruptingJan2019, result)
                          : outStac_ < kSep2019 ? among(kInterruptingFeb2019, result)
                                                : among(kInterrupting, result);
    const std::string shownResult = c_.stay[v2021_ ? "RSLT_CASE" : "RSLT_MTL"].textOr("");
    const bool beforeFebruary2021 = outStac_ < kFeb2021;
    const bool scheme = (roundTheClock_ || (!v2021_ && outStac_ < kAug2019)) && schemeFlag();
    // In-vitro fertilisation is not interrupted by its length.
    const bool byLength = c_.countedDays <= 3 && ecoStages_.empty();
    // OVSHORT = 1 exempts a KSG from the cut for short stays, but not when the result marks the
    // case as interrupted too. Three counted days are still short, four are not.
    if (byLength && (c_.candidate["OVSHORT"].intOr(0) != 1 || byResult)) {
        if (p_.surgical)
            interrupt(roundTheClock_ ? 105 : 106, 0.9, " <= (interrupted, KD <= 3, operational) ");
        else
            interrupt(roundTheClock_ ? 103 : 104, beforeFebruary2021 ? 0.5 : 0.2,
                      " <= (interrupted, KD <= 3, no_operation) ");
        // Must follow interrupt(), whose factor it overrides: a two-day, non-surgical
        // round-the-clock stay of March 2021 first gets 0.2, then 1 if its scheme is finished and
        // 0.5 if not.
        if (scheme)
            schemeOfShortCase();
    } else if (byResult) {
        // A surgical case with an interrupting result keeps factor 1 and gets no list entry. In
        // the older version a round-the-clock case without surgery is not cut here either; only
        // its drug scheme below can lower it.
        if (p_.surgical) {
            u_ = 1.0;
            interruption_ += "1.0 <= (interrupted, rslt=" + shownResult + ", operational) ";
        } else if (v2021_ || !roundTheClock_) {
            interrupt(roundTheClock_ ? 113 : 123, beforeFebruary2021 ? 0.8 : 0.5,
                      " <= (interrupted, rslt=" + shownResult + ", no_operation) ");
        }
        if (scheme)
            schemeOfResult();
    } else if (!v2021_ && outStac_ < kFeb2019 && among(kDeath, stayValue("RSLT_MTL"))) {
        interruption_ += "1.0 <= (interrupted, KD > 3, Death) ";
    }
}

void CandidateRules::overlongStay()
{
    // OVLONG 2 marks a KSG that gets no time factor, however long the stay.
    if (!roundTheClock_ || p_.ovlong == 2)
        return;
    if (v2021_) {
        if (c_.kd > 70)
            f_.time = 1.5;
        return;
    }
    // Beyond the KSG's threshold every day adds a share, more in intensive care.
    const int threshold = 15 * p_.ovlong + 30;
    // OVLONG 0 sets the threshold at 30 days, OVLONG 1 at 45. With 40 counted days and a threshold
    // of 30 the factor is 1 + 10/30 * 0.25, about 1.083, or about 1.133 with INTENSIV. Without the
    // cast the integer division 10/30 would give 0.
    if (c_.countedDays > threshold)
        f_.time = common::roundHalfUp(5, 1 + static_cast<double>(c_.countedDays - threshold) / threshold *
                                                (stayValue("INTENSIV") >= 1 ? 0.4 : 0.25));
}

// Short aftercare of COVID-19.
void CandidateRules::lowering()
{
    if (!ksgIs("st12.013.4"))
        return;
    // Below 4 and above 10 days the factor stays 1, and with it the interruption factor is left
    // alone.
    if (c_.kd >= 4 && c_.kd <= 7)
        f_.lowering = 0.5;
    else if (c_.kd >= 8 && c_.kd <= 10)
        f_.lowering = 0.7;
}

void CandidateRules::app()
{
    if (stayValue("APP_KD") > 0 && (roundTheClock_ || (!v2021_ && outStac_ < kAug2019)))
        f_.app = v2021_ ? 1.2 : 1.05;
}

// kslp, the calculation text and the cost.
void CandidateRules::priceCandidate()
{
    // Shares are added, not multiplied: 1.3 for cop and 1.2 for app give 1.5, not 1.56. Factors
    // below 1 subtract, so an eco of 0.6 alone gives 0.6.
    double sum = 1 + (f_.eco - 1) + (f_.cop - 1) + (f_.app - 1) + (f_.astenia - 1) + (f_.onko - 1) +
                 (f_.antimicrobial - 1) + (f_.rsv - 1) + (f_.paired - 1) + (f_.covid - 1) + (f_.lowering - 1) +
                 (f_.time - 1);
    // The factors are decimal: 1 + 0.3 + 0.5 is 1.8, not a trace above it.
    double kslp = std::round(sum * 1e10) / 1e10;

    std::string shares;
    if (f_.time > 1)
        shares += "+" + coefficientText(common::roundHalfUp(7, f_.time - 1)) + kTimeLabel;
    if (f_.cop > 1)
        shares += share(f_.cop, kCopLabel);
    if (f_.app > 1)
        shares += share(f_.app, kAppLabel);
    // Tested against 1 and not for more, as this factor can lower the price. The brackets hold the
    // sign: stages 12 give "+(-0.4 ЭКО (12))".
    if (f_.eco != 1)
        shares += "+(" + coefficientText(f_.eco - 1) + " ЭКО (" + ecoStages_ + "))";
    if (f_.onko > 1)
        shares += share(f_.onko, kOnkoLabel);
    if (f_.astenia > 1)
        shares += share(f_.astenia, kAsteniaLabel);
    if (f_.antimicrobial > 1)
        shares += share(f_.antimicrobial, kAntimicrobialLabel);
    if (f_.rsv > 1)
        shares += share(f_.rsv, kRsvLabel);
    if (f_.paired > 1)
        shares += share(f_.paired, kPairedLabel);
    if (f_.covid > 1)
        shares += share(f_.covid, kCovidLabel);
    if (f_.lowering < 1)
        shares += share(f_.lowering, kLoweringLabel);
    const std::string base = p_.baseCost.toString();
    p_.calcText = kslp != 1 || f_.time != 1 ? base + "*(1" + shares + ")" : base;

    if (kslp > kKslpMax) {
        kslp = kKslpMax;
        p_.calcText += f_.time > 1 ? " -> " + base + " * (1.8(MAX)+" + coefficientText(f_.time - 1) + "(time))"
                                   : " -> " + base + " * 1.8(MAX)";
    }
    // Lowered aftercare is not interrupted as well.
    if (f_.lowering < 1 && u_ < 1)
        u_ = 1.0;
    // The reason already begins with the factor, so a short case reads "...*0.5 <= (interrupted,
    // KD <= 3, no_operation) ". With a factor of 1 the reason is left out.
    if (u_ < 1)
        p_.calcText += "*" + interruption_;

    p_.kslp = kslp;
    p_.timeFactor = f_.time;
    p_.interruptFactor = u_;
    // Rounded once, after both multiplications: 20000 * 1.3 * 0.5 gives 13000.
    p_.cost = common::roundKopecksHalfUp(Money::fromDouble(p_.baseCost.toDouble() * kslp * u_));
}

// The applied factors after the interruption's entries.
void CandidateRules::listCoefficients()
{
    // Looks up a KOEFF id only for a factor that applies; the unused ones cost no search and leave
    // no entry.
    const auto add = [this](bool applied, int type, double value) {
        if (applied)
            p_.kfCom += entry(type, value);
    };
    add(f_.time > 1, 9, f_.time);
    add(f_.cop > 1, 6, f_.cop);
    add(f_.app > 1, 3, f_.app);
    add(f_.onko > 1, 8, f_.onko);
    add(f_.eco != 1, ecoType_, f_.eco);
    add(f_.astenia > 1, 124, f_.astenia);
    add(f_.antimicrobial > 1, 15, f_.antimicrobial);
    add(f_.rsv > 1, 16, f_.rsv);
    // The type of this one comes from the service row that also gave the factor, not from a fixed
    // number.
    add(f_.paired > 1, static_cast<int>(c_.service["npr"].intOr(0)), f_.paired);
    add(f_.covid > 1, 127, f_.covid);
    // Comparing with == is exact here, since lowering() assigns the literal 0.5 itself.
    add(f_.lowering < 1, f_.lowering == 0.5 ? 128 : 129, f_.lowering);
}

} // namespace

void priceKsgCandidate(CostDriver& driver, const KsgCandidateContext& context, KsgCandidatePrice& price)
{
    // A new object for each candidate, so no factor or reason carries over; only the stay's
    // lookups last.
    CandidateRules(driver, context, price).run();
}

int durationClass(int days)
{
    // The limits rise, so each test needs only its upper end: 11 days fail the first two and give
    // 3. Zero and negative lengths land in class 1.
    if (days <= 3)
        return 1;
    if (days <= 10)
        return 2;
    if (days <= 20)
        return 3;
    if (days <= 30)
        return 4;
    return 255;
}

std::string findKoeffId(CostDriver& driver, int type, DateTime date, double value)
{
    std::string id;
    double best = 0;
    for (const auto& row : driver.referenceRows(kKoeff, "Коэффициенты")) {
        // A null type reads as -1 and so cannot match the types used here; a hit in either column
        // is enough.
        if (row["npr"].intOr(-1) != type && row["vidir_npr"].intOr(-1) != type)
            continue;
        const auto begin = row["datebeg"].optDate();
        // Both ends are inclusive. A row without a start date is skipped, while one without an end
        // date stays valid.
        if (!begin || date < *begin || row["dateend"].dateOr(kOpenEnd) < date)
            continue;
        const auto zkoeff = row["zkoeff"].optDouble();
        if (!zkoeff)
            continue;
        const double difference = std::fabs(*zkoeff - value);
        // The tolerance absorbs the binary remainder of computed factors. Among several hits the
        // nearest wins, and on a tie the earlier row, because the comparison is strict.
        if (difference < 1.1e-7 && (id.empty() || difference < best)) {
            id = row["id"].toText();
            best = difference;
        }
    }
    return id;
}

std::string coefficientText(double value)
{
    char buffer[64];
    // 15 digits turn 0.30000000000000004 into "0.3". The longest such text, with sign, point and
    // exponent, is far shorter than the buffer, so the conversion cannot run out of room.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, written.ptr);
}

std::string kfEntry(CostDriver& driver, int type, DateTime date, double value)
{
    // Without a matching KOEFF row the entry still appears, with an empty id: "t=,k=0.5;".
    return "t=" + findKoeffId(driver, type, date, value) + ",k=" + coefficientText(value) + ";";
}

} // namespace quorin::costing
