/*
 * Searches the package's stacion.dbf for repeated and overlapping hospital stays and writes the
 * result to the act, either as a table or as a line that there are none. Both searches read the
 * cases discharged in the period through SQL over the file, and a finding is printed only if a
 * stay of the run's hospital type takes part in it. A printed table also clears budgetActClean in
 * the shared state. The rest deals with names written in the DOS code page: letter counts over the
 * stored bytes tell such names apart, and caseNames uses a map built once from the package to turn
 * a database row's names into readable ones.
 */
#include "budget/BudgetDbfTables.h"

#include "checks/ConsistencyChecks.h"
#include "checks/FindingTexts.h"
#include "common/ActTable.h"
#include "common/DateUtils.h"
#include "common/TextUtils.h"
#include "platform/dbf/Table.h"
#include "platform/os/FileNames.h"
#include "platform/text/Case.h"
#include "platform/text/Codepage.h"
#include "reception/DbfPackage.h"

#include <optional>
#include <unordered_map>

namespace quorin::budget {

using common::dateText;

namespace {

// Every case that ended in the period, in the order of the file.
const std::string kDub1 = std::string("select s.FAMILY, s.NAME, s.FATHER, s.DOKUMENT, s.SERIA, s.NUMBER, s.IN_STAC, "
                                      "s.OUT_STAC, s.TIP_STAC\n"
                                      "from stacion.dbf s\nwhere ") +
                          reception::dischargedInPeriod + "\norder by s._RECNO";

// The same cases' distinct records, in the order of their first occurrence.
const std::string kDub2 = std::string("select s.NUM_KARTA, s.FAMILY, s.NAME, s.FATHER, s.DOKUMENT, s.SERIA, s.NUMBER, "
                                      "s.IN_STAC, s.OUT_STAC\n"
                                      "from stacion.dbf s\nwhere ") +
                          reception::dischargedInPeriod +
                          "\ngroup by s.NUM_KARTA, s.FAMILY, s.NAME, s.FATHER, s.DOKUMENT, s.SERIA, s.NUMBER, "
                          "s.IN_STAC, s.OUT_STAC\n"
                          "order by min(s._RECNO)";

// The same cases in the order of person and dates.
const std::string kSzDat = std::string("select s._RECNO, s.NOMIB, s.NUM_KARTA, s.FAMILY, s.NAME, s.FATHER, s.DR, "
                                       "s.TIP_STAC, s.IN_STAC, s.OUT_STAC\n"
                                       "from stacion.dbf s\nwhere ") +
                           reception::dischargedInPeriod +
                           "\norder by s.FAMILY, s.NAME, s.FATHER, s.DR, s.IN_STAC, s.OUT_STAC, s._RECNO";

// The eight column widths of the duplicate table add up to 100, and the other 9 are the borders
// around and between them. A change to a column width has to be carried over here, or the rulers
// no longer fit the rows.
constexpr std::size_t kDoublesWidth = 109;
constexpr std::size_t kHistoryWidth = 15; // the history and the card number

// The field order matters, because dupRec fills the first eight by position. The dates are kept as
// texts, since they are only compared for equality and printed.
struct TBudgetDupRec {
    std::string family;
    std::string name;
    std::string father;
    std::int32_t dokument = 0;
    std::string seria;
    std::string number;
    std::string inStac;
    std::string outStac;
    // Counts the rows of kDub1 that share this record's key, so 1 means the case occurs once and
    // is not a duplicate.
    std::int32_t dupCount = 0;
    // Set once one of the counted rows is of the run's hospital type.
    bool marked = false;
};

// Each stay date is held twice: as text for the printed table and as an optional date for the
// comparison, where a missing date has to be told from a real one.
struct TBudgetStayRec {
    // Handed unchanged to dbf::Table::record to fetch the stored bytes of the names, so it has to
    // count records the way that call does.
    std::int64_t recno = 0;
    std::string nomib;
    std::string numKarta;
    std::string family;
    std::string name;
    std::string father;
    std::string dr;
    std::int32_t tipStac = 0;
    std::string inStac;
    std::string outStac;
    std::optional<DateTime> in;
    std::optional<DateTime> out;
    bool marked = false;
};

std::string text(const db::Value& v)
{
    // A null becomes an empty text, so null and empty fields count as equal in keys and
    // comparisons.
    return v.textOr("");
}

std::vector<db::Row> periodRows(BudgetPackageTablesStage& stage, const std::string& sql, std::string step)
{
    // The SQL passed in has to use both parameters, ps and pp; the queries here get them from
    // reception::dischargedInPeriod.
    auto q = stage.package().statement(sql, std::move(step));
    q.set("ps", stage.request.dPS).set("pp", stage.request.dPP);
    return q.all();
}

// What makes two rows one record of the duplicate table.
std::string duplicateKey(const std::string& family, const std::string& name, const std::string& father,
                         std::int32_t dokument, const std::string& seria, const std::string& number,
                         const std::string& inStac, const std::string& outStac)
{
    // The separator after each part keeps neighbouring fields from running together: "AB" with "C"
    // and "A" with "BC" give different keys. Letter case is levelled out, so the same names in
    // capitals and in small letters make one record.
    std::string key;
    for (const std::string* part : {&family, &name, &father})
        key += text::upperCase(*part) + '\x1f';
    key += std::to_string(dokument) + '\x1f';
    for (const std::string* part : {&seria, &number})
        key += text::upperCase(*part) + '\x1f';
    return key + inStac + '\x1f' + outStac;
}

std::string keyOf(const TBudgetDupRec& r)
{
    return duplicateKey(r.family, r.name, r.father, r.dokument, r.seria, r.number, r.inStac, r.outStac);
}

TBudgetDupRec dupRec(const db::Row& row)
{
    // Reads only columns that both kDub1 and kDub2 select, so rows of either query give comparable
    // keys. The count and the mark keep their defaults.
    return {text(row["FAMILY"]),
            text(row["NAME"]),
            text(row["FATHER"]),
            static_cast<std::int32_t>(row["DOKUMENT"].intOr(0)),
            text(row["SERIA"]),
            text(row["NUMBER"]),
            dateText(row["IN_STAC"]),
            dateText(row["OUT_STAC"])};
}

bool samePerson(const TBudgetStayRec& a, const TBudgetStayRec& b)
{
    // The comparison is exact, letter case included, over the fields kSzDat sorts by first. That
    // is why one person's stays stand next to each other in the cursor.
    return a.family == b.family && a.name == b.name && a.father == b.father && a.dr == b.dr;
}

// The earlier stay ends after the later one begins.
bool overlap(const TBudgetStayRec& earlier, const TBudgetStayRec& later)
{
    // A discharge on the 10th and an admission on the 10th do not overlap, while an admission on
    // the 9th does. A stay without the date needed here overlaps nothing on that side.
    return samePerson(earlier, later) && earlier.out && later.in && earlier.out->days() > later.in->days();
}

TBudgetStayRec stayRec(const db::Row& row)
{
    TBudgetStayRec r;
    r.recno = row[dbf::LocalSql::recordNumberColumn].toInt();
    r.nomib = text(row["NOMIB"]);
    r.numKarta = text(row["NUM_KARTA"]);
    r.family = text(row["FAMILY"]);
    r.name = text(row["NAME"]);
    r.father = text(row["FATHER"]);
    r.dr = dateText(row["DR"]);
    r.tipStac = static_cast<std::int32_t>(row["TIP_STAC"].intOr(0));
    r.inStac = dateText(row["IN_STAC"]);
    r.outStac = dateText(row["OUT_STAC"]);
    r.in = row["IN_STAC"].optDate();
    r.out = row["OUT_STAC"].optDate();
    return r;
}

// The stays that overlap the stay before or after them, in cursor order.
std::vector<TBudgetStayRec> overlappingStays(const std::vector<db::Row>& rows)
{
    // Relies on the order of kSzDat, as only neighbours are compared. For one person's stays 1 to
    // 10, 8 to 15 and 15 to 20, the first two are listed and the third is not, because 15 is not
    // later than 15. A stay that overlaps on both sides is still listed once.
    std::vector<TBudgetStayRec> stays;
    stays.reserve(rows.size());
    for (const db::Row& row : rows)
        stays.push_back(stayRec(row));
    std::vector<TBudgetStayRec> listed;
    for (std::size_t i = 0; i < stays.size(); ++i)
        if ((i > 0 && overlap(stays[i - 1], stays[i])) || (i + 1 < stays.size() && overlap(stays[i], stays[i + 1])))
            listed.push_back(stays[i]);
    return listed;
}

// A person's run of listed stays is printed whole when one of them is of the
// run's hospital type; true when any is.
bool markRuns(std::vector<TBudgetStayRec>& listed, int stacType)
{
    bool any = false;
    for (std::size_t begin = 0; begin < listed.size();) {
        // A run is all the listed stays of one person, even when they come from separate overlaps:
        // two pairs in different weeks form one run of four, and a match in either pair marks all
        // four.
        std::size_t end = begin + 1;
        while (end < listed.size() && samePerson(listed[begin], listed[end]))
            ++end;
        bool ofType = false;
        for (std::size_t i = begin; i < end; ++i)
            ofType = ofType || listed[i].tipStac == stacType;
        // Needs a second pass, since the stay of the run's type may come last and the earlier ones
        // have to be marked too.
        for (std::size_t i = begin; i < end; ++i)
            listed[i].marked = ofType;
        any = any || ofType;
        begin = end;
    }
    return any;
}

// The field's stored bytes without the blanks that pad them.
std::string storedBytes(const dbf::Record& record, const char* field)
{
    // Works on the undecoded bytes, because the code page test counts byte values. Blanks at the
    // start are kept.
    std::string bytes = record.rawBytes(field);
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return bytes;
}

} // namespace

CharClasses countCharClasses(std::string_view bytes)
{
    CharClasses c;
    for (const char ch : bytes) {
        // A plain char may be signed, and bytes from 0x80 up would then be negative and fail every
        // range test below.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF))
            ++c.dosLetters;
        // The classes overlap on purpose of the ranges: 0xE0 to 0xEF are letters in both code
        // pages, and 0xC0 to 0xDF are Windows letters but box-drawing signs in DOS. One byte can
        // therefore raise two counts.
        if (b >= 0xC0)
            ++c.winLetters;
        if (b >= 0xB0 && b <= 0xDF) {
            ++c.pseudoTotal;
            ++c.pseudo[b];
        }
    }
    return c;
}

bool looksLikeDos(std::string_view bytes)
{
    // "Иванов" in DOS bytes gives 6 DOS letters against 0 Windows letters, so it is DOS. In
    // Windows bytes it gives 5 against 6 and one box-drawing byte, so the second test rejects it.
    // Empty and plain ASCII texts end as not DOS.
    const CharClasses c = countCharClasses(bytes);
    if (c.dosLetters > c.winLetters)
        return true;
    if (c.pseudoTotal < c.winLetters)
        return false;
    // Reached by Windows capitals as well, since they all fall in the box-drawing range. Only one
    // byte value making up more than half of that range's bytes decides for DOS: "ИВАНОВ" in
    // Windows bytes has 6 of them, its most frequent one occurs twice, and 2 is not above 3.
    for (int b = 0xB0; b <= 0xDF; ++b)
        if (c.pseudo[static_cast<std::size_t>(b)] > c.pseudoTotal / 2)
            return true;
    return false;
}

std::string oemToCharIfDos(std::string_view bytes, std::string_view asRead)
{
    // Both arguments have to come from the same field: the bytes decide, and the text already read
    // is returned when they are not DOS.
    return looksLikeDos(bytes) ? text::fromCp866(bytes) : std::string(asRead);
}

bool findBudgetDbfDoubles(BudgetPackageTablesStage& stage)
{
    const auto dub1 = periodRows(stage, kDub1, checks::kDoublesStep);
    const auto dub2 = periodRows(stage, kDub2, checks::kDoublesStep);
    // The second query groups by the card number and all the printed fields, so equal sizes mean
    // that no group holds more than one case.
    if (dub1.size() == dub2.size()) {
        stage.act.writeLine(checks::kNoDoubles);
        return false;
    }
    std::vector<TBudgetDupRec> table;
    std::unordered_map<std::string, std::size_t> firstByKey; // the first record of each key counts the rows
    for (const db::Row& row : dub2) {
        if (common::trimText(text(row["FAMILY"])).empty())
            continue;
        table.push_back(dupRec(row));
        // The key leaves out the card number, so two cards with the same person, document and
        // dates give two table rows but one key. The first row takes both counts, and the second
        // stays at 0 and is not printed. An index is stored because the vector may still move its
        // elements as it grows.
        firstByKey.try_emplace(keyOf(table.back()), table.size() - 1);
    }
    const int stacType = static_cast<int>(stage.request.stacType);
    for (const db::Row& row : dub1) {
        const auto it = firstByKey.find(keyOf(dupRec(row)));
        // Rows with a blank family name end here, since they were not given a key above.
        if (it == firstByKey.end())
            continue;
        TBudgetDupRec& r = table[it->second];
        ++r.dupCount;
        r.marked = r.marked || row["TIP_STAC"].intOr(0) == stacType;
    }

    std::vector<std::string> lines;
    for (const TBudgetDupRec& r : table) {
        if (r.dupCount <= 1 || !r.marked)
            continue;
        // The head is added with the first printed row, so an empty list afterwards means that
        // nothing was found.
        if (lines.empty())
            lines = {checks::kDoublesFound, common::actRuler(kDoublesWidth),
                     common::actTableRow({{"Фамилия", 20},
                                          {"Имя", 15},
                                          {"Отчество", 15},
                                          {"Вид документа", 15},
                                          {"Серия", 5},
                                          {"Номер док.", 10},
                                          {"Дата пост.", 10},
                                          {"Дата вып.", 10}}),
                     common::actRuler(kDoublesWidth)};
        lines.push_back(common::actTableRow({{r.family, 20},
                                             {r.name, 15},
                                             {r.father, 15},
                                             {std::to_string(r.dokument), 15},
                                             {r.seria, 5},
                                             {r.number, 10},
                                             {r.inStac, 10},
                                             {r.outStac, 10}}));
    }
    // The sizes can differ and still leave nothing to print, for example when all the duplicates
    // are of another hospital type.
    if (lines.empty()) {
        stage.act.writeLine(checks::kNoDoubles);
        return false;
    }
    lines.push_back(common::actRuler(kDoublesWidth));
    stage.state.budgetActClean = false;
    stage.act.writeLines(lines);
    return true;
}

void findBudgetDbfOverlaps(BudgetPackageTablesStage& stage)
{
    std::vector<TBudgetStayRec> listed = overlappingStays(periodRows(stage, kSzDat, checks::kOverlapsStep));
    // Marks the stays in place; the loop below relies on it to print only the runs that concern
    // this hospital type.
    if (!markRuns(listed, static_cast<int>(stage.request.stacType))) {
        stage.act.writeLine(checks::kNoOverlaps);
        return;
    }
    // The names as stored, for those written in the DOS code page.
    const dbf::Table stacion = dbf::Table::openInFolder(stage.request.folder, "stacion.dbf");
    std::vector<std::string> lines = checks::overlapTableHead(kHistoryWidth);
    for (const TBudgetStayRec& r : listed) {
        if (!r.marked)
            continue;
        const dbf::Record record = stacion.record(static_cast<std::size_t>(r.recno));
        lines.push_back(checks::overlapTableRuler(kHistoryWidth));
        // Each name is tested by its own bytes, so one row can mix converted names with names
        // printed as read.
        lines.push_back(checks::overlapTableRow(kHistoryWidth, {r.nomib + "/" + r.numKarta,
                                                                oemToCharIfDos(storedBytes(record, "FAMILY"), r.family),
                                                                oemToCharIfDos(storedBytes(record, "NAME"), r.name),
                                                                oemToCharIfDos(storedBytes(record, "FATHER"), r.father),
                                                                r.dr, std::to_string(r.tipStac), r.inStac, r.outStac}));
    }
    lines.push_back(checks::overlapTableRuler(kHistoryWidth));
    stage.state.budgetActClean = false;
    stage.act.writeLines(lines);
}

namespace {

// A name as the load stores it: upper-cased.
std::string asStored(std::string_view name)
{
    return text::upperCase(common::trimText(name));
}

std::string namesKey(std::string_view family, std::string_view name, std::string_view father)
{
    // Both sides of the lookup, the package's records and the database row, have to build their
    // keys here, or trimming and letter case would keep them from matching.
    return asStored(family) + '\n' + asStored(name) + '\n' + asStored(father);
}

std::unordered_map<std::string, CaseNames> dosNamesOfPackage(const std::filesystem::path& folder)
{
    std::unordered_map<std::string, CaseNames> names;
    // Without the file the map stays empty, and caseNames then returns the database's names.
    if (!os::findFileCaseInsensitive(folder, "stacion.dbf"))
        return names;
    const dbf::Table stacion = dbf::Table::openInFolder(folder, "stacion.dbf");
    for (std::size_t i = 0; i < stacion.recordCount(); ++i) {
        const dbf::Record record = stacion.record(i);
        const std::string family = storedBytes(record, "FAMILY");
        // The family name alone decides whether a record enters the map; the other two names are
        // tested separately below.
        if (record.deleted() || !looksLikeDos(family))
            continue;
        const std::string name = storedBytes(record, "NAME");
        const std::string father = storedBytes(record, "FATHER");
        // The key is the names as the table reads them, without conversion, and the value is their
        // converted form. When several records share a key, the first one stays.
        names.try_emplace(namesKey(record.text("FAMILY"), record.text("NAME"), record.text("FATHER")),
                          CaseNames{asStored(text::fromCp866(family)), asStored(oemToCharIfDos(name, record.text("NAME"))),
                                    asStored(oemToCharIfDos(father, record.text("FATHER")))});
    }
    return names;
}

} // namespace

CaseNames caseNames(BudgetStage& stage, const db::Row& row)
{
    auto& names = stage.state.dosNames;
    // Built at the first call and kept in the run's state, so the package is scanned once however
    // many rows ask.
    if (!names)
        names = dosNamesOfPackage(stage.request.folder);
    CaseNames stored{common::trimText(row["FAMILY"].textOr("")), common::trimText(row["NAME"].textOr("")),
                     common::trimText(row["FATHER"].textOr(""))};
    const auto it = names->find(namesKey(stored.family, stored.name, stored.father));
    return it == names->end() ? stored : it->second;
}

void budgetDbfCheckTables(BudgetPackageTablesStage& stage)
{
    // The result is not used: overlaps are searched for whether or not duplicates were found, and
    // the act shows the duplicates first.
    findBudgetDbfDoubles(stage);
    findBudgetDbfOverlaps(stage);
}

} // namespace quorin::budget
