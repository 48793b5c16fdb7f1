#pragma once

#include <QWidget>

class QLabel;

namespace quorin::shell {

// The splash window "Подключение..." shown while the data module and the
// windows are created: borderless, 206 × 74, centred on the screen.
class TfmConnect : public QWidget {
    Q_OBJECT
public:
    explicit TfmConnect(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Label1; // "Подключение..."
    QLabel* Label2; // "Пожалуйста, подождите"
};

} // namespace quorin::shell
