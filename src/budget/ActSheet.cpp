#include "budget/ActSheet.h"

#include "common/TextUtils.h"
#include "platform/os/Files.h"
#include "platform/text/Codepage.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace quorin::budget {

namespace {

bool contains(std::string_view line, std::string_view word)
{
    return line.find(word) != std::string_view::npos;
}

// A heading line that the joint act writes once, whichever act has it first.
struct OnceLine {
    std::string_view word;
    bool TDoubleRec::*written;
    bool bold;
};

// In the order the lines are tested; the type line comes between the period
// and the database, and is written for every act.
constexpr OnceLine lpuLine{"ЛПУ:", &TDoubleRec::lpuWritten, true};
constexpr OnceLine payKindLine{"Вид оплаты:", &TDoubleRec::payKindWritten, false};
constexpr OnceLine periodLine{"Отчет за период", &TDoubleRec::periodWritten, false};
constexpr OnceLine databaseLine{"База данных", &TDoubleRec::databaseWritten, false};

constexpr std::string_view signatureWord = "экономиста";
constexpr std::string_view localBedDaysWord = "По местным:";
constexpr std::string_view stacTypeWord = "Тип стационара:";
constexpr std::string_view errorsWord = "Обнаружены ошибки";
constexpr std::string_view inogBedDaysWord = "По иногородним:";
constexpr std::string_view insurersWord = "|    Наименование СМО";
constexpr std::string_view planWord = "Исполнение МЗ и сметы";

// Copies act lines into column A, one a row. The lines go in as texts: a
// ruler of "-" or "=" or a table line must never turn into a formula or a
// number.
class LineWriter {
public:
    LineWriter(office::Sheet& sheet, int& row) : sheet_(sheet), row_(row) {}

    void copy(const std::string& line, bool bold = false)
    {
        if (!line.empty())
            sheet_.setText(row_, 1, line);
        if (bold)
            sheet_.setBold(office::cellRange(row_, 1, row_, 1));
        ++row_;
    }

    // Copies the line unless an earlier act of the joint act had it.
    void copyOnce(const std::string& line, const OnceLine& kind, TDoubleRec& written)
    {
        if (written.*kind.written)
            return;
        copy(line, kind.bold);
        written.*kind.written = true;
    }

private:
    office::Sheet& sheet_;
    int& row_;
};

} // namespace

std::vector<std::string> readActLines(const std::filesystem::path& path)
{
    const auto bytes = os::readWholeFile(path);
    if (!bytes)
        throw std::runtime_error("Не удалось прочитать акт " + path.string());
    return common::splitLines(quorin::text::fromCp1251(*bytes));
}

std::vector<std::string> actTableCells(std::string_view line)
{
    std::vector<std::string> cells;
    std::size_t bar = line.find('|');
    while (bar != std::string_view::npos) {
        const std::size_t next = line.find('|', bar + 1);
        if (next == std::string_view::npos)
            break;
        cells.push_back(common::trimText(line.substr(bar + 1, next - bar - 1)));
        bar = next;
    }
    return cells;
}

void actFileToExcel(office::Sheet& sheet, const std::filesystem::path& actFile, TDoubleRec& written, int& row)
{
    const std::vector<std::string> lines = readActLines(actFile);
    // What stands above the hospital's line (the act's title, the version
    // banner) stays out of the sheet.
    std::size_t i = 0;
    while (i < lines.size() && !contains(lines[i], lpuLine.word))
        ++i;

    LineWriter out(sheet, row);
    std::optional<int> localBedDaysRow;
    while (i < lines.size()) {
        const std::string& line = lines[i];
        if (contains(line, signatureWord)) {
            ++i; // the joint act is signed once, at its end
            continue;
        }
        if (contains(line, localBedDaysWord))
            localBedDaysRow = row;

        if (contains(line, lpuLine.word)) {
            out.copyOnce(line, lpuLine, written);
            ++i;
        } else if (contains(line, payKindLine.word)) {
            out.copyOnce(line, payKindLine, written);
            ++i;
        } else if (contains(line, periodLine.word)) {
            out.copyOnce(line, periodLine, written);
            ++i;
        } else if (contains(line, stacTypeWord)) {
            ++row; // an empty row before each act's type
            out.copy(line, true);
            ++i;
        } else if (contains(line, databaseLine.word)) {
            out.copyOnce(line, databaseLine, written);
            ++i;
        } else if (contains(line, errorsWord)) {
            out.copy(line);
            actErrorsToExcel(sheet, lines, i, row);
        } else if (contains(line, inogBedDaysWord)) {
            if (localBedDaysRow) {
                const int below = actBedDaysToExcel(sheet, lines, i, *localBedDaysRow);
                --row; // the empty line before the block is not kept
                // A block ended by its empty line may be longer than the local
                // one: what follows starts below both.
                if (i < lines.size() && lines[i].empty())
                    row = std::max(row, below);
            } else {
                ++i;
            }
        } else if (contains(line, insurersWord)) {
            --row; // the table's head takes the place of the ruler above it
            actInsurersToExcel(sheet, lines, i, row);
        } else if (contains(line, planWord)) {
            out.copy(line);
            actPlanToExcel(sheet, lines, i, row);
        } else {
            out.copy(line);
            ++i;
        }
    }
}

} // namespace quorin::budget
