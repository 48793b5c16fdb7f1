/*
 * Starts the program against a scripted UI and checks which windows appear, in what order, and how
 * the start goes on when a creation step fails. ShowRecorder, an event filter on the whole
 * application, notes windows as they are shown, so it has to exist before startProgram runs. The
 * database and the settings must be in the test's folder before that call too. Another test drives
 * the act viewer's save button and compares the files on disk, and the last one builds the splash
 * window alone.
 */
#include "shell/forms/MainBlock.h"

#include "MainWindowFixture.h"
#include "shell/forms/QtUi.h"
#include "shell/forms/TF_XML_load.h"
#include "shell/forms/TLogForm.h"
#include "shell/forms/TfmConnect.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmProp.h"
#include "shell/forms/TfmUnCorr.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::shell;
using quorin::test::MainWindowTest;

namespace {

// Records which top-level windows are shown, and whether the splash window
// still existed when the main window came up.
class ShowRecorder : public QObject {
public:
    ShowRecorder() { qApp->installEventFilter(this); }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Child widgets get Show events as well, so isWindow() keeps them out of the list. Objects
        // that are not widgets leave the cast null.
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            shown.push_back(widget->objectName().toStdString());
            // The splash has to be looked for at this very moment: once startProgram has returned,
            // it would be gone in either order.
            if (widget->objectName() == "fmQuorin")
                splashAliveAtMainShow = splashExists();
        }
        // False passes the event on, so watching does not keep a window from being shown.
        return false;
    }

    // topLevelWidgets also lists hidden windows, so a splash that was merely hidden and not
    // destroyed still counts as existing.
    static bool splashExists()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "fmConnect")
                return true;
        return false;
    }

    std::vector<std::string> shown;
    // Starts as true so that the test fails if the main window's Show event never arrives.
    bool splashAliveAtMainShow = true;
};

} // namespace

TEST_F(MainWindowTest, StartUpShowsTheMainWindowOnlyAfterTheSplashIsGone)
{
    createDatabase();
    ShowRecorder recorder;
    const auto program = startProgram({"ivanov", "x"}, &ui);
    ui.verify();

    // Comparing the whole list also rules out a third window flashing up during the start.
    EXPECT_EQ(recorder.shown, (std::vector<std::string>{"fmConnect", "fmQuorin"}));
    EXPECT_FALSE(recorder.splashAliveAtMainShow);
    EXPECT_FALSE(ShowRecorder::splashExists());

    ASSERT_TRUE(program->fmQuorin);
    EXPECT_TRUE(program->fmQuorin->isVisible());
    EXPECT_TRUE(program->fmQuorin->state().formCreated);
    EXPECT_EQ(program->fmQuorin->state().hospitals.size(), 3u);
    EXPECT_TRUE(program->fmUnCorr && program->fmPrgs && program->F_XML_load && program->fmProp && program->LogForm);
    EXPECT_FALSE(program->fmUnCorr->isVisible());
    EXPECT_FALSE(program->fmProp->isVisible());
}

TEST_F(MainWindowTest, AFailedCreationStepIsShownAndTheStartGoesOn)
{
    // A settings file that cannot be written to.
    std::filesystem::create_directory(dir / "quorin.ini");
    // A directory stands where the settings file belongs, so writing the file fails. The expected
    // message must mention its name, and formCreated stays false although the window is visible.
    ui.expectMessage("quorin.ini");
    const auto program = startProgram({}, &ui);
    ui.verify();
    ASSERT_TRUE(program->fmQuorin);
    EXPECT_TRUE(program->fmQuorin->isVisible());
    EXPECT_FALSE(program->fmQuorin->state().formCreated);
    EXPECT_TRUE(program->fmProp);
    // As designed: the main button hidden, the combined report offered.
    EXPECT_TRUE(program->fmQuorin->bbQuorin->isHidden());
    EXPECT_FALSE(program->fmQuorin->obQuorin->isHidden());
}

// The act viewer's save never replaces the act of a registry of the
// program's database, however the registry spelled its path; another file
// it replaces once the user has confirmed the dialog's question.
TEST_F(MainWindowTest, TheActViewersSaveNeverReplacesTheActOfARegistry)
{
    createDatabase();
    const auto folder = dir / "03_2024";
    std::filesystem::create_directories(folder);
    const auto registryAct = folder / "ОМС_0503_0905.txt";
    const auto copy = folder / "копия.txt";
    const auto shown = folder / "ОМС_0503_0906.txt";
    test::writeFile(registryAct, "акт реестра");
    test::writeFile(copy, "старая копия");
    test::writeFile(shown, "новый акт");
    {
        auto connection = db::firebirdConnection({dbPath.string(), "SYSDBA", "", 1});
        connection->connect();
        db::Transaction tr(*connection);
        // The path is stored with an extra "." step, so it differs as text from the path chosen
        // below and a plain string comparison would miss the match.
        db::Statement(tr, "insert into reports (repn, inogor, file_osh) values (7, '0', :act)", "реестр")
            .set("act", (dir / "." / "03_2024" / registryAct.filename()).string())
            .execute();
        tr.commit();
    }
    const auto program = startProgram({}, &ui);
    ui.verify();
    // Opened without a modal loop, so present() returns and the test can press the button itself.
    program->fmUnCorr->present({.path = shown.string(), .modal = false});
    auto* save = program->fmUnCorr->findChild<QPushButton*>("save_bt");
    ASSERT_NE(save, nullptr);

    // The first choice is the registry's own act and must end in the refusal; the second is an
    // ordinary existing file, which takes the new text.
    ui.expectSaveFile(registryAct.string()).expectMessage("акт реестра 7: он не заменяется");
    save->click();
    ui.expectSaveFile(copy.string());
    save->click();
    ui.verify();
    EXPECT_EQ(test::readFile(registryAct), "акт реестра");
    EXPECT_EQ(test::readFile(copy), "новый акт");
    program->fmUnCorr->close();
}

TEST(TfmConnect, IsASmallBorderlessSplash)
{
    TfmConnect splash;
    EXPECT_EQ(splash.size(), QSize(206, 74));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Label1->text().toStdString(), "Подключение...");
    EXPECT_TRUE(splash.Label1->font().bold());
    EXPECT_EQ(splash.Label2->text().toStdString(), "Пожалуйста, подождите");
    EXPECT_EQ(splash.Image1->pixmap().size(), QSize(41, 41));
}
