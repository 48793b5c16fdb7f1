// Starts the program in the current folder as mainBlock does, at the fund's
// installation whose settings name the database, and receives the XML package
// of the registry folder through the main button.
//
//   close_during_run DATABASE FOLDER
//   close_during_run DATABASE FOLDER identity IDENTITY_DB close|signal
//   close_during_run DATABASE FOLDER expertise close|signal
//   close_during_run DATABASE FOLDER silent identity|central|acts close|signal
//   close_during_run DATABASE FOLDER held close
//
// Alone, "Закрыть" is pressed while the run checks its out-of-territory half
// (it says "closing" then). With a server that stops answering, the program
// reaches the server through a proxy of its own that stops passing answers:
// the identity database IDENTITY_DB of the test PostgreSQL once its first
// case has been looked up (its process for the program hangs), or the test
// Firebird server holding DATABASE once the load has committed a case (the
// whole server hangs); it says "frozen" then. Then "Закрыть" is pressed (it
// says "closing", then what the progress window says), or it waits for a
// signal. With a silent server, the database named (the identity database,
// the central segment, the acts database given as an ODBC string for FreeTDS)
// is on a server that takes the connection and never answers; once it has
// taken it the program says "frozen", and a moment later "Закрыть" is
// pressed as a user presses it in a window that hangs: the press is taken
// when the window handles its events. Held, the checks stand for a wait
// that holds the window and ends in an error: "Закрыть" pressed meanwhile is
// among the window's events when the error leaves the run. It says each text
// the progress window shows ("progress: " and the text) as it is painted,
// runs the message loop until the program ends, and says "ended".

#include "FreezingProxy.h"
#include "SilentServer.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "common/DataModule.h"
#include "platform/db/Firebird.h"
#include "platform/db/Postgres.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/IniFile.h"
#include "platform/os/TerminationSignals.h"
#include "reception/CheckStage.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/MainBlock.h"
#include "shell/forms/TerminationSignals.h"
#include "shell/forms/TfmPrgs.h"
#include "shell/forms/TfmQuorin.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace quorin;

namespace {

// Once `ready` holds, at a pass of the message loop (the run lets the window
// handle its events), the server stops, and the program says it is frozen;
// then "Закрыть" is pressed, as a user presses it during the wait that
// follows (where the driver holds the thread, the press is taken when the
// window handles its events again).
void freezeWhen(std::function<bool()> ready, std::function<void()> freeze, shell::Program& program, bool close)
{
    auto* timer = new QTimer(program.fmQuorin.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, freeze, &program, close] {
        if (!ready())
            return;
        timer->stop();
        freeze();
        std::cout << "frozen" << std::endl;
        if (!close)
            return;
        QTimer::singleShot(300, program.fmQuorin.get(), [&program] {
            std::cout << "closing" << std::endl;
            program.fmQuorin->bbClose->click();
            std::cout << "progress: " << program.fmPrgs->Label1->text().toStdString() << std::endl;
        });
    });
    timer->start();
}

// Says each new text of a label as it is painted: the progress window repaints
// its text at once, also while a driver holds the window's thread.
class PaintedTexts final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            if (text != last_) {
                last_ = text;
                std::cout << "progress: " << text.toStdString() << std::endl;
            }
        }
        return false;
    }

private:
    QString last_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5 && argc != 6)
        return 2;
    const test::ReceptionPlace place{argv[1], argv[2]};
    const std::string frozen = argc > 3 ? argv[3] : "";
    const bool close = argc > 4 && std::string(argv[argc - 1]) == "close";
    const std::string silentDb = frozen == "silent" ? argv[4] : "";

    std::unique_ptr<test::FreezingProxy> proxy;
    if (frozen == "expertise") {
        const auto server = test::firebirdServer();
        proxy = std::make_unique<test::FreezingProxy>(server.host, server.port);
        os::IniFile settings("quorin.ini");
        settings.writeText("Options", "IBDBase", "127.0.0.1/" + proxy->portText() + ":" + place.database.string());
        settings.writeText("Options", "FbUser", server.user);
        settings.writeText("Options", "FbPassword", server.password);
    } else if (frozen == "identity") {
        const auto pg = db::PgParams::fromConnInfo(test::pgConnInfo());
        proxy = std::make_unique<test::FreezingProxy>(pg.host, std::stoi(pg.port));
    }

    os::catchTerminationSignals();
    const auto app = shell::makeApplication(argc, argv);
    const shell::TerminationSignals termination;
    const auto program = shell::startProgram({});
    auto& window = *program->fmQuorin;
    PaintedTexts progressTexts;
    program->fmPrgs->Label1->installEventFilter(&progressTexts);
    window.seYear->setValue(2021);
    if (!window.dlb->setDirectory(QString::fromStdString(place.folder.string())))
        return 3;
    std::unique_ptr<test::SilentServer> silent;
    std::atomic<bool> over{false};
    std::thread pressClose;
    if (frozen == "silent") {
        silent = std::make_unique<test::SilentServer>();
        auto settings = program->DM->settings();
        if (silentDb == "identity") {
            settings.identityHost = "127.0.0.1";
            settings.identityPort = silent->portText();
            settings.identityDatabase = "identity";
            settings.identityUser = "postgres";
        } else if (silentDb == "central") {
            settings.csBasePath = "127.0.0.1/" + silent->portText() + ":/nowhere/cs.fdb";
        } else {
            settings.aktConStr = "Driver=FreeTDS;Server=127.0.0.1;Port=" + silent->portText() +
                                 ";Database=akt;UID=sa;PWD=x;";
            program->DM->actsDbOn = true;
        }
        program->DM->configure(settings);
        pressClose = std::thread([&] {
            while (silent->accepted() == 0) {
                if (over)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::cout << "frozen" << std::endl;
            if (!close)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QMetaObject::invokeMethod(
                program->fmQuorin.get(),
                [&] {
                    std::cout << "closing" << std::endl;
                    program->fmQuorin->bbClose->click();
                    std::cout << "progress: " << program->fmPrgs->Label1->text().toStdString() << std::endl;
                },
                Qt::QueuedConnection);
        });
    }
    if (frozen == "identity") {
        const auto pg = db::PgParams::fromConnInfo(test::pgConnInfo());
        auto settings = program->DM->settings();
        settings.identityHost = "127.0.0.1";
        settings.identityPort = proxy->portText();
        settings.identityDatabase = argv[4];
        settings.identityUser = pg.user;
        program->DM->configure(settings);
    }

    // Whether the load has committed a case, asked of the server directly
    // (not through the proxy). The load lets the window handle its events
    // before it commits each case, so on a loaded machine the first pass can
    // come before anything of the run is kept.
    std::function<bool()> caseCommitted;
    if (frozen == "expertise") {
        const auto server = test::firebirdServer();
        std::shared_ptr<db::Connection> watcher = db::firebirdConnection(
            {server.databasePath(place.database), server.user, server.password, 1});
        watcher->connect();
        caseCommitted = [watcher] {
            db::Transaction tr(*watcher);
            return db::Statement(tr, "select count(*) from stacion", "проверка").all().at(0).at(0).toInt() > 0;
        };
    }

    auto& hooks = window.mainButtonHooks();
    hooks.prepareExchange = [&](reception::ReceptionContext& ctx, exchange::ExchangeSetUp) {
        test::setUpExchange(test::Route::Xml, place, ctx.run.exchange);
        ctx.run.exchange.exchangeConfirmed = true;
    };
    hooks.receiveReport = [&](reception::ReceptionContext& ctx) {
        ctx.startOffice = nullptr; // no workbook is read
        test::useScenarioStages(ctx);
        if (silentDb == "identity") {
            ctx.stages.checks = reception::ReceptionStages::standard().checks; // the fund's checks ask it
        } else if (frozen == "identity") {
            ctx.stages.checks = reception::ReceptionStages::standard().checks; // the fund's checks ask it
            const auto checks = ctx.stages.checks;
            ctx.stages.checks = [&, checks](reception::ReceptionContext& c, reception::Half half) {
                if (half == reception::Half::Local)
                    freezeWhen([&] { return proxy->connections() > 0; }, [&] { proxy->freeze(); }, *program, close);
                checks(c, half);
            };
        } else if (frozen == "expertise") {
            const auto load = ctx.stages.loadXmlRegistry;
            ctx.stages.loadXmlRegistry = [&, load](reception::ReceptionContext& c, reception::Half half) {
                if (half == reception::Half::Local)
                    freezeWhen(caseCommitted, [&] { proxy->freezeAll(); }, *program, close);
                return load(c, half);
            };
        } else if (frozen == "held") {
            ctx.stages.checks = [&](reception::ReceptionContext&, reception::Half) {
                std::cout << "frozen" << std::endl;
                QMetaObject::invokeMethod(
                    program->fmQuorin.get(),
                    [&] {
                        std::cout << "closing" << std::endl;
                        window.bbClose->click();
                        std::cout << "progress: " << program->fmPrgs->Label1->text().toStdString() << std::endl;
                    },
                    Qt::QueuedConnection);
                throw std::runtime_error("сервер перестал отвечать");
            };
        } else if (frozen.empty()) {
            const auto checks = ctx.stages.checks;
            ctx.stages.checks = [&, checks](reception::ReceptionContext& c, reception::Half half) {
                if (half == reception::Half::Inog) {
                    // The press comes as a user's does: the run meets it when
                    // it lets the window handle its events.
                    QMetaObject::invokeMethod(window.bbClose, &QPushButton::click, Qt::QueuedConnection);
                    std::cout << "closing" << std::endl;
                }
                checks(c, half);
            };
        }
        reception::receiveReport(ctx);
    };
    QTimer::singleShot(0, window.bbQuorin, &QPushButton::click);
    const int status = QApplication::exec();
    over = true;
    if (pressClose.joinable())
        pressClose.join();
    std::cout << "ended" << std::endl;
    return status;
}
