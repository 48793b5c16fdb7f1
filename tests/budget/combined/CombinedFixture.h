#pragma once

// An insurer's part of a hospital report written by the test: its DBF
// package and its workbooks, and the run of the combined report over a
// registry folder that holds such parts.

#include "OfficeTestSupport.h"
#include "PackageFixture.h"
#include "budget/CombinedReport.h"
#include "budget/CombinedRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorin::test {

inline std::string ts1(const std::string& stem, const std::string& suffix = "")
{
    return stem + "1" + suffix + ".xls";
}

// A register: caption in B4, rows 7 to version−5 tagged in column A, the two
// total rows (G to K four rows above the version row, N to S three above)
// and the version line in B.
struct RegisterBook {
    std::string tag;
    int versionRow = 20;
    // G H I J K of the first total row, N O P Q R S of the second; "" blank.
    std::vector<std::string> first = {"1", "2", "3", "4", "5"};
    std::vector<std::string> second = {"10", "20", "30", "999", "40", "50"};

    std::vector<WorkbookCell> cells() const
    {
        std::vector<WorkbookCell> c = {{4, 2, "Реестр " + tag}};
        for (int r = 7; r <= versionRow - 5; ++r) {
            c.push_back({r, 1, tag + "-" + std::to_string(r)});
            c.push_back({r, 3, "Пациент " + std::to_string(r)});
        }
        for (int i = 0; i < 5; ++i)
            if (!first[i].empty())
                c.push_back({versionRow - 4, 7 + i, first[i]});
        for (int i = 0; i < 6; ++i)
            if (!second[i].empty())
                c.push_back({versionRow - 3, 14 + i, second[i]});
        c.push_back({versionRow, 2, "Версия программы " + tag});
        return c;
    }
    void write(const std::filesystem::path& path) const { writeWorkbook(path, cells()); }
};

// An invoice: data row 16 (count C, number E, sum column) and the "ВСЕГО"
// row with the count and the sum.
inline std::vector<WorkbookCell> invoiceCells(const std::string& count, const std::string& e, const std::string& sum,
                                              int totalRow = 17, int sumColumn = 8)
{
    return {{16, 1, "Стационар"}, {16, 3, count}, {16, 5, e},         {16, sumColumn, sum},
            {totalRow, 1, "ВСЕГО"}, {totalRow, 3, count}, {totalRow, sumColumn, sum}};
}

// Profiles: rows 7 and 8 and the total row 9, columns B to H.
inline std::vector<WorkbookCell> profileCells(int base)
{
    std::vector<WorkbookCell> c;
    const char* names[] = {"Терапия", "Хирургия", "ИТОГО"};
    for (int r = 0; r < 3; ++r) {
        c.push_back({7 + r, 1, names[r]});
        for (int col = 2; col <= 8; ++col)
            c.push_back({7 + r, col, std::to_string(base * (r + 1) + col)});
    }
    return c;
}

// A case of the insurer and the territory, with one ward stay.
inline void addCase(DbfPackage& package, int id, const std::string& polis, const std::string& territory)
{
    auto row = localCase(id, march(20));
    row["POLIS"] = polis;
    row["POL_OBL"] = territory;
    package["stacion.dbf"].rows.push_back(row);
    package["mtl.dbf"].rows.push_back(wardStay(id, 1, march(10), march(20)));
}

// A complete insurer part: its cases (insured by it in the home region),
// the three workbooks, onechcost.dat.
inline void writeInsurerPart(const std::filesystem::path& folder, const std::string& code, std::vector<int> ids,
                             bool workbooks = true)
{
    auto package = dbfPackage();
    for (int id : ids)
        addCase(package, id, code, "1137");
    package.write(folder);
    writeFile(folder / "onechcost.dat", code);
    if (!workbooks)
        return;
    RegisterBook{code}.write(folder / ts1("sreestr"));
    writeWorkbook(folder / ts1("sfakt"), invoiceCells("1", "10", "100"));
    writeWorkbook(folder / ts1("profils"), profileCells(10));
}

// The names of the folder's files, without subfolders.
inline std::set<std::string> filesOf(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

// The case ids of a DBF table in file order.
inline std::vector<std::string> tableIds(const std::filesystem::path& folder, const std::string& table,
                                         const std::string& second = {})
{
    std::vector<std::string> ids;
    auto t = dbf::Table::openInFolder(folder, table);
    for (std::size_t i = 0; i < t.recordCount(); ++i) {
        const auto r = t.record(i);
        ids.push_back(r.text("ID") + (second.empty() ? "" : "/" + r.text(second)));
    }
    return ids;
}

// The registry folder of a reception fixture, the combined report's run over
// it, and the reception replaced by a recorder.
struct CombinedFixture : ReceptionFixture, ::testing::Test {
    std::filesystem::path folder() const { return request.folder; }
    int officeStarts = 0;
    int receptions = 0;
    std::function<void(reception::ReceptionContext&)> atReception = [](reception::ReceptionContext&) {};

    std::filesystem::path sub(const std::string& name) const { return folder() / name; }

    void go()
    {
        auto ctx = packageContext();
        ctx->startOffice = [this](reception::ReceptionContext& c) {
            ++officeStarts;
            c.office = &sharedOffice();
        };
        budget::CombinedReportHooks hooks;
        hooks.receiveReport = [this](reception::ReceptionContext& c) {
            ++receptions;
            atReception(c);
        };
        budget::obQuorinClick(*ctx, hooks);
    }

    // A run of the operations alone, over the registry folder (or another).
    budget::CombinedRun combinedRun(bool attached = false, common::StacType type = common::StacType::RoundTheClock,
                                    std::filesystem::path registry = {})
    {
        budget::CombinedRun run(ui, registry.empty() ? folder() : registry, type, attached);
        run.startOffice = [this]() -> office::Office& {
            ++officeStarts;
            return sharedOffice();
        };
        return run;
    }
};

} // namespace quorin::test
