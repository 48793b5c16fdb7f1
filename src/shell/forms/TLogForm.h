#pragma once

#include <QWidget>

#include <string>

class QTextEdit;

namespace quorin::shell {

// The log window. It is created switched off and nothing switches it on, so
// addLogLine writes nothing; the calls stay where the runs make them.
class TLogForm : public QWidget {
    Q_OBJECT
public:
    explicit TLogForm(QWidget* parent = nullptr);

    QTextEdit* rxRichEdit;

    // While the log is on: shows the window, clears it when asked and appends
    // "<date and time>|   <text>".
    void addLogLine(const std::string& text, bool clear);
    void disableLog() { logEnabled_ = false; }
    bool logEnabled() const { return logEnabled_; }

private:
    bool logEnabled_ = false;
};

} // namespace quorin::shell
