#include "shell/forms/PrintText.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QTextDocument>

namespace quorin::shell {

void printPlainText(QPrinter& printer, const QFont& font, const QString& text)
{
    printer.setDocName(QString());
    QTextDocument document;
    document.setDefaultFont(font);
    document.setPlainText(text);
    // Laid out on the printer's own page, the document counts as paginated and
    // is printed as it is, with no page numbers added.
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(QSizeF(printer.width(), printer.height()));
    document.print(&printer);
}

} // namespace quorin::shell
