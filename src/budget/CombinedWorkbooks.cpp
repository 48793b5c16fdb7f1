/*
 * Adds an insurer's register, invoice and profile workbooks into the registry folder's workbooks
 * of the same names. Each merge opens the base read-write and the insurer file read-only in the
 * run's one office, locates its rows by marker words or fixed positions, writes the sums into the
 * base, closes the insurer file and saves the base last. A layout that does not match ends the run
 * through run.stop, whereas a missing file, or an unreadable amount outside the profile merge, is
 * a runtime_error for the caller. The register merge also leaves both sets of totals in
 * run.registerTotals.
 */
#include "budget/CombinedWorkbooks.h"

#include "common/TextUtils.h"
#include "platform/office/CellRange.h"
#include "platform/office/CellText.h"
#include "platform/text/Case.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorin::budget {

using office::cellRange;
using office::Sheet;
using office::Workbook;

namespace {

// Columns count from 1, as the sheet calls take them, so the index into a row of texts read from
// column A is the column minus 1.
enum Column { A = 1, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S };

// The ten total cells of a register, relative to its version row: the first
// total row four rows above it, the second three rows above.
struct TotalCell {
    int rowsAbove;
    int column;
};
constexpr std::array<TotalCell, 10> registerTotalCells = {{
    {4, G}, {4, H}, {4, I}, {4, J}, {4, K}, {3, N}, {3, O}, {3, P}, {3, R}, {3, S},
}};
// Positions in registerTotalCells: entry 5 is column N, 8 is R and 9 is S. Reordering that table
// means changing these too.
constexpr std::size_t totalN = 5, totalR = 8, totalS = 9;

constexpr const char* invoiceFormatFault = "Неверный формат файла счет-фактуры!";
constexpr const char* neprikFormatFault = "Неверный формат файла счет-фактуры по неприкрепленному населению!";
constexpr const char* profileFormatFault = "Неверный формат файла профилей!";

std::string cellPlace(const fs::path& path, int row, int column)
{
    return office::columnName(column) + std::to_string(row) + " книги " + path.string();
}

// A cell as the merges read amounts: trimmed, empty as 0.
double number(const std::string& text, const fs::path& path, int row, int column)
{
    const std::string t = common::trimText(text);
    if (t.empty())
        return 0;
    double value = 0;
    const char* end = t.data() + t.size();
    // from_chars ignores the locale and takes a point as the decimal sign, so "1,5" stops at the
    // comma and is refused because ptr is not at the end. The finite check is needed since "nan"
    // and "inf" also parse.
    const auto [ptr, ec] = std::from_chars(t.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        throw std::runtime_error("\"" + t + "\" не является числом: ячейка " + cellPlace(path, row, column));
    return value;
}

std::int64_t count(const std::string& text, const fs::path& path, int row, int column)
{
    const std::string t = common::trimText(text);
    if (t.empty())
        return 0;
    try {
        return common::strToInt64(t);
    } catch (const std::exception&) {
        throw std::runtime_error("\"" + t + "\" не является целым числом: ячейка " + cellPlace(path, row, column));
    }
}

// A workbook of the merge with the file it came from.
struct MergeBook {
    fs::path path;
    Workbook book;
    Sheet sheet;

    // Members are initialised in the order they are declared: path must be set before open uses
    // it, and book before its active sheet is taken.
    MergeBook(office::Office& office, fs::path file, office::OpenMode mode)
        : path(std::move(file)), book(office.open(path, mode)), sheet(book.activeSheet())
    {
    }
    std::string text(int row, int column) const { return sheet.text(row, column); }
    std::string trimmed(int row, int column) const { return common::trimText(text(row, column)); }
    double number(int row, int column) const { return budget::number(text(row, column), path, row, column); }
    std::int64_t count(int row, int column) const { return budget::count(text(row, column), path, row, column); }
    bool upperHolds(int row, int column, std::string_view word) const
    {
        return text::upperCase(trimmed(row, column)).find(word) != std::string::npos;
    }
    void saveAndClose()
    {
        book.save();
        book.close();
    }
};

fs::path existing(const fs::path& folder, const std::string& name)
{
    if (auto found = CombinedRun::find(folder, name))
        return *found;
    throw std::runtime_error("Не найден файл " + (folder / name).string());
}

// The base workbook read-write and the insurer workbook read-only, in the
// run's office.
MergeBook openBase(CombinedRun& run, const std::string& name)
{
    return MergeBook(run.office(), existing(run.folder, name), office::OpenMode::ReadWrite);
}
MergeBook openInsurer(CombinedRun& run, const fs::path& subfolder, const std::string& name)
{
    return MergeBook(run.office(), existing(subfolder, name), office::OpenMode::ReadOnly);
}

// The first row from `from` down whose cell in the column, trimmed and cased
// by `fold`, holds the word; a sheet without one stops the run.
template <typename Fold>
int findRow(CombinedRun& run, const MergeBook& book, int from, int column, std::string_view word, Fold fold)
{
    // A sheet without a used range gives last = 0, so the search is skipped and the stop below is
    // reached. The word is compared as given and must already be in the case that fold produces.
    const auto used = book.sheet.usedRange();
    const int last = used ? used->lastRow : 0;
    if (last >= from) {
        const auto texts = book.sheet.texts(cellRange(from, column, last, column));
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (fold(common::trimText(texts[i].at(0))).find(word) != std::string::npos)
                return from + static_cast<int>(i);
    }
    run.stop("Ошибка", "Не найдена строка " + std::string(word) + " в файле " + book.path.string());
}

int findUpper(CombinedRun& run, const MergeBook& book, int from, int column, std::string_view word)
{
    return findRow(run, book, from, column, word, [](const std::string& t) { return text::upperCase(t); });
}

std::array<Money, 10> readRegisterTotals(const MergeBook& book, int versionRow)
{
    std::array<Money, 10> totals{};
    for (std::size_t i = 0; i < registerTotalCells.size(); ++i) {
        // With the version row at 50, columns G to K are read from row 46 and N, O, P, R and S
        // from row 47.
        const auto [above, column] = registerTotalCells[i];
        totals[i] = Money::fromDouble(book.number(versionRow - above, column));
    }
    return totals;
}

void writeAmount(Sheet& sheet, int row, int column, double value)
{
    sheet.setValue(row, column, office::generalNumberText(value));
}

// The layout of an invoice variant.
struct InvoiceLayout {
    std::string_view suffix;
    bool neprik;       // labelled in A16 "медицинская помощь", no total row
    // 0 stands for no total row, and the merge tests for it before touching that row.
    int totalRow;      // the "ВСЕГО" row
    int sumColumn;
    bool attachedRule; // checked by C16 alone for attached population
};

InvoiceLayout layoutOf(InvoiceVariant variant)
{
    switch (variant) {
    case InvoiceVariant::Sfakt:
        return {"", false, 17, H, true};
    case InvoiceVariant::SfaktOn:
        return {"_ON", false, 17, H, true};
    case InvoiceVariant::SfaktNeprik:
        return {"_Neprik", true, 0, H, false};
    case InvoiceVariant::SfaktFF:
        return {"_FF", false, 18, I, false};
    case InvoiceVariant::SfaktTF:
        return {"_TF", false, 18, I, false};
    case InvoiceVariant::SfaktTR:
        return {"_TR", false, 17, I, false};
    }
    throw std::logic_error("unknown invoice variant");
}

constexpr int invoiceDataRow = 16;

bool invoiceFormatPasses(const CombinedRun& run, const InvoiceLayout& layout, const MergeBook& base,
                         const MergeBook& other)
{
    const int d = invoiceDataRow;
    const int t = layout.totalRow;
    const int x = layout.sumColumn;
    const auto filled = [&](int row, int column) {
        return !base.text(row, column).empty() && !other.text(row, column).empty();
    };
    // E16, the sum column and the total row are not checked on this path, though the merge still
    // adds them; blank cells there count as 0.
    if (layout.attachedRule && run.attachedPopulationRule)
        return filled(d, C);
    if (layout.neprik) {
        // Only the base's label is compared; the insurer's file is checked for filled cells alone.
        if (text::foldCase(base.trimmed(d, A)).find("медицинская помощь") == std::string::npos)
            return false;
        return filled(d, C) && filled(d, H) && filled(d, E);
    }
    if (!base.upperHolds(t, A, "ВСЕГО") || !other.upperHolds(t, A, "ВСЕГО"))
        return false;
    return filled(d, C) && filled(d, x) && filled(t, C) && filled(t, x) && filled(d, E);
}

} // namespace

std::string_view suffixOf(RegisterVariant variant)
{
    return variant == RegisterVariant::SreestrNeprik ? "_Neprik" : "";
}

std::string_view suffixOf(InvoiceVariant variant)
{
    return layoutOf(variant).suffix;
}

void mergeRegisterWorkbook(CombinedRun& run, const fs::path& subfolder, RegisterVariant variant, int firstRow)
{
    const std::string name = run.workbookName("sreestr", suffixOf(variant));
    MergeBook base = openBase(run, name);
    MergeBook other = openInsurer(run, subfolder, name);
    auto& totals = run.registerTotals;
    totals.zero();

    // What is needed from the end of the base, the ten totals and the version line, is read before
    // the clear below removes it.
    const int baseVersionRow = findUpper(run, base, 8, B, "ВЕРСИЯ");
    totals.rows[0] = readRegisterTotals(base, baseVersionRow);
    const std::string versionLine = base.text(baseVersionRow, B);
    // The end of the sheet, from the first total row to the version row, makes room for the
    // insurer's part. With the version row at 50, rows 46 to 50 are cleared and freeRow is 46.
    base.sheet.clear(cellRange(baseVersionRow - 4, A, baseVersionRow, S));
    const int freeRow = baseVersionRow - 4;

    base.sheet.setText(freeRow, B, other.text(4, B));
    base.sheet.setBold(cellRange(freeRow, B, freeRow, B));

    const int otherVersionRow = findUpper(run, other, 8, B, "ВЕРСИЯ");
    totals.rows[1] = readRegisterTotals(other, otherVersionRow);
    // Insurer row r lands in base row freeRow + 1 + (r - firstRow).
    if (otherVersionRow - 2 >= firstRow)
        other.sheet.copyRangeTo(cellRange(firstRow, A, otherVersionRow - 2, S), base.sheet,
                                {freeRow + 1, A});
    // The version line goes where the insurer's version row would land. With freeRow 46, firstRow
    // 8 and the insurer's version row 30, rows 8 to 28 were copied to 47 to 67 and the line goes
    // to 69. The insurer's total rows 26 and 27 thus sit at 65 and 66, again four and three rows
    // above it.
    base.sheet.setText(freeRow + 1 + (otherVersionRow - firstRow), B, versionLine);
    other.book.close();

    // The totals that came along with the insurer's rows are overwritten below with the sums of
    // both workbooks.
    const int versionRow = findUpper(run, base, freeRow + 1, B, "ВЕРСИЯ");
    const auto sum = [&](std::size_t i) { return (totals.rows[0][i] + totals.rows[1][i]).toDouble(); };
    for (std::size_t i = 0; i < registerTotalCells.size(); ++i) {
        const auto [above, column] = registerTotalCells[i];
        writeAmount(base.sheet, versionRow - above, column, sum(i));
    }
    // Both total rows carry the combined N; Q is R plus S of both workbooks.
    writeAmount(base.sheet, versionRow - 4, N, sum(totalN));
    writeAmount(base.sheet, versionRow - 3, Q, sum(totalR) + sum(totalS));
    base.saveAndClose();
}

void mergeInvoiceWorkbook(CombinedRun& run, const fs::path& subfolder, InvoiceVariant variant)
{
    const InvoiceLayout layout = layoutOf(variant);
    const std::string name = run.workbookName("sfakt", layout.suffix);
    // An invoice of separate payment that only the base has stays as it is.
    if (variant == InvoiceVariant::SfaktOn && !CombinedRun::holds(subfolder, name))
        return;
    MergeBook base = openBase(run, name);
    MergeBook other = openInsurer(run, subfolder, name);

    // The check comes before the first write, so a stop here leaves the base as it was.
    if (!invoiceFormatPasses(run, layout, base, other))
        run.stop("Ошибка", layout.neprik ? neprikFormatFault : invoiceFormatFault);

    const int d = invoiceDataRow;
    const int t = layout.totalRow;
    // A blank cell counts as 0. A text that is not a whole number throws, and the save at the end
    // is then not reached.
    const auto addCount = [&](int row, int column) {
        base.sheet.setValue(row, column, std::to_string(base.count(row, column) + other.count(row, column)));
    };
    const auto addNumber = [&](int row, int column) {
        writeAmount(base.sheet, row, column, base.number(row, column) + other.number(row, column));
    };
    addCount(d, C);
    if (t)
        addCount(t, C);
    addNumber(d, E);
    addNumber(d, layout.sumColumn);
    if (t)
        addNumber(t, layout.sumColumn);

    if (layout.neprik) {
        // Rows after the data row are removed up to the last one before the found row. A match in
        // row 22 deletes rows 17 to 20 and moves up to row 18; a match already in row 18 deletes
        // nothing.
        const int signRow = findRow(run, base, 18, A, "руководитель",
                                    [](const std::string& text) { return text::foldCase(text); });
        if (signRow - 2 >= 17)
            base.sheet.deleteRows(17, signRow - 2);
    }
    other.book.close();
    base.saveAndClose();
}

void mergeProfileWorkbook(CombinedRun& run, const fs::path& subfolder)
{
    const std::string name = run.workbookName("profils");
    MergeBook base = openBase(run, name);
    MergeBook other = openInsurer(run, subfolder, name);
    constexpr int firstRow = 7;
    // The base's total row sets the extent of both reads, so the insurer's sheet must have the
    // same rows in the same places, the total row included.
    const int totalRow = findUpper(run, base, firstRow, A, "ИТОГО");

    const auto range = cellRange(firstRow, A, totalRow, H);
    const auto baseCells = base.sheet.texts(range);
    const auto otherCells = other.sheet.texts(range);
    // Every cell is checked before the first is written: a pair that does
    // not match leaves the base as it was.
    std::vector<std::vector<double>> sums;
    try {
        for (std::size_t r = 0; r < baseCells.size(); ++r) {
            // The pair must list the same profile in the same row.
            if (common::trimText(baseCells[r].at(0)) != common::trimText(otherCells[r].at(0)))
                throw std::invalid_argument("profile");
            auto& row = sums.emplace_back();
            for (int c = B; c <= H; ++c) {
                const std::string& a = baseCells[r].at(c - 1);
                const std::string& b = otherCells[r].at(c - 1);
                if (common::trimText(a).empty() || common::trimText(b).empty())
                    throw std::invalid_argument("empty");
                const int sheetRow = firstRow + static_cast<int>(r);
                row.push_back(number(a, base.path, sheetRow, c) + number(b, other.path, sheetRow, c));
            }
        }
    } catch (const std::exception&) {
        // A differing profile, a blank cell and an amount that cannot be read all end in this one
        // message, in place of the detailed text that number throws.
        run.stop("Ошибка", profileFormatFault);
    }
    // Each row of sums starts at column B, hence c - B. The total row is added like the others,
    // not recomputed from them.
    for (std::size_t r = 0; r < sums.size(); ++r)
        for (int c = B; c <= H; ++c)
            writeAmount(base.sheet, firstRow + static_cast<int>(r), c, sums[r][c - B]);
    other.book.close();
    base.saveAndClose();
}

} // namespace quorin::budget
