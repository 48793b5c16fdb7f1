/*
 * Builds a top-level log window filled by one text editor and appends time-stamped lines to it.
 * Lines are written only while logEnabled_ is set, and it starts out false.
 */
#include "shell/forms/TLogForm.h"

#include <QDateTime>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quorin::shell {

TLogForm::TLogForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName("LogForm");
    setWindowTitle("LogForm");
    rxRichEdit = new QTextEdit(this);
    rxRichEdit->setObjectName("rxRichEdit");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rxRichEdit);
    resize(488, 506);
    move(1500, 0);
}

void TLogForm::addLogLine(const std::string& text, bool clear)
{
    if (!logEnabled_)
        return;
    // Brings a hidden window back; on a visible one show() changes nothing.
    if (!isActiveWindow())
        show();
    if (clear)
        rxRichEdit->clear();
    const QString stamp = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // Plain text: a log line is never taken for markup.
    QTextCursor cursor(rxRichEdit->document());
    // A cursor of its own writes at the end, so the user's cursor and selection do not decide
    // where the line lands.
    cursor.movePosition(QTextCursor::End);
    if (!rxRichEdit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(stamp + "|   " + QString::fromStdString(text));
}

} // namespace quorin::shell
