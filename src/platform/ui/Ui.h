#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

// The port through which a run talks to a person. A run never opens a window
// itself: the program gives it the Qt implementation, a test gives it the
// scripted one. All texts are UTF-8.
namespace quorin::ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButton { Ok, Cancel, Yes, No };

// The button sets the program uses; the first button is the default one.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct MessageRequest {
    std::string caption; // empty: the program's name
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

// True when the button belongs to the set.
bool offers(MessageButtons buttons, MessageButton button);

// The progress window's caption follows the main window's mode.
enum class ProgressCaption { Reception, Forming };

// "Прием отчета" or "Формирование отчета".
std::string progressCaptionText(ProgressCaption caption);

struct ActViewRequest {
    std::string path;        // the act file (Windows-1251 text)
    bool modal = true;
    bool saveAsRar = false;  // "Сохранить" offers the archive beside the protocol
    bool showJoinAct = false; // the joint-act button is visible
    std::function<void()> joinAct = {}; // what a press of the joint-act button does
    std::string folder = {}; // where the save dialog opens (the run's registry folder); empty: the act's own
};

struct SaveFileRequest {
    std::string caption;       // empty: the dialog's own
    std::string filter;        // "Текстовые файлы (*.txt)"
    std::string defaultSuffix; // without the dot; empty: none
    std::string fileName;      // the name offered
    std::string directory = {}; // the folder the dialog opens in; empty: the dialog's own
};

// The file-choice dialog of the exchange set-up: who sent the registries
// found and to whom, one payment kind to choose (three offered) and any of
// four kinds of care. The caller names every choice.
struct FileChoiceOption {
    std::string text;
    bool enabled = false;
    bool checked = false;
};

struct FileChoiceRequest {
    std::string source;
    std::string recipients; // one name per line
    std::array<FileChoiceOption, 3> payKinds{};
    std::array<FileChoiceOption, 4> stacTypes{};
};

// A confirmed answer always names a payment kind: the dialog refuses to be
// confirmed while none is ticked, says so, and stays open.
struct FileChoiceAnswer {
    bool confirmed = false;
    int payKind = -1; // the position of the ticked payment kind; -1 when none is ticked
    std::array<bool, 4> stacTypes{};
};

// What the dialog says when it is confirmed with no payment kind ticked.
inline constexpr const char* fileChoiceNoPayKindText = "Не выбран вид оплаты. Отметьте вид оплаты или нажмите \"Отмена\".";

class Ui {
public:
    virtual ~Ui() = default;

    // Message boxes and questions; the result is the button pressed.
    virtual MessageButton messageBox(const MessageRequest& request) = 0;

    // A message with an OK button.
    void message(const std::string& caption, const std::string& text,
                 MessageIcon icon = MessageIcon::None);
    // A question with Yes and No (or another set).
    MessageButton ask(const std::string& caption, const std::string& text,
                      MessageIcon icon = MessageIcon::Question,
                      MessageButtons buttons = MessageButtons::YesNo);

    // A save dialog; empty when cancelled. The dialog asks before it offers
    // an existing file (its toolkit's own question); what the file may be
    // replaced with is the caller's to decide.
    virtual std::optional<std::string> chooseSaveFile(const SaveFileRequest& request) = 0;

    // The file-choice dialog of the exchange set-up, always modal. It shows
    // the request: the user can change only the enabled choices.
    virtual FileChoiceAnswer chooseExchangeFiles(const FileChoiceRequest& request) = 0;

    // The progress window. The window keeps its text, maximum and position
    // between shows; a step past the maximum stays at the maximum.
    virtual void setProgressText(const std::string& text) = 0;
    virtual void setProgressMax(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void stepProgress() = 0;
    virtual void showProgress(ProgressCaption caption) = 0;
    // Shown centred over the main window; the next close puts it back in its
    // own place.
    virtual void showProgressOverMainWindow(ProgressCaption caption) = 0;
    virtual void closeProgress() = 0;
    // Lets the windows handle pending events so they stay alive during a run.
    virtual void processMessages() = 0;

    // The act viewer.
    virtual void showAct(const ActViewRequest& request) = 0;

    // The log window (switched off in this program: nothing is shown).
    virtual void addLogLine(const std::string& text, bool clear) = 0;

    // The system's default sound.
    virtual void beep() = 0;

    virtual void restoreMainWindow() = 0;
    virtual void minimiseMainWindow() = 0;
};

} // namespace quorin::ui
