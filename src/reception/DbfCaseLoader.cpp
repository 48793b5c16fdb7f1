/*
 * Copies one hospital case from a package of DBF tables into the expertise database. loadCase
 * draws a new ID_ILL, reads the case's stays, writes the case row and its stays with their
 * diagnoses, and then the operations, oncology, parents and services found in the package. The
 * stays must come before the operations, because insertStay leaves in lastStayDiagnosis_ the
 * diagnosis that insertOperations writes. Package rows come through PackageRows, one reader per
 * table, and are joined by the package's own keys, while the rows written carry keys given by the
 * database. Prepared statements, doctor keys and bed profile data stay with the loader from one
 * case to the next.
 */
#include "reception/DbfCaseLoader.h"

#include "common/DateUtils.h"
#include "common/OncologyProcedures.h"
#include "common/TextUtils.h"
#include "platform/db/SqlParams.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "reception/DbfLoadRules.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace quorin::reception {

using db::Value;

namespace {

// insertCase sets the parameters by these column names. Several are set only under a condition,
// such as VOZRAST, VOV, TAL_D and FOR_POM, so a new column needs a thought about what it holds
// when its branch is not taken.
const std::string kInsertStacion = db::insertSql(
    "STACION",
    {"ID_ILL",    "REPN",       "IDCASE",      "FAMILY",      "NAME",      "FATHER",     "POL",       "DR",
     "VOZRAST",   "VOZRASTM",   "RESP",        "OBL",         "RAION",     "PUNCT",      "STRIT",     "COURP",
     "HOUSE",     "FLAT",       "G_S",         "NOMIB",       "DOKUMENT",  "D_SERIA",    "D_NOMBER",  "SERIA",
     "NUMBER",    "ENP",        "POLIS",       "POL_OBL",     "SOCIUM",    "KATEGOR",    "OTDELENIE", "IN_STAC",
     "OUT_STAC",  "IN_STAC_T",  "OUT_STAC_T",  "DZ",          "NAPR_DIAG", "PROF_DIAG",  "STAC_DIAGS", "ACCOMP1",
     "ACCOMP2",   "ACCOMP3",    "COMP1",       "COMP2",       "COMP3",     "ACCOMP_L1",  "ACCOMP_L2", "ACCOMP_L3",
     "FIRST",     "RW_RESULT",  "TRAVMA",      "AIDS_RESULT", "BL1_START", "BL1_END",    "BL1_FIRST", "BL1_POVOD",
     "BL1_POL",   "BL1_VOZR",   "NAPRAVLEN",   "FIO",         "KOD_MESS",  "SRES_LECHEN", "SISHOD_LECE",
     "DISE_TIME", "SOOTVTSTV",  "NUM_KARTA",   "DATA_ZAPOL",  "KOD_LPU",   "DATE_CONS",  "CONSENT",   "F_PLACEW",
     "F_STREET",  "F_NPUNKT",   "F_OKSM",      "F_DELEGAT",   "F_STATUS",  "F_DOCS",     "VOV",       "DATE_N",
     "DATE_E",    "VPOLIS",     "MCOD",        "HASH",        "DOPFOND",   "PR_NOV",     "TAL_D",     "TAL_P",
     "TAL_NUM",   "NAPR_DATE",  "FOR_POM",     "MTLCNT",    "ISHOD",      "RSLT",      "NOVOR"});

// insertStay fills this row, but executes it only after the DIAGS rows of the same stay.
const std::string kInsertMtl = db::insertSql(
    "MTL", {"ID",         "ID_ILL",    "REPN",      "NOM_MTL",   "OPLAT",     "OTDELENIE", "PROFILE",   "PR_OMS",
            "STAC_DIAG",  "KOD_MES",   "ACCOMP1",   "ACCOMP2",   "ACCOMP3",   "MES_ACC1",  "MES_ACC2",  "MES_ACC3",
            "ACCOMP_L1",  "ACCOMP_L2", "ACCOMP_L3", "COMP1",     "COMP2",     "COMP3",     "STAN_OBSL", "STAN_LECEN",
            "RES_LECHEN", "ISHOD_LECE", "KURACIA",  "EXTREN",    "INTENSIV",  "INTERRUPT", "KASH_MES",  "REANIM",
            "KOD_MES_IT", "STARTD",    "FINISH",    "DREANIM",   "DETECT",    "CRITERIES", "VIDMTL",    "APPEND",
            "APP_KD",     "VR_SPEC",   "VR_FIO",    "IDDOKT",    "VMP_MET",   "VID_POM",   "DS_ONK",    "C_ZAB",
            "KDGUZO",     "URMES",     "P_PER",     "PROFIL_BED", "PRVS",      "ISHOD",     "RSLT"});

// One row per filled diagnosis slot of a stay: STATUS is 23 for ACCOMP1 to ACCOMP3 and 22 for
// COMP1 to COMP3.
const std::string kInsertDiag = db::insertSql("DIAGS", {"MTL_ID", "DIAG", "MES", "VR_ACTION", "STATUS"});

const std::string kInsertOperat =
    db::insertSql("OPERAT", {"ID_ILL", "REPN", "OPER", "COMPLIC", "ANAESTHES", "DATE_OPER", "TIME_OPER", "APP_ENDOK",
                         "APP_LASER", "APP_KRIOG", "FIO", "IDDOKT", "USLUG", "DIAG_USL"});

const std::string kInsertParents = db::insertSql(
    "PARENTS", {"ID_ILL", "REPN", "FAMILY", "NAME", "FATHER", "DR", "SERIA", "NUMBER", "DOC_S", "DOC_N", "ADR", "OBL"});

const std::string kInsertMtlusl =
    db::insertSql("MTLUSL", {"ID_ILL", "REPN", "NOM_MTL", "DOKAZ", "USLUG", "KOLVO", "STAGE"});

// Both keys are drawn before the row they belong to is written, so that dependent rows can carry
// them without reading anything back.
constexpr const char* kGetIdIll = "execute procedure GETID_ILL";
constexpr const char* kGetMtlId = "execute procedure GETMTL_ID";
// Newest DATEBEG first within a TIP: the constructor keeps the first row it meets for each TIP and
// relies on this order.
constexpr const char* kBedProfiles = "select TIP, OMS from LST_KOIKI order by TIP, DATEBEG desc";
// The bed profile of a stay's PROFILE on its case's discharge day.
constexpr const char* kProfilBed =
    "select first 1 k.NEW_BED from LST_KOIKI k\n"
    "where k.TIP=:profile and :out_stac between k.DATEBEG and coalesce(k.DATEEND, '31.12.9999')\n"
    "order by k.DATEBEG desc";
// The federal outcome and result of an old code on the case's discharge day,
// as the conversion for the XML output (SP_CONV_DBFTOXML) gives them.
const std::string kFederalOutcome = exchange::codeOnDaySql("ISHOD_FED", "OLD_ID", "IDIZ");
// Both look-ups take an old code and a day, and are asked through onDay for the case row as well
// as for each stay.
const std::string kFederalResult = exchange::codeOnDaySql("RESULT_FED", "OLD_RESULT", "IDRMP");

// The doctor whose reduced surname, or surname and initials, match the
// reduced name; its text is a LIKE pattern whose wildcards are escaped, so
// that a name only ever matches itself.
constexpr const char* kGetIdDokt =
    "select max(v.EMP_ID) EMP_ID from VRACHI v\n"
    "where replace(replace(upper(trim(v.SURNAME)), ' ', ''), '.', '') like :pattern escape '\\'\n"
    "   or upper(v.SURNAME) || upper(substring(v.NAME from 1 for 1)) || upper(substring(v.PATR_NAME from 1 for 1))\n"
    "      like :pattern escape '\\'";

// A council is tied to the case and the stay number, not to the ID_ONCO of its oncology row,
// although the package files it under that row.
constexpr const char* kNewConsilium = "execute procedure NEW_CONSILIUM(:IN_ID_ILL, :IN_NOM_MTL, :IN_PR_CONS, :IN_DT_CONS)";
constexpr const char* kNewOncoDirect =
    "execute procedure NEW_ONCO_DIRECT(:IN_ID_ILL, :IN_NOM_MTL, NULL, NULL, NULL, :IN_DIR_TYPE, :IN_METHOD, "
    ":IN_USLUG_TO, :IN_DATE_DIR)";

// These bounds are compared as whole days. The first three are set against the request's dPS,
// kLastEndOfPPer against the end of a stay, and kEmptyDate against the dates TAL_D and TAL_P.
const DateTime kPeriodOfParents = DateTime::fromDate(2009, 4, 1);
const DateTime kPeriodOfServices = DateTime::fromDate(2011, 1, 1);
const DateTime kLastPeriodOfVov = DateTime::fromDate(2010, 5, 1);
const DateTime kLastEndOfPPer = DateTime::fromDate(2019, 8, 31);
// Day zero of the date count used by Delphi and OLE, which is what an empty date turns into there;
// insertCase writes it as NULL.
const DateTime kEmptyDate = DateTime::fromDate(1899, 12, 30);

// Columns read for every row of a table, each keeping where it was found.
std::vector<db::ColumnName> columnNames(std::initializer_list<const char*> names)
{
    std::vector<db::ColumnName> out;
    out.reserve(names.size());
    for (const char* name : names)
        out.emplace_back(name);
    return out;
}

// A field the file may lack: NULL then.
Value optionalField(const db::Row& row, std::string_view name)
{
    return row.has(name) ? row[name] : Value();
}

// Outer blanks stay, unlike in trimmedUpper; NULL stays NULL.
Value upper(const Value& v)
{
    return v.isNull() ? Value() : Value(text::upperCase(v.toText()));
}

// A text of blanks only comes out as an empty text, not as NULL.
Value trimmedUpper(const Value& v)
{
    return v.isNull() ? Value() : Value(text::upperCase(common::trimText(v.toText())));
}

// Reads the number as an optional, so that a missing one is passed on as missing and does not
// become 0.
Value integer(const Value& v)
{
    return Value(v.optInt());
}

Value diagnosis(const Value& v)
{
    return v.isNull() ? Value() : Value(dbfDiagnosisCode(v.toText()));
}

// Blank texts as NULL.
Value textOrNull(const Value& v)
{
    // A text that is not blank is passed on as it stands, outer blanks included.
    return v.isNull() || common::trimText(v.toText()).empty() ? Value() : v;
}

// The doctor's specialty of VR_SPEC when it is a number of one to nine
// digits between blanks, as the conversion for the XML output reads it.
std::optional<std::int64_t> specialtyNumber(const Value& vrSpec)
{
    // For " 76 " first is 1 and the last non-blank is at 2, so two characters are cut out and the
    // result is 76. "7 6" keeps its inner blank and gives none.
    const std::string text = vrSpec.textOr("");
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const std::string digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Nine digits at most keep the number at or below 999999999, so that stoll cannot overflow,
    // and the digit check means it cannot fail on a sign or a letter.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

// The name reduced for the doctor look-up: trimmed, upper-cased, without
// blanks and dots.
std::string reducedName(std::string_view name)
{
    // "Иванов И.И." becomes "ИВАНОВИИ", the form the look-up builds from surname and initials.
    // Going byte by byte does not break UTF-8 text, because the bytes of a blank or a dot never
    // occur inside a longer character.
    std::string out;
    for (const char c : text::upperCase(common::trimText(name)))
        if (c != ' ' && c != '.')
            out += c;
    return out;
}

// Puts a backslash before each LIKE wildcard and before the backslash itself, so "A_B%" becomes
// "A\_B\%". The character must stay the one named in the escape clauses of kGetIdDokt.
std::string likeLiteral(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

// The statements of one loader, all on the expertise transaction and used again for case after
// case. Their parameters therefore outlast an execution, which is why the row writers with
// conditional columns call clearParams first.
struct DbfCaseLoader::Statements {
    db::Statement getIdIll;
    db::Statement getMtlId;
    db::Statement stacion;
    db::Statement mtl;
    db::Statement diag;
    db::Statement operat;
    db::Statement parents;
    db::Statement mtlusl;
    db::Statement doctor;
    db::Statement oncology;
    db::Statement oncoDiagnostic;
    db::Statement oncoDecline;
    db::Statement oncoUslug;
    db::Statement oncoMedicals;
    db::Statement consilium;
    db::Statement oncoDirect;
    db::Statement profilBed;
    db::Statement federalOutcome;
    db::Statement federalResult;

    explicit Statements(db::Transaction& t)
        : getIdIll(t, kGetIdIll, "Получение кода случая"),
          getMtlId(t, kGetMtlId, "Получение кода движения"),
          stacion(t, kInsertStacion, "Загрузка случая"),
          mtl(t, kInsertMtl, "Загрузка движения"),
          diag(t, kInsertDiag, "Загрузка диагнозов"),
          operat(t, kInsertOperat, "Загрузка операций"),
          parents(t, kInsertParents, "Загрузка представителей"),
          mtlusl(t, kInsertMtlusl, "Загрузка услуг"),
          doctor(t, kGetIdDokt, "Поиск врача"),
          oncology(t, common::kNewOncology, "Загрузка онкологии"),
          oncoDiagnostic(t, common::kNewOncoDiagnostic, "Загрузка онкологической диагностики"),
          oncoDecline(t, common::kNewOncoDecline, "Загрузка отказов"),
          oncoUslug(t, common::kNewOncoUslug, "Загрузка онкологических услуг"),
          oncoMedicals(t, common::kNewOncoMedicals, "Загрузка лекарственных препаратов"),
          consilium(t, kNewConsilium, "Загрузка консилиумов"),
          oncoDirect(t, kNewOncoDirect, "Загрузка направлений"),
          profilBed(t, kProfilBed, "Профили коек"),
          federalOutcome(t, kFederalOutcome, "Федеральные коды исходов"),
          federalResult(t, kFederalResult, "Федеральные коды результатов")
    {
    }
};

DbfCaseLoader::DbfCaseLoader(db::Transaction& expertise, dbf::LocalSql& package, const common::RunRequest& request,
                             std::int32_t repn)
    : expertise_(expertise),
      package_(package),
      request_(request),
      repn_(repn),
      calendar_(expertise),
      q_(std::make_unique<Statements>(expertise))
{
    // Reads the whole table once. try_emplace ignores a TIP already present, so with rows of one
    // TIP starting in 2020 and 2015 the OMS of 2020 stays, whatever the discharge day of a case.
    db::Statement profiles(expertise, kBedProfiles, "Чтение профилей коек");
    for (const db::Row& row : profiles.all())
        prOms_.try_emplace(row["TIP"].toInt(), row["OMS"].optInt());
}

// Defined here because the unique_ptr members need the full types Statements and PackageRows to
// delete them, and those are complete only in this source.
DbfCaseLoader::~DbfCaseLoader() = default;

// The rows of a package table whose key is a value, asked for one value
// after another. The cases come in the order of their records, which is
// mostly that of their keys: a cursor over the table in the order of its key
// (by its index) and of its records goes on while the keys asked rise, so
// that each row is read once for the load, and opens again at a key that does
// not rise. What is held is the rows of the key asked and the row after them.
// A key that is not an integer, or a table whose keys are not, is read by a
// statement of its own, which compares it as SQL does.
class DbfCaseLoader::PackageRows {
public:
    // The cursor statement asks for keys from :from upwards, not for a single key, which lets it
    // serve many calls. The record number as second sort key keeps the rows of one key in the
    // order of the file. Nothing is opened until the first integer key is asked.
    PackageRows(dbf::LocalSql& package, const std::string& table, const std::string& key, const std::string& step)
        : package_(package),
          table_(table),
          key_(key),
          step_(step),
          inOrder_(package.transaction(),
                   package.sql("select * from " + table + " where " + key + ">=:from order by " + key + ", " +
                               dbf::LocalSql::recordNumberColumn),
                   step)
    {
    }

    // The returned reference points to a buffer that the next call on the same object clears and
    // refills, so a caller must finish with the rows before asking this table again.
    const std::vector<db::Row>& of(const Value& value)
    {
        rows_.clear();
        if (value.kind() == db::ValueKind::Int && integerKeys_ && readInOrder(value.toInt()))
            return rows_;
        // readInOrder may have collected some rows before it met a key that is not an integer;
        // without this they would be left over from a broken attempt.
        rows_.clear();
        // Built at the first key that needs it, so that a table with integer keys asked by
        // integers never prepares a second statement.
        if (!byKey_)
            byKey_.emplace(package_.transaction(),
                           package_.sql("select * from " + table_ + " where " + key_ + "=:id order by " +
                                        dbf::LocalSql::recordNumberColumn),
                           step_);
        rows_ = byKey_->set("id", value).all();
        return rows_;
    }

private:
    // False when a key of the table is not an integer.
    bool readInOrder(std::int64_t key)
    {
        // A closed cursor (its transaction ended) has not read to its end.
        if (!asked_ || key <= *asked_ || (!atEnd_ && !inOrder_.isOpen())) {
            // Asked for 5, 9 and then 7, the cursor opens at 5, goes on to 9 and opens again at 7.
            // The same key asked twice also reopens it, since its rows have already been moved
            // out. The fetch that follows loads the first row, on which the loops below depend.
            inOrder_.set("from", key).open();
            atEnd_ = false;
            if (!fetch())
                return false;
        }
        // Remembered even when the key has no rows, so that the next higher key goes on from here.
        asked_ = key;
        // Passes over rows whose keys nobody asked for.
        while (next_ && nextKey_ < key)
            if (!fetch())
                return false;
        // With table keys 5, 5, 8, asking 5 takes two rows and leaves the 8 in next_. Asking 6
        // then returns nothing and keeps the 8, which is handed out when 8 is asked.
        while (next_ && nextKey_ == key) {
            // The moved-from row still counts as present until fetch resets next_, so the fetch
            // must follow at once.
            rows_.push_back(std::move(*next_));
            if (!fetch())
                return false;
        }
        return true;
    }

    // The cursor's next row into next_; false when its key is not an integer.
    bool fetch()
    {
        // An empty next_ is how the callers see the end of the table; the return value tells only
        // whether the keys are usable.
        next_.reset();
        if (atEnd_ || !inOrder_.next()) {
            // Marks a cursor that ran out of rows, as opposed to one that was closed. A higher key
            // asked later then finds nothing, without another query.
            atEnd_ = true;
            return true;
        }
        const Value& key = inOrder_.row()[key_];
        if (key.kind() != db::ValueKind::Int) {
            // Holds for the life of the object: from now on every key of this table is read by the
            // statement for one key.
            integerKeys_ = false;
            inOrder_.close();
            return false;
        }
        nextKey_ = key.toInt();
        // The row is copied, because the cursor's own row is needed no longer than until the next
        // step while next_ may wait through several calls.
        next_ = inOrder_.row();
        return true;
    }

    dbf::LocalSql& package_;
    std::string table_;
    std::string key_;
    std::string step_;
    db::Statement inOrder_;
    // Empty until a key cannot be served by the cursor.
    std::optional<db::Statement> byKey_;
    std::optional<std::int64_t> asked_; // the last key the cursor was asked
    std::optional<db::Row> next_;        // the cursor's row after those handed out
    // Has a meaning only while next_ holds a row.
    std::int64_t nextKey_ = 0;
    bool atEnd_ = false;
    bool integerKeys_ = true;
    // The buffer handed out by of(), reused for each key.
    std::vector<db::Row> rows_;
};

// Returns null when the package has no such table and an empty list when the table has no row for
// the value. The list lasts until the next call for the same table; other tables have buffers of
// their own, which lets insertOncology nest its loops.
const std::vector<db::Row>* DbfCaseLoader::packageRows(const char* table, const char* key, const Value& value)
{
    // The entry is made even for a table that is absent and then stays null, so the package is
    // asked about each table once. The key column is fixed by the first call for a table: a later
    // call with another column would still search by the first.
    auto [it, added] = packageRows_.try_emplace(table);
    if (added && package_.hasTable(table))
        it->second = std::make_unique<PackageRows>(package_, table, key, "Чтение пакета");
    return it->second ? &it->second->of(value) : nullptr;
}

// Returns the new ID_ILL. A suspect document is only reported through documentSuspect and does not
// stop the load.
std::int32_t DbfCaseLoader::loadCase(const db::Row& stacion, bool& documentSuspect)
{
    // The database's key for the case, written to all its rows; the package's own ID below serves
    // to find the case's rows in the other tables.
    const auto idIll = static_cast<std::int32_t>(q_->getIdIll.one()["RID_ILL"].toInt());
    const std::int64_t id = stacion["ID"].toInt();
    documentSuspect = isDocumentFormatSuspect(stacion["DOKUMENT"].optInt(), optionalField(stacion, "F_DOCS").optInt(),
                                              stacion["D_SERIA"].textOr(""), stacion["D_NOMBER"].textOr(""));
    // The case row is written with the number of its stays, and each row
    // with what the registry's preparation would set after the load (bed
    // profile, specialty, federal codes): one version of each row.
    if (!stays_)
        stays_ = std::make_unique<PackageRows>(package_, "mtl.dbf", "id", "Чтение движения");
    // The reference stays valid through both loops below, since nothing else in the loading of a
    // case asks stays_ for another key.
    const std::vector<db::Row>& stays = stays_->of(Value(id));
    // The highest NOM_MTL, not a count of rows: stays numbered 1, 2 and 4 give 4. Stays without a
    // number are passed over, and with no numbered stay the value stays empty.
    std::optional<std::int64_t> lastStay;
    for (const db::Row& m : stays)
        if (const auto nomMtl = m["NOM_MTL"].optInt(); nomMtl && (!lastStay || *nomMtl > *lastStay))
            lastStay = nomMtl;
    insertCase(stacion, idIll, lastStay);
    // A case without stays must not hand the diagnosis of the case before it to its operations.
    lastStayDiagnosis_.clear();
    const std::optional<DateTime> outStac = stacion["OUT_STAC"].optDate();
    for (const db::Row& m : stays)
        insertStay(m, idIll, outStac);
    // Must follow the stays, whose last main diagnosis it uses.
    insertOperations(id, idIll);
    insertOncology(id, idIll);
    insertParents(id, idIll);
    insertServices(id, idIll);
    return idIll;
}

void DbfCaseLoader::insertCase(const db::Row& s, std::int32_t idIll, std::optional<std::int64_t> mtlCnt)
{
    auto& q = q_->stacion;
    // Drops what the previous case left, which matters for the columns set below only under a
    // condition.
    q.clearParams();
    const int year = common::strToInt(common::trimText(request_.yearText));
    const std::optional<DateTime> dr = s["DR"].optDate();
    const std::optional<DateTime> inStac = s["IN_STAC"].optDate();

    // The package's ID is kept as IDCASE beside the new ID_ILL.
    q.set("ID_ILL", idIll).set("REPN", repn_).set("IDCASE", integer(s["ID"])).set("MTLCNT", mtlCnt);
    // No newborn code yet: the newborn codes after the load set those that
    // have one, and the preparation's 0 for the others is written here, so
    // that no case is written twice.
    q.set("NOVOR", 0);
    // The name lists are static so that the position found for a column is kept from case to case
    // and not searched for again.
    static const auto upperNames =
        columnNames({"FAMILY", "NAME", "FATHER", "RAION", "PUNCT", "STRIT", "COURP", "FIO", "D_SERIA"});
    static const auto integerNames =
        columnNames({"POL", "OBL", "G_S", "DOKUMENT", "KATEGOR", "OTDELENIE", "ACCOMP_L1", "ACCOMP_L2",
                     "ACCOMP_L3", "FIRST", "RW_RESULT", "TRAVMA", "BL1_FIRST", "BL1_POVOD", "BL1_POL",
                     "BL1_VOZR", "NAPRAVLEN", "DISE_TIME", "SOOTVTSTV", "NUM_KARTA", "VPOLIS"});
    static const auto plainNames = columnNames({"RESP", "HOUSE", "FLAT", "D_NOMBER", "POL_OBL", "SOCIUM",
                                                "IN_STAC_T", "OUT_STAC_T", "KOD_LPU", "MCOD", "HASH"});
    static const auto dateNames = columnNames({"IN_STAC", "OUT_STAC", "DZ", "BL1_START", "BL1_END", "DATA_ZAPOL"});
    static const auto diagnosisNames =
        columnNames({"NAPR_DIAG", "PROF_DIAG", "ACCOMP1", "ACCOMP2", "ACCOMP3", "COMP1", "COMP2", "COMP3"});
    for (const auto& name : upperNames)
        q.set(name.text(), upper(s[name]));
    for (const auto& name : integerNames)
        q.set(name.text(), integer(s[name]));
    for (const auto& name : plainNames)
        q.set(name.text(), s[name]);
    for (const auto& name : dateNames)
        q.set(name.text(), s[name].optDate());
    for (const auto& name : diagnosisNames)
        q.set(name.text(), diagnosis(s[name]));
    // From here on the source and target columns have different names, so they cannot go through
    // the lists above.
    q.set("STAC_DIAGS", diagnosis(s["STAC_DIAG"]));
    // A DBF field name holds ten characters at most, hence the shortened name on the reading side.
    q.set("AIDS_RESULT", integer(s["AIDS_RESUL"]));
    q.set("SRES_LECHEN", integer(s["RES_LECEN"]));
    q.set("SISHOD_LECE", integer(s["ISHOD_LECE"]));
    // ISHOD is looked up from RES_LECEN and RSLT from ISHOD_LECE. insertStay pairs its columns the
    // same way, so the two places have to change together.
    q.set("ISHOD", onDay(federalOutcomes_, q_->federalOutcome, s["RES_LECEN"].optInt(), s["OUT_STAC"].optDate()));
    q.set("RSLT", onDay(federalResults_, q_->federalResult, s["ISHOD_LECE"].optInt(), s["OUT_STAC"].optDate()));
    q.set("DR", dr);
    // Without both dates neither age is set.
    if (dr && inStac) {
        q.set("VOZRAST", common::ageInYears(*dr, *inStac));
        // The days between the dates divided by the average month, 365.25 / 12, and cut off: 61
        // days give 2.004 and so 2 months, 60 days give 1.97 and so 1.
        q.set("VOZRASTM", static_cast<std::int64_t>(std::fabs(inStac->datePart().days() - dr->datePart().days()) / 30.4375));
    }
    q.set("NOMIB", request_.yearText == "2014" && !s["NOMIB"].isNull() ? Value(s["NOMIB"].toInt()) : s["NOMIB"]);

    const std::string seria = text::upperCase(common::trimText(s["SERIA"].textOr("")));
    // Counts characters, not bytes, because a Cyrillic letter takes two bytes in UTF-8. The
    // exception comes before any row of this case has been written.
    if (text::characterCount(seria) > 9)
        throw std::runtime_error("Серия полиса длиннее 9 знаков в истории болезни " + s["NOMIB"].textOr(""));
    q.set("SERIA", padLeft(seria, 9));
    // A number that is too long is cut to 16 characters, whereas a long series is refused. ENP
    // gets it unpadded, NUMBER filled up on the left.
    const std::string number(text::firstCharacters(common::trimText(s["NUMBER"].textOr("")), 16));
    q.set("ENP", number).set("NUMBER", padLeft(number, 16));
    q.set("POLIS", dbfPolicy(s["POLIS"].textOr("")));
    // A blank or NULL code is written as an empty text, not as NULL.
    const Value kodMes = s["KOD_MES"];
    q.set("KOD_MESS", common::trimText(kodMes.textOr("")).empty() ? Value(std::string()) : kodMes);

    for (const char* name : {"CONSENT", "F_PLACEW", "F_OKSM"})
        q.set(name, optionalField(s, name));
    for (const char* name : {"F_STREET", "F_NPUNKT", "F_DELEGAT", "F_STATUS", "F_DOCS"})
        q.set(name, integer(optionalField(s, name)));
    q.set("DATE_CONS", optionalField(s, "DATE_CONS").optDate());
    // Up to the period of May 2010 the package's value counts, afterwards 0 is written. A package
    // without the field leaves the column unset.
    if (s.has("VOV"))
        q.set("VOV", request_.dPS.days() <= kLastPeriodOfVov.days() ? integer(s["VOV"]) : Value(0));
    q.set("DATE_N", s["DATE_N"].optDate()).set("DATE_E", s["DATE_E"].optDate());
    q.set("DOPFOND", Value(s["DOPFOND"].optInt().value_or(0)));
    // Only a REPEAT_UPL of exactly 1 gives 1; a missing field, NULL or another number gives 0.
    q.set("PR_NOV", s.has("REPEAT_UPL") && s["REPEAT_UPL"].optInt() == 1 ? 1 : 0);
    // These three fields are read only for the years from 2018 on, so a package of an earlier year
    // need not have them.
    if (year >= 2018) {
        for (const char* name : {"TAL_D", "TAL_P"}) {
            const auto date = s[name].optDate();
            q.set(name, date && date->days() != kEmptyDate.days() ? Value(*date) : Value());
        }
        q.set("TAL_NUM", textOrNull(s["TAL_NUM"]));
    }
    // The admission date stands in only when the field is absent. A field that is present but
    // empty is written as NULL.
    q.set("NAPR_DATE", s.has("NAPR_DATE") ? Value(s["NAPR_DATE"].optDate()) : Value(inStac));
    if (request_.curLpuId == 117)
        q.set("FOR_POM", 3);
    q.execute();
}

// Writes one stay and its diagnoses. outStac is the discharge day of the case, not the end of the
// stay, and all the dated look-ups here use it.
void DbfCaseLoader::insertStay(const db::Row& m, std::int32_t idIll, std::optional<DateTime> outStac)
{
    // Needed this early because the DIAGS rows below carry the key and are executed before the
    // stay's own row at the end.
    const auto stayId = static_cast<std::int32_t>(q_->getMtlId.one()["MTL_ID"].toInt());
    auto& q = q_->mtl;
    q.clearParams();
    q.set("ID", stayId).set("ID_ILL", idIll).set("REPN", repn_);
    static const auto plainNames = columnNames({"NOM_MTL", "OPLAT", "OTDELENIE", "PROFILE", "STAN_OBSL", "STAN_LECEN",
                                                "RES_LECHEN", "ISHOD_LECE", "KURACIA", "EXTREN", "INTENSIV",
                                                "INTERRUPT", "DS_ONK"});
    for (const auto& name : plainNames)
        q.set(name.text(), m[name]);
    // A stay without a profile, or with one not in the list read by the constructor, leaves PR_OMS
    // unset.
    const auto profile = m["PROFILE"].optInt();
    if (profile)
        if (const auto it = prOms_.find(*profile); it != prOms_.end())
            q.set("PR_OMS", it->second);
    q.set("PROFIL_BED", onDay(bedProfiles_, q_->profilBed, profile, outStac));
    const Value mainDiagnosis = diagnosis(m["STAC_DIAG"]);
    // Each stay overwrites the one before, so after the loop it holds the diagnosis of the last
    // stay in record order, which need not be the highest NOM_MTL. A last stay without a diagnosis
    // leaves it empty.
    lastStayDiagnosis_ = mainDiagnosis.textOr("");
    q.set("STAC_DIAG", mainDiagnosis);
    q.set("KOD_MES", common::trimText(m["KOD_MES"].textOr("")));

    static const auto accompNames = columnNames({"ACCOMP1", "ACCOMP2", "ACCOMP3"});
    static const auto mesNames = columnNames({"MES_ACC1", "MES_ACC2", "MES_ACC3"});
    static const auto accompLevelNames = columnNames({"ACCOMP_L1", "ACCOMP_L2", "ACCOMP_L3"});
    static const auto compNames = columnNames({"COMP1", "COMP2", "COMP3"});
    // Slot n joins ACCOMPn+1 with MES_ACCn+1 and ACCOMP_Ln+1, so the lists above must keep the
    // same order. The slots are checked one by one: an empty first slot does not hide a filled
    // second.
    for (std::size_t n = 0; n < 3; ++n) {
        const std::string accomp = text::upperCase(common::trimText(m[accompNames[n]].textOr("")));
        if (!accomp.empty()) {
            // Read only beside a filled diagnosis; a MES or a level standing alone is not loaded.
            const std::string mes = text::upperCase(common::trimText(m[mesNames[n]].textOr("")));
            q.set(accompNames[n].text(), accomp)
                .set(mesNames[n].text(), mes)
                .set(accompLevelNames[n].text(), m[accompLevelNames[n]]);
            // The stay's row takes an empty MES as an empty text, this one takes it as NULL. The
            // level of the slot goes into VR_ACTION.
            q_->diag.set("MTL_ID", stayId)
                .set("DIAG", accomp)
                .set("MES", mes.empty() ? Value() : Value(mes))
                .set("VR_ACTION", m[accompLevelNames[n]])
                .set("STATUS", 23)
                .execute();
        }
        // These diagnoses have neither a MES nor a level, so their DIAGS row gets NULL for both.
        const std::string comp = text::upperCase(common::trimText(m[compNames[n]].textOr("")));
        if (!comp.empty()) {
            q.set(compNames[n].text(), comp);
            q_->diag.set("MTL_ID", stayId).set("DIAG", comp).set("MES", Value()).set("VR_ACTION", Value()).set("STATUS", 22).execute();
        }
    }

    q.set("KASH_MES", integer(m["KACH_MES"]));
    const auto reanim = m["REANIM"].optInt();
    q.set("REANIM", reanim);
    // REANIM 3 gives the text "3" and 0 an empty text; without a value the column is left unset.
    if (reanim)
        q.set("KOD_MES_IT", *reanim == 0 ? std::string() : std::to_string(*reanim));
    const auto start = m["START"].optDate();
    const auto end = m["END"].optDate();
    q.set("STARTD", start).set("FINISH", end);
    q.set("DREANIM", diagnosis(m["DREANIM"]));
    q.set("DETECT", m["DETECT"]).set("CRITERIES", m["CRITERIES"]);
    // An absent field and a NULL both give 0.
    q.set("VIDMTL", m.has("VIDMTL") ? m["VIDMTL"].optInt().value_or(0) : 0);
    q.set("APPEND", integer(m["APPEND"])).set("APP_KD", integer(m["APP_KD"]));
    q.set("VR_SPEC", m["VR_SPEC"]).set("VR_FIO", m["VR_FIO"]);
    // VR_SPEC itself is written as it came; only PRVS needs it to be a number and is left without
    // a value otherwise.
    q.set("PRVS", specialtyNumber(m["VR_SPEC"]));
    q.set("ISHOD", onDay(federalOutcomes_, q_->federalOutcome, m["RES_LECHEN"].optInt(), outStac));
    q.set("RSLT", onDay(federalResults_, q_->federalResult, m["ISHOD_LECE"].optInt(), outStac));
    q.set("IDDOKT", doctorId(m["VR_FIO"].textOr("")));
    const std::int64_t oplat = m["OPLAT"].optInt().value_or(0);
    // The package's VMP_MET counts only when OPLAT is 6; every other stay gets 0, whatever the
    // package says.
    q.set("VMP_MET", oplat == 6 && m.has("VMP_MET") ? m["VMP_MET"].optInt().value_or(0) : 0);
    // An absent field is handed over like an empty one, and the rule then has OPLAT and the
    // request's stacType to go by.
    q.set("VID_POM", dbfKindOfCare(m.has("VID_POM") ? m["VID_POM"].optInt() : std::nullopt, oplat, request_.stacType));
    q.set("C_ZAB", m["CHARACTER"]);
    // The days are counted only when both ends of the stay are known; otherwise KDGUZO stays
    // unset.
    if (start && end)
        q.set("KDGUZO", calendar_.countTreatmentDays(request_.stacType, *start, *end,
                                                     request_.curLpuId));
    q.set("URMES", 0);
    // A stay ending on 31 August 2019 still gets 1. One that ends later, or has no end, leaves the
    // column unset.
    if (end && end->datePart().days() <= kLastEndOfPPer.days())
        q.set("P_PER", 1);
    q.execute();
}

// Relies on loadCase having written the stays of the same case just before.
void DbfCaseLoader::insertOperations(std::int64_t id, std::int32_t idIll)
{
    const auto* rows = packageRows("operat.dbf", "id", Value(id));
    if (!rows)
        return;
    auto& q = q_->operat;
    for (const db::Row& o : *rows) {
        q.clearParams();
        q.set("ID_ILL", idIll).set("REPN", repn_);
        q.set("OPER", integer(o["OPERATION"])).set("COMPLIC", o["COMPLIC"]).set("ANAESTHES", integer(o["ANAESTHES"]));
        q.set("DATE_OPER", o["DATA_OPER"].optDate()).set("TIME_OPER", o["TIME_OPER"]);
        for (const char* name : {"APP_ENDOK", "APP_LASER", "APP_KRIOG"})
            q.set(name, integer(o[name]));
        q.set("FIO", o["FIO"]).set("IDDOKT", doctorId(o["FIO"].textOr(""))).set("USLUG", o["USLUG"]);
        // Every operation of the case gets the same diagnosis, that of the last stay loaded, or
        // NULL when there is none.
        q.set("DIAG_USL", lastStayDiagnosis_.empty() ? Value() : Value(lastStayDiagnosis_));
        q.execute();
    }
}

void DbfCaseLoader::insertParents(std::int64_t id, std::int32_t idIll)
{
    // Checked before the table is touched: for a period before April 2009 the parents are not
    // loaded even if the package has them.
    if (request_.dPS.days() < kPeriodOfParents.days())
        return;
    const auto* rows = packageRows("parents.dbf", "id", Value(id));
    if (!rows)
        return;
    auto& q = q_->parents;
    for (const db::Row& p : *rows) {
        q.clearParams();
        q.set("ID_ILL", idIll).set("REPN", repn_);
        for (const char* name : {"FAMILY", "NAME", "FATHER", "SERIA"})
            q.set(name, trimmedUpper(p[name]));
        q.set("DR", p["DR"].optDate());
        for (const char* name : {"NUMBER", "DOC_S", "DOC_N", "ADR"})
            q.set(name, p[name]);
        // Written as text here, while the OBL of the case row is written as an integer.
        q.set("OBL", p["OBL"].isNull() ? Value() : Value(p["OBL"].toText()));
        q.execute();
    }
}

void DbfCaseLoader::insertServices(std::int64_t id, std::int32_t idIll)
{
    // Services are loaded for periods from January 2011 on; an earlier one leaves before the table
    // is looked up.
    if (request_.dPS.days() < kPeriodOfServices.days())
        return;
    const auto* rows = packageRows("mtlusl.dbf", "id", Value(id));
    if (!rows)
        return;
    auto& q = q_->mtlusl;
    for (const db::Row& u : *rows) {
        q.clearParams();
        q.set("ID_ILL", idIll).set("REPN", repn_);
        q.set("NOM_MTL", integer(u["NOM_MTL"])).set("DOKAZ", u["DOKAZ"].optDate()).set("USLUG", u["USLUG"]);
        // STAGE may be missing from the file and is then NULL; the other fields are expected to be
        // there.
        q.set("KOLVO", integer(u["KOLVO"])).set("STAGE", integer(optionalField(u, "STAGE")));
        q.execute();
    }
}

// Two keys run side by side: the package's ID_ONCO finds the dependent rows in the package, and
// the ID_ONCO returned by the database is written to them. Mixing them up would attach rows to
// another case's oncology.
void DbfCaseLoader::insertOncology(std::int64_t id, std::int32_t idIll)
{
    if (const auto* rows = packageRows("oncology.dbf", "id", Value(id))) {
        for (const db::Row& o : *rows) {
            auto& q = q_->oncology;
            q.clearParams();
            q.set("IN_ID_ILL", idIll).set("IN_NOM_MTL", o["NOM_MTL"]).set("IN_REPN", repn_);
            for (const char* name : {"ID_CAUSE", "ID_STAGE", "ID_TUMOR", "ID_NODUS", "ID_METAS", "DOSE", "FRACTIONS",
                                     "WEIGHT", "HEIGHT", "BSA"})
                q.set(std::string("IN_") + name, o[name]);
            q.set("IN_DIST_METAS", o["DIST_METAS"].optInt() == 1 ? Value() : Value(1));
            // The procedure both stores the row and returns its key, so it has to run before the
            // dependent rows are written.
            const std::int64_t idOnco = q.one()["OUT_ID_ONCO"].toInt();
            const Value packageOnco = o["ID_ONCO"];

            // Calls for other tables leave the list of the outer loop untouched.
            if (const auto* diagnostics = packageRows("onco_diagnostic.dbf", "id_onco", packageOnco)) {
                for (const db::Row& d : *diagnostics) {
                    auto& qd = q_->oncoDiagnostic;
                    qd.clearParams();
                    qd.set("IN_ID_ONCO", idOnco).set("IN_DIAG_DATE", d["DIAG_DATE"].optDate());
                    qd.set("IN_DIAG_TYPE", d["DIAG_TYPE"]).set("IN_REC_RSLT", d["REC_RSLT"]);
                    const auto type = d["DIAG_TYPE"].optInt();
                    // The type decides which pair of codes is passed on: ID_G_S and ID_G_T for 1,
                    // ID_MARK and ID_M_R for 2. With another type or none, neither pair is set.
                    if (type == 1)
                        qd.set("IN_ID_G_S", d["ID_G_S"]).set("IN_ID_G_T", d["ID_G_T"]);
                    if (type == 2)
                        qd.set("IN_ID_MARK", d["ID_MARK"]).set("IN_ID_M_R", d["ID_M_R"]);
                    qd.execute();
                }
            }
            if (const auto* declines = packageRows("onco_decline.dbf", "id_onco", packageOnco)) {
                for (const db::Row& d : *declines) {
                    auto& qd = q_->oncoDecline;
                    qd.clearParams();
                    qd.set("IN_ID_ONCO", idOnco).set("IN_ID_DEC", d["ID_DEC"]).set("IN_DATE_DEC", d["DATE_DEC"].optDate());
                    qd.execute();
                }
            }
            insertTreatments(packageOnco, idOnco);
            if (const auto* councils = packageRows("consilium.dbf", "id_onco", packageOnco)) {
                for (const db::Row& c : *councils) {
                    auto& qc = q_->consilium;
                    qc.clearParams();
                    // The stay number comes from the oncology row, not from the council's own row.
                    qc.set("IN_ID_ILL", idIll).set("IN_NOM_MTL", o["NOM_MTL"]);
                    qc.set("IN_PR_CONS", integer(c["PR_CONS"])).set("IN_DT_CONS", c["DT_CONS"].optDate());
                    qc.execute();
                }
            }
        }
    }
    // Directions hang on the case and not on an oncology row, so they are loaded even when the
    // case has no oncology at all.
    if (const auto* directions = packageRows("onco_direction.dbf", "id", Value(id))) {
        for (const db::Row& d : *directions) {
            auto& q = q_->oncoDirect;
            q.clearParams();
            q.set("IN_ID_ILL", idIll).set("IN_NOM_MTL", d["NOM_MTL"]).set("IN_DIR_TYPE", d["DIR_TYPE"]);
            q.set("IN_METHOD", d["METHOD"]).set("IN_USLUG_TO", d["USLUG_TO"]).set("IN_DATE_DIR", d["DATE_DIR"].optDate());
            q.execute();
        }
    }
}

// The treatments of an oncology row, each with its drugs: the drug rows name
// their treatment by the package's own ID_ONC_USL of onco_uslug.dbf; a
// package whose treatments carry no such field is matched by the key the
// database gave the treatment.
void DbfCaseLoader::insertTreatments(const Value& packageOnco, std::int64_t idOnco)
{
    const auto* treatments = packageRows("onco_uslug.dbf", "id_onco", packageOnco);
    if (!treatments)
        return;
    for (const db::Row& u : *treatments) {
        auto& q = q_->oncoUslug;
        q.clearParams();
        q.set("IN_ID_ONCO", idOnco);
        for (const char* name : {"ID_U_TYPE", "ID_SURGERY", "ID_T_LINE", "ID_T_CYCLE", "ID_R_TYPE"})
            q.set(std::string("IN_") + name, u[name]);
        q.set("IN_REFLEX", u["REFLEX"].optInt() == 1 ? Value() : Value(1));
        // Goes into each drug row below, also when the drugs were found by the package's own key.
        const std::int64_t idOncUsl = q.one()["OUT_ID_ONC_USL"].toInt();
        const auto* drugs =
            packageRows("onco_medicals.dbf", "id_onc_usl", u.has("ID_ONC_USL") ? u["ID_ONC_USL"] : Value(idOncUsl));
        // A package without the drug table still has all its treatments stored.
        if (!drugs)
            continue;
        for (const db::Row& d : *drugs) {
            auto& qm = q_->oncoMedicals;
            qm.clearParams();
            qm.set("IN_ID_ONC_USL", idOncUsl).set("IN_CODE_DRUG", d["CODE_DRUG"]).set("IN_CODE_SCHEM", d["CODE_SCHEM"]);
            qm.set("IN_DATE_INJ", d["DATE_INJ"].optDate());
            qm.execute();
        }
    }
}

// Turns a code into what was valid for it on the given day. Code and day together form the
// question, since the same code may have another answer on another day. A code that no row answers
// gives NULL, as does a missing code or day.
template <typename Question>
Value DbfCaseLoader::onDay(DayAnswers<Question>& answers, db::Statement& statement, std::optional<std::int64_t> code,
                          std::optional<DateTime> day)
{
    // No row answers a NULL code; without a discharge day the conversion
    // sets what a row valid on every day gives.
    if (!code || !day)
        return Value();
    return answers(Question{*code, *day}, [&]() -> db::Statement& { return statement; }, [](db::Statement& s) {
        const auto row = s.maybeOne();
        return row ? row->at(0) : Value();
    });
}

// Gives the doctor's key as text, or an empty text when nobody matches. If several doctors match,
// the highest EMP_ID is taken.
std::string DbfCaseLoader::doctorId(const std::string& name)
{
    const std::string reduced = reducedName(name);
    // Names are remembered in reduced form, so "Иванов И.И." and "ИВАНОВ И. И." share one query.
    if (const auto it = doctors_.find(reduced); it != doctors_.end())
        return it->second;
    auto& q = q_->doctor;
    q.set("pattern", likeLiteral(reduced));
    // max without grouping returns exactly one row even when nothing matches, with NULL in it, so
    // one() is right here and the NULL becomes an empty text.
    std::string id = common::trimText(q.one()["EMP_ID"].textOr(""));
    // A name that was not found is remembered too and is not asked again during the life of the
    // loader.
    doctors_.emplace(reduced, id);
    return id;
}

} // namespace quorin::reception
