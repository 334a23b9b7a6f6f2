#include "textgrid.h"

#include "units.h"

#include <QIdentityProxyModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

namespace core {

namespace {
constexpr int kDefaultColWidth = 960;
constexpr int kDragScrollMs = 50;
// A Menu key press that the window system also reports as a keyboard context-menu request comes
// twice within this time; the second report is the same press.
constexpr qint64 kMenuKeyEchoMs = 500;
} // namespace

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

// Rows are resized where the row boundaries are drawn as headers: in the fixed columns. The row
// whose lower edge lies within a few pixels of y, or -1.
int TextGrid::rowBoundaryAt(int y) const
{
    if (!m_frozen)
        return -1;
    constexpr int kGrip = 3;
    for (int probe : {y, y - kGrip - 1}) {
        const int v = m_frozen->rowAt(probe);
        if (v < 0)
            continue;
        const int bottom = m_frozen->rowViewportPosition(v) + m_frozen->rowHeight(v);
        if (std::abs(bottom - y) <= kGrip)
            return v + 1;
    }
    return -1;
}

void TextGrid::onFixedSectionResized(int logical, int newSize)
{
    if (m_syncing || logical < 0 || logical >= m_fixedCols || logical >= cols())
        return;
    if (twipsToPixels(colWidth(logical)) == newSize)
        return; // our own size pass, not the user
    m_colWidths[size_t(logical)] = int(pixelsToTwips(newSize));
    m_syncing = true;
    horizontalHeader()->resizeSection(logical, std::max(1, newSize));
    m_syncing = false;
    updateFrozenView(false);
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

bool TextGrid::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (m_fixedPress && m_frozen && watched == m_frozen->viewport()
        && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        // A press on the fixed columns went to the body; the drag and the release follow it there.
        if (type == QEvent::MouseButtonRelease)
            m_fixedPress = false;
        forwardFixedMouse(static_cast<QMouseEvent*>(event));
        return true;
    }
    if (m_frozen && watched == m_frozen->viewport() && m_userResizing
        && (type == QEvent::MouseMove || (type == QEvent::MouseButtonRelease && m_dragRow > 0)
            || type == QEvent::MouseButtonPress)) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int y = me->position().toPoint().y();
        if (m_dragRow > 0) {
            if (type == QEvent::MouseMove) {
                const int px = std::max(1, m_dragStartHeight + y - m_dragStartY);
                setRowHeight(m_dragRow, int(pixelsToTwips(px)));
            } else if (type == QEvent::MouseButtonRelease) {
                m_dragRow = -1;
                m_frozen->viewport()->unsetCursor();
            }
            return true;
        }
        const int boundary = rowBoundaryAt(y);
        if (type == QEvent::MouseMove && !(me->buttons() & Qt::LeftButton)) {
            if (boundary > 0)
                m_frozen->viewport()->setCursor(Qt::SplitVCursor);
            else
                m_frozen->viewport()->unsetCursor();
            return true;
        }
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && boundary > 0) {
            m_dragRow = boundary;
            m_dragStartY = y;
            m_dragStartHeight = m_frozen->rowHeight(boundary - 1);
            return true;
        }
        if (type == QEvent::MouseMove)
            return true; // a drag over the fixed columns selects nothing
    }
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    const bool dbl = type == QEvent::MouseButtonDblClick;
    if (!(press || release || dbl))
        return QTableView::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const int button = me->button() == Qt::LeftButton ? 1 : me->button() == Qt::RightButton ? 2
                                                           : me->button() == Qt::MiddleButton ? 4 : 0;

    // The header row reports its releases like the body does (pop-up menus open there too).
    if (watched == horizontalHeader()->viewport() || (m_frozen && watched == m_frozen->horizontalHeader()->viewport())) {
        if (release && button)
            emit mouseUp(button);
        return false;
    }

    // The fixed columns: a click picks the row (the column stays a body column), a double-click
    // picks it and reports the double-click, a right click is reported without moving anything.
    if (m_frozen && watched == m_frozen->viewport()) {
        const int view = m_frozen->rowAt(me->position().toPoint().y());
        if (button == 1 && press && view >= 0 && m_col >= m_fixedCols && m_col < cols() && !isColumnHidden(m_col)) {
            // Picked as a press on the row's cell in the current column, so shift-clicks and drags
            // down the fixed columns make blocks of rows as they do in the body.
            setFocus(Qt::MouseFocusReason);
            m_fixedPress = true;
            forwardFixedMouse(me);
            return true;
        }
        if (button == 1 && (press || dbl) && view >= 0) {
            setFocus(Qt::MouseFocusReason);
            moveTo(view + 1, m_col, true);
            if (dbl)
                emit dblClick();
        }
        if (release && button)
            emit mouseUp(button);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TextGrid::forwardFixedMouse(QMouseEvent* event)
{
    const int x = columnViewportPosition(m_col) + columnWidth(m_col) / 2;
    const QPointF pos(x, event->position().y());
    QMouseEvent copy(event->type(), pos, viewport()->mapToGlobal(pos), event->button(), event->buttons(),
                     event->modifiers());
    QApplication::sendEvent(viewport(), &copy);
}

void TextGrid::ensureFrozenView()
{
    if (m_frozen)
        return;
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("fixedColumns"));
    m_frozen->setModel(m_model);
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setItemDelegate(new GridDelegate(m_frozen));
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setMinimumSectionSize(1);
    m_frozen->horizontalHeader()->setMinimumSectionSize(1);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setSectionsClickable(false);
    m_frozen->horizontalHeader()->setSectionResizeMode(m_userResizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_frozen->viewport()->setMouseTracking(m_userResizing);
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { onFixedSectionResized(logical, size); });
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setFont(font());
    m_frozen->horizontalHeader()->setStyleSheet(horizontalHeader()->styleSheet());
    m_frozen->viewport()->installEventFilter(this);
    m_frozen->horizontalHeader()->viewport()->installEventFilter(this);
    m_frozen->setAccessibleName(QStringLiteral("固定列"));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->stackUnder(m_frozen);
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalHeader(), &QHeaderView::sectionResized, m_frozen,
            [this](int logical, int, int size) {
                if (!m_syncing) // the size passes copy every row themselves
                    m_frozen->setRowHeight(logical, size);
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, m_frozen, [this] { m_sizesDirty = true; updateFrozenView(); });
    m_frozen->hide();
}

void TextGrid::updateFrozenView(bool rowsToo)
{
    if (!m_frozen)
        return;
    int width = 0;
    for (int c = 0; c < cols(); ++c) {
        const bool fixedShown = c < m_fixedCols && !isColumnHidden(c) && colWidth(c) > 0;
        m_frozen->setColumnHidden(c, !fixedShown);
        if (fixedShown) {
            const int px = std::max(1, twipsToPixels(colWidth(c)));
            m_frozen->setColumnWidth(c, px);
            width += px;
        }
    }
    if (width == 0 || m_fixedCols == 0 || !isVisible()) {
        m_frozen->hide();
        return;
    }
    m_frozen->horizontalHeader()->setVisible(horizontalHeader()->isVisible());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    for (int r = 0; rowsToo && r < m_model->rowCount(); ++r) {
        m_frozen->setRowHidden(r, isRowHidden(r));
        if (!isRowHidden(r))
            m_frozen->setRowHeight(r, QTableView::rowHeight(r));
    }
    const int f = frameWidth();
    const int headerH = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
    m_frozen->setGeometry(f, f, width, viewport()->height() + headerH);
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
}

void TextGrid::keyPressEvent(QKeyEvent* event)
{
    // Enter, Backspace and Esc deliver a character as much as a letter does; the owners' "any
    // key that gives a character" handlers count them.
    const QString t = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!t.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar ch = t.at(0);
        if (ch.isPrint() || ch == u'\r' || ch == u'\b' || ch == QChar(0x1B))
            emit keyPress(ch);
    }
    const int key = event->key();
    const bool plainShift = (mods & Qt::ShiftModifier) && !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && plainShift)) {
        event->accept();
        if (!isMenuKeyEcho(MenuKeySource::Key))
            emit menuKeyPressed();
        return;
    }
    if (key == Qt::Key_Space || key == Qt::Key_Select || event->matches(QKeySequence::SelectAll)) {
        // Space is the owner's character (above); neither it nor Ctrl+A changes the block.
        event->accept();
        return;
    }
    if ((mods & Qt::ShiftModifier) && blocksAllowed() && extendBlockByKey(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TextGrid::extendBlockByKey(const QKeyEvent* event)
{
    if (m_row < 1 || m_row >= rows())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int v = m_rowSel - 1;
    int c = m_colSel;
    const int page = std::max(1, viewport()->height());
    switch (event->key()) {
    case Qt::Key_Up: v = stepRow(v, -1); break;
    case Qt::Key_Down: v = stepRow(v, 1); break;
    case Qt::Key_PageUp: {
        const int to = rowAt(rowViewportPosition(v) - page);
        v = to >= 0 ? to : stepRow(-1, 1);
        break;
    }
    case Qt::Key_PageDown: {
        const int to = rowAt(rowViewportPosition(v) + page);
        v = to >= 0 ? to : stepRow(m_model->rowCount(), -1);
        break;
    }
    case Qt::Key_Home:
        if (ctrl)
            v = stepRow(-1, 1);
        else
            c = stepBodyCol(-1, 1);
        break;
    case Qt::Key_End:
        if (ctrl)
            v = stepRow(m_model->rowCount(), -1);
        else
            c = stepBodyCol(cols(), -1);
        break;
    case Qt::Key_Left: c = stepBodyCol(c, -1); break;
    case Qt::Key_Right: c = stepBodyCol(c, 1); break;
    default: return false;
    }
    if (v < 0 || c < 0)
        return true;
    extendBlock(v + 1, c);
    scrollTo(m_model->index(v, c)); // the moving end comes into view, as the user's moves do
    return true;
}

int TextGrid::stepRow(int viewRow, int step) const
{
    const int n = m_model->rowCount();
    for (int v = viewRow + step; v >= 0 && v < n; v += step)
        if (!isRowHidden(v))
            return v;
    return viewRow >= 0 && viewRow < n ? viewRow : -1;
}

int TextGrid::stepBodyCol(int col, int step) const
{
    const int n = cols();
    const int from = step > 0 ? std::max(col + step, m_fixedCols) : col + step;
    for (int c = from; c >= m_fixedCols && c < n; c += step)
        if (!isColumnHidden(c))
            return c;
    return col >= m_fixedCols && col < n ? col : -1;
}

bool TextGrid::blocksAllowed() const
{
    const SelectionMode mode = selectionMode();
    return mode == ContiguousSelection || mode == ExtendedSelection || mode == MultiSelection;
}

// The block on screen: the rectangle from the current cell to the other end.
void TextGrid::applyBlock()
{
    if (selectionMode() == NoSelection || m_row < 1 || m_row >= rows() || m_col < 0 || m_col >= cols())
        return;
    const int rowSel = blocksAllowed() ? std::clamp(m_rowSel, 1, rows() - 1) : m_row;
    const int colSel = blocksAllowed() ? std::clamp(m_colSel, 0, cols() - 1) : m_col;
    const QItemSelection block(m_model->index(std::min(m_row, rowSel) - 1, std::min(m_col, colSel)),
                               m_model->index(std::max(m_row, rowSel) - 1, std::max(m_col, colSel)));
    selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
}

void TextGrid::extendBlock(int row, int col)
{
    if (row < 1 || row >= rows() || col < m_fixedCols || col >= cols())
        return;
    if (row == m_rowSel && col == m_colSel)
        return;
    m_rowSel = row;
    m_colSel = col;
    m_syncing = true;
    applyBlock();
    m_syncing = false;
}

bool TextGrid::isMenuKeyEcho(MenuKeySource source)
{
    const bool echo = m_menuKeyClock.isValid() && source != m_menuKeySource
        && m_menuKeyClock.elapsed() < kMenuKeyEchoMs;
    if (echo) {
        m_menuKeyClock.invalidate();
        return true;
    }
    m_menuKeySource = source;
    m_menuKeyClock.start();
    return false;
}

void TextGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        if (!isMenuKeyEcho(MenuKeySource::ContextEvent))
            emit menuKeyPressed();
        return;
    }
    QTableView::contextMenuEvent(event); // the owners open their menus on mouseUp
}

bool TextGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange) {
        // A table's tooltip tells what it is for; screen readers get it as the description,
        // unless the owner gave one of its own.
        const QString description = accessibleDescription();
        if (description.isEmpty() || description == m_tipDescription) {
            m_tipDescription = toolTip();
            setAccessibleDescription(m_tipDescription);
        }
    }
    return QTableView::event(event);
}

void TextGrid::pressAt(QPoint pos, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() < m_fixedCols)
        return; // below the last row, or on a fixed cell
    const int row = index.row() + 1;
    const int col = index.column();
    m_blockDrag = blocksAllowed();
    if ((modifiers & Qt::ShiftModifier) && blocksAllowed()) {
        extendBlock(row, col);
        scrollTo(index);
    } else {
        moveTo(row, col, true);
    }
}

int TextGrid::nearestRow(int y) const
{
    const int v = rowAt(y);
    if (v >= 0)
        return v;
    return y < 0 ? stepRow(-1, 1) : stepRow(m_model->rowCount(), -1);
}

int TextGrid::nearestBodyCol(int x) const
{
    const int c = columnAt(x);
    if (c < 0 && x >= 0)
        return stepBodyCol(cols(), -1); // right of the last column
    if (c < m_fixedCols)
        return stepBodyCol(-1, 1); // on the fixed columns
    return c;
}

void TextGrid::dragTo(QPoint pos)
{
    const QRect shown = viewport()->rect();
    const int y = std::clamp(pos.y(), shown.top(), shown.bottom());
    const int x = std::clamp(pos.x(), shown.left(), shown.right());
    const int v = nearestRow(y);
    const int c = nearestBodyCol(x);
    if (v >= 0 && c >= 0)
        extendBlock(v + 1, c);
}

void TextGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept(); // a right click never moves the current cell
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // The current cell is where the press was; a shift-press or a drag only moves the block's
    // other end, so nothing follows the pointer.
    event->accept();
    m_dragScroll.stop();
    m_blockDrag = false;
    pressAt(event->position().toPoint(), event->modifiers());
}

void TextGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!m_blockDrag)
        return;
    m_dragPos = event->position().toPoint();
    dragTo(m_dragPos);
    if (viewport()->rect().contains(m_dragPos))
        m_dragScroll.stop();
    else if (!m_dragScroll.isActive())
        m_dragScroll.start(kDragScrollMs, this);
}

void TextGrid::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_dragScroll.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    if (!m_blockDrag) {
        m_dragScroll.stop();
        return;
    }
    // Held beyond the visible part: scroll on by a step and let the block follow.
    const QRect shown = viewport()->rect();
    if (m_dragPos.y() < shown.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_dragPos.y() > shown.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (m_dragPos.x() < shown.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_dragPos.x() > shown.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    dragTo(m_dragPos);
}

void TextGrid::mouseReleaseEvent(QMouseEvent* event)
{
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton: button = 1; break;
    case Qt::RightButton: button = 2; break;
    case Qt::MiddleButton: button = 4; break;
    default: break;
    }
    if (button == 1) {
        event->accept();
        m_blockDrag = false;
        m_dragScroll.stop();
    } else {
        QTableView::mouseReleaseEvent(event);
    }
    if (button)
        emit mouseUp(button);
}

void TextGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_blockDrag = false;
    pressAt(event->position().toPoint(), event->modifiers()); // the second press of the pair
    emit dblClick();
}

void TextGrid::keyboardSearch(const QString&)
{
    // Typed characters are the owner's (keyPress); they never jump to a matching cell.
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
            verticalHeader()->resizeSection(r - 1, std::max(1, twipsToPixels(h)));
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
