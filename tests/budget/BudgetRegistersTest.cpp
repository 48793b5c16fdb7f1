// The budget registers of a forming run: the summary register and the bed
// profiles from the installation's templates, read back by a reader of
// their own; what an old register or a missing template leaves; the run's
// end when no office starts; the short names of the signatories.
#include "BudgetFixture.h"
#include "budget/BudgetRegisters.h"
#include "common/RunAborted.h"
#include "common/RunRecord.h"
#include "common/SettingKeys.h"
#include "platform/db/Firebird.h"
#include "platform/office/OfficeError.h"
#include "platform/os/Executable.h"
#include "platform/os/FileNames.h"
#include "reception/RunTransaction.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace quorin;
using namespace quorin::test;
namespace fs = std::filesystem;

namespace {

struct RegistersFixture : BudgetFixture {
    fs::path templates = dir / "templates";

    RegistersFixture()
    {
        fs::create_directories(templates);
        dm.excelTemplateDir = templates.string();
        auto columns = std::make_shared<db::Columns>(
            std::vector<std::string>{"ID", "NAME", "FNAME", "ADR", "PHONE_GLV", "P_C", "BANK", "INN", "KPP", "BIKBANK",
                                     "GL_VR", "GL_BX"});
        request.hospital = db::Row(columns, std::vector<db::Value>{7, " ГБ1 ", " ГБУЗ Городская больница №1 ",
                                                                   "г. Курган, ул. Ленина, 1", "41-00-00",
                                                                   "40102810000000000001", "Отделение Курган",
                                                                   "4501000001", "450101001", "043735001",
                                                                   "Иванов Иван Иванович", "Петрова А.С."});
        exec("insert into vidir (id, address, phone, p_c, bank, inn, kpp, bikbank) values "
             "(1, 'не тот', '0', '0', 'не тот', '0', '0', '0')");
        exec("insert into vidir (id, address, phone, p_c, bank, inn, kpp, bikbank) values "
             "(4, ' г. Курган, ул. Томина, 3 ', '42-00-00', '40102810000000000002', 'ГРКЦ', '4501000002', "
             "'450102001', '043735002')");
    }

    std::vector<std::string> act; // what the stage wrote into its act

    // A forming run of one case whose stages between its load and its
    // registers stand aside, with the templates of both registers.
    void formingWithRegisters()
    {
        addCase(1);
        writeWorkbook(templates / "sfakt.xls", {});
        writeWorkbook(templates / "profils.xls", {});
        const auto quiet = [](budget::BudgetRun&) {};
        stages.checks = quiet;
        stages.admissibleChecks = quiet;
        stages.costRun = quiet;
        stages.reconciliation = quiet;
        stages.registers = [](budget::BudgetRun& run) {
            auto stage = budget::registersStageOf(run);
            return budget::budgetRegisters(stage, {{}, &sharedOffice()});
        };
    }
    // The hospital's workbooks of the package.
    void packageWorkbooks()
    {
        writeFile(folder() / "SFAKT1.XLS", "счёт ЛПУ: 1005164.10");
        writeFile(folder() / "profils1.xls", "профили ЛПУ");
        writeFile(folder() / "sreestr1.xls", "реестр ЛПУ");
    }

    // The stage alone, in a transaction of the run's kind, writing in the
    // test binary's office and into an act of its own; then, as at the run's
    // normal end, its registers take the place of the package's workbooks.
    reception::StageResult registers()
    {
        auto ctx = packageContext();
        ctx->act.create(dir / "act.txt");
        reception::RunTransaction transaction(*ctx);
        budget::BudgetRun run{*ctx, stages, {}};
        auto stage = budget::registersStageOf(run);
        const auto result = budget::budgetRegisters(stage, {{}, &sharedOffice()});
        ctx->act.close();
        act = readActLines(dir / "act.txt");
        run.state.registerFiles.install();
        run.state.registerFiles.finish();
        return result;
    }
};

// The rectangle of the cells with a thin line on each side ("A16:I17"),
// "none" when there are none, "scattered" when they do not fill one.
std::string framedCells(const XlsSheet& sheet)
{
    std::vector<office::CellAddress> framed;
    for (const auto& [name, cell] : sheet.cells)
        if (cell.left == 1 && cell.top == 1 && cell.bottom == 1 && cell.right == 1)
            framed.push_back(office::cellAddress(name));
        else if (cell.left || cell.top || cell.bottom || cell.right)
            return "scattered";
    if (framed.empty())
        return "none";
    office::CellRange spanned = office::cellRange(framed.front(), framed.front());
    for (const auto& at : framed) {
        spanned.firstRow = std::min(spanned.firstRow, at.row);
        spanned.lastRow = std::max(spanned.lastRow, at.row);
        spanned.firstColumn = std::min(spanned.firstColumn, at.column);
        spanned.lastColumn = std::max(spanned.lastColumn, at.column);
    }
    if (static_cast<std::size_t>(spanned.rowCount() * spanned.columnCount()) != framed.size())
        return "scattered";
    return office::rangeName(spanned);
}

} // namespace

TEST(BudgetRegisters, AtHomeTheSummaryAndTheBedProfilesComeFromTheTemplatesAndReplaceTheirWorkbooks)
{
    RegistersFixture f;
    f.request.stacType = common::StacType::AtHome;
    f.run.exchange.curRepn = 5;
    f.iniFile->writeText(common::settingsSection, common::settingKey::healthDirectorate, "Департамент здравоохранения");
    writeWorkbook(f.templates / "SFAKT.XLS", {{15, 1, "Период"}, {15, 3, "Койко-дни"}});
    writeWorkbook(f.templates / "Profils.xls", {{6, 1, "Профиль"}});
    for (const char* old : {"sfakt3.xls", "PROFILS3.xls", "Sreestr3.xls", "SREESTR3.XLS"})
        writeFile(f.folder() / old, "старый");
    f.exec("insert into profil (tip_prof, name) values (3, ' Терапия ')");
    // Case, socium, stay: PR_OMS, OPLAT, KD, KDOMS, OCNCOST, DOPCOST. The
    // registers take the costs of the cost run (OCNCOST), not COST_SF; the
    // invoice shows their total in whole kopecks.
    struct Stay {
        int idIll;
        const char* socium; // nullptr: none
        const char* prOms;
        int oplat, kd, kdoms;
        const char* ocncost;
        const char* dopcost;
    };
    const Stay stays[] = {
        {1, "05", "3", 2, 11, 10, "1000.2561", "0"},
        {2, "02", "3", 2, 10, 10, "234.25", "0"},
        {3, nullptr, "7", 2, 5, 5, "8766", "null"}, // a profile without a name
        {4, "05", "null", 2, 1, 0, "0", "0"},       // no profile at all
        {5, "05", "3", 1, 9, 9, "999", "1"},        // not budget
    };
    for (const Stay& s : stays) {
        const std::string id = std::to_string(s.idIll);
        f.exec("insert into stacion (id_ill, repn, socium) values (" + id + ", 5, " +
               (s.socium ? "'" + std::string(s.socium) + "'" : "null") + ")");
        f.exec("insert into mtl (id, id_ill, repn, pr_oms, oplat, kd, kdoms, ocncost, dopcost, cost_sf) values (" + id +
               ", " + id + ", 5, " + s.prOms + ", " + std::to_string(s.oplat) + ", " + std::to_string(s.kd) + ", " +
               std::to_string(s.kdoms) + ", " + s.ocncost + ", " + s.dopcost + ", 1)");
    }

    EXPECT_EQ(f.registers(), reception::StageResult::Continue);

    const XlsSheet sfakt = readXlsIndependently(f.folder() / "Sfakt3.xls");
    const std::map<std::string, std::string> expected = {
        {"A1", "Сводный реестр № _____ от  ___________"},
        {"B3", "ГБУЗ Городская больница №1 (дневной стационар на дому)"},
        {"B4", "г. Курган, ул. Ленина, 1, тел. 41-00-00"},
        {"B5", "40102810000000000001 Отделение Курган"},
        {"B6", "4501000001/450101001"},
        {"B7", "043735001"},
        {"B9", "Департамент здравоохранения"},
        {"B10", "г. Курган, ул. Томина, 3, тел. 42-00-00"},
        {"B11", "40102810000000000002 ГРКЦ"},
        {"B12", "4501000002/450102001"},
        {"B13", "043735002"},
        {"A15", "Период"},
        {"A16", "Оказанная медицинская помощь с 01.03.2021 по 31.03.2021"},
        {"C16", "25"},
        {"E16", "18"},
        {"I16", "10000.51"},
        {"A17", "ВСЕГО"},
        {"C17", "25"},
        {"I17", "10000.51"},
        {"A19", "Руководитель"},
        {"B19", "Иванов И.И."},
        {"E19", "Главный бухгалтер"},
        {"I19", "Петрова А.С."},
        {"A21", "М.П."},
    };
    for (const auto& [cell, value] : expected)
        EXPECT_EQ(sfakt.cell(cell).value, value) << cell;
    EXPECT_EQ(framedCells(sfakt), "A16:I17");

    const XlsSheet profils = readXlsIndependently(f.folder() / "Profils3.xls");
    EXPECT_EQ(profils.cell("A1").value, "Реестр коек по профилю с 01.03.2021 по 31.03.2021");
    EXPECT_EQ(profils.cell("A3").value, "ГБ1 (дневной стационар на дому)");
    EXPECT_EQ(profils.cell("A6").value, "Профиль");
    const std::vector<std::vector<std::string>> rows = {
        {"", "1", "0", "0", "0", "0", "1", "1"},
        {"Терапия", "21", "20", "1234.51", "1234.51", "0", "2", "1"},
        {"", "5", "5", "8766", "8766", "0", "1", "0"},
        {"Итого:", "27", "25", "10000.51", "10000.51", "0", "4", "2"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 8; ++c) {
            const std::string name = office::cellName({7 + static_cast<int>(r), c + 1});
            EXPECT_EQ(profils.cell(name).value, rows[r][static_cast<std::size_t>(c)]) << name;
        }
    EXPECT_EQ(framedCells(profils), "A7:H10");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(f.folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Profils3.xls", "SREESTR3.XLS", "Sfakt3.xls", "Sreestr3.xls"}));
    EXPECT_EQ(f.ui.progress().text, "Формирование реестра пролеченных больных...");
    EXPECT_EQ(f.ui.progress().maximum, 3);
    EXPECT_EQ(f.ui.progress().position, 0);
}

TEST(BudgetRegisters, AMissingTemplateIsNamedItsWorkbookStaysAndTheOtherIsStillMade)
{
    RegistersFixture f;
    f.run.exchange.curRepn = 5;
    writeWorkbook(f.templates / "profils.xls", {});
    writeFile(f.folder() / "Sfakt1.xls", "старый");
    const std::string missing = "Не найден шаблон sfakt.xls в папке " + f.templates.string() +
                                ". Папку шаблонов задаёт ключ ExcelPath файла Quorin.ini в папке программы " +
                                os::executablePath().parent_path().string() + ".";
    f.ui.expectMessage(missing);

    EXPECT_EQ(f.registers(), reception::StageResult::Continue);

    f.ui.verify();
    // The act says which register the run's end leaves without one.
    EXPECT_EQ(f.act, (std::vector<std::string>{"Реестр Sfakt1.xls не сформирован. " + missing}));
    // No register takes its place: the package's workbook stays.
    EXPECT_EQ(readFile(f.folder() / "Sfakt1.xls"), "старый");
    // A registry without budget stays: the total row alone, at row 7.
    const XlsSheet profils = readXlsIndependently(f.folder() / "Profils1.xls");
    EXPECT_EQ(profils.cell("A3").value, "ГБ1 (стационарная медицинская помощь)");
    EXPECT_EQ(profils.cell("A7").value, "Итого:");
    EXPECT_EQ(profils.cell("D7").value, "0");
    EXPECT_EQ(profils.cell("H7").value, "0");
    EXPECT_EQ(framedCells(profils), "A7:H7");
    EXPECT_EQ(profils.cell("A8").value, "");
}

// A template the office reads as text ends the run with words a clerk can
// act on, not the office's import filter.
TEST(BudgetRegisters, ADamagedTemplateIsSaidSoWithTheSettingOfTheTemplateFolder)
{
    RegistersFixture f;
    f.run.exchange.curRepn = 5;
    writeFile(f.templates / "sfakt.xls", "не книга\n");
    writeWorkbook(f.templates / "profils.xls", {});
    try {
        f.registers();
        ADD_FAILURE() << "the registers were made";
    } catch (const office::OfficeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Шаблон sfakt.xls в папке " + f.templates.string() +
                      " повреждён: он не открывается как книга Excel. Папку шаблонов задаёт ключ ExcelPath файла "
                      "Quorin.ini в папке программы " +
                      os::executablePath().parent_path().string() + ".");
    }
    f.ui.verify();
}

TEST(BudgetRegisters, ATemplateFolderNotSetIsSaidSoWithTheSettingThatSetsIt)
{
    RegistersFixture f;
    f.run.exchange.curRepn = 5;
    f.dm.excelTemplateDir.clear();
    const std::string setting = ": папка шаблонов не указана. Её задаёт ключ ExcelPath файла Quorin.ini в папке "
                                "программы " + os::executablePath().parent_path().string() + ".";
    f.ui.expectMessage("Не найден шаблон sfakt.xls" + setting).expectMessage("Не найден шаблон profils.xls" + setting);
    EXPECT_EQ(f.registers(), reception::StageResult::Continue);
    f.ui.verify();
    EXPECT_EQ(f.act, (std::vector<std::string>{"Реестр Sfakt1.xls не сформирован. Не найден шаблон sfakt.xls" + setting,
                                               "Реестр Profils1.xls не сформирован. Не найден шаблон profils.xls" +
                                                   setting}));
    EXPECT_TRUE(fs::is_empty(f.folder()));
}

TEST(BudgetRegisters, WithoutAnOfficeTheFormingRunEndsWithTheActAsWrittenAndNothingUncommitted)
{
    BudgetFixture f;
    f.addCase(1);
    f.package.write(f.folder(), {"otpusk.dbf"});
    const auto quiet = [](budget::BudgetRun&) {};
    f.stages.expiringLicences = quiet;
    f.stages.dbfCheckTables = quiet;
    f.stages.load = quiet;
    f.stages.checks = quiet;
    f.stages.admissibleChecks = quiet;
    f.stages.reconciliation = quiet;
    f.stages.costRun = [](budget::BudgetRun& run) {
        db::Statement(run.ctx.expertise(), "insert into reports (repn, inogor) values (1, '0')", "реестр").execute();
        run.ctx.act.writeLine("стоимость рассчитана");
        run.ctx.ui.showProgress(ui::ProgressCaption::Forming);
    };
    f.stages.registers = [](budget::BudgetRun& run) {
        office::OfficeOptions options;
        options.soffice = "/nonexistent/soffice";
        auto stage = budget::registersStageOf(run);
        return budget::budgetRegisters(stage, {options, nullptr});
    };
    f.ui.expectMessage("Выгрузка в Excel не возможна!");
    auto ctx = f.packageContext();

    budget::receiveBudgetReport(*ctx, f.stages);

    f.ui.verify();
    EXPECT_EQ(f.ui.messages().back().request.caption, "Ошибка!");
    EXPECT_EQ(f.ui.messages().back().request.icon, ui::MessageIcon::Error);
    EXPECT_FALSE(ctx->act.isOpen());
    EXPECT_EQ(f.actBody(), (std::vector<std::string>{"стоимость рассчитана", "Выгрузка в Excel не возможна!"}));
    EXPECT_FALSE(f.actHasBanner());
    EXPECT_TRUE(f.ui.acts().empty());
    EXPECT_EQ(f.ui.beeps(), 0);
    EXPECT_FALSE(fs::exists(f.folder() / "Бюджет"));
    EXPECT_FALSE(f.ui.progress().visible);
    EXPECT_EQ(f.ui.journal().back(), "main.restore");
    EXPECT_EQ(f.count("select count(*) from reports"), 0);
}

// Every file under the folder (or, not `deep`, in it) with its size and a
// hash of its bytes, but the act the run writes beside the package.
std::map<std::string, std::string> folderBytes(const fs::path& folder, const fs::path& act, bool deep = true)
{
    std::map<std::string, std::string> files;
    const auto add = [&](const fs::directory_entry& entry) {
        if (entry.path() == act)
            return;
        std::string what = "<folder>";
        if (entry.is_regular_file()) {
            const std::string bytes = readFile(entry.path());
            what = std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
        }
        files[fs::relative(entry.path(), folder).string()] = what;
    };
    if (deep)
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            add(entry);
    else
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                add(entry);
    return files;
}

// A forming run that ends in its registers leaves the package folder as it
// was, byte for byte, but for its act; one that ends after they took the
// package's workbooks' place (archived with the package's copies and the
// act) puts the workbooks back. No register of the registry it removed is
// left anywhere, and the act's removal line says so.
TEST(BudgetRegisters, AFormingRunThatEndsEarlyLeavesThePackageFolderAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(RegistersFixture&)> spoil;
        bool stop;        // a stop of the user, else an error
        std::string tail; // what the removal line says of the workbooks
        bool archived = false; // the end came after the archive
    };
    const Case cases[] = {
        {"a profils.xls template that cannot be read",
         [](RegistersFixture& f) { writeFile(f.templates / "profils.xls", "не книга\n"); }, false,
         "Реестр Sfakt1.xls, записанный по удалённому реестру, удалён, книги пакета остались на месте."},
        {"a stop at the bed-profile register",
         [](RegistersFixture& f) {
             f.ui.onProcessMessages([&f] {
                 if (f.ui.progress().text == "Формирование реестра профилей коек...")
                     throw common::RunAborted();
             });
             f.ui.expectMessage("Приём не завершён");
         },
         true, "Реестр Sfakt1.xls, записанный по удалённому реестру, удалён, книги пакета остались на месте."},
        {"a failure once the registers took the workbooks' place",
         [](RegistersFixture& f) {
             // The archive's update of the act's place fails.
             f.exec("create exception no_archive 'архив не записан'");
             f.exec("create trigger no_archive for reports before update as begin "
                    "if (new.file_osh containing 'Бюджет') then exception no_archive; end");
         },
         false,
         "Реестры Sfakt1.xls, Profils1.xls, записанные по удалённому реестру, удалены, книги пакета "
         "SFAKT1.XLS, profils1.xls, sreestr1.xls возвращены на место.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistersFixture f;
        f.formingWithRegisters();
        c.spoil(f);
        f.package.write(f.folder(), {"otpusk.dbf"});
        f.packageWorkbooks();
        const auto before = folderBytes(f.folder(), {}, !c.archived);

        auto ctx = f.packageContext();
        try {
            budget::receiveBudgetReport(*ctx, f.stages);
            ADD_FAILURE() << "the run ended normally";
        } catch (const common::RunAborted&) {
            EXPECT_TRUE(c.stop);
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.stop) << e.what();
        }
        f.ui.verify();

        EXPECT_EQ(folderBytes(f.folder(), ctx->act.path(), !c.archived), before);
        for (const char* name : {"Sfakt1.xls", "Profils1.xls"})
            EXPECT_FALSE(os::findFileCaseInsensitive(f.folder() / "Бюджет", name)) << name;
        const auto act = readActLines(ctx->act.path());
        ASSERT_FALSE(act.empty());
        EXPECT_EQ(act.back(), "Приём не завершён, его реестры удалены: 1. " + c.tail);
        EXPECT_EQ(f.count("select count(*) from reports"), 0);
    }
}

// The normal end: the registers go to the archive in the place of the
// package's workbooks, which go; the register no register replaces goes to
// the archive too, and nothing stays in the work folder.
TEST(BudgetRegisters, AtAFormingRunsEndItsRegistersReplaceThePackagesWorkbooks)
{
    RegistersFixture f;
    f.formingWithRegisters();
    f.package.write(f.folder(), {"otpusk.dbf"});
    f.packageWorkbooks();
    auto ctx = f.packageContext();
    budget::receiveBudgetReport(*ctx, f.stages);
    f.ui.verify();

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(f.folder()))
        if (entry.path().extension() != ".dbf")
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Бюджет"});
    EXPECT_EQ(readXlsIndependently(f.folder() / "Бюджет" / "Sfakt1.xls").cell("A17").value, "ВСЕГО");
    EXPECT_EQ(readXlsIndependently(f.folder() / "Бюджет" / "Profils1.xls").cell("A1").value,
              "Реестр коек по профилю с 01.03.2021 по 31.03.2021");
    EXPECT_EQ(readFile(f.folder() / "Бюджет" / "sreestr1.xls"), "реестр ЛПУ");
    EXPECT_EQ(f.count("select count(*) from reports"), 1);
}

// At the normal end the registers take the place of the package's
// workbooks; an early end after that puts the workbooks back byte for byte,
// and deletes the registers wherever the archive took them.
TEST(BudgetRegisters, AnEarlyEndPutsThePackagesWorkbooksBackAndDeletesTheRegisters)
{
    TempDir dir;
    const fs::path folder = dir / "registry";
    const std::map<std::string, std::string> package = {
        {"Sfakt2.xls", "счёт ЛПУ"}, {"profils2.xls", "профили ЛПУ"}, {"SREESTR2.XLS", "реестр ЛПУ"},
        {"sfakt1.xls", "другой тип"}, {"mtl.dbf", "mtl"}};
    fs::create_directories(folder);
    for (const auto& [name, bytes] : package)
        writeFile(folder / name, bytes);
    const auto before = folderBytes(folder, {});

    budget::RegisterFiles files;
    files.begin(folder, "2", 5);
    for (const char* name : {"Sfakt2.xls", "Profils2.xls"}) {
        writeFile(files.draft(name), std::string("реестр фонда ") + name);
        files.written(name);
    }
    files.install();
    EXPECT_EQ(readFile(folder / "Sfakt2.xls"), "реестр фонда Sfakt2.xls");
    EXPECT_EQ(readFile(folder / "Profils2.xls"), "реестр фонда Profils2.xls");
    EXPECT_FALSE(fs::exists(folder / "profils2.xls"));
    EXPECT_TRUE(fs::exists(folder / "SREESTR2.XLS"));
    fs::create_directories(folder / "Бюджет");
    fs::rename(folder / "Sfakt2.xls", folder / "Бюджет" / "Sfakt2.xls");
    files.moved(folder / "Sfakt2.xls", folder / "Бюджет" / "Sfakt2.xls");

    EXPECT_EQ(files.undo(), "Реестры Sfakt2.xls, Profils2.xls, записанные по удалённому реестру, удалены, книги "
                            "пакета Sfakt2.xls, profils2.xls возвращены на место.");
    fs::remove(folder / "Бюджет");
    EXPECT_EQ(folderBytes(folder, {}), before);
    EXPECT_EQ(files.undo(), "") << "once";
}

// A forming killed once its register took the place of the package's
// workbook, then the next budget run in the folder, by what became of the
// killed run's registry: gone, the workbook comes back and the register goes,
// and the act says so; kept, the workbook set aside goes as at the forming's
// end; noted by a run that goes on (another workstation's), nothing moves.
TEST(BudgetRegisters, TheNextRunPutsRightWhatAKilledFormingLeftByWhatBecameOfItsRegistry)
{
    enum class Fate { Gone, Kept, Noted };
    for (const Fate fate : {Fate::Gone, Fate::Kept, Fate::Noted}) {
        SCOPED_TRACE(static_cast<int>(fate));
        BudgetFixture f;
        f.addCase(1);
        writeFile(f.folder() / "sfakt1.xls", "счёт ЛПУ");
        budget::RegisterFiles killed;
        killed.begin(f.folder(), "1", 40);
        writeFile(killed.draft("Sfakt1.xls"), "реестр фонда");
        killed.written("Sfakt1.xls");
        killed.install(); // and neither finish() nor undo()
        if (fate != Fate::Gone)
            f.exec("insert into reports (repn, inogor) values (40, '0')");
        auto elsewhere = db::firebirdConnection({f.dbPath.string(), "SYSDBA", "", 1});
        elsewhere->connect();
        std::optional<common::RunRecord> live;
        if (fate == Fate::Noted) {
            live.emplace(*elsewhere);
            db::Transaction t(*elsewhere);
            live->note(t, 40);
            t.commit();
        }

        f.stages.checks = [](budget::BudgetRun&) { throw common::RunAborted(); };
        f.ui.expectMessage("Приём не завершён");
        EXPECT_THROW(f.receive(), common::RunAborted);
        f.ui.verify();

        const fs::path aside = f.folder() / "temp" / "Книги пакета";
        const auto act = readActLines(f.run.act.actFilePath);
        const std::string line = "Реестр Sfakt1.xls, записанный по удалённому реестру, удалён, книги пакета "
                                 "sfakt1.xls возвращены на место.";
        EXPECT_EQ(std::count(act.begin(), act.end(), line), fate == Fate::Gone ? 1 : 0);
        EXPECT_EQ(fs::exists(f.folder() / "sfakt1.xls"), fate == Fate::Gone);
        EXPECT_EQ(fs::exists(f.folder() / "Sfakt1.xls"), fate != Fate::Gone);
        EXPECT_EQ(fs::exists(aside / "sfakt1.xls"), fate == Fate::Noted);
        if (fate == Fate::Gone) {
            EXPECT_EQ(readFile(f.folder() / "sfakt1.xls"), "счёт ЛПУ");
        }
        EXPECT_EQ(fs::exists(aside), fate == Fate::Noted);
    }
}

TEST(BudgetRegisters, ASignatoryIsWrittenAsSurnameAndInitials)
{
    const std::pair<const char*, const char*> names[] = {
        {"Иванов Иван Иванович", "Иванов И.И."},
        {"  Иванов Иван Иванович ", "Иванов И.И."},
        {"Иванов И.И.", "Иванов И.И."},
        {"Петрова А. С.", "Петрова А. С."},
        {"Иванов Иван", "Иванов И.И."},
        {"Иванов", "И.И."},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [full, shortName] : names)
        EXPECT_EQ(budget::shortSignatoryName(full), shortName) << full;
}
