/*
 * Turns the CREATE TABLE text of STACION into a list of columns, SQL for copies of the table and
 * sample rows to fill them. Loading cuts the statement out of the schema script and parses it line
 * by line; the column order found there then governs the insert's names, its placeholders and the
 * values of each row. The text is kept as well, so that a copy under another name is made by
 * replacing names in it. Sample rows follow from their indexes alone, so repeated runs write the
 * same data.
 */
#include "Stacion.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorin::bench {

namespace {

// Changes ASCII letters only, so the result doesn't depend on the locale and the bytes of UTF-8
// characters stay as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The first `count` characters of a UTF-8 text.
std::string firstChars(const std::string& text, int count)
{
    std::size_t i = 0;
    for (int n = 0; n < count && i < text.size(); ++n) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte. For "Ёж" and a count of 1, i goes to 1 and then 2, and both bytes of "Ё" are kept.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

} // namespace

Stacion Stacion::load(const std::string& sourceDir)
{
    const std::string path = sourceDir + "/sql/expertise/tables.sql";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const auto begin = text.find("CREATE TABLE STACION (");
    const auto end = text.find(");", begin);
    if (begin == std::string::npos || end == std::string::npos)
        throw std::runtime_error(path + " has no CREATE TABLE STACION");

    Stacion t;
    // The + 1 keeps the closing parenthesis and drops the semicolon.
    t.ddl = text.substr(begin, end + 1 - begin);
    std::istringstream lines(t.ddl.substr(t.ddl.find('(') + 1));
    // Expects one column per line, with the name as first word and the type as second. The blank
    // rest of the opening line, constraints and the closing parenthesis are skipped.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, type;
        words >> name >> type;
        if (name.empty() || name == "CONSTRAINT" || name == ");" || name == ")")
            continue;
        type = upper(type);
        Column c{name, ColumnType::Integer};
        if (type.starts_with("SMALLINT"))
            c.type = ColumnType::SmallInt;
        else if (type.starts_with("VARCHAR")) {
            c.type = ColumnType::Varchar;
            // For "VARCHAR(50)," the parsing starts after the parenthesis, and stoi stops at the
            // next one, giving 50.
            c.length = std::stoi(type.substr(type.find('(') + 1));
        } else if (type.starts_with("TIMESTAMP"))
            c.type = ColumnType::Timestamp;
        else if (type.starts_with("DOUBLE"))
            c.type = ColumnType::Double;
        else if (!type.starts_with("INTEGER"))
            throw std::runtime_error("STACION." + name + ": type " + type + " is new to the benchmark");
        t.columns.push_back(c);
    }
    return t;
}

std::string Stacion::ddlFor(const std::string& table) const
{
    std::string out = ddl;
    // The first STACION is the table's name. The key constraint is renamed too, because several
    // copies live in one database and their constraint names must not clash: STACION_L1 gets
    // PK_STACION_L1. If either name were absent from the DDL, replace would throw
    // std::out_of_range.
    out.replace(out.find("STACION"), 7, table);
    out.replace(out.find("PK_STACION"), 10, "PK_" + table);
    return out;
}

std::string Stacion::insertSql(const std::string& table,
                               const std::function<std::string(const Column&, std::size_t)>& placeholder) const
{
    std::string names, values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + columns[i].name;
        values += (i ? ", " : "") + placeholder(columns[i], i);
    }
    return "insert into " + table + " (" + names + ") values (" + values + ")";
}

std::vector<Row> makeRows(const Stacion& table, std::size_t count)
{
    static const char* const texts[] = {"Иванова", "Пётр Ёжиков-Щукин", "ул. Ленина, д. 5, кв. 12",
                                        "Терапевтическое отделение №2", "J18.9"};
    std::vector<Row> rows(count);
    for (std::size_t p = 0; p < count; ++p) {
        auto& row = rows[p];
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const auto& column = table.columns[c];
            // Differs from row to row and column to column, and the values below derive from it:
            // row 2, column 3 gives 65.
            const auto n = static_cast<int>(p * 31 + c);
            // Spreads NULLs diagonally, for example row 0 column 17 and row 1 column 16. The key
            // in column 0 is exempt.
            if (c > 0 && (p + c) % 17 == 0) {
                row.emplace_back(); // NULL
                continue;
            }
            switch (column.type) {
            case ColumnType::Integer: row.emplace_back(n % 100000); break;
            case ColumnType::SmallInt: row.emplace_back(n % 100); break;
            case ColumnType::Varchar:
                // The number makes the texts differ, but a short column may cut it off. The cut
                // counts characters, not bytes, so no Cyrillic letter is split.
                row.emplace_back(firstChars(std::string(texts[n % 5]) + " " + std::to_string(n), column.length));
                break;
            case ColumnType::Timestamp:
                // Days run from 1 to 28, so that each is valid in any month.
                row.emplace_back(DateTime::fromDateTime(2024, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 0));
                break;
            case ColumnType::Double: row.emplace_back(static_cast<double>(n % 1000000) / 100.0); break;
            }
        }
    }
    return rows;
}

} // namespace quorin::bench
