/*
 * Checks QtUi, the Qt side of the program's user interface, on real widgets: message boxes, the
 * progress window, the log window, the file choice, the act viewer and the save dialog. A modal
 * call blocks until its window closes, so a test first arms whenModal with what the user would do
 * and then makes the call. The action runs inside the window's loop, stores what it saw in locals
 * of the test and closes the window; the results are compared after the call returns. The Windows
 * struct wires a fresh set of windows to one QtUi for each test.
 */
#include "shell/forms/QtUi.h"

#include "TestSupport.h"
#include "common/FileChoice.h"
#include "platform/text/Codepage.h"
#include "shell/forms/TF_XML_load.h"
#include "shell/forms/TLogForm.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmUnCorr.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin::shell;
using namespace quorin::ui;

namespace {

// Runs the action on the modal window once it is up (the caller then enters
// the window's own loop).
void whenModal(std::function<void(QWidget&)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The counter is shared because the lambda outlives this function and may not change its own
    // by-value captures.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        QWidget* modal = QApplication::activeModalWidget();
        // Polls every 10 ms while no modal window is up. The 300th empty try, after about three
        // seconds, falls through with a null modal, so the timer ends without running the action.
        if (!modal && ++*tries < 300)
            return;
        // Stopped before the action runs, because the action may open a nested loop in which a
        // live timer would fire again. Deletion is deferred since the timer is still emitting the
        // signal that runs this lambda.
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(*modal);
    });
    timer->start();
}

// The mnemonic mark is stripped from the button's text, so callers pass the plain caption: "&No"
// is found as "No". Returns null when no button matches.
QPushButton* buttonWithText(QWidget& window, const QString& text)
{
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text().remove('&') == text)
            return button;
    return nullptr;
}

// The program's windows as the start-up creates them, on one QtUi.
struct Windows {
    Windows()
    {
        fmUnCorr = new TfmUnCorr(ui, &main);
        fmPrgs = new TfmPrgs(&main);
        F_XML_load = new TF_XML_load(&main);
        LogForm = new TLogForm(&main);
        ui.setWindows({&main, fmUnCorr, fmPrgs, F_XML_load, LogForm});
    }
    // Declared before main and so destroyed after it: the act viewer is built on ui and goes down
    // with main, its parent. The raw pointers below own nothing for the same reason.
    QtUi ui;
    QWidget main;
    TfmUnCorr* fmUnCorr;
    TfmPrgs* fmPrgs;
    TF_XML_load* F_XML_load;
    TLogForm* LogForm;
};

} // namespace

TEST(QtUi, MessageBoxesShowTheRequestAndReturnTheButtonPressed)
{
    struct Case {
        MessageRequest request;
        QMessageBox::Icon icon;
        const char* press;
        MessageButton expected;
    };
    // Together the rows take in three icons and three button sets, and each presses a different
    // button.
    const Case cases[] = {
        {{"Ошибка подключения", "Необходимо подключение к базе актов!", MessageIcon::Warning, MessageButtons::Ok},
         QMessageBox::Warning, "OK", MessageButton::Ok},
        {{"Quorin.exe", "Все равно загрузить данные в базу?", MessageIcon::Question, MessageButtons::YesNo},
         QMessageBox::Question, "&No", MessageButton::No},
        {{"Сохранить", "Не удалось скопировать файл", MessageIcon::Error, MessageButtons::YesNoCancel},
         QMessageBox::Critical, "Cancel", MessageButton::Cancel},
    };
    Windows windows;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.text);
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Capturing by reference is sound because messageBox does not return before the box is
        // closed. An ASSERT in here leaves only the lambda, not the test.
        whenModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            auto* button = buttonWithText(*box, QString(c.press).remove('&'));
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(windows.ui.messageBox(c.request), c.expected);
        EXPECT_EQ(title.toStdString(), c.request.caption);
        EXPECT_EQ(text.toStdString(), c.request.text);
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(QtUi, TheProgressWindowTakesTheCaptionOfTheModeAndItsPlace)
{
    Windows windows;
    TfmPrgs& fmPrgs = *windows.fmPrgs;
    EXPECT_EQ(fmPrgs.Label1->text(), "Загрузка данных...");
    EXPECT_TRUE(fmPrgs.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt::Tool is made of several bits, some shared with other window types, so a non-zero result
    // would not be enough; the whole mask has to match.
    EXPECT_TRUE((fmPrgs.windowFlags() & Qt::Tool) == Qt::Tool);
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // Fifteen pixels in from the right and top edges: on a screen 1024 wide, a window 300 wide
    // would stand at x = 1024 - 300 - 15 = 709.
    const QPoint designed(screenWidth - fmPrgs.width() - 15, 15);
    EXPECT_EQ(fmPrgs.pos(), designed);

    // Text, maximum and position are set while the window is still hidden, and must still hold
    // once it is shown.
    windows.ui.setProgressText("Расчет стоимости лечения (мест.)...");
    windows.ui.setProgressMax(4);
    windows.ui.setProgressPosition(0);
    windows.ui.showProgress(ProgressCaption::Reception);
    EXPECT_TRUE(fmPrgs.isVisible());
    EXPECT_EQ(fmPrgs.windowTitle(), "Прием отчета");
    for (int i = 0; i < 6; ++i) // two steps past the end stay at the end
        windows.ui.stepProgress();
    windows.ui.processMessages();
    EXPECT_EQ(fmPrgs.pb->value(), 4);
    EXPECT_EQ(fmPrgs.pb->text(), "100%");
    EXPECT_EQ(fmPrgs.Label1->text(), "Расчет стоимости лечения (мест.)...");
    windows.ui.closeProgress();
    EXPECT_FALSE(fmPrgs.isVisible());

    windows.main.setGeometry(100, 100, 600, 400);
    windows.ui.setProgressMax(0); // an empty step shows 0 %
    windows.ui.showProgressOverMainWindow(ProgressCaption::Forming);
    EXPECT_EQ(fmPrgs.windowTitle(), "Формирование отчета");
    EXPECT_EQ(fmPrgs.pb->text(), "0%");
    // Centres are compared with a tolerance of 3 pixels in all, horizontal plus vertical, because
    // odd sizes and the window frame shift them by a pixel or so.
    EXPECT_LE((fmPrgs.geometry().center() - windows.main.frameGeometry().center()).manhattanLength(), 3);
    windows.ui.closeProgress();
    // Closing undoes the move over the main window, so the next plain showProgress finds the
    // window in its corner again.
    EXPECT_EQ(fmPrgs.pos(), designed);
}

TEST(QtUi, TheLogWindowIsOffAndWritesNothing)
{
    Windows windows;
    EXPECT_FALSE(windows.LogForm->logEnabled());
    EXPECT_EQ(windows.LogForm->windowTitle(), "LogForm");
    // One line is sent before disableLog and one after it; neither may open the window or leave
    // text in it.
    windows.ui.addLogLine("Ошибка при загрузке XML на пациенте ИВАНОВ И.И.", true);
    windows.LogForm->disableLog();
    windows.ui.addLogLine("второй", false);
    EXPECT_FALSE(windows.LogForm->isVisible());
    EXPECT_TRUE(windows.LogForm->rxRichEdit->toPlainText().isEmpty());
}

TEST(QtUi, TheFileChoiceDialogShowsTheOfferAndReturnsTheChoice)
{
    Windows windows;
    TF_XML_load& dialog = *windows.F_XML_load;
    EXPECT_EQ(dialog.windowTitle(), "Выбор файла с данными");
    EXPECT_EQ(dialog.Button1->text(), "Продолжить");
    EXPECT_EQ(dialog.Button2->text(), "Отмена");

    FileChoiceRequest request = quorin::common::fileChoiceRequest();
    request.source = "ГБУЗ \"Больница №1\"";
    request.recipients = "Орлинта\nКварема";
    // Entries follow the order of the controls: payKinds 0 to 2 are RadioButton1 to 3, and
    // stacTypes 0 to 3 are CheckBox3 to 6. Entries not enabled here must come up greyed, such as
    // RadioButton2 and CheckBox4.
    request.payKinds[0].enabled = true;
    request.payKinds[2].enabled = request.payKinds[2].checked = true;
    request.stacTypes[0].enabled = request.stacTypes[0].checked = true;
    request.stacTypes[2].enabled = request.stacTypes[2].checked = true;

    whenModal([&](QWidget&) {
        EXPECT_EQ(dialog.Label6->text().toStdString(), request.source);
        EXPECT_EQ(dialog.Label5->text().toStdString(), request.recipients);
        EXPECT_EQ(dialog.RadioButton1->text().toStdString(), "ОМС основная");
        EXPECT_EQ(dialog.RadioButton3->text().toStdString(), "ВМП");
        EXPECT_EQ(dialog.CheckBox5->text().toStdString(), "Дневной на дому");
        EXPECT_FALSE(dialog.RadioButton2->isEnabled());
        EXPECT_TRUE(dialog.RadioButton3->isChecked());
        EXPECT_FALSE(dialog.CheckBox4->isEnabled());
        dialog.CheckBox5->click(); // the user unticks "Дневной на дому"
        dialog.Button1->click();
    });
    auto answer = windows.ui.chooseExchangeFiles(request);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(quorin::common::chosenPaymentKind(answer), quorin::common::PaymentKind::Vmp);
    // Entry 0 kept its tick, entry 2 lost it to the click on CheckBox5, and entries 1 and 3 were
    // not ticked to begin with.
    EXPECT_EQ(answer.stacTypes, (std::array<bool, 4>{true, false, false, false}));

    // Nothing ticked is possible too; "Отмена" reads nothing.
    for (auto& kind : request.payKinds)
        kind.checked = false;
    // The same dialog object was last closed with RadioButton3 checked, so this also proves that
    // the earlier choice does not leak into a new request.
    whenModal([&](QWidget&) {
        EXPECT_FALSE(dialog.RadioButton1->isChecked() || dialog.RadioButton2->isChecked()
                     || dialog.RadioButton3->isChecked());
        dialog.Button2->click();
    });
    answer = windows.ui.chooseExchangeFiles(request);
    EXPECT_FALSE(answer.confirmed);
    // -1 is no index into payKinds and stands for no choice.
    EXPECT_EQ(answer.payKind, -1);
}

TEST(QtUi, TheFileChoiceDialogRefusesToGoOnWithoutPaymentKind)
{
    Windows windows;
    TF_XML_load& dialog = *windows.F_XML_load;
    FileChoiceRequest request = quorin::common::fileChoiceRequest();
    request.source = "ГБ1";
    request.payKinds[1].enabled = true; // "Реабилитация" offered, nothing ticked
    request.stacTypes[0].enabled = request.stacTypes[0].checked = true;

    bool refused = false;
    // Two modal windows are nested here. The inner action has to be armed before Button1 is
    // clicked, because that click does not return until the refusal box is closed.
    whenModal([&](QWidget&) {
        // The refusal is a box of its own over the dialog, which stays open.
        whenModal([&](QWidget& modal) {
            // The inner timer can first fire in the loop the click starts. Were no box shown, it
            // would find the dialog itself, and the cast to a message box would fail the
            // assertion.
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            refused = box->windowTitle() == "Выбор файла с данными" && box->text() == fileChoiceNoPayKindText;
            box->accept();
            // The box's loop must unwind before the dialog can be used again, so the rest waits
            // for a zero timer. It then picks the offered kind, payKinds[1], and the second press
            // of Button1 is accepted.
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(dialog.isVisible());
                dialog.RadioButton2->click();
                dialog.Button1->click();
            });
        });
        dialog.Button1->click();
    });
    const auto answer = windows.ui.chooseExchangeFiles(request);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(quorin::common::chosenPaymentKind(answer), quorin::common::PaymentKind::Rehab);
}

TEST(QtUi, TheFileChoiceDialogLooksAsDesigned)
{
    Windows windows;
    TF_XML_load& dialog = *windows.F_XML_load;
    EXPECT_EQ(dialog.objectName(), "F_XML_load");
    const std::vector<std::pair<QAbstractButton*, const char*>> captions = {
        {dialog.RadioButton1, "ОМС основная"},   {dialog.RadioButton2, "Реабилитация"},
        {dialog.RadioButton3, "ВМП"},            {dialog.CheckBox3, "Круглосуточный"},
        {dialog.CheckBox4, "Дневной при поликлинике"}, {dialog.CheckBox5, "Дневной на дому"},
        {dialog.CheckBox6, "Дневной при стационаре"},  {dialog.Button1, "Продолжить"},
        {dialog.Button2, "Отмена"},
    };
    for (const auto& [control, caption] : captions)
        EXPECT_EQ(control->text().toStdString(), caption) << control->objectName().toStdString();

    // Tab order: the two buttons, the four boxes, the three radio buttons.
    std::vector<QString> order;
    // The focus chain is a ring, so the walk may start at any control; nine steps cover 2 buttons,
    // 4 boxes and 3 radio buttons.
    QWidget* at = dialog.Button1;
    for (int i = 0; i < 9; ++i, at = at->nextInFocusChain()) {
        // Labels and other widgets that take no focus are in the chain too, and Tab passes over
        // them.
        while (at->focusPolicy() == Qt::NoFocus)
            at = at->nextInFocusChain();
        order.push_back(at->objectName());
    }
    EXPECT_EQ(order, (std::vector<QString>{"Button1", "Button2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6",
                                           "RadioButton1", "RadioButton2", "RadioButton3"}));

    for (const char* name : {"Источник:", "Получатели:"}) {
        QLabel* label = nullptr;
        // These two labels are looked up by their caption, and the assertion below stops the test
        // before a null label is used.
        for (auto* candidate : dialog.findChildren<QLabel*>())
            if (candidate->text() == name)
                label = candidate;
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->font().bold()) << name;
    }

    // A picture with the set-up's offer on it, to look at when the layout changes.
    dialog.Label6->setText("ГБУЗ \"Городская больница №1\"");
    dialog.Label5->setText("Орлинта-МС\nЗаметина медицина");
    dialog.show();
    // The window has to be on screen before its picture and the label geometry mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    // grab() yields device pixels while size() is in logical ones: at a ratio of 2, the 418 by 245
    // dialog gives a picture of 836 by 490.
    EXPECT_EQ(picture.size(), dialog.size() * dialog.devicePixelRatio());
    EXPECT_EQ(dialog.size(), QSize(418, 245));
    // The recipients' two lines fit above the choices.
    const QRect names = dialog.Label5->geometry();
    EXPECT_LE(names.bottom(), dialog.RadioButton1->geometry().top());
    EXPECT_GE(names.height(), 2 * dialog.Label5->fontMetrics().height());
    // The picture is kept only on request; with the variable unset or empty, nothing is written.
    if (const char* keep = std::getenv("QUORIN_SHOT_DIR"); keep && *keep)
        picture.save(QString::fromUtf8(keep) + "/F_XML_load.png");
    dialog.close();
}

// A name that the dialog cuts short shows in full as the tooltip of its
// label, as the hospital list of the main window shows one.
TEST(QtUi, TheFileChoiceDialogShowsANameCutShortInFullAsItsTooltip)
{
    Windows windows;
    TF_XML_load& dialog = *windows.F_XML_load;
    const QString longName = "ГБУЗ \"Городская клиническая больница №2 имени Н. Н. Петрова\" города Кургана";
    dialog.Label6->setText(longName);
    dialog.Label5->setText("Орлинта-МС\nЗаметина медицина");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A precondition, not the result: if the name fitted the label, nothing would be cut short and
    // the tooltip check would prove nothing.
    ASSERT_LT(dialog.Label6->width(), dialog.Label6->fontMetrics().horizontalAdvance(longName));
    // Sends the tooltip event straight to the label, with no wait for a hovering mouse, and gives
    // an empty string when no tooltip is showing.
    const auto tooltipOf = [](QLabel* label) {
        const QPoint at = label->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The fitting label is asked first, since a tooltip left showing by the long name would be
    // read as its own.
    EXPECT_NE(tooltipOf(dialog.Label5), dialog.Label5->text()); // the recipients fit
    EXPECT_EQ(tooltipOf(dialog.Label6), longName);
    // Tooltips are global to the application, so this one is taken down before other tests run.
    QToolTip::hideText();
    dialog.close();
}

TEST(QtUi, TheActViewerShownModallyReturnsWhenClosed)
{
    quorin::test::TempDir dir;
    const auto act = dir / "Кр0503_0905.txt";
    // The act lies on disk in code page 1251 with CR LF line ends. The viewer must decode it and
    // show bare line feeds, without an empty last line.
    quorin::test::writeFile(act, quorin::text::toCp1251("Акт\r\nПодпись экономиста:\r\n"));
    Windows windows;
    QString shown;
    whenModal([&](QWidget& modal) {
        EXPECT_EQ(&modal, windows.fmUnCorr);
        shown = windows.fmUnCorr->re->toPlainText();
        // Pressing the window's own button ends the modal loop, which is what lets showAct below
        // return.
        buttonWithText(modal, "Закрыть")->click();
    });
    windows.ui.showAct({act.string(), true, false, false});
    EXPECT_EQ(shown, "Акт\nПодпись экономиста:");
    EXPECT_FALSE(windows.fmUnCorr->isVisible());
}

TEST(QtUi, TheSaveDialogOpensInTheFolderAskedWithTheNameOffered)
{
    quorin::test::TempDir dir;
    const auto folder = dir / "03_2024" / "GB1";
    // The folder is new and empty, so accepting the offered name raises no question about
    // replacing a file.
    std::filesystem::create_directories(folder);
    Windows windows;
    QString opened;
    whenModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        opened = dialog->directory().absolutePath();
        // accept() is protected in QFileDialog but public in QDialog. Being virtual, it still runs
        // the file dialog's own version through the base pointer.
        static_cast<QDialog*>(dialog)->accept(); // "Сохранить"
    });
    SaveFileRequest request;
    request.filter = "Текстовые файлы (*.txt)";
    request.fileName = "Кр0503_0905.txt";
    request.directory = folder.string();
    const auto chosen = windows.ui.chooseSaveFile(request);
    EXPECT_EQ(opened.toStdString(), folder.string());
    ASSERT_TRUE(chosen);
    // The answer is the full path, folder and offered name joined, not the bare name that went
    // into the request.
    EXPECT_EQ(*chosen, (folder / "Кр0503_0905.txt").string());
}
