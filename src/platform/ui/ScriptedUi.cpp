/*
 * Plays the user's part from a queue of expected interactions. The expect methods append steps;
 * each dialog method takes the front step, checks its kind and text, and returns the scripted
 * answer. Progress, log and window calls need no step and only update recorded state. A mismatch
 * is both stored and thrown, so verify() or the destructor still reports it when the calling code
 * swallows the exception.
 */
#include "platform/ui/ScriptedUi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quorin::ui {

namespace {

const char* kindName(int kind)
{
    // Indexed by the numeric value of Kind, so the names must keep the order of its enumerators.
    static const char* const names[] = {"message box", "question", "save dialog",
                                        "file-choice dialog"};
    return names[kind];
}

const char* buttonName(MessageButton button)
{
    switch (button) {
    case MessageButton::Ok: return "OK";
    case MessageButton::Cancel: return "Cancel";
    case MessageButton::Yes: return "Yes";
    case MessageButton::No: return "No";
    }
    return "?";
}

// Shared by all ScriptedUi objects; while it is null, an unverified script ends the process.
ScriptedUi::Reporter unverifiedReporter = nullptr;

} // namespace

ScriptedUi::~ScriptedUi()
{
    const std::string left = problems();
    // Problems that verify() has already thrown are not reported twice, so the destructor stays
    // quiet while that exception unwinds. A failure added after verify() changes the text and is
    // reported.
    if (left.empty() || left == reported_)
        return;
    if (unverifiedReporter) {
        unverifiedReporter(left);
        return;
    }
    std::fputs(("ScriptedUi went unverified:\n" + left).c_str(), stderr);
    // A destructor is noexcept by default and cannot report by throwing, so the process is aborted
    // instead.
    std::abort();
}

// Returns the previous reporter, so that a caller can put it back afterwards.
ScriptedUi::Reporter ScriptedUi::setUnverifiedReporter(Reporter reporter)
{
    return std::exchange(unverifiedReporter, reporter);
}

// An empty `textPart` matches any text. Returning the object lets expectations be chained in the
// order they should occur.
ScriptedUi& ScriptedUi::expectMessage(std::string textPart)
{
    script_.push_back({Kind::Message, std::move(textPart), MessageButton::Ok, {}, {}});
    return *this;
}

ScriptedUi& ScriptedUi::expectQuestion(std::string textPart, MessageButton answer)
{
    script_.push_back({Kind::Question, std::move(textPart), answer, {}, {}});
    return *this;
}

ScriptedUi& ScriptedUi::expectSaveFile(std::optional<std::string> answer)
{
    script_.push_back({Kind::SaveFile, {}, MessageButton::Ok, std::move(answer), {}});
    return *this;
}

ScriptedUi& ScriptedUi::expectFileChoice(FileChoiceAnswer answer)
{
    script_.push_back({Kind::FileChoice, {}, MessageButton::Ok, {}, answer});
    return *this;
}

void ScriptedUi::fail(const std::string& message)
{
    // Stored before the throw, because a handler in the calling code may swallow the exception.
    failures_.push_back(message);
    throw UnexpectedInteraction(message);
}

// `text` is what the step is matched against; `what` only describes the interaction in a failure
// message. fail() always throws, so the lines after each check may rely on it.
ScriptedUi::Step ScriptedUi::take(Kind kind, const std::string& what, const std::string& text)
{
    if (script_.empty())
        fail(std::string("unexpected ") + kindName(static_cast<int>(kind)) + ": " + what);
    Step step = script_.front();
    if (step.kind != kind)
        fail(std::string("expected a ") + kindName(static_cast<int>(step.kind)) + ", got a "
             + kindName(static_cast<int>(kind)) + ": " + what);
    if (!step.textPart.empty() && text.find(step.textPart) == std::string::npos)
        fail(std::string("expected a ") + kindName(static_cast<int>(kind)) + " with \""
             + step.textPart + "\", got: " + what);
    // Removed only after the checks have passed: a mismatched step stays in front, and problems()
    // lists it as never shown besides the failure itself.
    script_.pop_front();
    return step;
}

std::string ScriptedUi::problems() const
{
    std::string problems;
    for (const auto& failure : failures_)
        problems += failure + "\n";
    for (const auto& step : script_)
        problems += std::string("scripted ") + kindName(static_cast<int>(step.kind))
            + (step.textPart.empty() ? "" : " with \"" + step.textPart + "\"")
            + " was never shown\n";
    return problems;
}

void ScriptedUi::verify() const
{
    const std::string found = problems();
    if (found.empty())
        return;
    // Remembered for the destructor, which compares its own findings with this text.
    reported_ = found;
    throw UnexpectedInteraction(found);
}

MessageButton ScriptedUi::messageBox(const MessageRequest& request)
{
    const bool question = request.buttons != MessageButtons::Ok;
    const std::string what = request.caption + " | " + request.text;
    // Recorded before the script is consulted, so the journal also shows an interaction that then
    // fails.
    journal_.push_back((question ? "question: " : "message: ") + what);
    const Step step = take(question ? Kind::Question : Kind::Message, what, request.text);
    // The step is already off the queue here, and messages_ receives only requests whose answer
    // was accepted.
    if (!offers(request.buttons, step.button))
        fail(std::string("scripted answer ") + buttonName(step.button)
             + " is not a button of: " + what);
    messages_.push_back({request, step.button});
    return step.button;
}

std::optional<std::string> ScriptedUi::chooseSaveFile(const SaveFileRequest& request)
{
    journal_.push_back("save: " + request.fileName);
    saveRequests_.push_back(request);
    return take(Kind::SaveFile, request.fileName, request.fileName).savePath;
}

FileChoiceAnswer ScriptedUi::chooseExchangeFiles(const FileChoiceRequest& request)
{
    journal_.push_back("file-choice");
    fileChoices_.push_back(request);
    // A confirmed answer without a payment kind is refused and the next step is taken, as if the
    // dialog stayed open. With scripted kinds -1 and then 0, both confirmed and kind 0 enabled,
    // the first adds a refusal to the journal and the second is returned.
    for (;;) {
        const FileChoiceAnswer answer = take(Kind::FileChoice, request.source, request.source).fileChoice;
        // A cancelled choice is returned without checking its selections.
        if (!answer.confirmed)
            return answer;
        // The user changes only what is enabled.
        const auto kinds = static_cast<int>(request.payKinds.size());
        // The upper bound is tested first, so the index into payKinds is valid when it is used.
        if (answer.payKind >= kinds || (answer.payKind >= 0 && !request.payKinds[answer.payKind].enabled))
            fail("scripted file choice ticks a payment kind that is not enabled: " + std::to_string(answer.payKind));
        // A disabled type must keep the checked state the request gave it.
        for (std::size_t i = 0; i < request.stacTypes.size(); ++i)
            if (!request.stacTypes[i].enabled && answer.stacTypes[i] != request.stacTypes[i].checked)
                fail("scripted file choice changes a stationary type that is not enabled: " + std::to_string(i));
        if (answer.payKind >= 0)
            return answer;
        journal_.push_back(std::string("file-choice.refused: ") + fileChoiceNoPayKindText);
    }
}

void ScriptedUi::setProgressText(const std::string& text)
{
    journal_.push_back("progress.text: " + text);
    progress_.text = text;
}

void ScriptedUi::setProgressMax(int maximum)
{
    progress_.maximum = maximum;
    // A smaller maximum pulls the position down with it: position 7 with a new maximum of 5
    // becomes 5. A negative maximum counts as 0 here.
    progress_.position = std::min(progress_.position, std::max(maximum, 0));
}

void ScriptedUi::setProgressPosition(int position)
{
    // std::clamp requires its lower bound not to exceed the upper one, hence the inner max with 0.
    progress_.position = std::clamp(position, 0, std::max(progress_.maximum, 0));
}

void ScriptedUi::stepProgress()
{
    // Stepping at the maximum leaves the position where it is, through the clamp above.
    setProgressPosition(progress_.position + 1);
}

void ScriptedUi::showProgress(ProgressCaption caption)
{
    progress_.caption = progressCaptionText(caption);
    journal_.push_back("progress.show: " + progress_.caption);
    progress_.visible = true;
    progress_.overMainWindow = false;
    ++progress_.shows;
}

void ScriptedUi::showProgressOverMainWindow(ProgressCaption caption)
{
    showProgress(caption);
    // Set after showProgress, which clears this flag.
    progress_.overMainWindow = true;
}

void ScriptedUi::closeProgress()
{
    journal_.push_back("progress.close");
    // Text, maximum, position and the count of shows survive closing and can still be inspected.
    progress_.visible = false;
    progress_.overMainWindow = false;
}

void ScriptedUi::processMessages()
{
    // The hook lets a script act in the middle of an operation, at the point where it pumps
    // messages; without one the call does nothing.
    if (onProcessMessages_)
        onProcessMessages_();
}

void ScriptedUi::showAct(const ActViewRequest& request)
{
    journal_.push_back("act: " + request.path);
    acts_.push_back(request);
}

void ScriptedUi::addLogLine(const std::string& text, bool clear)
{
    journal_.push_back("log: " + text);
    // Clearing comes before the new line is added, so that line remains as the only one; the
    // journal keeps the earlier lines.
    if (clear)
        logLines_.clear();
    logLines_.push_back(text);
}

void ScriptedUi::beep()
{
    journal_.push_back("beep");
    ++beeps_;
}

void ScriptedUi::restoreMainWindow()
{
    journal_.push_back("main.restore");
}

void ScriptedUi::minimiseMainWindow()
{
    journal_.push_back("main.minimise");
}

} // namespace quorin::ui
