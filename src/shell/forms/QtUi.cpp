/*
 * Answers the program's ui requests with Qt widgets: message boxes and the save dialog are built
 * anew for a call, the other requests go to forms handed over through setWindows. The forms are
 * held by QPointer, so a form that has been destroyed reads as null here. Requests that wait for
 * the user call stopWhenEnding before opening and again after returning, so a termination request
 * leaves as common::RunAborted and not as an answer. processMessages makes the same check after
 * handling events, which lets a long run be stopped between its steps.
 */
#include "shell/forms/QtUi.h"

#include "common/RunAborted.h"
#include "platform/os/TerminationSignals.h"
#include "shell/forms/TF_XML_load.h"
#include "shell/forms/TLogForm.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmUnCorr.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>

#include <stdexcept>

namespace quorin::shell {

namespace {

// None, like a value outside the enumeration, falls through to NoIcon after the switch.
QMessageBox::Icon qtIcon(ui::MessageIcon icon)
{
    switch (icon) {
    case ui::MessageIcon::Information: return QMessageBox::Information;
    case ui::MessageIcon::Warning: return QMessageBox::Warning;
    case ui::MessageIcon::Error: return QMessageBox::Critical;
    case ui::MessageIcon::Question: return QMessageBox::Question;
    case ui::MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Used both to add buttons and to recognise the clicked one, so the four results must stay
// distinct.
QMessageBox::StandardButton qtButton(ui::MessageButton button)
{
    switch (button) {
    case ui::MessageButton::Ok: return QMessageBox::Ok;
    case ui::MessageButton::Cancel: return QMessageBox::Cancel;
    case ui::MessageButton::Yes: return QMessageBox::Yes;
    case ui::MessageButton::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// A termination signal ends the run that is going: nothing waits for the
// user any more, and the run rolls back what it has not committed.
void stopWhenEnding()
{
    if (os::terminationRequested())
        throw common::RunAborted();
}

} // namespace

// Takes no ownership. Until this is called the progress, file-choice and act requests throw
// std::logic_error, while message boxes and the save dialog work without a parent.
void QtUi::setWindows(const Windows& windows)
{
    mainWindow_ = windows.mainWindow;
    fmUnCorr_ = windows.fmUnCorr;
    fmPrgs_ = windows.fmPrgs;
    F_XML_load_ = windows.F_XML_load;
    LogForm_ = windows.LogForm;
}

QWidget* QtUi::dialogParent() const
{
    // A box opened while a modal dialog is up must belong to that dialog; as a child of the main
    // window it could end up behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return mainWindow_;
}

// Shows the box and turns the clicked Qt button back into the port's own value. The order array
// fixes how buttons are added and looked up: a set of Yes, No and Cancel adds these three, starts
// on Yes, and gives Cancel when closed without a choice.
ui::MessageButton QtUi::messageBox(const ui::MessageRequest& request)
{
    stopWhenEnding();
    static const ui::MessageButton order[] = {ui::MessageButton::Ok, ui::MessageButton::Yes,
                                              ui::MessageButton::No, ui::MessageButton::Cancel};
    QMessageBox box(qtIcon(request.icon),
                    request.caption.empty() ? QApplication::applicationDisplayName()
                                            : QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), QMessageBox::NoButton, dialogParent());
    // With Qt's automatic format a text that looks like HTML would be rendered as markup; this
    // shows it as written.
    box.setTextFormat(Qt::PlainText);
    for (const auto button : order)
        if (ui::offers(request.buttons, button))
            box.addButton(qtButton(button));
    // The first button of the set is the default one (OK or Yes).
    box.setDefaultButton(qtButton(request.buttons == ui::MessageButtons::Ok
                                          || request.buttons == ui::MessageButtons::OkCancel
                                      ? ui::MessageButton::Ok
                                      : ui::MessageButton::Yes));
    box.exec();
    // A termination signal leaves the box's loop too, so exec() can return without an answer.
    // Checking before the button is read keeps that from passing for a refusal.
    stopWhenEnding();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto button : order)
        if (ui::offers(request.buttons, button) && qtButton(button) == clicked)
            return button;
    // Closed without a button: the answer that declines.
    if (ui::offers(request.buttons, ui::MessageButton::Cancel))
        return ui::MessageButton::Cancel;
    if (ui::offers(request.buttons, ui::MessageButton::No))
        return ui::MessageButton::No;
    // Reached when the set has neither Cancel nor No: closing a box that only informs counts as
    // OK.
    return ui::MessageButton::Ok;
}

// Gives the chosen path, or nullopt when the user cancels. Empty filter, suffix and directory
// fields leave Qt's defaults in place.
std::optional<std::string> QtUi::chooseSaveFile(const ui::SaveFileRequest& request)
{
    stopWhenEnding();
    QFileDialog dialog(dialogParent(), QString::fromStdString(request.caption));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.filter.empty())
        dialog.setNameFilter(QString::fromStdString(request.filter));
    // Qt adds the suffix only to a name without one: with "xml", "report" becomes "report.xml" and
    // "report.txt" stays.
    if (!request.defaultSuffix.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.directory.empty())
        dialog.setDirectory(QString::fromStdString(request.directory));
    dialog.selectFile(QString::fromStdString(request.fileName));
    const int result = dialog.exec();
    stopWhenEnding();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

// Fills the one shared dialog, runs it and reads the ticks back. The dialog is reused, so texts,
// enabled states and ticks are all set again on a call, or the last choice would show through.
// Positions carry the meaning: payKinds[i] belongs to radios[i] and stacTypes[i] to boxes[i], and
// the answer uses the same indexes.
ui::FileChoiceAnswer QtUi::chooseExchangeFiles(const ui::FileChoiceRequest& request)
{
    stopWhenEnding();
    if (!F_XML_load_)
        throw std::logic_error("the file-choice dialog has not been created");
    TF_XML_load& dialog = *F_XML_load_;
    dialog.Label6->setText(QString::fromStdString(request.source));
    dialog.Label5->setText(QString::fromStdString(request.recipients));

    QRadioButton* const radios[] = {dialog.RadioButton1, dialog.RadioButton2, dialog.RadioButton3};
    QCheckBox* const boxes[] = {dialog.CheckBox3, dialog.CheckBox4, dialog.CheckBox5, dialog.CheckBox6};
    // Exclusive buttons cannot all be unticked; the set-up may tick none.
    for (std::size_t i = 0; i < 3; ++i) {
        radios[i]->setAutoExclusive(false);
        radios[i]->setText(QString::fromStdString(request.payKinds[i].text));
        radios[i]->setEnabled(request.payKinds[i].enabled);
        radios[i]->setChecked(request.payKinds[i].checked);
    }
    // Exclusivity returns only after the ticks are set; from here on a click on one button unticks
    // the others.
    for (auto* radio : radios)
        radio->setAutoExclusive(true);
    for (std::size_t i = 0; i < 4; ++i) {
        boxes[i]->setText(QString::fromStdString(request.stacTypes[i].text));
        boxes[i]->setEnabled(request.stacTypes[i].enabled);
        boxes[i]->setChecked(request.stacTypes[i].checked);
    }

    ui::FileChoiceAnswer answer;
    // Only the result 1 confirms. "Отмена" gives 2 and Esc gives Qt's 0, and both return an answer
    // whose choices are not filled in.
    answer.confirmed = dialog.exec() == TF_XML_load::confirmed;
    stopWhenEnding();
    if (!answer.confirmed)
        return answer;
    for (std::size_t i = 0; i < 3; ++i)
        if (radios[i]->isChecked()) {
            // The answer is the button's position, so RadioButton2 gives 1. Button1Click does not
            // confirm without a ticked button, so the loop finds one.
            answer.payKind = static_cast<int>(i);
            break;
        }
    for (std::size_t i = 0; i < 4; ++i)
        answer.stacTypes[i] = boxes[i]->isChecked();
    return answer;
}

// Progress calls go through here, so using one before setWindows raises a clear error and not a
// null dereference.
TfmPrgs& QtUi::progressWindow() const
{
    if (!fmPrgs_)
        throw std::logic_error("the progress window has not been created");
    return *fmPrgs_;
}

void QtUi::setProgressText(const std::string& text)
{
    auto& window = progressWindow();
    window.Label1->setText(QString::fromStdString(text));
    // Shown now, not at the next pass of the message loop: what comes next
    // may hold the loop for seconds.
    if (window.isVisible())
        window.Label1->repaint();
}

// The window applies its progress again under the new maximum: at 7, a maximum of 5 pulls it back
// to 5.
void QtUi::setProgressMax(int maximum)
{
    progressWindow().setMaxValue(maximum);
}

void QtUi::setProgressPosition(int position)
{
    progressWindow().setProgress(position);
}

// The window clamps the value, so a step past the end has no effect: at 10 of 10, 11 becomes 10
// again.
void QtUi::stepProgress()
{
    auto& window = progressWindow();
    window.setProgress(window.progress() + 1);
}

void QtUi::showProgress(ui::ProgressCaption caption)
{
    progressWindow().showWithCaption(caption);
}

// Moved before it is shown, so it does not appear in the corner and then jump. Without a main
// window placeOver leaves it where it is.
void QtUi::showProgressOverMainWindow(ui::ProgressCaption caption)
{
    auto& window = progressWindow();
    window.placeOver(mainWindow_);
    window.showWithCaption(caption);
}

void QtUi::closeProgress()
{
    auto& window = progressWindow();
    window.hide(); // not close(): the window refuses a close once the program is ending
    // showProgress does not move the window, so the place changed by showProgressOverMainWindow
    // has to be undone here.
    window.placeDesigned();
}

// Events come first because handling them may be what brings the termination request; the check
// then sees it in the same call. Callers must expect common::RunAborted.
void QtUi::processMessages()
{
    QApplication::processEvents();
    stopWhenEnding();
}

void QtUi::showAct(const ui::ActViewRequest& request)
{
    stopWhenEnding();
    if (!fmUnCorr_)
        throw std::logic_error("the act viewer has not been created");
    fmUnCorr_->present(request);
    stopWhenEnding();
}

// A log window that is absent is passed over without an error, unlike the progress window: logging
// must not stop a run.
void QtUi::addLogLine(const std::string& text, bool clear)
{
    if (LogForm_)
        LogForm_->addLogLine(text, clear);
}

void QtUi::beep()
{
    QApplication::beep();
}

void QtUi::restoreMainWindow()
{
    if (mainWindow_)
        mainWindow_->showNormal();
}

void QtUi::minimiseMainWindow()
{
    if (mainWindow_)
        mainWindow_->showMinimized();
}

} // namespace quorin::shell
