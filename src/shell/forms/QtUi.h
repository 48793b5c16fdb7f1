#pragma once

#include "platform/ui/Ui.h"

#include <QPointer>

class QWidget;

namespace quorin::shell {

class TF_XML_load;
class TLogForm;
class TfmPrgs;
class TfmUnCorr;

// The ui port on the program's windows: message boxes are QMessageBox, the
// progress window, the act viewer, the file-choice dialog and the log window
// are the forms. The forms are created by the start-up and handed over; the
// act viewer takes this object for its own message boxes and save dialog.
class QtUi final : public ui::Ui {
public:
    struct Windows {
        QWidget* mainWindow = nullptr;
        TfmUnCorr* fmUnCorr = nullptr;
        TfmPrgs* fmPrgs = nullptr;
        TF_XML_load* F_XML_load = nullptr;
        TLogForm* LogForm = nullptr;
    };

    void setWindows(const Windows& windows);

    ui::MessageButton messageBox(const ui::MessageRequest& request) override;
    std::optional<std::string> chooseSaveFile(const ui::SaveFileRequest& request) override;
    ui::FileChoiceAnswer chooseExchangeFiles(const ui::FileChoiceRequest& request) override;
    void setProgressText(const std::string& text) override;
    void setProgressMax(int maximum) override;
    void setProgressPosition(int position) override;
    void stepProgress() override;
    void showProgress(ui::ProgressCaption caption) override;
    void showProgressOverMainWindow(ui::ProgressCaption caption) override;
    void closeProgress() override;
    void processMessages() override;
    void showAct(const ui::ActViewRequest& request) override;
    void addLogLine(const std::string& text, bool clear) override;
    void beep() override;
    void restoreMainWindow() override;
    void minimiseMainWindow() override;

private:
    TfmPrgs& progressWindow() const;
    QWidget* dialogParent() const;

    QPointer<QWidget> mainWindow_;
    QPointer<TfmUnCorr> fmUnCorr_;
    QPointer<TfmPrgs> fmPrgs_;
    QPointer<TF_XML_load> F_XML_load_;
    QPointer<TLogForm> LogForm_;
};

} // namespace quorin::shell
