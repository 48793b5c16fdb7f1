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
        package.tables["otpusk.dbf"].fields = {{"ID", dbf::FieldType::Numeric, 10, 0},
                                               {"NOM_MTL", dbf::FieldType::Numeric, 2, 0},
                                               {"NACH", dbf::FieldType::Date, 8, 0},
                                               {"KON", dbf::FieldType::Date, 8, 0}};
        // A budget package's mtl.dbf names the curation category CURATION.
        for (auto& field : package.tables["mtl.dbf"].fields)
            if (field.name == "KURACIA")
                field.name = "CURATION";
        // A budget package's operat.dbf has the fields of the oncology
        // treatment too.
        for (const char* name : {"ID_CONS", "ID_SURGERY", "ID_T_LINE", "ID_T_CYCLE", "ID_R_TYPE", "ID_U_TYPE"})
            package.tables["operat.dbf"].addField({name, dbf::FieldType::Numeric, 4, 0});
    }

    // One complete case of the period with one budget ward stay.
    void addCase(int id, int day = 20)
    {
        package["stacion.dbf"].rows.push_back(localCase(id, march(day)));
        auto stay = wardStay(id, 1, march(day - 10), march(day));
        stay["OPLAT"] = "2";
        stay["CURATION"] = "1";
        package["mtl.dbf"].rows.push_back(stay);
    }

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
