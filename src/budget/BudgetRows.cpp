/*
 * Turns the rows of a case and its stays into parameters of the inserts into STACION and MTL.
 * Small converters replace a NULL field by zero, an empty text or the zero date, and the writer
 * runs nearly every field through one of them before binding it. The writer loads the bed profiles
 * once and holds three insert statements that are used again for each row. A case, a stay and a
 * placeholder stay each go in by their own call, under the ID_ILL and REPN the caller gives.
 * Nothing here commits: the rows belong to the caller's transaction.
 */
#include "budget/BudgetRows.h"

#include "common/DateUtils.h"
#include "common/TextUtils.h"
#include "platform/db/SqlParams.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "reception/DbfLoadRules.h"

#include <limits>
#include <stdexcept>

namespace quorin::budget {

using db::Value;

namespace {

// insertCase binds these columns by name, so a column added here needs its value set there too.
// Some names differ from the source field, for example STAC_DIAGS is filled from STAC_DIAG.
const std::string kInsertStacion = db::insertSql(
    "STACION",
    {"ID_ILL",     "REPN",      "FAMILY",     "NAME",       "FATHER",     "POL",        "DR",          "RESP",
     "OBL",        "RAION",     "PUNCT",      "STRIT",      "HOUSE",      "COURP",      "FLAT",        "G_S",
     "NOMIB",      "DOKUMENT",  "D_SERIA",    "SERIA",      "D_NOMBER",   "NUMBER",     "POLIS",       "POL_OBL",
     "SOCIUM",     "KATEGOR",   "OTDELENIE",  "IN_STAC",    "OUT_STAC",   "NAPR_DIAG",  "STAC_DIAGS",  "KOD_MESS",
     "PROF_DIAG",  "FIRST",     "RW_RESULT",  "AIDS_RESULT", "BL1_POVOD", "TRAVMA",     "COMP1",       "COMP2",
     "COMP3",      "BL1_START", "BL1_END",    "BL1_FIRST",  "BL1_POL",    "BL1_VOZR",   "NAPRAVLEN",   "FIO",
     "DZ",         "VOZRAST",   "SRES_LECHEN", "SISHOD_LECE", "ACCOMP1",  "ACCOMP2",    "ACCOMP3",     "ACCOMP_L1",
     "ACCOMP_L2",  "ACCOMP_L3", "DISE_TIME",  "IN_STAC_T",  "OUT_STAC_T", "SOOTVTSTV",  "DATA_ZAPOL",  "OPLAT",
     "NUM_KARTA",  "KDF",       "DATE_CONS",  "CONSENT",    "F_PLACEW",   "F_STREET",   "F_NPUNKT",    "F_OKSM",
     "F_DELEGAT",  "F_STATUS",  "F_DOCS",     "VOV",        "DATE_N",     "DATE_E"});

// URMES is not written for a real stay, and the placeholder's list has URMES but no PR_OMS. The
// two lists are therefore not interchangeable.
const std::string kInsertMtl = db::insertSql(
    "MTL", {"ID_ILL",    "REPN",      "NOM_MTL",    "OPLAT",      "OTDELENIE",  "PROFILE",   "PR_OMS",    "STAC_DIAG",
            "KOD_MES",   "ACCOMP1",   "ACCOMP2",    "ACCOMP3",    "MES_ACC1",   "MES_ACC2",  "MES_ACC3",  "ACCOMP_L1",
            "ACCOMP_L2", "ACCOMP_L3", "STAN_OBSL",  "STAN_LECEN", "KASH_MES",   "RES_LECHEN", "ISHOD_LECE", "KURACIA",
            "EXTREN",    "INTENSIV",  "KOD_MES_IT", "INTERRUPT",  "STARTD",     "FINISH",    "COMP1",     "COMP2",
            "COMP3",     "REANIM",    "DREANIM",    "DETECT",     "VIDMTL",     "KDGUZO",    "APPEND",    "APP_KD",
            "VR_SPEC",   "VR_FIO"});

// The placeholder stay: zeros, empty texts and the empty date.
const std::string kInsertPlaceholder = db::insertSql(
    "MTL", {"ID_ILL",    "REPN",      "NOM_MTL",    "OPLAT",      "OTDELENIE",  "PROFILE",   "STAC_DIAG", "KOD_MES",
            "ACCOMP1",   "ACCOMP2",   "ACCOMP3",    "MES_ACC1",   "MES_ACC2",   "MES_ACC3",  "ACCOMP_L1", "ACCOMP_L2",
            "ACCOMP_L3", "STAN_OBSL", "STAN_LECEN", "KASH_MES",   "RES_LECHEN", "ISHOD_LECE", "KURACIA",  "EXTREN",
            "INTENSIV",  "KOD_MES_IT", "INTERRUPT", "STARTD",     "FINISH",     "COMP1",     "COMP2",     "COMP3",
            "REANIM",    "DREANIM",   "DETECT",     "VIDMTL",     "KDGUZO",     "URMES",     "APPEND",    "APP_KD",
            "VR_SPEC",   "VR_FIO"});

// The order matters: within a TIP the latest start comes first, and prOms takes the first period
// that fits.
constexpr const char* kBedProfiles = "select TIP, OMS, DATEBEG, DATEEND from LST_KOIKI order by TIP, DATEBEG desc";

// A field stacion.dbf may lack: NULL then, else the value converted.
template <typename Convert>
Value optionalField(const db::Row& row, std::string_view name, Convert convert)
{
    // Only an absent column gives NULL. A column that is there but holds NULL goes through the
    // converter and is stored as 0, an empty text or the zero date.
    return row.has(name) ? Value(convert(row[name])) : Value();
}

std::string diagnosis(const Value& v)
{
    return reception::dbfDiagnosisCode(budgetText(v));
}

} // namespace

// A NULL and a stored 0 are the same afterwards, so callers cannot tell them apart.
std::int64_t budgetNumber(const Value& v)
{
    return v.isNull() ? 0 : v.toInt();
}

// For codes kept as text: NULL becomes "0", not an empty text, the same value the placeholder stay
// carries.
std::string budgetNumberText(const Value& v)
{
    return std::to_string(budgetNumber(v));
}

std::string budgetText(const Value& v)
{
    return v.isNull() ? std::string() : v.toText();
}

DateTime budgetDate(const Value& v)
{
    return v.isNull() ? DateTime(0.0) : v.toDate();
}

std::string budgetUpper(const Value& v)
{
    return text::upperCase(budgetText(v));
}

// Blanks are trimmed before padding, so they do not count towards the nine characters. Length is
// not checked here; insertCase refuses a longer series before it calls this.
std::string budgetSeries(std::string_view seria)
{
    return reception::padLeft(text::upperCase(common::trimText(seria)), 9);
}

// Unlike the series, a number that is too long is cut and not refused: of 18 digits the first 16
// are kept.
std::string budgetPolicyNumber(std::string_view number)
{
    return reception::padLeft(text::firstCharacters(common::trimText(number), 16), 16);
}

BudgetRowWriter::BudgetRowWriter(db::Transaction& expertise, const common::RunRequest& request, bool mtlHasVidmtl)
    : request_(request),
      mtlHasVidmtl_(mtlHasVidmtl),
      calendar_(expertise),
      stacion_(expertise, kInsertStacion, "Загрузка случая"),
      mtl_(expertise, kInsertMtl, "Загрузка движения"),
      placeholder_(expertise, kInsertPlaceholder, "Загрузка движения")
{
    // A period without a start or an end is open on that side; the infinities let prOms compare
    // every period the same way, with no case for NULL.
    constexpr double open = std::numeric_limits<double>::infinity();
    for (const db::Row& row : db::Statement(expertise, kBedProfiles, "Чтение профилей коек").all()) {
        const auto from = row["DATEBEG"].optDate();
        const auto to = row["DATEEND"].optDate();
        // Bounds are whole days, without the time. Appending keeps the query's order inside each
        // TIP.
        bedProfiles_[row["TIP"].toInt()].push_back(
            {from ? from->datePart().days() : -open, to ? to->datePart().days() : open, row["OMS"]});
    }
}

BudgetRowWriter::~BudgetRowWriter() = default;

// Both ends of a period count, and the time of day is dropped, so a discharge at 14:30 on the last
// day still fits. With periods from 2010 and from 2015, both open-ended, a discharge in 2016 takes
// the 2015 one. An unknown profile or a day outside the periods gives 0.
Value BudgetRowWriter::prOms(const Value& profile, DateTime outStac) const
{
    // A NULL profile is looked up as type 0.
    const auto it = bedProfiles_.find(budgetNumber(profile));
    if (it == bedProfiles_.end())
        return 0;
    const double day = outStac.datePart().days();
    for (const BedProfile& p : it->second)
        if (p.from <= day && day <= p.to)
            return p.oms;
    return 0;
}

void BudgetRowWriter::insertCase(const db::Row& s, std::int32_t idIll, std::int32_t repn)
{
    // Checked before anything is bound or executed, so a refused case writes no row. The limit is
    // in characters because a Cyrillic letter takes two bytes in UTF-8: nine of them fit, though
    // they fill 18 bytes.
    const std::string seria = text::upperCase(common::trimText(budgetText(s["SERIA"])));
    if (text::characterCount(seria) > 9)
        throw std::runtime_error("Серия полиса \"" + seria + "\" длиннее 9 знаков: история болезни " +
                                 budgetText(s["NOMIB"]) + ", " + budgetUpper(s["FAMILY"]) + " " +
                                 budgetUpper(s["NAME"]) + ". Загрузка отменена.");
    auto& q = stacion_;
    // The statement is shared by all cases; clearing keeps values of the previous one from
    // carrying over.
    q.clearParams();
    q.set("ID_ILL", idIll).set("REPN", repn);
    for (const char* name : {"FAMILY", "NAME", "FATHER", "RAION", "PUNCT", "STRIT", "COURP", "FIO", "D_SERIA"})
        q.set(name, budgetUpper(s[name]));
    for (const char* name : {"POL", "OBL", "G_S", "DOKUMENT", "KATEGOR", "OTDELENIE", "FIRST", "RW_RESULT",
                             "BL1_POVOD", "TRAVMA", "BL1_FIRST", "BL1_POL", "BL1_VOZR", "NAPRAVLEN", "ACCOMP_L1",
                             "ACCOMP_L2", "ACCOMP_L3", "DISE_TIME", "SOOTVTSTV", "OPLAT", "NUM_KARTA"})
        q.set(name, budgetNumber(s[name]));
    for (const char* name : {"RESP", "HOUSE", "FLAT", "NOMIB", "D_NOMBER", "POL_OBL", "SOCIUM", "IN_STAC_T",
                             "OUT_STAC_T"})
        q.set(name, budgetText(s[name]));
    for (const char* name : {"DR", "IN_STAC", "OUT_STAC", "BL1_START", "BL1_END", "DZ", "DATA_ZAPOL"})
        q.set(name, budgetDate(s[name]));
    for (const char* name : {"NAPR_DIAG", "PROF_DIAG", "COMP1", "COMP2", "COMP3", "ACCOMP1", "ACCOMP2", "ACCOMP3"})
        q.set(name, diagnosis(s[name]));
    q.set("STAC_DIAGS", diagnosis(s["STAC_DIAG"]));
    // A DBF field name holds at most ten characters, hence the shorter source name.
    q.set("AIDS_RESULT", budgetNumber(s["AIDS_RESUL"]));
    q.set("SRES_LECHEN", budgetNumber(s["RES_LECEN"]));
    q.set("SISHOD_LECE", budgetNumber(s["ISHOD_LECE"]));
    q.set("KOD_MESS", budgetNumberText(s["KOD_MES"]));
    q.set("SERIA", budgetSeries(seria));
    q.set("NUMBER", budgetPolicyNumber(budgetText(s["NUMBER"])));
    q.set("POLIS", reception::dbfPolicy(budgetText(s["POLIS"])));

    const DateTime in = budgetDate(s["IN_STAC"]);
    const DateTime out = budgetDate(s["OUT_STAC"]);
    // The age is taken on the day of admission, not of discharge.
    q.set("VOZRAST", common::ageInYears(budgetDate(s["DR"]), in));
    // Outcome 8 adds one day when the discharge is later than the admission, so a count of 5 is
    // stored as 6. KDGUZO in insertStay gets no such day, so the two counts can differ.
    int kdf = calendar_.countTreatmentDays(request_.stacType, in, out, request_.curLpuId);
    if (budgetNumber(s["ISHOD_LECE"]) == 8 && out.days() > in.days())
        ++kdf;
    q.set("KDF", kdf);

    const auto date = [](const Value& v) { return budgetDate(v); };
    const auto text = [](const Value& v) { return budgetText(v); };
    const auto number = [](const Value& v) { return budgetNumber(v); };
    for (const char* name : {"DATE_CONS", "DATE_N", "DATE_E"})
        q.set(name, optionalField(s, name, date));
    for (const char* name : {"CONSENT", "F_PLACEW", "F_OKSM"})
        q.set(name, optionalField(s, name, text));
    for (const char* name : {"F_STREET", "F_NPUNKT", "F_DELEGAT", "F_STATUS", "F_DOCS", "VOV"})
        q.set(name, optionalField(s, name, number));
    q.execute();
}

// The profile is chosen by the date passed in outStac, not by the stay's own END; the stay's START
// and END serve only its dates and its day count.
void BudgetRowWriter::insertStay(const db::Row& m, std::int32_t idIll, std::int32_t repn, DateTime outStac)
{
    auto& q = mtl_;
    q.clearParams();
    q.set("ID_ILL", idIll).set("REPN", repn);
    for (const char* name : {"NOM_MTL", "OPLAT", "OTDELENIE", "PROFILE", "REANIM", "APPEND", "APP_KD"})
        q.set(name, budgetNumber(m[name]));
    q.set("PR_OMS", prOms(m["PROFILE"], outStac));
    for (const char* name : {"STAC_DIAG", "ACCOMP1", "ACCOMP2", "ACCOMP3", "DREANIM"})
        q.set(name, diagnosis(m[name]));
    for (const char* name : {"KOD_MES", "MES_ACC1", "MES_ACC2", "MES_ACC3"})
        q.set(name, budgetNumberText(m[name]));
    // These go in as read, as does CURATION below: a NULL stays NULL here, while the converted
    // fields turn it into a zero or an empty text.
    for (const char* name : {"ACCOMP_L1", "ACCOMP_L2", "ACCOMP_L3", "STAN_OBSL", "STAN_LECEN", "RES_LECHEN",
                             "ISHOD_LECE", "EXTREN", "INTENSIV", "INTERRUPT"})
        q.set(name, m[name]);
    q.set("KURACIA", m["CURATION"]);
    q.set("KASH_MES", budgetNumber(m["KACH_MES"]));
    // REANIM is stored twice, as a number in its own column and as text here: 3 gives 3 and "3".
    q.set("KOD_MES_IT", budgetNumberText(m["REANIM"]));
    const DateTime start = budgetDate(m["START"]);
    const DateTime end = budgetDate(m["END"]);
    q.set("STARTD", start).set("FINISH", end);
    for (const char* name : {"COMP1", "COMP2", "COMP3", "DETECT", "VR_SPEC", "VR_FIO"})
        q.set(name, budgetText(m[name]));
    // The flag guards the read: without the VIDMTL column the field is not touched and 0 is
    // stored.
    q.set("VIDMTL", mtlHasVidmtl_ ? budgetNumber(m["VIDMTL"]) : 0);
    q.set("KDGUZO", calendar_.countTreatmentDays(request_.stacType, start, end, request_.curLpuId));
    q.execute();
}

// OPLAT is 0, so the row as written stays out of the register queries, which take only OPLAT = 2.
void BudgetRowWriter::insertPlaceholderStay(std::int32_t idIll, std::int32_t repn)
{
    auto& q = placeholder_;
    q.clearParams();
    q.set("ID_ILL", idIll).set("REPN", repn);
    for (const char* name : {"NOM_MTL", "OPLAT", "OTDELENIE", "PROFILE", "ACCOMP_L1", "ACCOMP_L2", "ACCOMP_L3",
                             "STAN_OBSL", "STAN_LECEN", "KASH_MES", "RES_LECHEN", "ISHOD_LECE", "KURACIA", "EXTREN",
                             "INTENSIV", "INTERRUPT", "REANIM", "KDGUZO", "URMES", "APPEND", "APP_KD"})
        q.set(name, 0);
    for (const char* name : {"KOD_MES", "MES_ACC1", "MES_ACC2", "MES_ACC3", "KOD_MES_IT"})
        q.set(name, "0");
    for (const char* name : {"STAC_DIAG", "ACCOMP1", "ACCOMP2", "ACCOMP3", "COMP1", "COMP2", "COMP3", "DREANIM",
                             "DETECT", "VR_SPEC", "VR_FIO"})
        q.set(name, "");
    q.set("STARTD", DateTime(0.0)).set("FINISH", DateTime(0.0));
    // With the VIDMTL column present, -1 sets the placeholder apart from a stay whose VIDMTL is
    // empty, which gets 0; without the column both get 0.
    q.set("VIDMTL", mtlHasVidmtl_ ? -1 : 0);
    q.execute();
}

} // namespace quorin::budget
