#pragma once

// Driving the modal windows of a test: a modal window runs a loop of its own,
// so the test acts on it from a timer of that loop.

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>

namespace quorin::test {

// Runs the action on the modal window of the kind once it is up (the caller
// then enters the window's own loop); a modal window of another kind is
// waited out. Nothing runs when none comes within three seconds.
template <class Window = QWidget>
void whenModal(std::type_identity_t<std::function<void(Window&)>> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!modal && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(*modal);
    });
    timer->start();
}

inline QPushButton* buttonWithText(QWidget& window, const QString& text)
{
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text().remove('&') == text)
            return button;
    return nullptr;
}

} // namespace quorin::test
