#pragma once

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace quorin::ui {
class Ui;
}

namespace quorin::common {
class TDM;
}

namespace quorin::shell {

class QtUi;
class TF_XML_load;
class TLogForm;
class TfmProp;
class TfmPrgs;
class TfmQuorin;
class TfmUnCorr;

// The program's objects once it has started; they live until it ends. The
// windows go before the ui and the data module they refer to.
struct Program {
    std::unique_ptr<common::TDM> DM;
    std::unique_ptr<QtUi> qtUi;
    ui::Ui* ui = nullptr; // the ui the windows talk through
    std::unique_ptr<TfmQuorin> fmQuorin;
    std::unique_ptr<TfmUnCorr> fmUnCorr;
    std::unique_ptr<TfmPrgs> fmPrgs;
    std::unique_ptr<TF_XML_load> F_XML_load;
    std::unique_ptr<TfmProp> fmProp;
    std::unique_ptr<TLogForm> LogForm;

    Program();
    ~Program();
};

// Everything of the start but the message loop, on a QApplication that
// exists: the splash window, the data module, the main window (its creation
// handler reads the settings and opens the hospital list), the other windows,
// then the splash goes and the main window is shown. An exception of a
// creation step is shown with its message and the start goes on, so the main
// window always comes up. `args` leaves out the program's own name; `ui`
// replaces the program's Qt ui (tests).
std::unique_ptr<Program> startProgram(const std::vector<std::string>& args, ui::Ui* ui = nullptr);

// The application object as the program makes it. Its numbers never depend
// on the locale: the object sets the C library's locale from the environment
// (a Russian desktop has a decimal comma), so numbers go back to the C locale
// right after it is made. Qt's own texts come in the desktop's language.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// The program's entry point: the application object, the start, the message
// loop until the main window closes or a termination signal arrives.
int mainBlock(int argc, char** argv);

} // namespace quorin::shell
