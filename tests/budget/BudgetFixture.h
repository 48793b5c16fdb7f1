#pragma once

// A budget run over a DBF package the test writes: the reception's package
// fixture (a fresh expertise database with the hospital, the registry folder
// of March 2021, the office shared by the test binary) with otpusk.dbf and
// ward stays of payment kind 2.

#include "../reception/package/PackageFixture.h"
#include "budget/BudgetRun.h"

#include <gtest/gtest.h>

namespace quorin::test {

struct BudgetFixture : PackageFixture {
    budget::BudgetStages stages = budget::BudgetStages::standard();

    BudgetFixture()
    {
        request.payKind = common::PaymentKind::Budget;
        package = budgetDbfPackage();
    }

    // One complete case of the period with one budget ward stay.
    void addCase(int id, int day = 20) { addBudgetCase(package, id, march(day)); }

    // The accept mode's workbooks: the register with its version line, the
    // invoice with its total row, the bed profiles.
    void acceptWithWorkbooks(const std::string& a17 = "ВСЕГО", const std::string& c17 = "100",
                             const std::string& i17 = "12345.67")
    {
        request.mode = common::Mode::Accept;
        writeWorkbook(folder() / "sreestr1.xls", {{9, 2, "Версия программы 5.1"}});
        writeWorkbook(folder() / "sfakt1.xls", {{17, 1, a17}, {17, 3, c17}, {17, 9, i17}});
        writeWorkbook(folder() / "profils1.xls", {{1, 1, "профили"}});
    }

    // Writes the package and runs the budget run with the test's stages.
    void receive(const std::vector<std::string>& alsoEmpty = {"otpusk.dbf"})
    {
        package.write(folder(), alsoEmpty);
        auto ctx = packageContext();
        ctx->startOffice = [](reception::ReceptionContext& c) { c.office = &sharedOffice(); };
        budget::receiveBudgetReport(*ctx, stages);
    }
};

} // namespace quorin::test
