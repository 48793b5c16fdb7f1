// The example month of scripts/run, received at the fund as the README walks
// it: the main window started in the work folder that scripts/example
// prepared (QUORIN_EXAMPLE_WORK, its identity server running), the year set
// to 2021, a hospital chosen, "Найти папку", "Принять", the file-choice
// dialog confirmed as it comes. What each act and the database then say is
// the README's table of the example's totals, read from README.md itself, so
// that the example and its README cannot part.

#include "ConfirmingUi.h"
#include "TestSupport.h"
#include "common/DataModule.h"
#include "common/TextUtils.h"
#include "platform/db/Firebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Codepage.h"
#include "platform/ui/ScriptedUi.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/TfmQuorin.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace quorin;

namespace {

// One row of the README's table: what the reception of a hospital's package
// gives for one half of its population.
struct Totals {
    std::string hospital; // as the hospital list names it
    std::string half;     // "local" or "out-of-territory"
    std::int64_t cases = 0;
    std::int64_t stays = 0;
    std::string invoiced; // the act's "Сумма по счету"
    std::string afterMek; // the act's "Сумма с учётом МЭК"
    std::string computed; // the act's "Сумма по расчетам"
    std::int64_t casesUnderMek = 0;
};

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');)
        result.push_back(common::trimText(cell));
    return result;
}

// The table that follows the README's marker line.
std::vector<Totals> readmeTotals()
{
    std::ifstream readme(test::sourceDir() / "README.md");
    std::vector<Totals> rows;
    bool inTable = false;
    int line = 0;
    for (std::string text; std::getline(readme, text);) {
        if (text.find("<!-- the example's totals -->") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (!text.starts_with("|"))
            break;
        if (++line <= 2) // the header and its rule
            continue;
        const auto c = cells(text);
        if (c.size() != 8)
            throw std::runtime_error("README.md: a row of the example's totals with " + std::to_string(c.size()) +
                                     " cells: " + text);
        const auto number = [](const std::string& s) { return static_cast<std::int64_t>(std::stoll(s)); };
        // The hospital's cell is left empty on the rows after its first.
        rows.push_back({c[0].empty() ? rows.back().hospital : c[0], c[1], number(c[2]), number(c[3]), c[4], c[5],
                        c[6], number(c[7])});
    }
    return rows;
}

// The act's sums of each half, in the order the act gives them.
struct ActSums {
    std::map<std::string, std::string> invoiced, afterMek, computed, difference;
    bool agree = false;
};

ActSums actSums(const fs::path& act)
{
    ActSums sums;
    std::istringstream in(text::fromCp1251(test::readFile(act)));
    std::string half;
    const auto valueAfter = [](const std::string& line, const std::string& label) {
        return common::trimText(line.substr(line.find(label) + label.size()));
    };
    for (std::string line; std::getline(in, line);) {
        line = common::trimText(line);
        if (line == "По местным:")
            half = "local";
        else if (line == "По иногородним:")
            half = "out-of-territory";
        else if (!half.empty() && line.starts_with("Сумма по счету:"))
            sums.invoiced[half] = valueAfter(line, "Сумма по счету:");
        else if (!half.empty() && line.starts_with("Сумма с учётом МЭК:"))
            sums.afterMek[half] = valueAfter(line, "Сумма с учётом МЭК:");
        else if (!half.empty() && line.starts_with("Сумма по расчетам:"))
            sums.computed[half] = valueAfter(line, "Сумма по расчетам:");
        else if (!half.empty() && line.starts_with("Разница в суммах:"))
            sums.difference[half] = valueAfter(line, "Разница в суммах:");
        else if (line == "Суммы предоставленные ЛПУ и посчитанные VA RAZ сошлись.")
            sums.agree = true;
    }
    return sums;
}

class ExampleMonth : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* work = std::getenv("QUORIN_EXAMPLE_WORK");
        ASSERT_NE(work, nullptr) << "QUORIN_EXAMPLE_WORK is not set: tests/example/run starts this test";
        work_ = work;
        fs::current_path(work_);
    }

    // Read through a connection of its own, as another workstation sees it.
    std::int64_t count(const std::string& sql, std::int64_t lpu, const char* inogor)
    {
        auto connection = db::firebirdConnection({(work_ / "expertise.fdb").string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        return db::Statement(tr, sql, "example").set("lpu", lpu).set("inogor", inogor).scalar().toInt();
    }

    fs::path work_;
};

const char* const kCases = "select count(*) from stacion s join reports r on r.repn = s.repn "
                           "where r.lpu = :lpu and r.inogor = :inogor";
const char* const kStays = "select count(*) from mtl m join reports r on r.repn = m.repn "
                           "where r.lpu = :lpu and r.inogor = :inogor";
const char* const kCasesUnderMek = "select count(*) from stacion s join reports r on r.repn = s.repn "
                                   "where r.lpu = :lpu and r.inogor = :inogor and s.sum_mek is not null";
// A stay left without a price: not one of a case under a MEK sanction, nor
// one priced together with another stay of its case (cost 0, a ZERO note).
const char* const kUnpriced = "select count(*) from mtl m join stacion s on s.id_ill = m.id_ill "
                              "join reports r on r.repn = m.repn where r.lpu = :lpu and r.inogor = :inogor "
                              "and s.sum_mek is null and coalesce(m.ocncost, 0) = 0 "
                              "and coalesce(m.calc_comment, '') not containing '; ZERO('";

} // namespace

TEST_F(ExampleMonth, TheFundReceivesAndPricesTheMonthWithTheReadmesTotals)
{
    const auto totals = readmeTotals();
    ASSERT_FALSE(totals.empty()) << "README.md has no table of the example's totals";

    common::TDM dm;
    ui::ScriptedUi script;
    bench::ConfirmingUi ui(script); // confirms the file-choice dialog whenever it comes
    shell::TfmQuorin w(dm, ui);
    w.FormCreate();
    w.seYear->setValue(2021); // the month list starts on March

    std::string received;
    for (const auto& row : totals) {
        SCOPED_TRACE(row.hospital + ", " + row.half);
        auto* grid = w.DBGrid1->model();
        int gridRow = 0;
        while (gridRow < grid->rowCount() && grid->index(gridRow, 1).data().toString().toStdString() != row.hospital)
            ++gridRow;
        ASSERT_LT(gridRow, grid->rowCount()) << "no such hospital in the list";
        const std::int64_t lpu = grid->index(gridRow, 0).data().toLongLong();
        if (row.hospital != received) {
            received = row.hospital;
            const auto actsBefore = script.acts().size();
            w.DBGrid1->setCurrentIndex(grid->index(gridRow, 0));
            w.bbGoDir->click();
            w.bbQuorin->click();
            script.verify(); // no box besides the dialog
            ASSERT_EQ(script.acts().size(), actsBefore + 1);
        }
        // The act has left the exchange's work folder for the registry folder.
        const fs::path act =
            fs::path(w.dlb->directory().toStdString()) / fs::path(script.acts().back().path).filename();
        const ActSums sums = actSums(act);
        EXPECT_TRUE(sums.agree) << act;
        EXPECT_EQ(sums.invoiced.at(row.half), row.invoiced) << act;
        EXPECT_EQ(sums.afterMek.at(row.half), row.afterMek) << act;
        EXPECT_EQ(sums.computed.at(row.half), row.computed) << act;
        EXPECT_FALSE(sums.difference.contains(row.half)) << act; // the act agrees with itself

        const char* inogor = row.half == "local" ? "0" : "1";
        EXPECT_EQ(count(kCases, lpu, inogor), row.cases);
        EXPECT_EQ(count(kStays, lpu, inogor), row.stays);
        EXPECT_EQ(count(kCasesUnderMek, lpu, inogor), row.casesUnderMek);
        EXPECT_EQ(count(kUnpriced, lpu, inogor), 0);
    }
    w.close();
}
