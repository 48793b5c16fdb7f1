/*
 * Drives the main window through its widgets over a fixture that supplies a scratch folder, a
 * settings file, a database and a scripted user interface. A test writes the settings read at the
 * start before createWindow(), registers an expected message before the action that raises it, and
 * calls ui.verify() after it. Runs started by the buttons are caught by hooks on the window, which
 * see the request the window has built and can change it, fail, or pass it on to the real
 * reception. The outcome is then read from the window's state, the settings file, the database and
 * the recorded messages.
 */
#include "shell/forms/TfmQuorin.h"

#include "MainWindowFixture.h"
#include "XmlPackage.h"
#include "common/RunAborted.h"
#include "common/TextUtils.h"
#include "platform/os/RegistryStore.h"
#include "platform/text/Codepage.h"
#include "shell/MainWindowRules.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/HospitalGrid.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHelpEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace quorin;
using namespace quorin::shell;
using quorin::common::Mode;
using quorin::common::PaymentKind;
using quorin::common::Role;
using quorin::common::StacType;
using quorin::test::MainWindowTest;
using quorin::test::readFile;
using quorin::test::writeFile;

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

// Reads through the model, not the painted view, so it works on a window that was never shown.
std::string cell(TfmQuorin& w, int row, int column)
{
    return str(w.DBGrid1->model()->index(row, column).data().toString());
}

// The window takes its current hospital from the grid's current row, so this is how the tests
// choose one.
void selectRow(TfmQuorin& w, int row)
{
    w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(row, 0));
}

// Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
// helper emits it by hand; without that the window's handler would not run.
void choosePayKind(TfmQuorin& w, int index)
{
    w.cbVidOp->setCurrentIndex(index);
    emit w.cbVidOp->activated(index);
}

// The index counts from 0, so 3 is April. The signal is emitted by hand for the same reason as in
// choosePayKind.
void chooseMonth(TfmQuorin& w, int index)
{
    w.cbMonth->setCurrentIndex(index);
    emit w.cbMonth->activated(index);
}

} // namespace

TEST_F(MainWindowTest, StartInAnEmptyFolderWritesTheSettingsAndComesUpAsAHospital)
{
    // An expectation holds a part of the message, not the whole text, so it must be a part that
    // tells this message from others.
    ui.expectMessage("IBDBase"); // no expertise database is named yet
    auto& w = createWindow(false);
    ui.verify();
    EXPECT_EQ(ui.messages()[0].request.icon, ui::MessageIcon::Error);

    // The settings file is stored in Windows-1251 with CR LF line ends, so its bytes are converted
    // before the search, and the search includes the line end to rule out a longer path.
    const std::string ini = text::fromCp1251(readFile(dir / "quorin.ini"));
    EXPECT_NE(ini.find("PrevPath=" + dir.path().string() + "\r\n"), std::string::npos);
    EXPECT_EQ(w.dlb->directory().toStdString(), dir.path().string());

    // The role steps ran before the list failed: a hospital's buttons.
    EXPECT_FALSE(w.bbQuorin->isHidden());
    EXPECT_TRUE(w.obQuorin->isHidden());
    EXPECT_TRUE(w.rgps->isEnabled());
    EXPECT_EQ(w.state().choices.role, Role::Hospital);
    EXPECT_FALSE(dm.actsDbOn);
    EXPECT_EQ(w.cbVidOp->count(), 7);
    // The steps after the list did not run.
    EXPECT_EQ(str(w.windowTitle()), mainWindowCaption);
    EXPECT_FALSE(w.state().formCreated);
    EXPECT_FALSE(fs::exists(dir / "registry.ini"));
    // What later handlers use is there all the same.
    ASSERT_TRUE(w.state().iniFile);
    w.state().markedLpus.add(5);
    EXPECT_TRUE(w.state().markedLpus.contains(5));

    // A run needs a hospital: the main button says so, once the choices are saved.
    ui.expectMessage("Не выбрано ЛПУ");
    w.rgpsItems[1]->click();
    w.bbQuorin->click();
    ui.verify();
    // PrevMode is the index of the mode button, so "1" is the second one, clicked above. The file
    // is opened afresh, which shows that the choice reached the disk although the run was refused.
    EXPECT_EQ(os::IniFile(dir / "quorin.ini").readText("Options", "PrevMode", ""), "1");
}

TEST_F(MainWindowTest, StartReadsTheSettingsOpensTheListAndRecordsTheStart)
{
    createDatabase();
    setting("Who_Detail", "2");
    // PrevLPU is a hospital's ID, not a row: ID 2 is expected on row 1 below.
    setting("PrevLPU", "2");
    // PrevTS counts from 1, so "2" checks rgStacItems[1]; PrevMode, by contrast, counts from 0.
    setting("PrevTS", "2");
    setting("FbPassword", "Пароль-9931");
    auto& w = createWindow(false);
    ui.verify();

    const auto& state = w.state();
    EXPECT_TRUE(state.formCreated);
    // createWindow(false) leaves the year at today's, while the tests that call createWindow() get
    // runs for 2024.
    EXPECT_EQ(w.seYear->value(), QDate::currentDate().year());
    EXPECT_EQ(w.deDQuorin->date(), QDate::currentDate());
    EXPECT_EQ(w.cbMonth->currentIndex(), 2);
    EXPECT_TRUE(w.rgStacItems[1]->isChecked());
    EXPECT_TRUE(w.ch_OperAnaliz->isHidden()); // not round-the-clock
    EXPECT_EQ(str(w.lbase->text()), dbPath.string());
    EXPECT_EQ(w.flb->mask().toStdString(), fileListMask);

    // The hospital of the last run is the current row.
    ASSERT_EQ(state.hospitals.size(), 3u);
    ASSERT_NE(state.hospitalRow(), nullptr);
    EXPECT_EQ((*state.hospitalRow())["ID"].toInt(), 2);
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 1);

    EXPECT_NE(str(w.windowTitle()).find(" (v." + dm.programVersion + " от "), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the line begins with this text; what follows is left open.
    EXPECT_EQ(dm.versionLine.rfind("Версия Quorin, на которой сформирован данный отчет: v." + dm.programVersion, 0), 0u);

    // The fund's controls.
    EXPECT_FALSE(w.btnUPL->isHidden());
    EXPECT_FALSE(w.cbMest->isHidden());
    EXPECT_TRUE(state.multiSelect);
    EXPECT_EQ(str(w.DBGrid1->toolTip()), "DoubleClick Для выбора нескольких ЛПУ");

    // The start is recorded, the password nowhere.
    auto key = os::RegistryKey::open(dir / "registry.ini", os::quorinRegistryKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("DataBase"), dbPath.string());
    EXPECT_TRUE(key->readString("PATH").has_value());
    EXPECT_EQ(readFile(dir / "registry.ini").find("Пароль-9931"), std::string::npos);
}

TEST_F(MainWindowTest, TheRoleSettingDecidesWhichRunButtonIsOffered)
{
    struct Case { const char* who; bool mainButton; };
    // The two values differ only in letter case: "lpu" offers bbQuorin and leaves the modes
    // enabled, "LPU" offers obQuorin and disables them. A comparison that ignored case would break
    // the second.
    for (const Case c : {Case{"lpu", true}, Case{"LPU", false}}) {
        SCOPED_TRACE(c.who);
        createDatabase();
        setting("who", c.who);
        auto& w = createWindow(false);
        ui.verify();
        EXPECT_EQ(w.bbQuorin->isHidden(), !c.mainButton);
        EXPECT_EQ(w.obQuorin->isHidden(), c.mainButton);
        EXPECT_EQ(w.rgps->isEnabled(), c.mainButton);
        EXPECT_EQ(w.state().choices.mainButtonOffered, c.mainButton);
        // Not the fund: its batch controls go.
        EXPECT_TRUE(w.btnUPL->isHidden());
        EXPECT_FALSE(w.state().multiSelect);
        // The order matters: the window goes while the connections it uses still exist, then they
        // are closed, and only then is the database file removed so that the next case can create
        // it anew. The settings file goes too, or values of one case would reach the next. The
        // reference `w` is dangling from here on.
        window.reset();
        dm.disconnectAll();
        fs::remove(dbPath);
        fs::remove(dir / "quorin.ini");
    }
}

TEST_F(MainWindowTest, AFailedConnectionNeverShowsThePassword)
{
    // The file does not exist, so the connection itself fails, which is the moment its parameters
    // could slip into the error text.
    setting("IBDBase", (dir / "нет.fdb").string());
    setting("FbPassword", "Пароль-9931");
    ui.expectMessage("нет.fdb");
    auto& w = createWindow(false);
    ui.verify();
    EXPECT_EQ(ui.messages()[0].request.text.find("Пароль-9931"), std::string::npos);
    EXPECT_TRUE(w.state().hospitals.empty());
    // Without a list there is no current row, and hospitalRow() is null, so its users have to
    // check it before reading a field.
    EXPECT_EQ(w.state().hospitalRow(), nullptr);
}

TEST_F(MainWindowTest, MarkingMenuAndReopeningTheListKeepsTheMarks)
{
    createDatabase();
    setting("Who_Detail", "2");
    auto& w = createWindow();
    auto& marks = w.state().markedLpus;

    // Hospital 1 has a registry not uploaded, 2 has its registry uploaded.
    EXPECT_EQ(cell(w, 0, 3), "+");
    EXPECT_EQ(cell(w, 1, 3), "V");
    EXPECT_EQ(cell(w, 2, 3), "");
    EXPECT_EQ(str(w.DBGrid1->model()->headerData(3, Qt::Horizontal).toString()), "M");

    w.N4->trigger(); // not uploaded, local half
    // Only hospital 1 has the "+" of a registry not uploaded, so it alone is marked. The marks are
    // a set of IDs kept as text, not of row numbers, which is why they can outlive a reopened
    // list.
    EXPECT_EQ(marks.ids(), (std::set<std::string>{"1"}));
    w.N1->trigger();
    EXPECT_EQ(marks.ids(), (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 2); // the walk ends on the last row
    // With all three hospitals already marked these two can add nothing; the count staying at 3
    // shows that they do not toggle or clear marks either.
    w.N3->trigger();
    w.N5->trigger();
    EXPECT_EQ(marks.size(), 3u);

    // Another month: the list is opened again, the marks and the hospital stay.
    chooseMonth(w, 3);
    EXPECT_EQ(cell(w, 0, 3), ""); // nothing accepted in April
    // currentHospital is a row index, not an ID: the walk over the list left it on row 2, which is
    // hospital 3.
    EXPECT_EQ(w.state().currentHospital, 2);
    EXPECT_EQ(marks.size(), 3u);

    // A double click toggles the current hospital.
    selectRow(w, 1);
    // The handler is called directly; it acts on the current row, so no mouse position is
    // involved. Hospital 2, on row 1, leaves the marks and comes back at the second call.
    w.DBGrid1DblClick();
    EXPECT_EQ(marks.ids(), (std::set<std::string>{"1", "3"}));
    w.DBGrid1DblClick();
    EXPECT_EQ(marks.size(), 3u);

    w.N2->trigger();
    EXPECT_TRUE(marks.empty());
    ui.verify();
}

TEST_F(MainWindowTest, AHospitalNeitherReopensTheListNorMarksByDoubleClick)
{
    createDatabase();
    auto& w = createWindow();
    selectRow(w, 2);
    chooseMonth(w, 5);
    EXPECT_EQ(w.state().currentHospital, 2); // not re-opened
    // The combo box index 5 becomes month 6: the choices count months from 1.
    EXPECT_EQ(w.state().choices.month, 6);
    w.DBGrid1DblClick();
    EXPECT_TRUE(w.state().markedLpus.empty());
    // In the fund role the same cell shows "+" for this hospital with the same data, so the column
    // stays empty because of the role and not for want of a registry.
    EXPECT_EQ(cell(w, 0, 3), ""); // no marks in the hospital role
    ui.verify();
}

TEST_F(MainWindowTest, HighTechCareIsRoundTheClockUntilAnotherKindIsChosen)
{
    createDatabase();
    auto& w = createWindow();
    // Another kind of stay is chosen first, so that round-the-clock below is a change made by the
    // payment kind and not the value the window started with.
    w.rgStacItems[2]->click(); // at home
    EXPECT_EQ(w.state().choices.stacType, StacType::AtHome);

    choosePayKind(w, 5); // "ВМП"
    EXPECT_EQ(str(w.cbVidOp->currentText()), "ВМП");
    EXPECT_TRUE(w.rgStacItems[0]->isChecked());
    EXPECT_EQ(w.state().choices.stacType, StacType::RoundTheClock);
    EXPECT_EQ(w.state().choices.payKind, PaymentKind::Vmp);
    EXPECT_FALSE(w.rgStac->isEnabled());
    // Hidden although the stay is now round-the-clock: the payment kind decides here as well as
    // the stay.
    EXPECT_TRUE(w.ch_OperAnaliz->isHidden());

    choosePayKind(w, 6); // "Реабилитация"
    EXPECT_TRUE(w.rgStac->isEnabled());
    EXPECT_FALSE(w.ch_OperAnaliz->isHidden());
    // Leaving "ВМП" unlocks the group but does not bring back the stay chosen before it: at home
    // was picked, round-the-clock remains.
    EXPECT_TRUE(w.rgStacItems[0]->isChecked());
    ui.verify();
}

TEST_F(MainWindowTest, FormingIsClosedToInsurers)
{
    struct Case { const char* whoDetail; bool enabledWhenForming; };
    // Only 2778 is refused, and only in the forming mode; the same user can still accept, so the
    // button's state depends on the role and the mode together.
    for (const Case c : {Case{"2778", false}, Case{"2", true}, Case{"1", true}}) {
        SCOPED_TRACE(c.whoDetail);
        createDatabase();
        setting("Who_Detail", c.whoDetail);
        // Starting in the forming mode tests the state set at the start; the clicks further down
        // test the same rule when the mode changes.
        setting("PrevMode", "1");
        auto& w = createWindow();
        EXPECT_TRUE(w.rgpsItems[1]->isChecked());
        EXPECT_EQ(str(w.bbQuorin->text()), "Сформировать");
        EXPECT_EQ(w.bbQuorin->isEnabled(), c.enabledWhenForming);

        w.rgpsItems[0]->click();
        EXPECT_EQ(str(w.bbQuorin->text()), "Принять");
        EXPECT_TRUE(w.bbQuorin->isEnabled());
        w.rgpsItems[1]->click();
        EXPECT_EQ(w.state().choices.mode, Mode::Form);
        EXPECT_EQ(w.bbQuorin->isEnabled(), c.enabledWhenForming);
        ui.verify();
        window.reset();
        dm.disconnectAll();
        fs::remove(dbPath);
        fs::remove(dir / "quorin.ini");
    }
}

TEST_F(MainWindowTest, FindFolderGoesToTheHospitalsRegistryFolder)
{
    createDatabase();
    setting("Who_Detail", "2");
    for (const char* root : {"reg/2024/03_2024/GB1", "reg2024/03_2024/GB1"})
        fs::create_directories(dir / root);
    auto& w = createWindow();
    selectRow(w, 0);

    struct Case { std::string repPath; std::string folder; };
    const std::string base = dir.path().string();
    // REPPATH is joined to the year exactly as written: ".../reg/" leads to "reg/2024" and
    // ".../reg" to "reg2024", two different folders that both exist here. A slash must therefore
    // be neither added nor dropped; only the outer spaces go.
    const Case cases[] = {
        {base + "/reg/", base + "/reg/2024/03_2024/GB1"},
        {base + "/reg", base + "/reg2024/03_2024/GB1"},
        {"  " + base + "/reg/  ", base + "/reg/2024/03_2024/GB1"}, // trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repPath);
        // Back to the base folder before each press, since the first and the third case end in the
        // same folder and a press that did nothing would otherwise pass.
        w.dlb->setDirectory(QString::fromStdString(base));
        setting("REPPATH", c.repPath); // read at each press
        w.bbGoDir->click();
        EXPECT_EQ(str(w.dlb->directory()), c.folder);
        EXPECT_EQ(w.state().choices.folder, c.folder);
    }

    // Another hospital has no folder there: the box, and the list stays.
    selectRow(w, 1);
    // The setting still holds the last case's value with its spaces, and the message shows it
    // trimmed. Hospital 2 changes only the last part of the path, from GB1 to GB2.
    ui.expectMessage("Не найдена папка " + base + "/reg/2024/03_2024/GB2\nКорень папок реестров \"" + base +
                     "/reg/\" задаёт ключ REPPATH файла настроек quorin.ini; за ним следуют год, месяц и папка ЛПУ.");
    w.bbGoDir->click();
    ui.verify();
    EXPECT_EQ(ui.messages().back().request.caption, "Ошибка");
    EXPECT_EQ(ui.messages().back().request.icon, ui::MessageIcon::Error);
    EXPECT_EQ(str(w.dlb->directory()), base + "/reg/2024/03_2024/GB1");
}

TEST_F(MainWindowTest, FileClicksShowTextsAndWorkbooksAndPrintWhatIsShown)
{
    createDatabase();
    const fs::path folder = dir / "реестр";
    fs::create_directories(folder);
    writeFile(folder / "АКТ.TXT", text::toCp1251("Акт приёма\r\nстрока 2\r\n"));
    writeFile(folder / "stacion.DBF", "x");
    writeFile(folder / "Отчёт.xls", "x");
    writeFile(folder / "pack.zip", "x");
    writeFile(folder / "readme.md", "x");
    auto& w = createWindow();
    std::vector<fs::path> previewed;
    // Replaces the reading of a workbook, so no office program is needed. It records each file
    // asked for and returns rows of cells, which the window puts into Ole1 by row and column.
    w.setWorkbookPreviewer([&](const fs::path& file) {
        previewed.push_back(file);
        return std::vector<std::vector<std::string>>{{"Итого", "15"}, {"", "ЛПУ"}};
    });
    ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(folder.string())));
    EXPECT_EQ(w.flb->count(), 4); // the mask leaves out readme.md
    // The clicks below aim at the rectangle of a list item, so the list has to be laid out on a
    // shown window.
    w.show();

    const auto click = [&](const char* name) {
        // An ASSERT needs a function returning void, which this lambda is; a failure leaves only
        // the lambda, and the test goes on.
        ASSERT_TRUE(w.flb->selectFile(QString::fromUtf8(name)));
        QTest::mouseClick(w.flb->viewport(), Qt::LeftButton, {},
                          w.flb->visualItemRect(w.flb->currentItem()).center());
    };
    click("АКТ.TXT");
    // The bytes come through as text, each CR LF turns into one line end, and the break after the
    // last line adds no empty line.
    EXPECT_EQ(str(w.re->toPlainText()), "Акт приёма\nстрока 2");
    EXPECT_TRUE(w.Ole1->isHidden());

    click("Отчёт.xls");
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0], folder / "Отчёт.xls");
    EXPECT_FALSE(w.Ole1->isHidden());
    // The preview is for reading only, so the table is shown but disabled.
    EXPECT_FALSE(w.Ole1->isEnabled());
    EXPECT_EQ(str(w.Ole1->item(0, 0)->text()), "Итого");
    EXPECT_EQ(str(w.Ole1->item(1, 1)->text()), "ЛПУ");

    // With the workbook shown, printing prints the workbook.
    std::vector<fs::path> printedWorkbooks;
    w.setExcelPrinter([&](const fs::path& file) { printedWorkbooks.push_back(file); });
    int printerDialogs = 0;
    const fs::path pdf = dir / "печать.pdf";
    // Takes the place of the printer dialog: the output is sent to a PDF file, and true tells the
    // window that the user agreed. The counter shows whether the window asked at all.
    w.setPrinterSetup([&](QPrinter& printer, QWidget*) {
        ++printerDialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return true;
    });
    w.BitBtn1->click();
    EXPECT_EQ(printedWorkbooks, (std::vector<fs::path>{folder / "Отчёт.xls"}));
    EXPECT_EQ(printerDialogs, 0);

    click("pack.zip");
    EXPECT_TRUE(w.Ole1->isHidden());
    // An archive hides the workbook but has no text of its own, so the text area keeps the last
    // act shown.
    EXPECT_EQ(str(w.re->toPlainText()), "Акт приёма\nстрока 2");

    // Without the workbook, the text area goes to the printer.
    w.BitBtn1->click();
    EXPECT_EQ(printerDialogs, 1);
    ASSERT_TRUE(fs::exists(pdf));
    // The file begins with the PDF signature, so the print job produced a document and not just an
    // empty file.
    EXPECT_EQ(readFile(pdf).rfind("%PDF", 0), 0u);
    EXPECT_EQ(printedWorkbooks.size(), 1u);

    click("stacion.DBF");
    // A table empties the text area, unlike the archive above, which left the earlier text in
    // place.
    EXPECT_TRUE(w.re->toPlainText().isEmpty());
    ui.verify();
}

TEST_F(MainWindowTest, TheMainButtonHandsTheFullFolderToTheRunAndShowsWhatTheRunChanged)
{
    createDatabase();
    setting("Who_Detail", "2");
    // The path is made too long for the label at the window width set below, so the label and the
    // real folder differ and a run that took its folder from the label would be caught.
    const fs::path folder = dir / "реестры стационаров" / "2024" / "03_2024" / "очень длинное имя папки больницы" / "GB1";
    fs::create_directories(folder);
    auto& w = createWindow();
    w.resize(700, 500);
    w.show();
    ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(folder.string())));
    // The label may be shortened; the run must not see that.
    EXPECT_NE(str(w.lbFullPath->text()), folder.string());
    selectRow(w, 1);
    w.cbWind->setChecked(true);

    struct Seen { std::string folder; std::int64_t lpu; int month; std::string year; bool minimise; };
    std::optional<Seen> seen;
    auto& hooks = w.mainButtonHooks();
    hooks.receiveReport = [&](reception::ReceptionContext& ctx) {
        // The values are copied out here because they are checked after the run has ended.
        seen = Seen{ctx.request.folder, ctx.request.curLpuId, ctx.request.month, ctx.request.yearText,
                    ctx.request.minimiseDuringRun};
        ctx.request.payKind = PaymentKind::Vmp; // as the file-choice dialog may do
    };
    w.bbQuorin->click();
    ui.verify();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->folder, folder.string());
    EXPECT_EQ(seen->lpu, 2);
    EXPECT_EQ(seen->month, 3);
    EXPECT_EQ(seen->year, "2024");
    EXPECT_TRUE(seen->minimise);
    EXPECT_EQ(os::IniFile(dir / "quorin.ini").readText("Options", "PrevPath", ""), folder.string());
    // The kind set inside the run comes back to the window: Vmp is index 5 of the combo box.
    EXPECT_EQ(w.cbVidOp->currentIndex(), 5);
    // The ID 2 seen by the run and the row 1 here are the same hospital, since IDs start at 1 and
    // rows at 0.
    EXPECT_EQ(w.state().currentHospital, 1); // the fund's list, opened again, on the hospital chosen
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 1);
}

// The fund's list is opened again after every run and every change of the
// month: the next press of the main button goes to the hospital chosen, and
// the first row becomes current only when that hospital has left the list.
TEST_F(MainWindowTest, ReopeningTheListKeepsTheChosenHospitalWhileTheListHoldsIt)
{
    createDatabase();
    setting("Who_Detail", "2");
    auto& w = createWindow();
    selectRow(w, 1);
    std::vector<std::int64_t> runs;
    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext& ctx) { runs.push_back(ctx.request.curLpuId); };
    w.bbQuorin->click();
    w.bbQuorin->click();
    // The first run reopens the list before the second press. If that put the first row back, the
    // second run would go to hospital 1 and give {2, 1}.
    EXPECT_EQ(runs, (std::vector<std::int64_t>{2, 2}));

    selectRow(w, 2);
    {
        // The change is made over a connection of its own and committed before the list is read
        // again; uncommitted, the deletion would not be visible to the window's own connection.
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        db::Statement(tr, "delete from lpu where id = 3", "ЛПУ").execute();
        tr.commit();
    }
    chooseMonth(w, 3);
    ASSERT_EQ(w.state().hospitals.size(), 2u);
    // The chosen hospital 3 stood on row 2, but only rows 0 and 1 are left, so the old index would
    // point past the end; row 0 is taken instead.
    EXPECT_EQ(w.state().currentHospital, 0);
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 0);
    ui.verify();
}

// After a run the folder list and the file list show what the run left in
// the registry folder: its act, and no work folder it has removed. A file
// the user selected stays selected.
TEST_F(MainWindowTest, AfterARunTheFolderAndFileListsShowWhatItLeft)
{
    createDatabase();
    const fs::path folder = dir / "03_2024" / "GB1";
    fs::create_directories(folder / "temp");
    writeFile(folder / "stacion.dbf", "x");
    auto& w = createWindow();
    ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(folder.string())));
    ASSERT_TRUE(w.flb->selectFile("stacion.dbf"));
    const auto listed = [](QListWidget* list) {
        std::vector<std::string> texts;
        // The texts are trimmed so that spaces around an entry do not enter the comparisons.
        for (int i = 0; i < list->count(); ++i)
            texts.push_back(common::trimText(str(list->item(i)->text())));
        return texts;
    };
    // The folder list ends with the subfolders of the open folder, so "temp" is last now; once it
    // is removed, the open folder itself, "GB1", becomes the last entry.
    ASSERT_EQ(listed(w.dlb).back(), "temp");

    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext&) {
        writeFile(folder / "Кр0503_0905.txt", "act");
        // fs::remove deletes a folder only when it is empty, as "temp" is here.
        fs::remove(folder / "temp");
    };
    w.bbQuorin->click();
    ui.verify();
    EXPECT_EQ(listed(w.dlb).back(), "GB1");
    EXPECT_EQ(listed(w.flb), (std::vector<std::string>{"stacion.dbf", "Кр0503_0905.txt"}));
    // Refilling a list widget drops its selection, so the window has to select the file again by
    // name after the new act has joined the list.
    EXPECT_EQ(str(w.flb->fileName()), (folder / "stacion.dbf").string());
}

// Enter on the focused main button starts the run, as Space does.
TEST_F(MainWindowTest, EnterOnTheMainButtonStartsTheRun)
{
    createDatabase();
    auto& w = createWindow();
    int runs = 0;
    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext&) { ++runs; };
    // Return is the key of the main keyboard and Enter that of the number pad; Qt reports them as
    // different keys. Space is what a push button answers to by itself.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // The focus is set before each key, so every press counts on its own wherever the previous
        // run left the focus.
        w.bbQuorin->setFocus();
        QTest::keyClick(w.bbQuorin, key);
    }
    ui.verify();
    EXPECT_EQ(runs, 3);
}

// A hospital's name that its cell cuts short shows in full as the cell's
// tooltip; a name that fits has none.
TEST_F(MainWindowTest, AHospitalNameCutShortShowsInFullAsItsTooltip)
{
    createDatabase();
    const std::string longName = "ГБУЗ \"Городская клиническая больница №2 имени Н. Н. Петрова\"";
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        db::Statement(tr, "update lpu set name = :name where id = 2", "ЛПУ").set("name", longName).execute();
        tr.commit();
    }
    auto& w = createWindow();
    w.show();
    // The cell rectangles, and with them the question whether a name fits, depend on a window that
    // is laid out and on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto tooltipOf = [&](int row) {
        QWidget* viewport = w.DBGrid1->viewport();
        const QPoint at = w.DBGrid1->visualRect(w.DBGrid1->model()->index(row, 1)).center();
        // The help event is sent straight to the viewport at the centre of the name's cell, so the
        // test neither moves the mouse nor waits for the hover delay.
        QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return str(QToolTip::text());
    };
    // The short name is asked first: QToolTip::text() returns whatever tip is showing, so a tip
    // left from the long name could be taken for this cell's.
    EXPECT_EQ(tooltipOf(0), ""); // "ГБ №1" fits
    EXPECT_EQ(tooltipOf(1), longName);
    QToolTip::hideText();
    ui.verify();
}

TEST_F(MainWindowTest, ARunEndedByAnExceptionLeavesTheDatabaseAsItWas)
{
    createDatabase();
    auto& w = createWindow();
    struct Case { const char* name; std::function<void()> fail; const char* box; };
    // Both cases end the run by an exception and must leave no row behind, but only the error gets
    // a box; a stop raised by the run's own step is silent, which the null in `box` stands for.
    const Case cases[] = {
        {"error", [] { throw std::runtime_error("Сбой приёма"); }, "Сбой приёма"},
        {"stopped by its step", [] { throw quorin::common::RunAborted(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext& ctx) {
            ctx.startOffice = nullptr; // no workbook is read
            // One stage of the real reception is replaced: it writes a registry through the run's
            // own transaction and then throws, so the failure comes when there is something to
            // roll back.
            ctx.stages.licences = [&](reception::ReceptionContext& run) {
                db::Statement(run.expertise(),
                              "insert into reports (repn, lpu, inogor, date_beg) values (900, 1, '0', :d)", "реестр")
                    .set("d", DateTime::fromDate(2024, 3, 1)).execute();
                c.fail();
            };
            reception::receiveReport(ctx);
        };
        if (c.box)
            ui.expectMessage(c.box);
        w.bbQuorin->click();
        ui.verify();
        EXPECT_EQ(count("select count(*) from reports where repn = 900"), 0);
    }
    // Counted over both cases: the error's box and none for the stop.
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].request.icon, ui::MessageIcon::Error);
}

// The fund accepts a package while its identity database cannot be reached:
// the run ends with the connection's error, the local half it had loaded and
// committed goes, and the box comes after the progress window has gone and
// the main window is back.
TEST_F(MainWindowTest, ARunThatCannotReachTheIdentityDatabaseEndsWithItsErrorAndLeavesNothing)
{
    createDatabase();
    setting("Who_Detail", "2");
    setting("IdentityHost", (dir / "no-server").string());
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        test::addPackageReferences(tr);
        // Past the registries the fixture numbered itself.
        db::Statement(tr, "set generator gen_reports_repn to 100", "t").execute();
        tr.commit();
    }
    auto& w = createWindow(false);
    // The window came up with the current year, and this run is to be for 2021.
    w.seYear->setValue(2021);
    w.show();
    test::ReceivedPackage package;
    package.recipients = {test::insurerRecipient(1), test::fundRecipient()};
    package.recipients[0].main.cases = {test::packageCase("P1", "ИВАНОВ"), test::packageCase("P2", "ПЕТРОВ")};
    package.recipients[1].main.cases = {test::packageCase("P9", "СИДОРОВ")};
    auto& hooks = w.mainButtonHooks();
    // Runs ahead of the reception and prepares the exchange for it: the package is unpacked into
    // the folder of the request, and the exchange is marked as already confirmed, so no user has
    // to answer.
    hooks.prepareExchange = [&](reception::ReceptionContext& ctx, exchange::ExchangeSetUp) {
        package.unpack(ctx.request.folder, ctx.run.exchange);
        ctx.run.exchange.exchangeConfirmed = true;
        ctx.run.exchange.payKindFolder = "ОМС";
    };
    hooks.receiveReport = [&](reception::ReceptionContext& ctx) {
        ctx.startOffice = nullptr; // no workbook is read
        ctx.request.minimiseDuringRun = true;
        // Minimised here to match the request, so that the run's end has a window to restore and
        // the journal gets its "main.restore" entry.
        w.showMinimized();
        reception::receiveReport(ctx);
    };
    // The registry numbers were set to 100 above, so the run's first registry is 101, the one
    // named as removed.
    ui.expectMessage("Приём не завершён, его реестры удалены: 101.");
    w.bbQuorin->click();
    ui.verify();

    const std::string box = ui.messages().at(0).request.text;
    EXPECT_NE(box.find("no-server"), std::string::npos) << box; // the connection's own error
    EXPECT_EQ(ui.messages()[0].request.icon, ui::MessageIcon::Error);
    EXPECT_FALSE(ui.progress().visible);
    const auto& journal = ui.journal();
    // Turns a search result into a position in the journal. An entry not found counts as the
    // journal's length, so a close or a restore that never happened fails the comparisons below.
    const auto at = [&](auto found) { return std::distance(journal.begin(), found); };
    const auto shown = at(std::find_if(journal.begin(), journal.end(),
                                       [](const std::string& line) { return line.starts_with("message:"); }));
    EXPECT_LT(at(std::find(journal.begin(), journal.end(), "progress.close")), shown);
    EXPECT_LT(at(std::find(journal.begin(), journal.end(), "main.restore")), shown);
    // This local half was already committed when the connection failed, so a rollback alone could
    // not remove it; the run has to delete its registries itself.
    EXPECT_EQ(count("select count(*) from reports where lpu = 7"), 0);
    EXPECT_EQ(count("select count(*) from stacion"), 0);
}

TEST_F(MainWindowTest, TheJointActOfARunTakesTheCurrentHospitalAndTheRunsMonth)
{
    createDatabase();
    setting("Who_Detail", "2");
    // Hospital 2 has a round-the-clock OMS act for March 2024 that is gone.
    const fs::path gone = dir / "Кр0503_0905.txt";
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        db::Statement(tr,
                      "insert into reports (repn, lpu, oplat, tip_stac, inogor, date_beg, file_osh) "
                      "values (50, 2, 1, 1, '0', :dbeg, :act)",
                      "реестр")
            .set("dbeg", DateTime::fromDate(2024, 3, 1)).set("act", gone.string()).execute();
        tr.commit();
    }
    auto& w = createWindow();
    selectRow(w, 1);
    // The act viewer's button, pressed while the run shows its act.
    w.mainButtonHooks().receiveReport = [](reception::ReceptionContext& ctx) { ctx.joinAct(); };
    // The path is stored only in the row of hospital 2 inserted above and no such file is created,
    // so a message with this path proves that the right row was looked up.
    ui.expectMessage("Файл не найден " + gone.string());
    w.bbQuorin->click();
    ui.verify();
}

TEST_F(MainWindowTest, TheCostStageReopensTheListOnTheRunsHospital)
{
    createDatabase();
    auto& w = createWindow();
    selectRow(w, 1);
    std::int64_t runsHospital = 0;
    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext& ctx) {
        runsHospital = ctx.request.curLpuId;
        selectRow(w, 0); // the list has moved away from the run's hospital
        // Checked before the call, since calling an empty std::function throws.
        ASSERT_TRUE(ctx.reopenHospitalList);
        ctx.reopenHospitalList();
    };
    w.bbQuorin->click();
    ui.verify();
    ASSERT_NE(runsHospital, 0);
    ASSERT_GE(w.state().currentHospital, 0);
    // The hospitals are compared by ID, because the row number alone would not show which hospital
    // the reopened list has on it.
    EXPECT_EQ(w.state().hospitals[static_cast<size_t>(w.state().currentHospital)]["ID"].toInt(), runsHospital);
}

TEST_F(MainWindowTest, TheOutOfTerritoryCheckTakesTheFolderMonthAndHospitalOfTheWindow)
{
    createDatabase();
    // The name has spaces, a semicolon and Cyrillic letters, so a path that is split or converted
    // wrongly on its way to the check would not lead back to this folder.
    const fs::path folder = dir / "ГБ 2; иногородние";
    fs::create_directories(folder);
    auto& w = createWindow();
    ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(folder.string())));
    selectRow(w, 1);
    // An empty folder: the protocol lists the missing tables and is shown.
    w.btChIng->click();
    ui.verify();
    ASSERT_EQ(ui.acts().size(), 1u);
    const fs::path protocol = ui.acts()[0].path;
    EXPECT_EQ(protocol.parent_path(), folder);
    const std::string text = text::fromCp1251(readFile(protocol));
    // The period is the whole month of the window, from the 1st to the 31st of March; the day has
    // two digits, the month no leading zero.
    EXPECT_NE(text.find("\r\nЛПУ: ГБ №2\r\nОтчет за период с 01.3.2024 по 31.3.2024\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(" - не найден файл parents.dbf\r\n"));
}

TEST_F(MainWindowTest, ClosingWritesTheChangedCaseDbPathAndSaysSoInDiagnosticMode)
{
    createDatabase();
    setting("MyComp", "true");
    auto& w = createWindow();
    // Set after the start, so the window finds the new path only when it closes; the flag beside
    // it marks the path as one to be written.
    dm.caseDbPath = "/srv/vetrokas/";
    dm.caseDbPathChanged = true;
    ui.expectMessage("попытка закрыть приём (можно)");
    EXPECT_TRUE(w.close());
    ui.verify();
    // Read through a new IniFile, so the value comes from the disk and not from the window's own
    // copy, which the close has released.
    EXPECT_EQ(os::IniFile(dir / "quorin.ini").readText("Options", "VetrokasPath", ""), "/srv/vetrokas/");
    EXPECT_FALSE(w.state().iniFile);
}

TEST_F(MainWindowTest, LooksLikeTheWindowOfTheProgram)
{
    createDatabase();
    setting("Who_Detail", "2");
    auto& w = createWindow();
    w.resize(1041, 663);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.N4->trigger(); // marks hospital 1 only
    // The current row is moved to row 2, away from rows 0 and 1 sampled below, so the selection
    // colour cannot cover their background.
    selectRow(w, 2);
    w.re->setPlainText("Акт первичного технологического контроля\n| 1 | 2 |");

    const QImage image = w.grab().toImage();
    // A grab is measured in device pixels and the window in logical ones, so on a scaled screen
    // the sizes differ by this ratio.
    EXPECT_EQ(image.size(), w.size() * w.devicePixelRatio());
    // The picture is saved for viewing only when the variable names a folder; otherwise the test
    // leaves no file.
    if (const char* out = std::getenv("QUORIN_SAVE_GRABS"))
        image.save(QString::fromUtf8(out) + "/fmQuorin.png");

    // The marked row is sky blue, an unmarked one is not.
    const auto pixelOfRow = [&](int row) {
        const QRect rect = w.DBGrid1->visualRect(w.DBGrid1->model()->index(row, 1));
        // The point lies 3 pixels inside the right edge of the name's cell at half its height,
        // past the end of a short name, so it meets the background and not a letter. It is mapped
        // to window coordinates because the picture is of the whole window.
        const QPoint at = w.DBGrid1->viewport()->mapTo(&w, QPoint(rect.right() - 3, rect.center().y()));
        return image.pixelColor(at);
    };
    EXPECT_EQ(pixelOfRow(0), MarkedRowDelegate::skyBlue);
    EXPECT_NE(pixelOfRow(1), MarkedRowDelegate::skyBlue);
    ui.verify();
}

TEST_F(MainWindowTest, DiagnosticModeSaysWhenTheWindowLosesTheFocus)
{
    createDatabase();
    setting("MyComp", "true");
    auto& w = createWindow();
    w.show();
    QWidget other;
    other.show();
    // Activates the window from within the program, so the test does not depend on which window
    // the desktop would choose.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.isActiveWindow());
    // Expected only now, after the first activation, so the single message counted below belongs
    // to the loss of the focus.
    ui.expectMessage("deactivate");
    QApplication::setActiveWindow(&other);
    ui.verify();
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST_F(MainWindowTest, TheCombinedReportButtonReceivesTheChosenFolderForTheChosenHospital)
{
    createDatabase();
    setting("Who_Detail", "2");
    // Any value but "lpu" would do: the combined button is offered in place of the main one.
    setting("who", "fund");
    const fs::path folder = dir / "объединённый";
    fs::create_directories(folder);
    auto& w = createWindow();
    ASSERT_FALSE(w.obQuorin->isHidden());
    ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(folder.string())));
    selectRow(w, 1);
    std::optional<std::string> seenFolder;
    std::int64_t seenLpu = 0;
    bool prepared = false;
    w.combinedReportHooks().receiveReport = [&](reception::ReceptionContext& ctx) {
        seenFolder = ctx.request.folder;
        seenLpu = ctx.request.curLpuId;
        // Three things a reception needs from the window, gathered into one answer: the settings
        // file, the start of the office program and the reopening of the list.
        prepared = ctx.iniFile && ctx.startOffice && ctx.reopenHospitalList;
    };
    w.obQuorin->click();
    ui.verify();
    // Still empty if the hook was never reached, so this also guards the dereference below.
    ASSERT_TRUE(seenFolder);
    EXPECT_EQ(*seenFolder, folder.string());
    EXPECT_EQ(seenLpu, 2);
    EXPECT_TRUE(prepared);
}

// "Выгрузить всех" forms the marked hospitals in the work folder of the
// settings, each run with its hospital's row, and shows what the batch left:
// the last kind, the mode "Сформировать" and the work folder. An error of a
// run goes to the standard box, and the batch flag does not outlive it.
TEST_F(MainWindowTest, TheBatchFormsTheMarkedHospitalsInTheWorkFolderOfTheSettings)
{
    createDatabase();
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        db::Statement(tr, "update reports set oplat = 1", "реестр").execute();
        db::Statement(tr, "insert into stacion (id_ill, repn) values (1, 2)", "случай").execute();
        db::Statement(tr, "insert into mtl (id, id_ill, repn, nom_mtl, oplat) values (1, 1, 2, 1, 1)", "МТЛ").execute();
        tr.commit();
    }
    setting("Who_Detail", "2");
    // The test does not create this folder, yet the folder list has to stand in it after the
    // batch.
    const fs::path work = dir / "выгрузка" / "work";
    setting("BatchWorkDir", work.string());
    setting("UploadDir", (dir / "upload").string());
    auto& w = createWindow();
    w.cbMest->setChecked(true);
    selectRow(w, 1);
    w.DBGrid1DblClick(); // hospital 2 marked
    // The current row goes to hospital 1 while hospital 2 is the marked one, so a batch that used
    // the current row would be seen as a run for 1.
    selectRow(w, 0);

    std::vector<std::pair<std::int64_t, std::int64_t>> runs; // the hospital, its row's
    bool fail = false;
    auto& hooks = w.mainButtonHooks();
    hooks.prepareExchange = [](reception::ReceptionContext& ctx, exchange::ExchangeSetUp) {
        ctx.run.exchange.senders.clear();
    };
    hooks.receiveReport = [&](reception::ReceptionContext& ctx) {
        // The ID of the request and the ID in the hospital's row are noted side by side, as both
        // must change together from one run of the batch to the next; 0 stands for a missing row.
        runs.emplace_back(ctx.request.curLpuId, ctx.request.hospital ? (*ctx.request.hospital)["ID"].toInt() : 0);
        EXPECT_EQ(ctx.request.folder, work.string());
        if (fail)
            throw std::runtime_error("Сбой формирования");
    };
    w.btnUPL->click();
    ui.verify();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::pair<std::int64_t, std::int64_t>(2, 2)));
    // The combo box is left on the last kind, index 6, although only one run took place.
    EXPECT_EQ(w.cbVidOp->currentIndex(), 6);
    EXPECT_EQ(str(w.bbQuorin->text()), "Сформировать");
    EXPECT_EQ(str(w.dlb->directory()), work.string());
    EXPECT_EQ(os::IniFile(dir / "quorin.ini").readText("Options", "PrevMonth", ""), "3");

    // The same batch is started again, now with a run that throws, to check what is left when it
    // ends early.
    fail = true;
    ui.expectMessage("Сбой формирования");
    w.btnUPL->click();
    ui.verify();
    EXPECT_EQ(ui.messages().back().request.icon, ui::MessageIcon::Error);
    // A flag left on after the error would make the next single run count as part of a batch.
    EXPECT_FALSE(w.runState().exchange.batchRun);
}
