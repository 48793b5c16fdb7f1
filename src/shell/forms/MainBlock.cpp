#include "shell/forms/MainBlock.h"

#include "common/DataModule.h"
#include "common/RegistryActs.h"
#include "platform/os/Account.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/Ui.h"
#include "shell/forms/QtUi.h"
#include "shell/forms/RunWaits.h"
#include "shell/forms/TF_XML_load.h"
#include "shell/forms/TLogForm.h"
#include "shell/forms/TerminationSignals.h"
#include "shell/forms/TfmConnect.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmProp.h"
#include "shell/forms/TfmQuorin.h"
#include "shell/forms/TfmUnCorr.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <exception>
#include <functional>

namespace quorin::shell {

namespace {

// One creation step: its exception is shown with its message and the start
// goes on with the next step.
void step(ui::Ui& ui, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        try {
            ui.message("", e.what(), ui::MessageIcon::Error);
        } catch (...) {
        }
    } catch (...) {
        try {
            ui.message("", "Неизвестная ошибка.", ui::MessageIcon::Error);
        } catch (...) {
        }
    }
}

// The registries of the expertise database whose act is a file, for the act
// viewer's save; none where no database is set.
TfmUnCorr::RegistryActs registryActsOf(common::TDM& dm)
{
    return [&dm](const std::filesystem::path& file) {
        std::vector<std::int32_t> repns;
        if (!dm.ibdb())
            return repns;
        dm.connectIbdb();
        for (const auto& act : common::registriesNaming(*dm.ibdb(), file))
            repns.push_back(act.repn);
        return repns;
    };
}

} // namespace

Program::Program() = default;
Program::~Program() = default;

std::unique_ptr<Program> startProgram(const std::vector<std::string>& args, ui::Ui* ui)
{
    auto program = std::make_unique<Program>();
    program->qtUi = std::make_unique<QtUi>();
    program->ui = ui ? ui : program->qtUi.get();
    ui::Ui& out = *program->ui;

    // Nothing else is processed until the message loop runs: paint it now.
    auto splash = std::make_unique<TfmConnect>();
    splash->show();
    splash->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    program->DM = std::make_unique<common::TDM>();
    step(out, [&] { program->DM->DataModuleCreate(os::isDomainUser(common::omsDomain), args); });

    program->fmQuorin = std::make_unique<TfmQuorin>(*program->DM, out);
    {
        // A signal while the start waits on a server ends the wait, and the
        // start goes on to its end without the database.
        const RunWaits waits(out);
        program->fmQuorin->FormCreate(); // shows its own failure
    }

    step(out, [&] {
        program->fmUnCorr = std::make_unique<TfmUnCorr>(out);
        program->fmUnCorr->setRegistryActs(registryActsOf(*program->DM));
    });
    step(out, [&] { program->fmPrgs = std::make_unique<TfmPrgs>(); });
    step(out, [&] { program->F_XML_load = std::make_unique<TF_XML_load>(); });
    step(out, [&] {
        program->fmProp = std::make_unique<TfmProp>(program->DM->caseDbPath, program->DM->caseDbPathChanged);
    });
    step(out, [&] { program->LogForm = std::make_unique<TLogForm>(); });
    program->qtUi->setWindows({program->fmQuorin.get(), program->fmUnCorr.get(), program->fmPrgs.get(),
                               program->F_XML_load.get(), program->LogForm.get()});
    program->fmQuorin->setSettingsDialog(program->fmProp.get());

    splash.reset();
    program->fmQuorin->show();
    return program;
}

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    // The application object has set the C library's locale from the
    // environment; the program's numbers keep their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // The captions of the standard boxes; no display name, so that window
    // titles stay as the windows set them.
    QApplication::setApplicationName("Quorin");
    // Qt's own dialogs and buttons (file choice, save, print, the boxes' buttons)
    // speak the desktop's language; without the translations they stay English.
    auto* translator = new QTranslator(app.get());
    if (translator->load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    return app;
}

int mainBlock(int argc, char** argv)
{
    // Before any thread starts: every thread inherits the blocked signals.
    os::catchTerminationSignals();
    const auto app = makeApplication(argc, argv);
    const TerminationSignals termination;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const auto program = startProgram(args);
    // A request to end that came while the program started (a box of the
    // start-up was left for it) is honoured here: the program never goes on
    // without the boxes and runs it would skip. One that comes later quits
    // the loop as it starts.
    if (os::terminationRequested())
        return 0;
    return QApplication::exec();
}

} // namespace quorin::shell
