#include "budget/ActSheet.h"

#include "platform/office/Borders.h"

#include <algorithm>
#include <utility>

namespace quorin::budget {

namespace {

constexpr int columnA = 1;
constexpr int columnF = 6;

// How one table of an act becomes a cell table.
struct ActTable {
    std::vector<std::pair<int, const char*>> head; // column, text of the head row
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

const ActTable planTable{
    {{1, "Показатели"}, {3, "МЗ"}, {4, "Смета (ОМС)"}, {5, "Предъявлено"}, {6, "%исп. МЗ"}, {7, "%исп. сметы"}},
    1, 2, 4, {1, 3, 4, 5, 6, 7}, 3, 7, 1, false,
};

const ActTable insurerTable{
    {{1, "Наименование СМО"}, {3, "За счет терр. прогр."}, {4, "ФФ ОМС"}, {5, "VA RAZ"}, {6, "Перепо дготовка"}},
    1, 2, 3, {1, 3, 4, 5, 6}, 2, 6, 2, true,
};

bool isTableRow(const std::string& line)
{
    return !line.empty() && line.front() == '|';
}

void writeTable(office::Sheet& sheet, const ActTable& table, const std::vector<std::string>& lines,
                std::size_t& index, int& row)
{
    const int headRow = row;
    for (const auto& [column, text] : table.head)
        sheet.setText(headRow, column, text);
    sheet.merge(office::cellRange(headRow, table.mergeFirst, headRow, table.mergeLast));
    if (table.centredHead) {
        const auto head = office::cellRange(headRow, columnA, headRow, table.lastColumn);
        sheet.setWrapped(head);
        sheet.centreVertically(head);
        sheet.centreHorizontally(head);
    }

    index = std::min(index + table.linesBefore, lines.size());
    while (index < lines.size() && isTableRow(lines[index])) {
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
    writeTable(sheet, errorTable, lines, index, row);
}

void actPlanToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    writeTable(sheet, planTable, lines, index, row);
}

void actInsurersToExcel(office::Sheet& sheet, const std::vector<std::string>& lines, std::size_t& index, int& row)
{
    writeTable(sheet, insurerTable, lines, index, row);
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
