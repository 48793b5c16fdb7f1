#pragma once

#include "platform/ui/ScriptedUi.h"

namespace quorin::bench {

// The scripted ui, with the file-choice dialog confirmed for the first
// payment kind and every type of care it offers, as a person accepting the
// whole package would; anything else goes to the script, which expects
// nothing more.
class ConfirmingUi : public ui::Ui {
public:
    explicit ConfirmingUi(ui::ScriptedUi& script) : script_(script) {}

    ui::FileChoiceAnswer chooseExchangeFiles(const ui::FileChoiceRequest& request) override;
    ui::MessageButton messageBox(const ui::MessageRequest& r) override { return script_.messageBox(r); }
    std::optional<std::string> chooseSaveFile(const ui::SaveFileRequest& r) override { return script_.chooseSaveFile(r); }
    void setProgressText(const std::string& text) override { script_.setProgressText(text); }
    void setProgressMax(int maximum) override { script_.setProgressMax(maximum); }
    void setProgressPosition(int position) override { script_.setProgressPosition(position); }
    void stepProgress() override { script_.stepProgress(); }
    void showProgress(ui::ProgressCaption caption) override { script_.showProgress(caption); }
    void showProgressOverMainWindow(ui::ProgressCaption caption) override { script_.showProgressOverMainWindow(caption); }
    void closeProgress() override { script_.closeProgress(); }
    void processMessages() override { script_.processMessages(); }
    void showAct(const ui::ActViewRequest& r) override { script_.showAct(r); }
    void addLogLine(const std::string& text, bool clear) override { script_.addLogLine(text, clear); }
    void beep() override { script_.beep(); }
    void restoreMainWindow() override { script_.restoreMainWindow(); }
    void minimiseMainWindow() override { script_.minimiseMainWindow(); }

private:
    ui::ScriptedUi& script_;
};

} // namespace quorin::bench
