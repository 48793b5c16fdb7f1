// Starts the program in the current folder as mainBlock does, previews the
// workbook named by the first argument so that the window's office runs, says
// "ready" and runs the message loop until it is told to end.

#include "platform/os/TerminationSignals.h"
#include "shell/forms/FileControls.h"
#include "shell/forms/MainBlock.h"
#include "shell/forms/TerminationSignals.h"
#include "shell/forms/TfmQuorin.h"

#include <QApplication>
#include <QDir>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString workbook = QString::fromLocal8Bit(argv[1]);
    quorin::os::catchTerminationSignals();
    const auto app = quorin::shell::makeApplication(argc, argv);
    const quorin::shell::TerminationSignals termination;
    const auto program = quorin::shell::startProgram({});
    auto& window = *program->fmQuorin;
    window.dlb->setDirectory(QDir::currentPath());
    if (!window.flb->selectFile(workbook))
        return 3;
    window.flbClick();
    std::cout << "ready" << std::endl;
    return QApplication::exec();
}
