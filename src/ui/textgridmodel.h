#pragma once
// What a TextGrid shows of its table, and how it draws the current cell: shared by the grid's body
// and the view of its fixed columns.

#include "textgrid.h"

#include "core/units.h"

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

namespace core {

// What a TextGrid shows of its table: the table's texts, with the view's own colours, fixed
// columns and alignment. View row v is table row v + 1; table row 0 is the horizontal header.
class GridModel : public QIdentityProxyModel {
public:
    explicit GridModel(TextGrid* grid)
        : QIdentityProxyModel(grid)
        , m_grid(grid)
    {
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int c = index.column();
        switch (role) {
        case Qt::BackgroundRole:
            if (c < m_grid->m_fixedCols)
                return vbColor(m_grid->m_fixedColor, m_grid->palette());
            return vbColor(QIdentityProxyModel::data(index, GridTable::BackColorRole).toUInt(), m_grid->palette());
        case Qt::ForegroundRole:
            return vbColor(m_grid->m_foreColor, m_grid->palette());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_grid->colAlignment(c));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        switch (role) {
        case Qt::BackgroundRole:
            return vbColor(m_grid->m_fixedColor, m_grid->palette());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_grid->colAlignment(section));
        default:
            return QIdentityProxyModel::headerData(section, orientation, role);
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || index.column() < m_grid->m_fixedCols)
            return Qt::NoItemFlags; // fixed cells are never made current by the user
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    void notifyAll()
    {
        const int cols = columnCount();
        if (cols > 0) {
            emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, cols - 1));
        }
    }

private:
    TextGrid* m_grid;
};

// Selected cells are highlighted, but the current cell keeps its own background and shows only
// the focus frame, so a colour written into it (the answer sheet's yellow) stays visible.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
        if (view && view->currentIndex() == index)
            option->state &= ~QStyle::State_Selected;
    }
};

} // namespace core
