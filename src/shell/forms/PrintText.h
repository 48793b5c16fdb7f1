#pragma once

#include <QFont>
#include <QString>

class QPrinter;

namespace quorin::shell {

// Prints a plain text in the given font on the printer as it is set up, with
// no title and no page numbers.
void printPlainText(QPrinter& printer, const QFont& font, const QString& text);

} // namespace quorin::shell
