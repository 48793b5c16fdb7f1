/*
 * Drives the scripted user interface through a sample run and through single dialogs. A test first
 * queues the answers it expects, then lets the code under test open its boxes, and at last calls
 * verify(), which throws if a box came unexpectedly or an answer was left over. Between these
 * steps the recorded messages, acts, dialog requests and journal can be read. An object destroyed
 * with problems that verify() has not told hands them to a reporter function shared by all
 * instances.
 */
#include "platform/ui/ScriptedUi.h"

#include <gtest/gtest.h>

using namespace quorin::ui;

namespace {

const std::string budgetQuestion = "Не найден ни одной больной с формой оплаты бюджет.\n\r"
                                   "Все равно загрузить данные в базу?";

// A run in the shape of the program's runs: a step with the progress window,
// a question, then either a message or the beep and the act.
void sampleRun(Ui& ui, int rows)
{
    ui.setProgressText("Загрузка данных (мест.)...");
    ui.setProgressPosition(0);
    ui.setProgressMax(rows);
    ui.showProgress(ProgressCaption::Forming);
    for (int i = 0; i < rows + 2; ++i) { // two steps too many: the gauge stays full
        ui.stepProgress();
        ui.processMessages();
    }
    ui.closeProgress();
    // Only No leads to the message and the early return; Yes goes on to the beep and the act, so
    // one run never shows both endings.
    if (ui.ask("Quorin.exe", budgetQuestion) == MessageButton::No) {
        ui.message("Проверка иногородних", "Ошибок заполнения не обнаружено", MessageIcon::Information);
        return;
    }
    ui.beep();
    ui.showAct({"/reg/Кр0503_0905.txt", true, false, true});
}

} // namespace

TEST(ScriptedUi, AnswersFromTheScriptAndRecordsWhatTheRunShowed)
{
    ScriptedUi ui;
    // The script names a part of the text, not the whole: this word stands inside budgetQuestion.
    ui.expectQuestion("бюджет", MessageButton::Yes);
    sampleRun(ui, 3);
    ui.verify();

    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].request.caption, "Quorin.exe");
    EXPECT_EQ(ui.messages()[0].request.icon, MessageIcon::Question);
    EXPECT_EQ(ui.messages()[0].request.buttons, MessageButtons::YesNo);
    EXPECT_EQ(ui.progress().caption, "Формирование отчета");
    // Five steps were made against a maximum of 3, so the gauge stopped at 3. Position and caption
    // can still be read after the window is closed.
    EXPECT_EQ(ui.progress().position, 3);
    EXPECT_FALSE(ui.progress().visible);
    ASSERT_EQ(ui.acts().size(), 1u);
    EXPECT_TRUE(ui.acts()[0].modal);
    EXPECT_TRUE(ui.acts()[0].showJoinAct);
    const std::vector<std::string> journal = {
        "progress.text: Загрузка данных (мест.)...", "progress.show: Формирование отчета", "progress.close",
        "question: Quorin.exe | " + budgetQuestion, "beep", "act: /reg/Кр0503_0905.txt"};
    // The journal keeps the order of what was shown. Steps, the position and the maximum leave no
    // line in it, so the number of rows does not change the list.
    EXPECT_EQ(ui.journal(), journal);

    ScriptedUi no;
    // The expect calls return the object and can be chained; the answers are used in the order in
    // which they were queued.
    no.expectQuestion("бюджет", MessageButton::No).expectMessage("Ошибок заполнения не обнаружено");
    sampleRun(no, 0);
    no.verify();
    ASSERT_EQ(no.messages().size(), 2u);
    EXPECT_EQ(no.messages()[1].request.icon, MessageIcon::Information);
    EXPECT_EQ(no.messages()[1].request.caption, "Проверка иногородних");
    EXPECT_TRUE(no.acts().empty());
    // The run returned after its message, ahead of the beep and the act.
    EXPECT_EQ(no.beeps(), 0);
}

TEST(ScriptedUi, FailsOnABoxTheTestDidNotExpect)
{
    struct Case {
        const char* name;
        void (*script)(ScriptedUi&);
    };
    // Every script goes wrong at the same place, the question of sampleRun. The Ok case fails on
    // its button, since that box offers Yes and No.
    const Case cases[] = {
        {"nothing scripted", [](ScriptedUi&) {}},
        {"a message instead of the question", [](ScriptedUi& ui) { ui.expectMessage(); }},
        {"another text", [](ScriptedUi& ui) { ui.expectQuestion("Ошибка подключения", MessageButton::Yes); }},
        {"an answer the box does not offer", [](ScriptedUi& ui) { ui.expectQuestion("", MessageButton::Ok); }},
        {"a save dialog instead", [](ScriptedUi& ui) { ui.expectSaveFile(std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        c.script(ui);
        EXPECT_THROW(sampleRun(ui, 1), UnexpectedInteraction);
        // Read ahead of verify(), to show that the box itself recorded the failure when it threw.
        EXPECT_EQ(ui.failures().size(), 1u);
        EXPECT_THROW(ui.verify(), UnexpectedInteraction);
        EXPECT_TRUE(ui.acts().empty()); // the run did not go on past the box
    }
}

TEST(ScriptedUi, AnUnexpectedBoxSwallowedByTheRunStillFailsVerify)
{
    ScriptedUi ui;
    try {
        // Nothing is scripted, so this throws; the failure is kept in the object as well, where
        // the catch below cannot lose it.
        ui.message("Ошибка", "Необходимо подключение к базе актов!");
    } catch (const std::exception&) {
        // a run that catches everything and goes on
    }
    EXPECT_THROW(ui.verify(), UnexpectedInteraction);
    ASSERT_EQ(ui.failures().size(), 1u);
    EXPECT_NE(ui.failures()[0].find("Необходимо подключение к базе актов!"), std::string::npos);
}

TEST(ScriptedUi, AScriptedAnswerNeverUsedFailsVerify)
{
    ScriptedUi ui;
    ui.expectQuestion("бюджет", MessageButton::Yes).expectMessage("Все записи были успешно загружены.");
    sampleRun(ui, 1);
    // An unused answer is no failure while the run lasts, as a later box might still take it; only
    // verify() can tell that it was left over.
    EXPECT_TRUE(ui.failures().empty());
    try {
        ui.verify();
        FAIL() << "verify passed with a scripted message left";
    } catch (const UnexpectedInteraction& e) {
        EXPECT_NE(std::string(e.what()).find("Все записи были успешно загружены."), std::string::npos);
    }
}

TEST(ScriptedUi, AnswersDialogsAndRecordsTheirRequests)
{
    ScriptedUi ui;
    FileChoiceAnswer choice;
    choice.confirmed = true;
    choice.payKind = 2;
    choice.stacTypes = {true, false, false, false};
    // Dialogs of different kinds share one queue, so the calls below must come in just this order:
    // save, file choice, save.
    ui.expectSaveFile("/home/u/Инг.rar").expectFileChoice(choice).expectSaveFile(std::nullopt);

    EXPECT_EQ(ui.chooseSaveFile({"", "Архивы RAR (*.rar)", "rar", "Инг.rar"}), "/home/u/Инг.rar");
    FileChoiceRequest request;
    request.source = "ГБУЗ Больница №1";
    // The request offers the very choices that the scripted answer makes: payment kind 2 and
    // stacionary type 0.
    request.payKinds[2] = {"ВМП", true, true};
    request.stacTypes[0] = {"Круглосуточный", true, true};
    const auto answer = ui.chooseExchangeFiles(request);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_EQ(answer.payKind, 2);
    EXPECT_EQ(ui.chooseSaveFile({}), std::nullopt);
    ui.verify();

    ASSERT_EQ(ui.saveRequests().size(), 2u);
    EXPECT_EQ(ui.saveRequests()[0].defaultSuffix, "rar");
    ASSERT_EQ(ui.fileChoiceRequests().size(), 1u);
    EXPECT_EQ(ui.fileChoiceRequests()[0].source, "ГБУЗ Больница №1");
}

TEST(ScriptedUi, TheFileChoiceRefusesAConfirmationWithoutPaymentKindAndStaysOpen)
{
    FileChoiceRequest request;
    request.payKinds[0] = {"ОМС основная", true, false};
    request.stacTypes[1] = {"Дневной при поликлинике", false, true};

    ScriptedUi ui;
    // Confirms but leaves payKind at its default, which counts as no payment kind chosen.
    FileChoiceAnswer none;
    none.confirmed = true;
    none.stacTypes = {false, true, false, false};
    FileChoiceAnswer cancel;
    ui.expectFileChoice(none).expectFileChoice(cancel);
    // One call uses up both answers: the first is refused and the dialog stays open, the second
    // closes it unconfirmed. The journal therefore has a single file-choice line followed by the
    // refusal.
    EXPECT_FALSE(ui.chooseExchangeFiles(request).confirmed);
    ui.verify();
    EXPECT_EQ(ui.journal(), (std::vector<std::string>{"file-choice", std::string("file-choice.refused: ") +
                                                                         fileChoiceNoPayKindText}));

    // Without a further answer the refused dialog is an unexpected one.
    ScriptedUi alone;
    alone.expectFileChoice(none);
    EXPECT_THROW(alone.chooseExchangeFiles(request), UnexpectedInteraction);
    EXPECT_THROW(alone.verify(), UnexpectedInteraction);

    // A script cannot do what the user cannot: tick a disabled choice.
    ScriptedUi disabled;
    // A payment kind is set here so that the answer gets past that refusal. What remains wrong is
    // stacTypes[1], which the request shows as ticked but disabled and the answer unticks.
    FileChoiceAnswer untick = none;
    untick.payKind = 0;
    untick.stacTypes = {false, false, false, false};
    disabled.expectFileChoice(untick);
    EXPECT_THROW(disabled.chooseExchangeFiles(request), UnexpectedInteraction);
    EXPECT_THROW(disabled.verify(), UnexpectedInteraction);
}

namespace {

// Held outside the test because recordUnverified is a plain function and has no other place to put
// what it is told.
std::vector<std::string> unverified;

void recordUnverified(const std::string& problems)
{
    unverified.push_back(problems);
}

} // namespace

TEST(ScriptedUi, AScriptedUiLeftUnverifiedReportsWhatVerifyWouldHaveThrown)
{
    // The reporter is shared by all instances, so the earlier one is kept and put back below,
    // ahead of the first ASSERT that could leave the test.
    const auto previous = ScriptedUi::setUnverifiedReporter(recordUnverified);
    unverified.clear();
    {
        // The report comes when the object is destroyed at the closing brace, which is why each
        // case has a block of its own. Here an answer is left over.
        ScriptedUi ui;
        ui.expectMessage("Все записи были успешно загружены.");
    }
    {
        ScriptedUi ui;
        // The exception is caught and verify() is not called, so the recorded failure is still
        // untold when the block ends.
        EXPECT_THROW(ui.message("", "Ошибка"), UnexpectedInteraction);
    }
    {
        ScriptedUi ui; // told through verify() already: not told again
        ui.expectMessage("лишнее");
        EXPECT_THROW(ui.verify(), UnexpectedInteraction);
    }
    {
        ScriptedUi ui; // nothing wrong
        ui.expectMessage().message("", "ок");
    }
    ScriptedUi::setUnverifiedReporter(previous);
    // Only the first two blocks report, in the order in which they ended.
    ASSERT_EQ(unverified.size(), 2u);
    EXPECT_NE(unverified[0].find("Все записи были успешно загружены."), std::string::npos);
    EXPECT_NE(unverified[1].find("Ошибка"), std::string::npos);
}
