// A hospital's act names the ward stays whose doctor its reference does not
// know and those whose profile has no federal one: the registry would go
// out with an empty IDDOKT, CODE_MD or PROFIL, and the fund refuses such a
// case. The registry formed from the package gives every service the
// federal profile of its stay.
#include "PackageFixture.h"

#include <iostream>

using namespace quorin;
using namespace quorin::test;

namespace {

const char* const kTitle =
    "Обнаружены случаи без кода врача (VRACHI) или федерального профиля (FED_TO_VIDIR); исправьте их до отправки:";

// Case 1001 is complete, with an operation and a service; case 1002's doctor
// (of a text of 65 characters) is unknown; case 1003's first stay names no doctor and its second has bed
// profile 4, whose profile of care 6 has no federal profile.
void addPackage(PackageFixture& f)
{
    addThreeCases(f);
    auto& stays = f.package["mtl.dbf"].rows;
    stays[1]["VR_FIO"] = "Сидоров С.С";
    stays[2]["VR_FIO"] = "";
    stays[3]["PROFILE"] = "4";
    f.package["operat.dbf"].rows.push_back({{"ID", "1"},
                                            {"OPERATION", "5"},
                                            {"DATA_OPER", "15.03.2021"},
                                            {"FIO", "Петров П.П."},
                                            {"USLUG", "A16.12.001"}});
    f.package["mtlusl.dbf"].rows.push_back(
        {{"ID", "1"}, {"NOM_MTL", "1"}, {"DOKAZ", "12.03.2021"}, {"USLUG", "B01.015.001"}, {"KOLVO", "1"}});
    f.exec("insert into lst_koiki (tip, oms, new_bed, datebeg) values (4, 6, 41, '01.01.2020')");
    f.exec("insert into profil_bed (bed_id, id_mp, old_bed, datebeg) values (41, 30, 4, '01.01.2020')");
}

// "PROFIL IDDOKT" of every SL and "PROFIL CODE_MD" of every USL of the first
// insurer's registry, by case.
std::vector<std::string> formedStays(PackageFixture& f)
{
    const auto document = f.formedRegistry();
    std::vector<std::string> stays;
    for (const auto& zap : document.root().children("ZAP"))
        for (const auto& sl : zap.child("Z_SL").children("SL")) {
            std::string line = "SL " + sl.child("PROFIL").text() + " " + sl.child("IDDOKT").text();
            for (const auto& usl : sl.children("USL"))
                line += ", USL " + usl.child("PROFIL").text() + " " + usl.child("CODE_MD").text();
            stays.push_back(line);
        }
    return stays;
}

} // namespace

TEST(DoctorProfileAct, AHospitalsActNamesTheStaysTheFundWouldRefuse)
{
    const std::string rule(115, '-');
    const std::vector<std::string> listed = {
        kTitle,
        rule,
        "|       Ист.бол.|             Фамилия|     Сумма|Ошибка:                                                          |",
        rule,
        // 65 characters to the full stop: no row for the blank after it.
        "|           1002|              ПЕТРОВ|          |МТЛ 1: нет врача в справочнике (VRACHI) для VR_FIO «Сидоров С.С».|",
        "|           1003|             СИДОРОВ|          |МТЛ 1: нет врача в справочнике (VRACHI) для VR_FIO (пусто). МТЛ 2|",
        "|               |                    |          |: нет федерального профиля (FED_TO_VIDIR) для профиля 4.         |",
        rule,
        "",
    };
    PackageFixture f;
    f.request.role = common::Role::Hospital;
    f.runChecks = false;
    addPackage(f);
    f.receive();

    EXPECT_EQ(f.actSection(kTitle, listed.size()), listed);
    EXPECT_EQ(formedStays(f), (std::vector<std::string>{"SL 29 E1, USL 29 E1, USL 29 E1", "SL 29 ", "SL 29 ",
                                                        "SL  E1"}));
    EXPECT_EQ(f.ui.acts().size(), 1u);
    if (HasFailure())
        for (const auto& line : readActLines(f.run.act.actFilePath))
            std::cerr << line << "\n";
}

// A package whose every stay has its doctor and federal profile: no section.
// The profile's last valid day is the day of discharge, and still its own.
TEST(DoctorProfileAct, NothingIsWrittenWhenEveryStayHasBoth)
{
    PackageFixture f;
    f.request.role = common::Role::Hospital;
    f.runChecks = false;
    addPackage(f);
    f.exec("update profil_bed set dateend = '20.03.2021' where bed_id = 40");
    auto& stays = f.package["mtl.dbf"].rows;
    for (auto& stay : stays) {
        stay["VR_FIO"] = "Петров П.П.";
        stay["PROFILE"] = "3";
    }
    f.receive();
    EXPECT_EQ(f.actSection(kTitle, 1), std::vector<std::string>{});
}
