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

// The stays' doctor and the federal profile of their bed profile 3, which
// the act would name otherwise.
void addDoctorAndProfile(PackageFixture& f)
{
    f.exec("insert into vrachi (emp_id, surname, name, patr_name) values ('E1', 'ПЕТРОВ', 'ПЕТР', 'ПЕТРОВИЧ')");
    f.exec("insert into lst_koiki (tip, oms, new_bed, datebeg) values (3, 1, 40, '01.01.2020')");
    f.exec("insert into fed_to_vidir (kod_old, kod_new) values (1, 29)");
    f.exec("insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (40, 29, 3, '01.01.2020')");
}

// Case 1001 converts whole; case 1002's stay has a result of the package
// without a federal outcome; case 1003 and its second stay an outcome of the
// package without a federal result.
void addPackage(PackageFixture& f)
{
    auto& cases = f.package["stacion.dbf"].rows;
    auto& stays = f.package["mtl.dbf"].rows;
    for (int id = 1; id <= 3; ++id)
        cases.push_back(localCase(id, march(20)));
    cases[1]["FAMILY"] = "Петров";
    cases[2]["FAMILY"] = "Сидоров";
    cases[2]["ISHOD_LECE"] = "3";
    stays = {wardStay(1, 1, march(10), march(20)), wardStay(2, 1, march(10), march(20)),
             wardStay(3, 1, march(10), march(15)), wardStay(3, 2, march(15), march(20))};
    stays[1]["RES_LECHEN"] = "2";
    stays[3]["ISHOD_LECE"] = "3";
    f.exec("insert into ishod_fed (idiz, old_id, datebeg) values (101, 1, '01.01.2011')");
    f.exec("insert into result_fed (idrmp, old_result, datebeg) values (101, 1, '01.01.2011')");
    addDoctorAndProfile(f);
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
