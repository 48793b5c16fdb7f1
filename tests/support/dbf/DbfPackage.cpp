/*
 * Builds a set of DBF tables in memory and writes them to a folder. One group of functions
 * supplies the layouts without rows, another supplies rows as text by column name, which a test
 * may alter before adding them. DbfPackage::write() picks the tables that get a file and hands
 * each to writeDbfTable(), which converts the text by column type. Rows and layouts first meet
 * there, so a row that does not fit its table fails at the writing, not when it is added.
 */
#include "DbfPackage.h"

#include "platform/dbf/Table.h"

#include <algorithm>
#include <stdexcept>

namespace quorin::test {

namespace fs = std::filesystem;
using dbf::FieldDef;
using dbf::FieldType;

namespace {

// These three short helpers keep the layouts below readable as tables. The length of a character
// column is its width in the file.
FieldDef c(const char* name, int length)
{
    return {name, FieldType::Character, length, 0};
}
// The length is the whole width in the file, with the decimal point and the decimals in it: a
// length of 10 with 2 decimals has room for 9999999.99.
FieldDef n(const char* name, int length, int decimals = 0)
{
    return {name, FieldType::Numeric, length, decimals};
}
// A DBF date is stored as eight digits, year, month and day, so the width is fixed.
FieldDef d(const char* name)
{
    return {name, FieldType::Date, 8, 0};
}

std::vector<FieldDef> stacionFields()
{
    // DBF field names hold at most ten characters, which is why some of these break off, as
    // ISHOD_LECE does. Rows must use exactly these spellings.
    return {n("ID", 10),        n("TIP_STAC", 1),    n("OPLAT", 2),       c("FAMILY", 40),     c("NAME", 40),
            c("FATHER", 40),    n("POL", 1),         d("DR"),             c("RESP", 30),       n("OBL", 4),
            c("RAION", 30),     c("PUNCT", 30),      c("STRIT", 30),      c("COURP", 2),       c("HOUSE", 4),
            c("FLAT", 4),       n("G_S", 2),         c("NOMIB", 20),      n("DOKUMENT", 2),    c("D_SERIA", 10),
            c("D_NOMBER", 10),  c("SERIA", 20),      c("NUMBER", 20),     c("POLIS", 5),       c("POL_OBL", 4),
            c("SOCIUM", 2),     n("KATEGOR", 2),     n("OTDELENIE", 4),   d("IN_STAC"),        d("OUT_STAC"),
            c("IN_STAC_T", 5),  c("OUT_STAC_T", 5),  d("DZ"),             c("NAPR_DIAG", 7),   c("PROF_DIAG", 10),
            c("STAC_DIAG", 7),  c("ACCOMP1", 10),    c("ACCOMP2", 10),    c("ACCOMP3", 10),    c("COMP1", 7),
            c("COMP2", 7),      c("COMP3", 7),       n("ACCOMP_L1", 2),   n("ACCOMP_L2", 2),   n("ACCOMP_L3", 2),
            n("FIRST", 1),      n("RW_RESULT", 1),   n("TRAVMA", 2),      n("AIDS_RESUL", 1),  d("BL1_START"),
            d("BL1_END"),       n("BL1_FIRST", 1),   n("BL1_POVOD", 2),   n("BL1_POL", 1),     n("BL1_VOZR", 3),
            n("NAPRAVLEN", 3),  c("FIO", 30),        c("KOD_MES", 20),    n("RES_LECEN", 3),   n("ISHOD_LECE", 3),
            n("DISE_TIME", 2),  n("SOOTVTSTV", 1),   n("NUM_KARTA", 10),  d("DATA_ZAPOL"),     c("KOD_LPU", 20),
            d("DATE_N"),        d("DATE_E"),         n("VPOLIS", 1),      c("MCOD", 20),       c("HASH", 40),
            n("DOPFOND", 1),    d("TAL_D"),          d("TAL_P"),          c("TAL_NUM", 20)};
}

std::vector<FieldDef> mtlFields()
{
    // Some columns resemble those of stacion.dbf under another spelling: RES_LECHEN here,
    // RES_LECEN there. A row copied from one table to the other would be refused when written.
    return {n("ID", 10),        n("NOM_MTL", 2),     n("OPLAT", 2),       n("OTDELENIE", 4),  n("PROFILE", 3),
            c("STAC_DIAG", 7),  c("KOD_MES", 20),    c("ACCOMP1", 10),    c("ACCOMP2", 10),   c("ACCOMP3", 10),
            c("MES_ACC1", 20),  c("MES_ACC2", 20),   c("MES_ACC3", 20),   n("ACCOMP_L1", 2),  n("ACCOMP_L2", 2),
            n("ACCOMP_L3", 2),  c("COMP1", 7),       c("COMP2", 7),       c("COMP3", 7),      n("STAN_OBSL", 2),
            n("STAN_LECEN", 2), n("RES_LECHEN", 3),  n("ISHOD_LECE", 3),  n("KURACIA", 2),    n("EXTREN", 1),
            n("INTENSIV", 1),   n("INTERRUPT", 1),   n("KACH_MES", 2),    n("REANIM", 3),     d("START"),
            d("END"),           c("DREANIM", 7),     c("DETECT", 100),    c("CRITERIES", 100), n("VIDMTL", 2),
            n("APPEND", 2),     n("APP_KD", 3),      c("VR_SPEC", 9),     c("VR_FIO", 20),    n("VMP_MET", 4),
            n("VID_POM", 2),    n("DS_ONK", 1),      n("CHARACTER", 1)};
}

} // namespace

// Only the layout changes. Rows that still name the field are kept as they are, and writing them
// then throws, even if their value is empty; take the value out of the rows too. A name that the
// table does not have changes nothing.
void DbfTable::removeField(std::string_view name)
{
    std::erase_if(fields, [&](const FieldDef& f) { return f.name == name; });
}

// Gives the twelve layouts with no rows in them. Which of them become files is decided later, in
// DbfPackage::write(), so a table that stays empty may leave no file.
DbfPackage dbfPackage()
{
    DbfPackage p;
    p.tables["stacion.dbf"].fields = stacionFields();
    p.tables["mtl.dbf"].fields = mtlFields();
    p.tables["operat.dbf"].fields = {n("ID", 10),        n("OPERATION", 6), c("COMPLIC", 10),  n("ANAESTHES", 2),
                                     d("DATA_OPER"),     c("TIME_OPER", 5), n("APP_ENDOK", 1), n("APP_LASER", 1),
                                     n("APP_KRIOG", 1),  c("FIO", 30),      c("USLUG", 30)};
    p.tables["parents.dbf"].fields = {n("ID", 10),    c("FAMILY", 40), c("NAME", 40),  c("FATHER", 40),
                                      d("DR"),        c("SERIA", 10),  c("NUMBER", 20), c("DOC_S", 10),
                                      c("DOC_N", 10), c("ADR", 100),   c("OBL", 4)};
    p.tables["mtlusl.dbf"].fields = {n("ID", 10), n("NOM_MTL", 2), d("DOKAZ"), c("USLUG", 30), n("KOLVO", 4),
                                     n("STAGE", 2)};
    // The oncology tables hang together by several keys: ID_ONCO ties diagnostics, refusals,
    // services and consilia to this one, and ID_ONC_USL ties medicals to a service. The directions
    // use ID and NOM_MTL instead. Nothing here checks that the keys match, so a test has to keep
    // them consistent.
    p.tables["oncology.dbf"].fields = {n("ID", 10),       n("ID_ONCO", 10),  n("NOM_MTL", 2),    n("ID_CAUSE", 4),
                                       n("ID_STAGE", 4),  n("ID_TUMOR", 4),  n("ID_NODUS", 4),   n("ID_METAS", 4),
                                       n("DIST_METAS", 1), n("DOSE", 10, 2), n("FRACTIONS", 3),  n("WEIGHT", 6, 1),
                                       n("HEIGHT", 3),    n("BSA", 6, 2)};
    p.tables["onco_diagnostic.dbf"].fields = {n("ID_ONCO", 10), d("DIAG_DATE"), n("DIAG_TYPE", 1), n("REC_RSLT", 1),
                                              n("ID_G_S", 4),   n("ID_G_T", 4), n("ID_MARK", 4),   n("ID_M_R", 4)};
    p.tables["onco_decline.dbf"].fields = {n("ID_ONCO", 10), n("ID_DEC", 2), d("DATE_DEC")};
    p.tables["onco_uslug.dbf"].fields = {n("ID_ONCO", 10),  n("ID_ONC_USL", 10), n("ID_U_TYPE", 2), n("ID_SURGERY", 2),
                                         n("ID_T_LINE", 2), n("ID_T_CYCLE", 2),  n("ID_R_TYPE", 2), n("REFLEX", 1)};
    p.tables["onco_medicals.dbf"].fields = {n("ID_ONC_USL", 10), c("CODE_DRUG", 20), c("CODE_SCHEM", 20),
                                            d("DATE_INJ")};
    p.tables["consilium.dbf"].fields = {n("ID_ONCO", 10), n("PR_CONS", 1), d("DT_CONS")};
    p.tables["onco_direction.dbf"].fields = {n("ID", 10),       n("NOM_MTL", 2),  n("DIR_TYPE", 1),
                                             n("METHOD", 1),    c("USLUG_TO", 30), d("DATE_DIR")};
    return p;
}

// Makes a stacion.dbf row for a stay that ends on out and began ten days earlier: with out on
// 15.03.2024, IN_STAC is 05.03.2024. Most values are fixed, and those that follow from id keep
// cases apart: id 7 gives NOMIB 1007, NUM_KARTA 7 and HASH h7. Columns not named here are left
// unset.
DbfRow localCase(int id, DateTime out)
{
    const DateTime in(out.days() - 10);
    return {{"ID", std::to_string(id)},
            {"TIP_STAC", "1"},
            {"OPLAT", "1"},
            {"FAMILY", "Иванов"},
            {"NAME", "Иван"},
            {"FATHER", "Иванович"},
            {"POL", "1"},
            {"DR", "15.05.1960"},
            {"OBL", "45"},
            {"RAION", "Центральный"},
            {"PUNCT", "Курган"},
            {"STRIT", "Ленина"},
            {"HOUSE", "1"},
            {"FLAT", "2"},
            {"G_S", "1"},
            {"NOMIB", std::to_string(1000 + id)},
            {"DOKUMENT", "1"},
            {"D_SERIA", "37 01"},
            {"D_NOMBER", "123456"},
            {"NUMBER", "4550000000000001"},
            {"POLIS", "2778"},
            {"POL_OBL", "1137"},
            {"SOCIUM", "1"},
            {"KATEGOR", "1"},
            {"OTDELENIE", "10"},
            {"IN_STAC", in.toDateText()},
            {"OUT_STAC", out.toDateText()},
            {"IN_STAC_T", "10:00"},
            {"OUT_STAC_T", "12:00"},
            {"DZ", out.toDateText()},
            {"NAPR_DIAG", "I20.0"},
            {"PROF_DIAG", "I20.0"},
            {"STAC_DIAG", "I20.0"},
            {"FIO", "Петров П.П."},
            {"RES_LECEN", "1"},
            {"ISHOD_LECE", "1"},
            {"NUM_KARTA", std::to_string(id)},
            {"DATA_ZAPOL", out.toDateText()},
            {"VPOLIS", "3"},
            {"MCOD", "450001"},
            {"HASH", "h" + std::to_string(id)},
            {"DOPFOND", "0"}};
}

// Makes an mtl.dbf row. The id has to be that of the case's stacion.dbf row, and nomMtl tells
// apart several stays of one case. It names neither KURACIA nor CURATION, so the row fits the
// layout of dbfPackage() as well as that of budgetDbfPackage().
DbfRow wardStay(int id, int nomMtl, DateTime start, DateTime end)
{
    return {{"ID", std::to_string(id)},
            {"NOM_MTL", std::to_string(nomMtl)},
            {"OPLAT", "1"},
            {"OTDELENIE", "10"},
            {"PROFILE", "3"},
            {"STAC_DIAG", "I20.0"},
            {"RES_LECHEN", "1"},
            {"ISHOD_LECE", "1"},
            {"START", start.toDateText()},
            {"END", end.toDateText()},
            {"APPEND", "0"},
            {"APP_KD", "0"},
            {"VR_SPEC", "27"},
            {"VR_FIO", "Петров П.П."},
            {"VID_POM", "31"}};
}

// Starts from dbfPackage() and changes the layouts alone, so a column added to the common tables
// appears here too.
DbfPackage budgetDbfPackage()
{
    DbfPackage p = dbfPackage();
    p.tables["otpusk.dbf"].fields = {{"ID", FieldType::Numeric, 10, 0},
                                     {"NOM_MTL", FieldType::Numeric, 2, 0},
                                     {"NACH", FieldType::Date, 8, 0},
                                     {"KON", FieldType::Date, 8, 0}};
    // The column is renamed where it stands, with its width and place kept. From then on a row
    // that names KURACIA is refused when this package is written.
    for (auto& field : p["mtl.dbf"].fields)
        if (field.name == "KURACIA")
            field.name = "CURATION";
    for (const char* name : {"ID_CONS", "ID_SURGERY", "ID_T_LINE", "ID_T_CYCLE", "ID_R_TYPE", "ID_U_TYPE"})
        p["operat.dbf"].addField({name, FieldType::Numeric, 4, 0});
    return p;
}

// Adds one case with a single stay, numbered 1, over the same ten days that localCase() uses. The
// package must come from budgetDbfPackage(): the stay sets CURATION, which the plain layout lacks,
// and writing it would throw.
void addBudgetCase(DbfPackage& package, int id, DateTime out)
{
    package["stacion.dbf"].rows.push_back(localCase(id, out));
    auto stay = wardStay(id, 1, out.addDays(-10), out);
    // Overrides the "1" from wardStay(); the stacion.dbf row keeps its OPLAT of "1".
    stay["OPLAT"] = "2";
    stay["CURATION"] = "1";
    package["mtl.dbf"].rows.push_back(stay);
}

// Appends the rows in order, each from a fresh record, so nothing carries over from one row to the
// next. An exception on a bad row ends the writing there, after the earlier rows were appended.
void writeDbfTable(const fs::path& file, const DbfTable& table, dbf::CodePage codePage)
{
    auto out = dbf::Table::create(file, table.fields, codePage);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        auto record = out.newRecord();
        for (const auto& [name, value] : table.rows[i]) {
            // Checked before the empty value is skipped, so a misspelled name is reported even
            // when it has no value.
            if (!record.hasField(name))
                throw std::invalid_argument("the table " + file.filename().string() + " has no field " + name);
            // The field stays as the new record made it; an empty text would not convert to a
            // number.
            if (value.empty())
                continue;
            switch (record.field(name).type) {
            case FieldType::Character: record.setText(name, value); break;
            case FieldType::Numeric:
            // stod expects a point as decimal separator in the default locale and throws on text
            // that does not begin with a number.
            case FieldType::Float: record.setNumber(name, std::stod(value)); break;
            case FieldType::Date: record.setDate(name, DateTime::parse(value)); break;
            // Just a capital "T" gives true; "t", "Y" or "1" give false.
            case FieldType::Logical: record.setLogical(name, value == "T"); break;
            case FieldType::Memo: throw std::invalid_argument("memo fields are not written");
            }
        }
        const std::size_t at = out.append(record);
        // deletedRows holds positions in table.rows, counted from 0, while the mark goes to the
        // position that append returned. A deleted row is still written in full, as a DBF deletion
        // is a mark on the record.
        if (std::find(table.deletedRows.begin(), table.deletedRows.end(), i) != table.deletedRows.end())
            out.markDeleted(at);
    }
}

void DbfPackage::write(const fs::path& folder, const std::vector<std::string>& alsoEmpty) const
{
    fs::create_directories(folder);
    for (const auto& [name, table] : tables) {
        // Four tables are written even with no rows. Another empty one, such as mtlusl.dbf, gets a
        // file only if alsoEmpty names it, in exactly the same spelling.
        const bool always = name == "stacion.dbf" || name == "mtl.dbf" || name == "operat.dbf" || name == "parents.dbf" ||
                            std::find(alsoEmpty.begin(), alsoEmpty.end(), name) != alsoEmpty.end();
        if (!always && table.rows.empty())
            continue;
        // Removes a file left from an earlier write, so that the table is created anew; remove
        // does not mind when there is none.
        fs::remove(folder / name);
        writeDbfTable(folder / name, table, codePage);
    }
}

} // namespace quorin::test
