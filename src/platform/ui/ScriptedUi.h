#pragma once

#include "platform/ui/Ui.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorin::ui {

// A message box, question or dialog that the script did not provide for. It is
// recorded before it is thrown, so a run that swallows it still fails verify().
class UnexpectedInteraction : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct ShownMessage {
    MessageRequest request;
    MessageButton answer = MessageButton::Ok;
};

struct ProgressState {
    std::string caption; // the caption of the last show
    std::string text;
    int maximum = 0;
    int position = 0;
    bool visible = false;
    bool overMainWindow = false;
    int shows = 0;
};

// The ui of tests: answers from a script and records everything shown.
// Message boxes (OK only), questions (any other button set), save dialogs and
// the file-choice dialog are answered from one queue, in the order the test
// queued them; an interaction that does not match the head of the queue is an
// unexpected one. It verifies itself when it goes: what verify() would throw
// and has not thrown goes to the reporter.
class ScriptedUi final : public Ui {
public:
    ScriptedUi() = default;
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // Where the problems of a ScriptedUi that goes unverified are told (the
    // test framework's failure); without one they are printed and the
    // process aborts. Returns the reporter it replaces.
    using Reporter = void (*)(const std::string& problems);
    static Reporter setUnverifiedReporter(Reporter reporter);

    // A message box whose text contains textPart (empty: any text).
    ScriptedUi& expectMessage(std::string textPart = {});
    // A question whose text contains textPart, answered with answer.
    ScriptedUi& expectQuestion(std::string textPart, MessageButton answer);
    // A save dialog answered with a path, or cancelled with std::nullopt.
    ScriptedUi& expectSaveFile(std::optional<std::string> answer);
    // The file-choice dialog answered so. A confirmation with no payment kind
    // is refused as the dialog refuses it ("file-choice.refused: <text>" in
    // the journal), and the dialog takes the next scripted answer.
    ScriptedUi& expectFileChoice(FileChoiceAnswer answer);

    const std::vector<ShownMessage>& messages() const { return messages_; }
    const std::vector<SaveFileRequest>& saveRequests() const { return saveRequests_; }
    const std::vector<FileChoiceRequest>& fileChoiceRequests() const { return fileChoices_; }
    const std::vector<ActViewRequest>& acts() const { return acts_; }
    const std::vector<std::string>& logLines() const { return logLines_; }
    const ProgressState& progress() const { return progress_; }
    int beeps() const { return beeps_; }

    // What happens while a run lets the windows handle their events: a test's
    // action, as a user's press during the run (none by default).
    void onProcessMessages(std::function<void()> action) { onProcessMessages_ = std::move(action); }

    // Everything shown, in order, one line each: "message: <caption> | <text>",
    // "question: <caption> | <text>", "save: <name>", "file-choice",
    // "file-choice.refused: <text>", "progress.show: <caption>",
    // "progress.text: <text>", "progress.close",
    // "act: <path>", "beep", "log: <text>", "main.restore", "main.minimise".
    // Progress maxima and steps are kept in progress() only.
    const std::vector<std::string>& journal() const { return journal_; }

    // The unexpected interactions so far, as messages.
    const std::vector<std::string>& failures() const { return failures_; }
    // Throws UnexpectedInteraction when there was an unexpected interaction or
    // a scripted answer was left unused.
    void verify() const;

    MessageButton messageBox(const MessageRequest& request) override;
    std::optional<std::string> chooseSaveFile(const SaveFileRequest& request) override;
    FileChoiceAnswer chooseExchangeFiles(const FileChoiceRequest& request) override;
    void setProgressText(const std::string& text) override;
    void setProgressMax(int maximum) override;
    void setProgressPosition(int position) override;
    void stepProgress() override;
    void showProgress(ProgressCaption caption) override;
    void showProgressOverMainWindow(ProgressCaption caption) override;
    void closeProgress() override;
    void processMessages() override;
    void showAct(const ActViewRequest& request) override;
    void addLogLine(const std::string& text, bool clear) override;
    void beep() override;
    void restoreMainWindow() override;
    void minimiseMainWindow() override;

private:
    enum class Kind { Message, Question, SaveFile, FileChoice };
    struct Step {
        Kind kind;
        std::string textPart;
        MessageButton button = MessageButton::Ok;
        std::optional<std::string> savePath;
        FileChoiceAnswer fileChoice;
    };

    // Takes the head of the script when it is of the kind; records and throws
    // otherwise.
    Step take(Kind kind, const std::string& what, const std::string& text);
    [[noreturn]] void fail(const std::string& message);
    std::string problems() const;

    std::deque<Step> script_;
    std::vector<ShownMessage> messages_;
    std::vector<SaveFileRequest> saveRequests_;
    std::vector<FileChoiceRequest> fileChoices_;
    std::vector<ActViewRequest> acts_;
    std::vector<std::string> logLines_;
    std::vector<std::string> journal_;
    std::vector<std::string> failures_;
    ProgressState progress_;
    int beeps_ = 0;
    std::function<void()> onProcessMessages_;
    mutable std::string reported_; // the problems the last verify() threw
};

} // namespace quorin::ui
