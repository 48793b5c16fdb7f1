// A reception in a process of its own that stops at a point of a stage and
// waits there to be ended by a signal: it prints "stopped" when it is there.
//
//   interrupted_reception dbf|xml|budget DATABASE FOLDER PROGRESS_TEXT STEP [IDENTITY_PORT]
//
// It stops when the run lets the window process its messages for the STEP-th
// time under the progress text PROGRESS_TEXT, or at a box whose text begins
// with PROGRESS_TEXT. With IDENTITY_PORT the fund's checks ask the identity
// database there (on 127.0.0.1). SIGTERM and SIGINT end the run
// as the program's window ends it: every later step of the run meets the
// request, and the run ends early. Exit status 0 when the run ended so, 1
// when it ran to its end or failed otherwise.

#include "Scenario.h"

#include "common/RunAborted.h"
#include "platform/os/TerminationSignals.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

using namespace quorin;

namespace {

class StoppingUi final : public ui::Ui {
public:
    StoppingUi(std::string text, int step) : stopText_(std::move(text)), stopStep_(step) {}

    ui::MessageButton messageBox(const ui::MessageRequest& request) override
    {
        stopWhenEnding();
        std::cout << "box: " << request.text << std::endl;
        if (request.text.starts_with(stopText_))
            stopHere();
        return ui::MessageButton::Ok;
    }
    std::optional<std::string> chooseSaveFile(const ui::SaveFileRequest&) override { return std::nullopt; }
    ui::FileChoiceAnswer chooseExchangeFiles(const ui::FileChoiceRequest&) override { return {}; }
    void setProgressText(const std::string& text) override
    {
        text_ = text;
        steps_ = 0;
    }
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void stepProgress() override {}
    void showProgress(ui::ProgressCaption) override {}
    void showProgressOverMainWindow(ui::ProgressCaption) override {}
    void closeProgress() override {}
    void processMessages() override
    {
        stopWhenEnding();
        if (text_ == stopText_ && ++steps_ == stopStep_)
            stopHere();
    }
    void showAct(const ui::ActViewRequest&) override { stopWhenEnding(); }
    void addLogLine(const std::string&, bool) override {}
    void beep() override {}
    void restoreMainWindow() override {}
    void minimiseMainWindow() override {}

private:
    static void stopHere()
    {
        std::cout << "stopped" << std::endl;
        while (!os::terminationRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stopWhenEnding();
    }
    static void stopWhenEnding()
    {
        if (os::terminationRequested())
            throw common::RunAborted();
    }

    std::string stopText_;
    int stopStep_;
    std::string text_;
    int steps_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
        return 2;
    os::catchTerminationSignals();
    const std::string route = argv[1];
    const test::ReceptionPlace place{argv[2], argv[3], argc == 7 ? argv[6] : ""};
    StoppingUi ui(argv[4], std::stoi(argv[5]));
    common::RunState run;
    try {
        test::receive(route == "xml"      ? test::Route::Xml
                      : route == "budget" ? test::Route::Budget
                                          : test::Route::Dbf,
                      place, ui, run);
    } catch (const common::RunAborted&) {
        return 0;
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << std::endl;
    }
    return 1;
}
