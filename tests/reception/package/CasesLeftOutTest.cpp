// The cases of a DBF package that the load leaves out although the
// hospital's invoice may count them, named in the act after the load.
#include "PackageFixture.h"

#include <algorithm>

using namespace quorin;
using namespace quorin::test;

namespace {

const std::string kRuler(109, '-');

// The act's lines from `first` on, as many as `count`; empty when `first`
// is not there.
std::vector<std::string> linesFrom(const std::vector<std::string>& act, const std::string& first, std::size_t count)
{
    const auto from = std::find(act.begin(), act.end(), first);
    if (from == act.end())
        return {};
    return {from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(count, act.end() - from))};
}

} // namespace

// Of the hospital type, a stay of the payment kind, local or without a
// population: each such case the selection leaves out is listed with the
// fields it lacks, the period's first and last days within it; cases of
// another type, payment kind, population or month are not. Whether or not a case loaded, the list follows the load.
TEST(CasesLeftOut, TheActNamesEveryCaseOfTheRegistryThatTheSelectionLeavesOut)
{
    for (const bool oneLoads : {true, false}) {
        SCOPED_TRACE(oneLoads ? "one case loads" : "no case loads");
        PackageFixture f;
        auto& cases = f.package["stacion.dbf"].rows;
        auto& stays = f.package["mtl.dbf"].rows;
        for (int id = 1; id <= 13; ++id) {
            cases.push_back(localCase(id, march(20)));
            stays.push_back(wardStay(id, 1, march(10), march(20)));
        }
        cases[0]["OUT_STAC"] = oneLoads ? "20.03.2021" : "";
        cases[1]["OUT_STAC"] = "";
        cases[2]["NOMIB"] = "";
        cases[2]["SOCIUM"] = "";
        cases[3]["RES_LECEN"] = "6"; // placed in the period by DZ
        cases[3]["OUT_STAC"] = "";
        cases[3]["FAMILY"] = "";
        cases[4]["RES_LECEN"] = "";
        cases[5]["POL_OBL"] = "";
        // Not listed: another hospital type, population, payment kind, month.
        for (int i = 6; i <= 10; ++i)
            cases[i]["OUT_STAC"] = "";
        cases[6]["TIP_STAC"] = "2";
        cases[7]["POL_OBL"] = "1138";
        stays[8]["OPLAT"] = "6";
        cases[9]["OUT_STAC"] = "20.02.2021";
        cases[9]["DZ"] = "20.02.2021";
        cases[9]["NOMIB"] = "";
        cases[10]["RES_LECEN"] = "6";
        cases[10]["DZ"] = "20.02.2021";
        // Discharged on the period's last and first days: within it.
        cases[11]["OUT_STAC"] = cases[11]["DZ"] = "31.03.2021";
        cases[11]["SOCIUM"] = "";
        cases[12]["OUT_STAC"] = cases[12]["DZ"] = "01.03.2021";
        cases[12]["SOCIUM"] = "";
        f.receive();

        const std::string title = "Случаи, не загруженные в базу, по местному населению:";
        std::vector<std::string> expected = {
            title,
            kRuler,
            "|       Ист.бол.|                  Фамилия И.О.|                                                     Причина|",
            kRuler,
            "|           1002|                   ИВАНОВ И.И.|                      не загружен: не заполнена дата выписки|",
            "|           ID 3|                   ИВАНОВ И.И.|не загружен: не заполнен номер истории болезни, не заполнено "
            "социальное положение|",
            "|           1004|                          И.И.|не загружен: не заполнена фамилия, не заполнена дата "
            "выписки|",
            "|           1005|                   ИВАНОВ И.И.|                  не загружен: не заполнен результат лечения|",
            "|           1006|                   ИВАНОВ И.И.|            не загружен: не заполнена территория страхования|",
            "|           1012|                   ИВАНОВ И.И.|              не загружен: не заполнено социальное положение|",
            "|           1013|                   ИВАНОВ И.И.|              не загружен: не заполнено социальное положение|",
            kRuler,
        };
        if (!oneLoads)
            expected.insert(expected.begin() + 4,
                            "|           1001|                   ИВАНОВ И.И.|                      не загружен: не "
                            "заполнена дата выписки|");
        const auto act = f.actBody();
        EXPECT_EQ(linesFrom(act, title, expected.size()), expected);
        if (!oneLoads) {
            const auto at = std::find(act.begin(), act.end(), title);
            ASSERT_NE(at, act.begin());
            EXPECT_EQ(*(at - 1),
                      "В базе не найден ни один больной по местному населению, относящийся к выбранному периоду.");
        }
        // The list is a report: which cases load stays as it was.
        EXPECT_EQ(f.count("select count(*) from stacion"), oneLoads ? 1 : 0);
    }
}
