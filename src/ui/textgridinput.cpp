// The mouse and the keyboard on the grid: moves, blocks of rows, the Menu key, and the events
// the owners react to.
#include "textgrid.h"
#include "textgridmodel.h"

#include "core/units.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

namespace core {

namespace {
constexpr int kDragScrollMs = 50;
// A Menu key press that the window system also reports as a keyboard context-menu request comes
// twice within this time; the second report is the same press.
constexpr qint64 kMenuKeyEchoMs = 500;
} // namespace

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

} // namespace core
