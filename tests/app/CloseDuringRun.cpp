// Starts the program in the current folder as mainBlock does, at the fund's
// installation whose settings name the database, and receives the XML package
// of the registry folder through the main button. While the run checks its
// out-of-territory half, "Закрыть" is pressed (it says "closing" then). It
// runs the message loop until the program ends, and says "ended".
//
//   close_during_run DATABASE FOLDER

#include "Scenario.h"
#include "platform/os/TerminationSignals.h"
#include "reception/CheckStage.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/MainBlock.h"
#include "shell/forms/TerminationSignals.h"
#include "shell/forms/TfmQuorin.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <iostream>

using namespace quorin;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const test::ReceptionPlace place{argv[1], argv[2]};
    os::catchTerminationSignals();
    const auto app = shell::makeApplication(argc, argv);
    const shell::TerminationSignals termination;
    const auto program = shell::startProgram({});
    auto& window = *program->fmQuorin;
    window.seYear->setValue(2021);
    if (!window.dlb->setDirectory(QString::fromStdString(place.folder.string())))
        return 3;

    auto& hooks = window.mainButtonHooks();
    hooks.prepareExchange = [&](reception::ReceptionContext& ctx, exchange::ExchangeSetUp) {
        test::setUpExchange(test::Route::Xml, place, ctx.run.exchange);
        ctx.run.exchange.exchangeConfirmed = true;
    };
    hooks.receiveReport = [&](reception::ReceptionContext& ctx) {
        ctx.startOffice = nullptr; // no workbook is read
        test::useScenarioStages(ctx);
        const auto checks = ctx.stages.checks;
        ctx.stages.checks = [&, checks](reception::ReceptionContext& c, reception::Half half) {
            if (half == reception::Half::Inog) {
                // The press comes as a user's does: the run meets it when it
                // lets the window handle its events.
                QMetaObject::invokeMethod(window.bbClose, &QPushButton::click, Qt::QueuedConnection);
                std::cout << "closing" << std::endl;
            }
            checks(c, half);
        };
        reception::receiveReport(ctx);
    };
    QTimer::singleShot(0, window.bbQuorin, &QPushButton::click);
    const int status = QApplication::exec();
    std::cout << "ended" << std::endl;
    return status;
}
