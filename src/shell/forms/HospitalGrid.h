#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

namespace quorin::shell {

struct MainState;

// The hospital list of the main window as the grid shows it: "Код", "ЛПУ",
// "МКОД", "M" (bold) and "И", read from the window's state.
class HospitalListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HospitalListModel(const MainState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The state's rows were replaced.
    void reload();
    // Whether the row's hospital is marked for the fund's batch forming.
    bool isMarked(int row) const;

private:
    const MainState& state_;
};

// Marked hospitals are drawn sky blue with white text; the others as usual.
// A text cut short by its cell shows in full as the cell's tooltip.
class MarkedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor skyBlue{0xA6, 0xCA, 0xF0};

    explicit MarkedRowDelegate(const HospitalListModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const HospitalListModel& model_;
};

} // namespace quorin::shell
