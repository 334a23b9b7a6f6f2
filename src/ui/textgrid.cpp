// The grid's table, its sizes and colours, and the current cell kept in step with the view. The
// model it shows is textgridmodel.h; the fixed columns are textgridfrozen.cpp, the mouse and the
// keyboard textgridinput.cpp.
#include "textgrid.h"
#include "textgridmodel.h"

#include "core/units.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace core {

namespace {
constexpr int kDefaultColWidth = 960;
} // namespace

TextGrid::TextGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
    , m_ownTable(new GridTable(this))
    , m_fixedColor(0x8000000Fu)
    , m_foreColor(kSysWindowText)
{
    m_fixedColor = 0xC0C0C0;
    setTable(m_ownTable);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(false);
    setAllowUserResizing(false);
    setFixedCols(0);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) { onViewCurrentChanged(cur); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TextGrid::onSectionResized);
    horizontalHeader()->viewport()->installEventFilter(this);
}

TextGrid::~TextGrid() = default;

void TextGrid::setTable(GridTable* table)
{
    if (!table)
        table = m_ownTable;
    if (table == m_table)
        return;
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    // Connected before the view's model follows the table, so the view's own bookkeeping is
    // quiet while rows come and go.
    const auto quiet = [this] { m_syncing = true; };
    connect(table, &QAbstractItemModel::rowsAboutToBeInserted, this, quiet);
    connect(table, &QAbstractItemModel::rowsAboutToBeRemoved, this, quiet);
    connect(table, &QAbstractItemModel::columnsAboutToBeInserted, this, quiet);
    connect(table, &QAbstractItemModel::columnsAboutToBeRemoved, this, quiet);
    connect(table, &GridTable::rowsResized, this, &TextGrid::onTableRowsResized);
    connect(table, &GridTable::colsResized, this, &TextGrid::onTableColsResized);
    connect(table, &GridTable::rowRemoved, this, &TextGrid::onTableRowRemoved);
    connect(table, &GridTable::formatApplied, this, &TextGrid::onFormatApplied);
    m_syncing = true;
    m_model->setSourceModel(table);
    m_syncing = false;
    m_rowHeights.resize(size_t(table->rows()), -1);
    m_colWidths.resize(size_t(table->cols()), -1);
    m_colAlign.resize(size_t(table->cols()), Qt::AlignLeft | Qt::AlignVCenter);
    m_row = std::clamp(m_row, 0, table->rows() - 1);
    m_rowSel = std::clamp(m_rowSel, 0, table->rows() - 1);
    m_col = std::clamp(m_col, 0, table->cols() - 1);
    m_colSel = std::clamp(m_colSel, 0, table->cols() - 1);
    m_sizesDirty = true;
    if (selectionModel()) {
        applyAllSizes();
        syncCurrentToView();
    }
}

void TextGrid::onTableRowsResized(int oldRows, int newRows)
{
    m_rowHeights.resize(size_t(newRows), -1);
    m_syncing = false;
    if (m_row >= newRows)
        m_row = newRows - 1; // the current cell follows the cut silently
    if (m_rowSel >= newRows)
        m_rowSel = m_row;
    for (int r = oldRows; r < newRows; ++r)
        applyRowHeight(r);
    syncCurrentToView();
}

void TextGrid::onTableColsResized(int oldCols, int newCols)
{
    m_colWidths.resize(size_t(newCols), -1);
    m_colAlign.resize(size_t(newCols), Qt::AlignLeft | Qt::AlignVCenter);
    m_syncing = false;
    if (m_col >= newCols)
        m_col = newCols - 1;
    if (m_colSel >= newCols)
        m_colSel = m_col;
    for (int c = oldCols; c < newCols; ++c)
        applyColWidth(c);
    syncCurrentToView();
}

void TextGrid::onTableRowRemoved(int row)
{
    m_rowHeights.erase(m_rowHeights.begin() + row);
    m_syncing = false;
    if (m_row >= rows())
        m_row = rows() - 1;
    if (m_rowSel >= rows())
        m_rowSel = m_row;
    syncCurrentToView();
}

void TextGrid::fitColumnsToHeaders()
{
    QStringList headers;
    for (int c = 0; c < cols(); ++c)
        headers << textMatrix(0, c);
    onFormatApplied(headers);
}

void TextGrid::onFormatApplied(const QStringList& headers)
{
    const QFontMetrics fm(horizontalHeader()->font());
    for (int c = 0; c < headers.size(); ++c) {
        const int px = fm.horizontalAdvance(headers[c]) + 2 * fm.horizontalAdvance(u' ') + 4;
        setColWidth(c, int(pixelsToTwips(px)));
    }
}

int TextGrid::rows() const
{
    return m_table->rows();
}

void TextGrid::setRows(int rows)
{
    m_table->setRows(rows);
}

int TextGrid::cols() const
{
    return m_table->cols();
}

void TextGrid::setCols(int cols)
{
    m_table->setCols(cols);
}

void TextGrid::setFixedCols(int n)
{
    m_fixedCols = std::max(0, n);
    if (m_fixedCols > 0)
        ensureFrozenView();
    updateFrozenView();
    if (m_col < m_fixedCols && m_fixedCols < cols())
        m_col = m_fixedCols;
    if (m_colSel < m_fixedCols && m_fixedCols < cols())
        m_colSel = m_col;
    m_model->notifyAll();
    syncCurrentToView();
}

QString TextGrid::textMatrix(int row, int col) const
{
    return m_table->textMatrix(row, col);
}

void TextGrid::setTextMatrix(int row, int col, const QString& text)
{
    m_table->setTextMatrix(row, col, text);
}

void TextGrid::setRowTexts(int row, int firstCol, const QStringList& texts)
{
    m_table->setRowTexts(row, firstCol, texts);
}

void TextGrid::setRow(int row)
{
    Q_ASSERT(row >= 0 && row < rows());
    moveTo(row, m_col);
}

void TextGrid::setCol(int col)
{
    Q_ASSERT(col >= 0 && col < cols());
    moveTo(m_row, col);
}

void TextGrid::moveTo(int row, int col, bool byUser)
{
    if (row == m_row && col == m_col) {
        // No move and no events, but the block still shrinks to the current cell, on screen too,
        // so what is highlighted is what the block operations will take.
        if (m_rowSel != row || m_colSel != col) {
            m_rowSel = row;
            m_colSel = col;
            m_syncing = true;
            applyBlock();
            m_syncing = false;
        }
        if (byUser)
            syncCurrentToView(true);
        return;
    }
    emit leaveCell();
    m_row = row;
    m_col = col;
    m_rowSel = row;
    m_colSel = col;
    syncCurrentToView(byUser);
    emit enterCell();
    emit rowColChange();
}

QPoint TextGrid::currentCellGlobalPos() const
{
    const QRect shown = viewport()->rect();
    QPoint p = shown.center();
    if (m_row >= 1 && m_row < rows() && m_col >= 0 && m_col < cols()) {
        const QRect cell = visualRect(m_model->index(m_row - 1, m_col));
        if (cell.isValid())
            p = cell.center();
    }
    // A cell scrolled out of view gives the nearest point of the visible part.
    p.setX(std::clamp(p.x(), shown.left(), shown.right()));
    p.setY(std::clamp(p.y(), shown.top(), shown.bottom()));
    return viewport()->mapToGlobal(p);
}

QString TextGrid::text() const
{
    return textMatrix(m_row, m_col);
}

void TextGrid::setText(const QString& text)
{
    setTextMatrix(m_row, m_col, text);
}

void TextGrid::setCellBackColor(std::uint32_t color)
{
    m_table->setCellBackColor(m_row, m_col, color);
}

std::uint32_t TextGrid::cellBackColor() const
{
    return m_table->cellBackColor(m_row, m_col);
}

std::uint32_t TextGrid::cellBackColorAt(int row, int col) const
{
    return m_table->cellBackColor(row, col);
}

int TextGrid::topRow() const
{
    const int v = rowAt(0);
    return v < 0 ? 1 : v + 1;
}

void TextGrid::setTopRow(int row)
{
    if (row < 1 || row >= rows())
        return;
    applyAllSizes();
    const int c = std::clamp(m_col, 0, cols() - 1);
    scrollTo(m_model->index(row - 1, c), QAbstractItemView::PositionAtTop);
}

bool TextGrid::rowIsVisible(int row) const
{
    if (row < 1)
        return !horizontalHeader()->isHidden();
    if (row >= rows() || isRowHidden(row - 1))
        return false;
    const int y = rowViewportPosition(row - 1);
    const int h = QTableView::rowHeight(row - 1);
    return y + h > 0 && y < viewport()->height();
}

int TextGrid::rowHeight(int row) const
{
    const int h = m_rowHeights[size_t(row)];
    return h < 0 ? defaultRowHeight() : h;
}

int TextGrid::effectiveRowHeight(int row) const
{
    const int h = m_rowHeights[size_t(row)];
    if (h == 0)
        return 0;
    return std::max(h < 0 ? defaultRowHeight() : h, m_rowHeightMin);
}

void TextGrid::setRowHeight(int row, int twips)
{
    m_rowHeights[size_t(row)] = std::max(0, twips);
    applyRowHeight(row);
}

void TextGrid::setRowHeightMin(int twips)
{
    m_rowHeightMin = std::max(0, twips);
    m_sizesDirty = true;
    if (isVisible())
        applyAllSizes();
}

int TextGrid::colWidth(int col) const
{
    const int w = m_colWidths[size_t(col)];
    return w < 0 ? kDefaultColWidth : w;
}

void TextGrid::setColWidth(int col, int twips)
{
    m_colWidths[size_t(col)] = std::max(0, twips);
    applyColWidth(col);
}

Qt::Alignment TextGrid::colAlignment(int col) const
{
    return m_colAlign[size_t(col)];
}

void TextGrid::setColAlignment(int col, Qt::Alignment alignment)
{
    m_colAlign[size_t(col)] = alignment;
    m_model->notifyAll();
}

void TextGrid::setFormatString(const QString& format)
{
    m_table->setFormatString(format);
}

void TextGrid::clear()
{
    m_table->clear();
}

void TextGrid::removeItem(int row)
{
    m_table->removeItem(row);
}

void TextGrid::setBackColorFixed(std::uint32_t color)
{
    m_fixedColor = color;
    const QColor c = vbColor(color, palette());
    const QString sheet =
        QStringLiteral("QHeaderView::section { background-color: %1; border: none; border-right: 1px solid #808080;"
                       " border-bottom: 1px solid #808080; padding: 0 2px; }")
            .arg(c.name());
    horizontalHeader()->setStyleSheet(sheet);
    if (m_frozen)
        m_frozen->horizontalHeader()->setStyleSheet(sheet);
    m_model->notifyAll();
}

void TextGrid::setForeColor(std::uint32_t color)
{
    m_foreColor = color;
    m_model->notifyAll();
}

void TextGrid::setAllowUserResizing(bool allow)
{
    m_userResizing = allow;
    horizontalHeader()->setSectionResizeMode(allow ? QHeaderView::Interactive : QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(allow ? QHeaderView::Interactive : QHeaderView::Fixed);
    if (m_frozen) {
        m_frozen->horizontalHeader()->setSectionResizeMode(allow ? QHeaderView::Interactive : QHeaderView::Fixed);
        m_frozen->viewport()->setMouseTracking(allow);
    }
}

void TextGrid::showEvent(QShowEvent* event)
{
    if (m_sizesDirty)
        applyAllSizes();
    QTableView::showEvent(event);
    syncCurrentToView();
    updateFrozenView();
}

void TextGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenView(false);
}

void TextGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int top = verticalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // A move from code scrolls no rows: the owner decides what comes into view (setTopRow).
    if (m_keepRows && hint == EnsureVisible)
        verticalScrollBar()->setValue(top);
    // A cell that scrolled in under the fixed columns is moved out from under them.
    if (m_frozen && m_frozen->isVisible() && index.isValid() && index.column() >= m_fixedCols) {
        const int left = visualRect(index).left();
        const int covered = m_frozen->width();
        if (left < covered)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - left));
    }
}

void TextGrid::onViewCurrentChanged(const QModelIndex& current)
{
    // The view moved its current cell itself: an arrow key or another of its own moves.
    if (m_syncing || !current.isValid())
        return;
    const int r = current.row() + 1;
    const int c = current.column();
    if (c < m_fixedCols) {
        syncCurrentToView();
        return;
    }
    if (r == m_row && c == m_col)
        return;
    emit leaveCell();
    m_row = r;
    m_col = c;
    m_rowSel = r;
    m_colSel = c;
    m_syncing = true;
    applyBlock();
    m_syncing = false;
    emit enterCell();
    emit rowColChange();
}

void TextGrid::onSectionResized(int logical, int, int newSize)
{
    if (m_syncing || logical < 0 || logical >= cols())
        return;
    m_colWidths[size_t(logical)] = int(pixelsToTwips(newSize));
}

void TextGrid::syncCurrentToView(bool byUser)
{
    if (m_row < 1 || m_row >= rows() || m_col < 0 || m_col >= cols())
        return;
    const QModelIndex idx = m_model->index(m_row - 1, m_col);
    m_syncing = true;
    if (selectionModel()->currentIndex() != idx) {
        m_keepRows = !byUser;
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        m_keepRows = false;
    } else if (byUser) {
        scrollTo(idx);
    }
    applyBlock();
    m_syncing = false;
}

void TextGrid::applyRowHeight(int row)
{
    if (!isVisible()) {
        m_sizesDirty = true;
        return;
    }
    m_syncing = true;
    const int h = effectiveRowHeight(row);
    if (row == 0) {
        horizontalHeader()->setVisible(h > 0);
        if (h > 0)
            horizontalHeader()->setFixedHeight(twipsToPixels(h));
        m_syncing = false;
        updateFrozenView();
        return;
    } else if (h == 0) {
        setRowHidden(row - 1, true);
    } else {
        if (isRowHidden(row - 1))
            setRowHidden(row - 1, false);
        verticalHeader()->resizeSection(row - 1, std::max(1, twipsToPixels(h)));
    }
    if (m_frozen && m_frozen->isVisible()) {
        m_frozen->setRowHidden(row - 1, h == 0);
        if (h > 0)
            m_frozen->setRowHeight(row - 1, std::max(1, twipsToPixels(h)));
    }
    m_syncing = false;
}

void TextGrid::applyColWidth(int col)
{
    if (!isVisible()) {
        m_sizesDirty = true;
        return;
    }
    m_syncing = true;
    const int w = colWidth(col);
    if (w == 0) {
        setColumnHidden(col, true);
    } else {
        if (isColumnHidden(col))
            setColumnHidden(col, false);
        horizontalHeader()->resizeSection(col, std::max(1, twipsToPixels(w)));
    }
    m_syncing = false;
    if (col < m_fixedCols)
        updateFrozenView();
}

void TextGrid::applyAllSizes()
{
    m_sizesDirty = false;
    m_syncing = true;
    const int n = rows();
    const int h0 = effectiveRowHeight(0);
    horizontalHeader()->setVisible(h0 > 0);
    if (h0 > 0)
        horizontalHeader()->setFixedHeight(twipsToPixels(h0));
    verticalHeader()->setDefaultSectionSize(std::max(1, twipsToPixels(std::max(defaultRowHeight(), m_rowHeightMin))));
    for (int r = 1; r < n; ++r) {
        const int h = effectiveRowHeight(r);
        if (h == 0) {
            setRowHidden(r - 1, true);
        } else {
            if (isRowHidden(r - 1))
                setRowHidden(r - 1, false);
            const int px = std::max(1, twipsToPixels(h));
            if (verticalHeader()->sectionSize(r - 1) != px) // a resize walks the rows before it
                verticalHeader()->resizeSection(r - 1, px);
        }
    }
    for (int c = 0; c < cols(); ++c) {
        const int w = colWidth(c);
        setColumnHidden(c, w == 0);
        if (w > 0)
            horizontalHeader()->resizeSection(c, std::max(1, twipsToPixels(w)));
    }
    m_syncing = false;
    updateFrozenView();
}

int TextGrid::defaultRowHeight() const
{
    return int(pixelsToTwips(fontMetrics().height() + 4));
}

} // namespace core
