/*
 * Implements Ui by delegation: each override hands its arguments to the wrapped ui and returns
 * that ui's answer unchanged, so a derived class can alter or observe single calls. Calls the
 * wrapped ui makes on itself stay inside it and do not pass through the derived class's overrides.
 */
#pragma once

#include "platform/ui/Ui.h"

namespace quorin::ui {

// Passes every interaction to another ui; a test double derives from it and
// changes only what it is about.
class ForwardingUi : public Ui {
public:
    // Explicit, so that a Ui is not turned into a wrapper by an implicit conversion.
    explicit ForwardingUi(Ui& to) : to_(to) {}

    MessageButton messageBox(const MessageRequest& r) override { return to_.messageBox(r); }
    std::optional<std::string> chooseSaveFile(const SaveFileRequest& r) override { return to_.chooseSaveFile(r); }
    FileChoiceAnswer chooseExchangeFiles(const FileChoiceRequest& r) override { return to_.chooseExchangeFiles(r); }
    void setProgressText(const std::string& text) override { to_.setProgressText(text); }
    void setProgressMax(int maximum) override { to_.setProgressMax(maximum); }
    void setProgressPosition(int position) override { to_.setProgressPosition(position); }
    void stepProgress() override { to_.stepProgress(); }
    void showProgress(ProgressCaption caption) override { to_.showProgress(caption); }
    void showProgressOverMainWindow(ProgressCaption caption) override { to_.showProgressOverMainWindow(caption); }
    void closeProgress() override { to_.closeProgress(); }
    void processMessages() override { to_.processMessages(); }
    void showAct(const ActViewRequest& r) override { to_.showAct(r); }
    void addLogLine(const std::string& text, bool clear) override { to_.addLogLine(text, clear); }
    void beep() override { to_.beep(); }
    void restoreMainWindow() override { to_.restoreMainWindow(); }
    void minimiseMainWindow() override { to_.minimiseMainWindow(); }

private:
    // Not owned: the wrapped ui must outlive this object.
    Ui& to_;
};

} // namespace quorin::ui
