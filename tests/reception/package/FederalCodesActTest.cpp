// A hospital's act names the cases whose result or outcome code of the
// package the conversion of its DBF registry found no federal code for: such
// a case would go out with an empty code, and the fund refuses the file.
#include "PackageFixture.h"

#include <iostream>

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

const char* const kTitle = "Обнаружены случаи без федерального кода результата или исхода лечения (ISHOD_FED, "
                           "RESULT_FED); исправьте их до отправки:";

// Case 1002's stay has a result of the package without a federal outcome;
// case 1003 and its second stay an outcome of the package without a federal
// result.
void addPackage(PackageFixture& f)
{
    addThreeCases(f);
    auto& stays = f.package["mtl.dbf"].rows;
    f.package["stacion.dbf"].rows[2]["ISHOD_LECE"] = "3";
    stays[1]["RES_LECHEN"] = "2";
    stays[3]["ISHOD_LECE"] = "3";
}

} // namespace

TEST(FederalCodesAct, AHospitalsActNamesTheCasesLeftWithoutAFederalCode)
{
    const std::string rule(115, '-');
    const std::vector<std::string> listed = {
        kTitle,
        rule,
        "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:                                                          |",
        rule,
        "|           1002|              ПЕТРОВ|          |МТЛ 1: нет федерального исхода (ISHOD) для кода результата лечени|",
        "|               |                    |          |я 2.                                                             |",
        "|           1003|             СИДОРОВ|          |Случай: нет федерального результата (RSLT) для кода исхода лечени|",
        "|               |                    |          |я 3. МТЛ 2: нет федерального результата (RSLT) для кода исхода ле|",
        "|               |                    |          |чения 3.                                                         |",
        rule,
        "Ошибки, по которым прием реестра пролеченных больных по местному населению не возможен не обнаружены.",
    };
    const struct {
        const char* name;
        Mode mode;
        bool referenceComplete; // the package's codes 2 and 3 have federal ones
        std::vector<std::string> lines;
    } cases[] = {
        {"forming", Mode::Form, false, listed},
        {"accepting", Mode::Accept, false, listed},
        {"forming, every code converted", Mode::Form, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture f;
        f.request.mode = c.mode;
        addPackage(f);
        if (c.referenceComplete) {
            f.exec("insert into ishod_fed (idiz, old_id) values (102, 2)");
            f.exec("insert into result_fed (idrmp, old_result) values (103, 3)");
        }
        if (c.mode == Mode::Accept) {
            writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, "ВСЕГО"}, {17, 3, "30"}, {17, 8, "30000"}});
            writeWorkbook(f.folder() / "sreestr1.xls", {{1, 1, "реестр"}});
            writeWorkbook(f.folder() / "profils1.xls", {{1, 1, "профили"}});
        }
        f.receive();

        EXPECT_EQ(f.actSection(kTitle, c.lines.empty() ? 1 : c.lines.size()), c.lines);
        EXPECT_EQ(f.ui.acts().size(), 1u);
        if (HasFailure())
            for (const auto& line : readActLines(f.run.act.actFilePath))
                std::cerr << line << "\n";
    }
}
