/*
 * A read-only table model over the hospital rows of the window's state, and a delegate that paints
 * the marked rows and shows the tooltips. The model copies no rows: it keeps a reference and looks
 * up each cell by field name when the view asks, so the state must outlive it. Code that replaces
 * the rows must call reload, or the views keep their old layout. Marks are looked up at each
 * paint, so a change of marks needs only a repaint.
 */
#include "shell/forms/HospitalGrid.h"

#include "shell/HospitalListQuery.h"
#include "shell/MainState.h"

#include <QAbstractItemView>
#include <QFont>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <array>

namespace quorin::shell {

namespace {

struct GridColumn {
    const char* field;
    const char* title;
};

// The order here is the order of the columns on screen; field is looked up in the row, title is
// the heading in UTF-8.
constexpr std::array<GridColumn, 5> gridColumns = {{
    {"ID", "Код"},
    {"NAME", "ЛПУ"},
    {"MCOD", "МКОД"},
    {"flag_mest", "M"},
    {"flag_inog", "И"},
}};

// Index of "flag_mest" in gridColumns; it must follow that entry if the columns move.
constexpr int flagMestColumn = 3;

} // namespace

HospitalListModel::HospitalListModel(const MainState& state, QObject* parent)
    : QAbstractTableModel(parent), state_(state)
{
}

int HospitalListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(state_.hospitals.size());
}

int HospitalListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(gridColumns.size());
}

QVariant HospitalListModel::data(const QModelIndex& index, int role) const
{
    // The row test covers a view that still asks for old rows after the state's list has shrunk.
    // Other roles get an empty value, which leaves the look to the view's defaults.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    const db::Row& row = state_.hospitals[static_cast<size_t>(index.row())];
    const char* field = gridColumns[static_cast<size_t>(index.column())].field;
    if (!row.has(field))
        return {};
    return QString::fromStdString(row[field].textOr(""));
}

QVariant HospitalListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headings fall to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(gridColumns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(gridColumns[static_cast<size_t>(section)].title);
    if (role == Qt::FontRole && section == flagMestColumn) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

// Called after the rows have changed, so nothing stands between the two calls. A reset makes views
// drop their selection and current cell; a caller that wants them kept must restore them.
void HospitalListModel::reload()
{
    beginResetModel();
    endResetModel();
}

bool HospitalListModel::isMarked(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    // A row whose ID yields no number counts as unmarked.
    const auto id = state_.hospitals[static_cast<size_t>(row)]["ID"].optInt();
    return id && state_.markedLpus.contains(*id);
}

MarkedRowDelegate::MarkedRowDelegate(const HospitalListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

void MarkedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!model_.isMarked(index.row())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The view uses one painter for all cells, so the pen and font must be put back. The style is
    // bypassed, and a marked row therefore looks the same selected or not.
    painter->save();
    painter->fillRect(option.rect, skyBlue);
    painter->setPen(Qt::white);
    painter->setFont(option.font);
    const QRect textRect = option.rect.adjusted(2, 2, 0, 0);
    // Clipped to the cell, as the grid draws its own texts.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
    painter->restore();
}

bool MarkedRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data().toString();
    // The room the style leaves for the text: the cell less a margin each side.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
    // With a margin of 3, a cell 100 pixels wide has room for 94; a text of 95 gets the tooltip.
    if (option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 2 * margin) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }
    // Removes a tooltip still open from a neighbouring cell whose text was cut.
    QToolTip::hideText();
    event->ignore();
    return false;
}

} // namespace quorin::shell
