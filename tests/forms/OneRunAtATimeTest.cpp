// One run at a time: while a run of the main window goes, the window lets its
// events through (the progress window moves, the window paints), and nothing
// that reaches it starts a second run or changes the run's choices.

#include "MainWindowFixture.h"
#include "ModalWindows.h"
#include "Scenario.h"
#include "SqlHelpers.h"
#include "reception/Reception.h"
#include "shell/forms/FileControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace fs = std::filesystem;
using namespace quorin;
using quorin::test::MainWindowTest;

namespace {

// The registries a reception left: each with its half, cases, stays and the
// stays' cost.
std::vector<std::string> registries(const fs::path& database)
{
    auto connection = db::firebirdConnection({database.string(), "SYSDBA", "", 1});
    connection->connect();
    db::Transaction tr(*connection);
    std::vector<std::string> lines;
    for (const auto& row : test::querySql(
             tr, "select r.repn || ' ' || r.inogor || ' ' ||\n"
                 " (select count(*) from stacion s where s.repn = r.repn) || ' ' ||\n"
                 " (select count(*) || ' ' || coalesce(cast(sum(m.ocncost) as numeric(15, 2)), 0)\n"
                 "  from mtl m join stacion s on s.id_ill = m.id_ill where s.repn = r.repn)\n"
                 "from reports r order by r.repn"))
        lines.push_back(row.at(0).textOr("NULL"));
    return lines;
}

} // namespace

// The fund accepts an XML package through the main button. During the run a
// second press of every run button and a change of every choice reach the
// window: the buttons and choices are disabled, the handlers refuse, and the
// registries are those of the same reception run alone.
TEST_F(MainWindowTest, NothingStartsOrChangesWhileARunGoesAndItsRegistriesAreThoseOfTheRunAlone)
{
    struct Case {
        const char* name;
        bool pressDuringRun;
    };
    std::vector<std::vector<std::string>> left;
    for (const Case c : {Case{"alone", false}, Case{"pressed during the run", true}}) {
        SCOPED_TRACE(c.name);
        const test::ReceptionPlace place{dir / c.name / "expertise.fdb", dir / c.name / "registry"};
        fs::create_directories(place.folder);
        test::prepareReception(test::Route::Xml, place);
        setting("IBDBase", place.database.string());
        setting("Who_Detail", "2");
        setting("PrevMonth", "3");
        auto& w = createWindow(false);
        w.seYear->setValue(2021);
        ASSERT_TRUE(w.dlb->setDirectory(QString::fromStdString(place.folder.string())));
        ASSERT_EQ(w.state().hospitals.size(), 1u);
        w.show();

        int starts = 0;
        auto& hooks = w.mainButtonHooks();
        hooks.prepareExchange = [&](reception::ReceptionContext& ctx, exchange::ExchangeSetUp) {
            ++starts;
            test::setUpExchange(test::Route::Xml, place, ctx.run.exchange);
            ctx.run.exchange.exchangeConfirmed = true;
        };
        hooks.receiveReport = [](reception::ReceptionContext& ctx) {
            ctx.startOffice = nullptr; // no workbook is read
            test::useScenarioStages(ctx);
            reception::receiveReport(ctx);
        };
        w.combinedReportHooks().receiveReport = [&](reception::ReceptionContext&) { ++starts; };

        const std::vector<QWidget*> controls = {w.bbQuorin, w.obQuorin, w.btnUPL,  w.btChIng, w.cbMonth,
                                                 w.seYear,   w.cbVidOp,  w.rgps,    w.rgStac,  w.deDQuorin,
                                                 w.dlb,      w.bbGoDir,  w.DBGrid1, w.btn1,    w.bbClose,
                                                 w.flb,      w.BitBtn1};
        const auto enabled = [&] {
            std::vector<std::string> names;
            for (QWidget* control : controls)
                if (control->isEnabled())
                    names.push_back(control->objectName().toStdString());
            return names;
        };
        const std::vector<std::string> enabledBefore = enabled();
        const common::RunRequest before = w.state().choices;
        const std::size_t actsBefore = ui.acts().size();
        bool pressed = false;
        std::vector<std::string> enabledDuringRun;
        ui.onProcessMessages([&] {
            if (!c.pressDuringRun || pressed)
                return;
            pressed = true;
            enabledDuringRun = enabled();
            if (const char* out = std::getenv("QUORIN_SAVE_GRABS"))
                w.grab().save(QString::fromUtf8(out) + "/fmQuorin-during-run.png");
            // As the user would: a click on the main button, another month.
            QTest::mouseClick(w.bbQuorin, Qt::LeftButton);
            QTest::keyClick(w.cbMonth, Qt::Key_Down);
            QTest::keyClick(w.seYear, Qt::Key_Up);
            // As events already queued would: every handler that starts a run
            // or changes a choice.
            w.bbQuorinClick();
            w.btnUPLClick();
            w.obQuorinClick();
            w.btChIngClick();
            w.join_act_btClick();
            w.cbMonthSelect();
            w.seYearChange();
            w.cbVidOpChange();
            w.rgpsClick();
            w.bbGoDirClick();
            w.DBGrid1DblClick();
            w.N1->trigger();
            w.N2Click();
        });
        w.bbQuorin->click();
        ui.onProcessMessages(nullptr);
        EXPECT_NO_THROW(ui.verify());

        EXPECT_EQ(pressed, c.pressDuringRun);
        EXPECT_EQ(starts, 1);
        if (c.pressDuringRun) {
            EXPECT_EQ(enabledDuringRun, (std::vector<std::string>{"bbClose", "flb"}));
        }
        EXPECT_EQ(ui.acts().size(), actsBefore + 1); // the run's own act, and no other
        const auto& after = w.state().choices;
        EXPECT_EQ(after.month, before.month);
        EXPECT_EQ(after.yearText, before.yearText);
        EXPECT_EQ(after.payKind, before.payKind);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.folder, place.folder.string());
        EXPECT_TRUE(w.state().markedLpus.empty());
        // The window is the user's again.
        EXPECT_FALSE(w.runGoing());
        EXPECT_EQ(enabled(), enabledBefore);

        left.push_back(registries(place.database));
        window.reset();
        dm.disconnectAll();
    }
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].size(), 2u); // the insurer's registry and the fund's
    EXPECT_EQ(left[1], left[0]);
}

// While a run goes, every control of the window but "Закрыть", the file list
// and the text area is disabled as one group: "Печать" (whose dialog would
// hold the run) and a control added later and named nowhere too. The
// keyboard stays off the buttons meanwhile, also once a dialog of the run
// (the file choice) has closed, and comes back to the main button after it.
TEST_F(MainWindowTest, ARunDisablesEveryControlButThoseItLeavesAndKeepsTheKeyboardOffThem)
{
    createDatabase();
    auto& w = createWindow();
    auto* added = new QPushButton("Новая кнопка", &w);
    added->setObjectName("added");
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.bbQuorin->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.bbQuorin);

    const auto enabledControls = [&w] {
        std::vector<std::string> names;
        for (QWidget* control : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!control->isWindow() && !qobject_cast<QLabel*>(control) && control->isEnabled())
                names.push_back(control->objectName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = enabledControls();
    bool printerAsked = false;
    w.setPrinterSetup([&](QPrinter&, QWidget*) { return printerAsked = true, false; });
    std::vector<std::string> during;
    QWidget* focusDuring = nullptr;
    QWidget* focusAfterDialog = nullptr;
    w.mainButtonHooks().receiveReport = [&](reception::ReceptionContext&) {
        during = enabledControls();
        focusDuring = QApplication::focusWidget();
        QDialog dialog(&w);
        test::whenModal<QDialog>([](QDialog& d) { d.reject(); });
        dialog.exec();
        w.activateWindow(); // as the desktop gives the window back its turn
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // The window takes its focus back after it is active again, later
        // on a slow machine.
        (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
        focusAfterDialog = QApplication::focusWidget();
        w.BitBtn1Click(); // a press of "Печать" that reaches the window all the same
    };
    w.bbQuorin->click();
    ui.verify();

    EXPECT_EQ(during, (std::vector<std::string>{"bbClose", "flb", "re"}));
    EXPECT_FALSE(printerAsked);
    for (QWidget* focus : {focusDuring, focusAfterDialog})
        EXPECT_EQ(focus, &w) << (focus ? focus->objectName().toStdString() : "none");
    EXPECT_EQ(w.focusWidget(), w.bbQuorin);
    EXPECT_EQ(enabledControls(), before);
    EXPECT_TRUE(added->isEnabled());
}

// Controls off at rest stay off after a run: the mode group of an
// installation without the main button, the hospital type of a payment kind
// that fixes it (VMP). The run's hold gives each control back as it was.
TEST_F(MainWindowTest, ControlsOffAtRestAreOffAfterARun)
{
    struct Case {
        const char* who;
        int payKind; // the row of cbVidOp
        bool on;     // rgps and rgStac at rest
    };
    for (const Case c : {Case{"lpu", 0, true}, Case{"LPU", 5, false}}) {
        SCOPED_TRACE(c.who);
        createDatabase();
        setting("who", c.who);
        auto& w = createWindow();
        w.cbVidOp->setCurrentIndex(c.payKind);
        emit w.cbVidOp->activated(c.payKind);
        ASSERT_EQ(w.rgps->isEnabled(), c.on);
        ASSERT_EQ(w.rgStac->isEnabled(), c.on);
        ui.expectMessage("Акты за период не найдены.");
        w.join_act_btClick();
        ui.verify();
        EXPECT_EQ(w.rgps->isEnabled(), c.on);
        EXPECT_EQ(w.rgStac->isEnabled(), c.on);
        window.reset();
        dm.disconnectAll();
        fs::remove(dbPath);
        fs::remove(dir / "quorin.ini");
    }
}
