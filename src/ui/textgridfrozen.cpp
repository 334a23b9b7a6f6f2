// The fixed columns: a second view over the grid's model laid over the body's left edge, kept in
// place while the body scrolls sideways, where rows are picked and resized with the mouse.
#include "textgrid.h"
#include "textgridmodel.h"

#include "core/units.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace core {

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
    if (rowsToo) {
        // Each real resize makes the header find the row's place again, a walk over the rows
        // before it: rows already right are left alone, and the usual height comes over at once.
        if (m_frozen->verticalHeader()->defaultSectionSize() != verticalHeader()->defaultSectionSize())
            m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const bool hidden = isRowHidden(r);
            if (m_frozen->isRowHidden(r) != hidden)
                m_frozen->setRowHidden(r, hidden);
            const int height = QTableView::rowHeight(r);
            if (!hidden && m_frozen->rowHeight(r) != height)
                m_frozen->setRowHeight(r, height);
        }
    }
    const int f = frameWidth();
    const int headerH = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
    m_frozen->setGeometry(f, f, width, viewport()->height() + headerH);
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
}

} // namespace core
