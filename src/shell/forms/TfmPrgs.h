#pragma once

#include "platform/ui/Ui.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quorin::shell {

// What the progress window says once the program has been asked to end
// during a run: the run's end (its rollback, the removal of its registries)
// may take seconds.
inline constexpr const char* interruptingText = "Прерывание…";

// The progress window of the long runs: a small tool window on top of the
// others at the top right of the screen, with the step's text and a gauge.
class TfmPrgs : public QWidget {
    Q_OBJECT
public:
    explicit TfmPrgs(QWidget* parent = nullptr);

    QLabel* Label1;
    QProgressBar* pb;

    // The gauge: maximum and progress; progress stays within 0..maximum.
    void setMaxValue(int maximum);
    void setProgress(int progress);
    int progress() const { return progress_; }

    // Shows the window with the caption of the main window's mode.
    void showWithCaption(ui::ProgressCaption caption);

    // The designed place: left = screen width - window width - 15, top = 15.
    void placeDesigned();
    // Centred over another window (the out-of-territory check's place).
    void placeOver(const QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int maximum_ = 100;
    int progress_ = 0;
};

} // namespace quorin::shell
