#include "shell/forms/TfmPrgs.h"

#include "platform/os/TerminationSignals.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::shell {

TfmPrgs::TfmPrgs(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("fmPrgs");
    Label1 = new QLabel("Загрузка данных...", this);
    Label1->setObjectName("Label1");
    pb = new QProgressBar(this);
    pb->setObjectName("pb");
    pb->setFormat("%p%");
    pb->setTextVisible(true);
    QPalette palette = pb->palette();
    palette.setColor(QPalette::Highlight, Qt::blue);
    pb->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(Label1);
    layout->addWidget(pb);

    resize(260, 49);
    setMaxValue(100);
    setProgress(0);
    placeDesigned();
}

void TfmPrgs::setMaxValue(int maximum)
{
    maximum_ = std::max(maximum, 0);
    // An empty gauge shows 0 % rather than Qt's busy indicator.
    pb->setRange(0, std::max(maximum_, 1));
    setProgress(progress_);
}

void TfmPrgs::setProgress(int progress)
{
    progress_ = std::clamp(progress, 0, maximum_);
    pb->setValue(progress_);
}

void TfmPrgs::showWithCaption(ui::ProgressCaption caption)
{
    setWindowTitle(QString::fromStdString(ui::progressCaptionText(caption)));
    show();
}

void TfmPrgs::placeDesigned()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    move(screenWidth - width() - 15, 15);
}

void TfmPrgs::placeOver(const QWidget* window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
}

// A termination (a signal, "Закрыть" during a run) quits the application,
// which closes its windows in no order of ours: the main window, which stays
// until the run has ended, may come after this one. The window stays too and
// says so; the run hides it as it ends.
void TfmPrgs::closeEvent(QCloseEvent* event)
{
    if (os::terminationRequested()) {
        Label1->setText(QString::fromUtf8(interruptingText));
        Label1->repaint();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace quorin::shell
