#include "budget/ActSheet.h"

#include "platform/office/Borders.h"

#include <algorithm>
#include <utility>

namespace quorin::budget {

namespace {

constexpr int columnA = 1;
constexpr int columnF = 6;

using Head = std::vector<std::pair<int, std::string>>; // column, text of the head row

// How one table of an act becomes a cell table.
struct ActTable {
    Head head;
    int mergeFirst;                                // the columns merged in the head row
    int mergeLast;                                 //   and in every table row
    std::size_t linesBefore;                       // from the opening line to the first table row
    std::vector<int> cellColumns;                  // the column of each act cell, in order
    std::size_t linesAfter;                        // the line that ends the table and those after it, not copied
    int lastColumn;                                // the borders go from A to here
    int rowsAfter;                                 // the next row is the last one plus this
    bool centredHead;                              // the head row wrapped and centred both ways
};

const ActTable errorTable{
    {{1, "Ист.бол."}, {2, "Фамилия"}, {3, "Сумма"}, {4, "Ошибка:"}},
    4, 8, 4, {1, 2, 3, 4}, 3, 8, 1, false,
};

// The head is the act's own (planHead); its rulers and head lines come
// before the first row.
const ActTable planTable{
    {}, 1, 2, 0, {1, 3, 4, 5, 6, 7}, 3, 7, 1, false,
};

const ActTable insurerTable{
    {{1, "Наименование СМО"}, {3, "За счет терр. прогр."}, {4, "ФФ ОМС"}, {5, "VA RAZ"}, {6, "Перепо дготовка"}},
    1, 2, 3, {1, 3, 4, 5, 6}, 2, 6, 2, true,
};

// A budget act's plan table, whose columns the joint act heads in words of
// its own.
const std::vector<std::string> budgetPlanCells = {"Показатели", "МЗ", "Смета(ОМС)", "Предъявлено", "%исп.МЗ",
                                                  "%исп.сметы"};
const std::vector<std::string> budgetPlanHead = {"Показатели", "МЗ", "Смета (ОМС)", "Предъявлено", "%исп. МЗ",
                                                 "%исп. сметы"};

bool isTableRow(const std::string& line)
{
    return !line.empty() && line.front() == '|';
}

// A line of "-" (a reception's act draws it between bars): it opens, divides
// and ends a table, and is no row of it.
bool isRuler(const std::string& line)
{
    return line.find('-') != std::string::npos && line.find_first_not_of("-|") == std::string::npos;
}

// The plan table's head as its act has it: the texts of each column over
// the head lines between the table's first rulers (a reception's act has
// two, "Предъявлено" over "(баз. тариф)"), a budget act's in the joint act's
// words. `index` ends on the first row.
Head planHead(const std::vector<std::string>& lines, std::size_t& index)
{
    ++index;
    while (index < lines.size() && isRuler(lines[index]))
        ++index;
    std::vector<std::string> texts;
    while (index < lines.size() && isTableRow(lines[index]) && !isRuler(lines[index])) {
        const std::vector<std::string> cells = actTableCells(lines[index++]);
        texts.resize(std::max(texts.size(), cells.size()));
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (!cells[c].empty())
                texts[c] += (texts[c].empty() ? "" : " ") + cells[c];
    }
    while (index < lines.size() && isRuler(lines[index]))
        ++index;
    if (texts == budgetPlanCells)
        texts = budgetPlanHead;
    Head head;
    for (std::size_t c = 0; c < texts.size() && c < planTable.cellColumns.size(); ++c)
        head.emplace_back(planTable.cellColumns[c], texts[c]);
    return head;
}

void writeTable(office::Sheet& sheet, const ActTable& table, const Head& head, const std::vector<std::string>& lines,
                std::size_t& index, int& row)
{
    const int headRow = row;
    for (const auto& [column, text] : head)
        if (!text.empty())
            sheet.setText(headRow, column, text);
    sheet.merge(office::cellRange(headRow, table.mergeFirst, headRow, table.mergeLast));
    if (table.centredHead) {
        const auto head = office::cellRange(headRow, columnA, headRow, table.lastColumn);
        sheet.setWrapped(head);
        sheet.centreVertically(head);
        sheet.centreHorizontally(head);
    }

    index = std::min(index + table.linesBefore, lines.size());
    while (index < lines.size() && isTableRow(lines[index]) && !isRuler(lines[index])) {
        ++row;
        const std::vector<std::string> cells = actTableCells(lines[index]);
        const std::size_t count = std::min(cells.size(), table.cellColumns.size());
        for (std::size_t c = 0; c < count; ++c)
            if (!cells[c].empty())
                sheet.setValue(row, table.cellColumns[c], cells[c]);
        sheet.merge(office::cellRange(row, table.mergeFirst, row, table.mergeLast));
        ++index;
    }
    index = std::min(index + table.linesAfter, lines.size());

    office::setCellsBorders(sheet, headRow, columnA, row, table.lastColumn);
    row += table.rowsAfter;
}

} // namespace

void actErrorsToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    writeTable(sheet, errorTable, errorTable.head, lines, index, row);
}

void actPlanToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    const Head head = planHead(lines, index);
    writeTable(sheet, planTable, head, lines, index, row);
}

void actInsurersToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    writeTable(sheet, insurerTable, insurerTable.head, lines, index, row);
}

int actBedDaysToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int localRow)
{
    constexpr int maxLines = 11;
    int row = localRow;
    for (int written = 0; written < maxLines && index < lines.size(); ++written) {
        // The block's own end: a reception's act has no bed-day line.
        if (written > 0 && lines[index].empty())
            break;
        const std::string& line = lines[index++];
        if (!line.empty())
            sheet.setText(row, columnF, line);
        ++row;
        if (line.find("Разница в койко-днях:") != std::string::npos)
            break;
    }
    return row;
}

} // namespace quorin::budget
