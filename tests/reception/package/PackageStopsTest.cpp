// The stops of the package checks and the workbook totals: what the act
// holds after its header, the banner, the beep and the viewer, and that no
// registry was created.
#include "PackageFixture.h"
#include "reception/PackageChecks.h"

#include <functional>

using namespace quorin;
using namespace quorin::test;
using common::Mode;

namespace {

// Act lines are compared whole, so the lengths of both rules matter. The dashes span the patient
// table: columns of 15, 20, 15 and 20 characters with five bars make 75.
const std::string kEquals(65, '=');
const std::string kDashes(75, '-');
const std::string kMissing =
    "Дальнейший формирование/прием отчета не возможен, в связи с тем, что не найдены все необходимые файлы.";
// What the package's consistency checks write when they find nothing.
const std::string kNoDoubles = "Двойных записей в базе не обнаружено.";
const std::string kNoOverlaps =
    "В базе не обнаружено случаев госпитализации с перекрытием сроков по выбранному типу стационара.";
// Ends the stops for missing workbooks, which add no line about folder and period. Missing DBF
// files or ZIP packages end with kMissing and that line, in accept mode or not.
const std::string kAcceptMissing =
    "Дальнейший прием отчета не возможен, в связи с тем, что не найдены все необходимые файлы.";

// One complete local case with its stay, received in March 2021.
void oneCase(PackageFixture& f)
{
    // Call this first and once: the cases below then change this case as rows[0] and the one they
    // append as rows[1].
    f.package["stacion.dbf"].rows.push_back(localCase(1, march(20)));
    f.package["mtl.dbf"].rows.push_back(wardStay(1, 1, march(10), march(20)));
}

// Switches the run to accept mode and saves just the workbooks named, so a name left out is a file
// missing from the folder. An invoice gets its total in row 17; other workbooks get a single cell.
void acceptWith(PackageFixture& f, const std::vector<std::string>& workbooks)
{
    f.request.mode = Mode::Accept;
    for (const auto& name : workbooks) {
        if (name.starts_with("sfakt"))
            writeWorkbook(f.folder() / name, {{17, 1, "Всего"}, {17, 3, "10"}, {17, 8, "100"}});
        else
            writeWorkbook(f.folder() / name, {{1, 1, "реестр"}});
    }
}

} // namespace

// Each case starts from one complete local case, breaks one thing and runs the whole reception.
// The act after its header is compared as a whole, so a line too many fails as surely as a missing
// one.
TEST(PackageStops, EachStopWritesItsLinesClosesTheActAndCreatesNoRegistry)
{
    struct Case {
        const char* name;
        // Runs before the package is written, so it can change the tables in memory as well as the
        // request, the run state, the database and the folder.
        std::function<void(PackageFixture&)> arrange;
        // May hold {folder}, which is filled in once the fixture has its own folder.
        std::vector<std::string> body; // the act after its header
        bool banner;
    };
    // The stops for missing files name what is missing, where and for which
    // period it was looked for.
    const std::string period = " для периода с 01.03.2021 по 31.03.2021.";
    const std::vector<Case> cases = {
        {"a required file missing",
         [](PackageFixture& f) {
             oneCase(f);
             // Both tables are required for March 2021, and the act names them together in one
             // line. mtlusl.dbf is absent from that line because the period no longer requires it.
             f.package.tables.erase("operat.dbf");
             f.package.tables.erase("parents.dbf");
         },
         {"", kMissing, "Не найдены файлы: operat.dbf, parents.dbf.", "Файлы искались в папке {folder}" + period, "",
          kEquals, "", "Подпись экономиста:"},
         true},
        {"the ZIP packages hold nothing of the payment kind",
         [](PackageFixture& f) {
             oneCase(f);
             f.run.exchange.zipKindFound = false;
         },
         {"В файле реестра не найдены данные по выбранному виду оплаты.", "", kMissing,
          "Пакеты реестров искались в папке {folder}" + period, "", kEquals, "", "Подпись экономиста:"},
         true},
        {"stacion.dbf without HASH, mtl.dbf complete",
         [](PackageFixture& f) {
             oneCase(f);
             // The field goes from the table's structure and from the row's values, so that the
             // two still agree.
             f.package["stacion.dbf"].removeField("HASH");
             f.package["stacion.dbf"].rows[0].erase("HASH");
         },
         {"", "Формирование и прием отчета не возможен, в связи с тем, что не верная", "структура файла stacion.dbf",
          "", kEquals, "", "Подпись экономиста:"},
         true},
        {"a stay without payment kind",
         [](PackageFixture& f) {
             oneCase(f);
             f.package["stacion.dbf"].rows.push_back(localCase(2, march(21)));
             // 23 characters in a column of 20: the expected row keeps the surname whole and grows
             // from 75 to 78 characters.
             f.package["stacion.dbf"].rows[1]["FAMILY"] = "Сидоров-Длиннофамильный";
             f.package["mtl.dbf"].rows.push_back(wardStay(2, 1, march(11), march(21)));
             // Case 1 keeps its payment kind, so the table must list 1002 alone.
             f.package["mtl.dbf"].rows[1]["OPLAT"] = "";
         },
         {"", "Формирование и прием отчета не возможен, в связи с тем, что",
          "не у всех больных заполнен вид оплаты в mtl.dbf.", "", kDashes,
          "|       Ист.бол.|             Фамилия|            Имя|            Отчество|", kDashes,
          "|           1002|Сидоров-Длиннофамильный|           Иван|            Иванович|", kDashes, "",
          "Подпись экономиста:"},
         true},
        {"the registry workbook missing",
         [](PackageFixture& f) {
             oneCase(f);
             // profils1.xls is missing as well, but the act names only the registry workbook, and
             // the lines on doubles and overlaps are not there yet: this stop comes before them.
             acceptWith(f, {"sfakt1.xls"});
         },
         {"Отсутствует файл sreestr1.xls", "", kAcceptMissing, "", kEquals, "", "Подпись экономиста:"},
         true},
        {"the invoice workbook missing; profils only noted",
         [](PackageFixture& f) {
             oneCase(f);
             // With the registry workbook present the run gets further: the lines on doubles and
             // overlaps come first, then both missing workbooks are named before the stop.
             acceptWith(f, {"sreestr1.xls"});
         },
         {kNoDoubles, kNoOverlaps, "Отсутствует файл sfakt1.xls", "Отсутствует файл profils1.xls", "", kAcceptMissing, "", kEquals, "",
          "Подпись экономиста:"},
         true},
        {"an attached day-care hospital's registry workbook ends at ИТОГО",
         [](PackageFixture& f) {
             f.exec("update lpu set attach = 1 where id = 7");
             auto columns = std::make_shared<db::Columns>(std::vector<std::string>{"ID", "FNAME", "ATTACH"});
             // The request carries its own row of the hospital, so ATTACH is set here as well as
             // in the database.
             f.request.hospital = db::Row(columns, std::vector<db::Value>{7, "ГБ1", 1});
             f.request.stacType = common::StacType::DayPolyclinic;
             oneCase(f);
             f.package["stacion.dbf"].rows[0]["TIP_STAC"] = "2";
             // The day-care type goes with workbook names ending in 2. sreestr2.xls is left out
             // here because the next line writes it with this case's own cells.
             acceptWith(f, {"sfakt2.xls", "profils2.xls"});
             writeWorkbook(f.folder() / "sreestr2.xls", {{8, 3, "случай"}, {9, 3, " итого "}, {9, 14, "5"}});
         },
         {kNoDoubles, kNoOverlaps, "Неверный формат файла реестра sreestr2.xls! Дальнейший прием невозможен."},
         false},
        {"an invoice without ВСЕГО",
         [](PackageFixture& f) {
             oneCase(f);
             acceptWith(f, {"sreestr1.xls", "profils1.xls"});
             writeWorkbook(f.folder() / "sfakt1.xls", {{17, 1, "Итог"}, {17, 8, "100"}});
         },
         {kNoDoubles, kNoOverlaps, "Неверный формат файла счет-фактуры \\sfakt1.xls! Дальнейший прием невозможен."},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture f;
        // The arranging step may save workbooks here before receive() writes the package.
        std::filesystem::create_directories(f.folder());
        c.arrange(f);
        f.receive();
        // A copy, because the cases are const and the folder differs from one fixture to the next.
        std::vector<std::string> body = c.body;
        for (auto& line : body)
            if (const auto at = line.find("{folder}"); at != std::string::npos)
                line.replace(at, 8, f.folder().string());
        EXPECT_EQ(f.actBody(), body);
        // The banner stands in the header, above the line that actBody() starts after, so
        // comparing the body cannot show it.
        EXPECT_EQ(f.actHasBanner(), c.banner);
        EXPECT_EQ(f.ui.beeps(), 1);
        // Fatal, because the next line reads the first act.
        ASSERT_EQ(f.ui.acts().size(), 1u);
        EXPECT_TRUE(f.ui.acts()[0].modal);
        // Counted over a second connection, so this sees what the run committed.
        EXPECT_EQ(f.count("select count(*) from reports"), 0);
        f.ui.verify();
    }
}

// A table the reader refuses ends the run with the reader's error in the box;
// the act, closed where it stood, keeps that reason after its header.
TEST(PackageStops, AReadersErrorEndsTheRunWithItsReasonInTheAct)
{
    struct Case {
        const char* file;
        // Changes the bytes of the file already written, since a package written from its tables
        // would come out well formed.
        std::function<void(std::string&)> damage;
    };
    // The first damage cuts the end of the records. The last leaves 40 bytes: the 32 of the DBF
    // header and 8 of the first field's 32-byte description.
    const Case cases[] = {
        {"stacion.dbf", [](std::string& bytes) { bytes.resize(bytes.size() - 10); }},
        {"mtl.dbf", [](std::string& bytes) { bytes[10] = 9; }}, // a record length its fields disagree with
        {"operat.dbf", [](std::string& bytes) { bytes.resize(40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PackageFixture f;
        oneCase(f);
        f.package["operat.dbf"].rows.push_back({{"ID", "1"}, {"OPERATION", "5"}});
        f.package.write(f.folder());
        std::string bytes = readFile(f.folder() / c.file);
        c.damage(bytes);
        writeFile(f.folder() / c.file, bytes);
        std::string reason;
        try {
            // Not receive(), which would write the package again over the damaged file.
            f.receiveFolder();
            ADD_FAILURE() << "the run went on";
        } catch (const std::exception& e) {
            // If nothing is thrown the reason stays empty, and the search for the file name below
            // fails too.
            reason = e.what();
        }
        EXPECT_NE(reason.find(c.file), std::string::npos) << reason;
        const auto act = readActLines(f.run.act.actFilePath);
        // Stops here on an empty act, on which back() would be undefined.
        ASSERT_FALSE(act.empty());
        EXPECT_EQ(act.back(), reason);
        EXPECT_EQ(f.count("select count(*) from reports"), 0);
    }
}

TEST(PackageStops, RequiredFilesFollowThePeriodStart)
{
    struct Case {
        DateTime dPS;
        std::vector<std::string> required;
    };
    const std::vector<std::string> base = {"mtl.dbf", "stacion.dbf", "operat.dbf"};
    // The dates stand on both sides of each change: parents.dbf is required by 1 April 2009 but
    // not on 1 March, and mtlusl.dbf is still required on 1 May 2010 but not on 1 June. The order
    // of the names is compared too.
    const Case cases[] = {
        {DateTime::fromDate(2009, 3, 1), base},
        {DateTime::fromDate(2009, 4, 1), {"mtl.dbf", "stacion.dbf", "operat.dbf", "parents.dbf"}},
        {DateTime::fromDate(2010, 3, 1), {"mtl.dbf", "stacion.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf"}},
        {DateTime::fromDate(2010, 5, 1), {"mtl.dbf", "stacion.dbf", "operat.dbf", "parents.dbf", "mtlusl.dbf"}},
        {DateTime::fromDate(2010, 6, 1), {"mtl.dbf", "stacion.dbf", "operat.dbf", "parents.dbf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reception::requiredPackageFiles(c.dPS), c.required) << c.dPS.toDateText();
}

TEST(PackageChecks, DuplicatesOnlyWarnAndTheRunGoesOn)
{
    PackageFixture f;
    // The first two cases share ID 1 and history number 1001, and the third gets that number under
    // an ID of its own. The act must still list 1001 once.
    f.package["stacion.dbf"].rows = {localCase(1, march(20)), localCase(1, march(22)), localCase(3, march(25))};
    f.package["stacion.dbf"].rows[2]["NOMIB"] = "1001";
    f.package["mtl.dbf"].rows = {wardStay(1, 1, march(10), march(20)), wardStay(3, 1, march(15), march(25))};
    f.package.write(f.folder());
    auto ctx = f.packageContext();
    // The checks are called without the reception around them, so the test opens the act itself
    // and closes it before reading it back.
    ctx->act.create(f.dir / "act.txt");
    ASSERT_EQ(reception::packageChecks(*ctx), reception::StageResult::Continue);
    ctx->act.close();
    const auto body = readActLines(f.dir / "act.txt");
    const auto has = [&](const std::string& line) { return std::find(body.begin(), body.end(), line) != body.end(); };
    EXPECT_TRUE(has("Обнаружены двойные ID."));
    EXPECT_TRUE(has("В Н И М А Н И Е !  Обнаружены записи с одинаковым номером истории болезни. "
                    "Прием отчета будет Н Е В О З М О Ж Е Н."));
    EXPECT_TRUE(has("Номера историй болезни: 1001."));
    EXPECT_EQ(f.ui.acts().size(), 0u);
}

TEST(PackageChecks, LicenceDuplicatesOfTheHospitalAndTypeOnly)
{
    PackageFixture f;
    f.exec("insert into profil (tip_prof, name) values (3, 'Кардиология')");
    // Hospital 7 has two rows of type 1 that differ only in mz and still count as duplicates;
    // hospital 8 has two equal rows of type 2.
    for (const char* row : {"(7, 3, 1, 1, 0)", "(7, 3, 1, 3, 0)", "(8, 3, 2, 1, 0)", "(8, 3, 2, 1, 0)"})
        f.exec(std::string("insert into pass_lpu (lpu_code, prof_code, tip_stac, mz, vozrast) values ") + row);
    struct Case {
        std::int64_t lpu;
        common::StacType type;
        bool duplicates;
    };
    // Each hospital is asked about both types. A check that ignored the hospital would report 7
    // with day care because of 8's rows, and one that ignored the type would report it because of
    // 7's own.
    for (const Case c : {Case{7, common::StacType::RoundTheClock, true}, Case{7, common::StacType::DayPolyclinic, false},
                         Case{8, common::StacType::RoundTheClock, false}, Case{8, common::StacType::DayPolyclinic, true}}) {
        f.request.curLpuId = c.lpu;
        f.request.stacType = c.type;
        auto ctx = f.packageContext();
        db::Transaction tr(*f.dm.ibdb());
        // The context holds only a pointer, so the transaction must live until checkLicences()
        // returns.
        ctx->ibtr = &tr;
        ctx->act.create(f.dir / "act.txt");
        // Preset to the opposite of the expected value, so the test passes only if the check
        // writes the flag both when it finds duplicates and when it finds none.
        f.run.checks.licenceDuplicates = !c.duplicates;
        reception::checkLicences(*ctx);
        EXPECT_EQ(f.run.checks.licenceDuplicates, c.duplicates) << c.lpu << " " << static_cast<int>(c.type);
    }
    f.ui.verify(); // no licence ends soon: no box
}
