#pragma once
// The view of a GridTable: the current cell, the row block, the scroll position, row and column
// sizes, colours, and the events a window reacts to. It shows a table it does not own (setTable);
// until given one it shows a table of its own. The data operations (textMatrix, rows, clear, …)
// act on the table shown. Row 0 is drawn as the table's header and kept in view; the first fixed
// columns are drawn in the fixed colour and are never made current by the user. Sizes are twips,
// colours 0xBBGGRR values (units.h).
//
// Events: leaveCell fires just before the current cell changes, while row()/col() still name the
// old cell; enterCell and rowColChange fire after it. All three fire for clicks, arrow keys and
// for code that writes row or col to a different cell; writing the current value raises nothing.
//
// The block: the user marks a block of rows by dragging, shift-clicking or Shift+arrows. The
// current cell stays where the drag or the first click was; rowSel() is the other end and follows
// the pointer or the keys. Growing a block raises none of the three cell events. Space reports its
// character (keyPress) and leaves the block alone. A move, by the user or by code, ends the block.
//
// Scrolling: user moves scroll the current cell into view as a table does; moves made by code
// never scroll rows (only sideways, to bring the current column out from under the fixed
// columns or into view); setTopRow scrolls.
//
// The Menu key and Shift+F10 raise menuKeyPressed(); currentCellGlobalPos() is where a menu
// opened from the keyboard belongs. A tooltip is also the accessible description, unless the
// owner set a description of its own.

#include "core/gridtable.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QTableView>

#include <cstdint>
#include <vector>

namespace core {

class GridModel;

class TextGrid : public QTableView {
    Q_OBJECT
public:
    explicit TextGrid(QWidget* parent = nullptr);
    ~TextGrid() override;

    GridTable* table() const { return m_table; }
    // Shows another table (nullptr: the view's own). Sizes kept for rows and columns that exist.
    void setTable(GridTable* table);

    int rows() const;
    void setRows(int rows);
    int cols() const;
    void setCols(int cols);
    int fixedRows() const { return 1; }
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Writes texts into one row from firstCol on, with one change notice for the row.
    void setRowTexts(int row, int firstCol, const QStringList& texts);

    int row() const { return m_row; }
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col);
    int rowSel() const { return m_rowSel; }
    // The centre of the current cell in global coordinates, kept inside the visible part of the
    // table: where a pop-up menu opened from the keyboard is placed.
    QPoint currentCellGlobalPos() const;

    QString text() const;
    void setText(const QString& text);

    void setCellBackColor(std::uint32_t color);
    std::uint32_t cellBackColor() const;
    std::uint32_t cellBackColorAt(int row, int col) const;

    int topRow() const;
    void setTopRow(int row);
    bool rowIsVisible(int row) const;

    int rowHeight(int row) const; // twips as set (before the minimum)
    int effectiveRowHeight(int row) const; // twips as drawn
    void setRowHeight(int row, int twips);
    int rowHeightMin() const { return m_rowHeightMin; }
    void setRowHeightMin(int twips);
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    Qt::Alignment colAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment alignment);

    // Header texts separated by "|", written into row 0 from column 0 on; each column becomes
    // wide enough for its header text (padding spaces included).
    void setFormatString(const QString& format);
    // Each column as wide as its header text (row 0), padding spaces included.
    void fitColumnsToHeaders();

    // Empties every cell, row 0 included, and resets every cell colour; sizes stay.
    void clear();
    // Deletes a row; rows below move up.
    void removeItem(int row);

    QString tag() const { return m_table->tag(); }
    void setTag(const QString& tag) { m_table->setTag(tag); }

    void setBackColorFixed(std::uint32_t color);
    std::uint32_t backColorFixed() const { return m_fixedColor; }
    void setForeColor(std::uint32_t color);
    void setAllowUserResizing(bool allow);

signals:
    void leaveCell();
    void enterCell();
    void rowColChange();
    void dblClick();
    void keyPress(QChar ch);
    void mouseUp(int button); // 1 left, 2 right, 4 middle
    // The Menu key or Shift+F10 while the grid has the focus.
    void menuKeyPressed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    friend class GridModel;
    // byUser: a click may scroll the cell into view; a move from code scrolls no rows.
    void moveTo(int row, int col, bool byUser = false);
    void onViewCurrentChanged(const QModelIndex& current);
    void onSectionResized(int logical, int oldSize, int newSize);
    void syncCurrentToView(bool byUser = false);
    bool blocksAllowed() const;
    void applyBlock();
    void extendBlock(int row, int col);
    bool extendBlockByKey(const QKeyEvent* event);
    void pressAt(QPoint pos, Qt::KeyboardModifiers modifiers);
    void dragTo(QPoint pos);
    int nearestRow(int y) const; // view row at viewport y, the last row below the table's end
    int nearestBodyCol(int x) const;
    int stepRow(int viewRow, int step) const; // past hidden rows, within the table
    int stepBodyCol(int col, int step) const; // past hidden and fixed columns
    enum class MenuKeySource { Key, ContextEvent };
    bool isMenuKeyEcho(MenuKeySource source);
    void applyRowHeight(int row);
    void applyColWidth(int col);
    void applyAllSizes();
    void ensureFrozenView();
    void updateFrozenView(bool rowsToo = true);
    int defaultRowHeight() const;

    void onTableRowsResized(int oldRows, int newRows);
    void onTableColsResized(int oldCols, int newCols);
    void onTableRowRemoved(int row);
    void onFormatApplied(const QStringList& headers);

    GridModel* m_model;
    GridTable* m_ownTable;
    GridTable* m_table = nullptr;
    QTableView* m_frozen = nullptr; // the fixed columns, kept in place while the body scrolls sideways
    int m_fixedCols = 0;
    int m_row = 1;
    int m_col = 0;
    int m_rowSel = 1;
    int m_colSel = 0; // the block's other column, for the highlight only
    int m_rowHeightMin = 0;
    std::vector<int> m_rowHeights; // -1: default
    std::vector<int> m_colWidths; // -1: default
    std::vector<Qt::Alignment> m_colAlign;
    std::uint32_t m_fixedColor;
    std::uint32_t m_foreColor;
    bool m_syncing = false;
    bool m_sizesDirty = true;
    bool m_userResizing = false;
    bool m_keepRows = false; // the view's current cell is being moved by code: no row scrolling
    bool m_blockDrag = false; // a left press in the body is being dragged into a block
    QPoint m_dragPos; // viewport position of the drag's pointer
    QBasicTimer m_dragScroll; // scrolls while a drag is held beyond the visible rows or columns
    QElapsedTimer m_menuKeyClock; // the Menu key can come as a key and as a context-menu event
    MenuKeySource m_menuKeySource = MenuKeySource::Key;
    QString m_tipDescription; // the accessible description taken from the tooltip
    bool m_fixedPress = false; // a left press on the fixed columns is being followed in the body
    void forwardFixedMouse(QMouseEvent* event);
    int m_dragRow = -1; // grid row whose height the user is dragging in the fixed columns
    int m_dragStartY = 0;
    int m_dragStartHeight = 0; // pixels
    int rowBoundaryAt(int y) const;
    void onFixedSectionResized(int logical, int newSize);
};

} // namespace core
