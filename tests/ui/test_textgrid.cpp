// The text grid through the real widget: its events, structure, sizes, colours and accessibility.
#include "ui/textgrid.h"
#include "core/units.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using core::TextGrid;

namespace {

// A 6 x 4 grid with one fixed column, filled "r,c", shown at a known size.
struct Grid {
    TextGrid g;
    QStringList log;
    Grid()
    {
        g.setCols(4);
        g.setRows(6);
        g.setFixedCols(1);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                g.setTextMatrix(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
        QObject::connect(&g, &TextGrid::leaveCell, [this] { note("leave"); });
        QObject::connect(&g, &TextGrid::enterCell, [this] { note("enter"); });
        QObject::connect(&g, &TextGrid::rowColChange, [this] { note("change"); });
    }
    void note(const char* what) { log << QStringLiteral("%1 %2,%3").arg(QLatin1String(what)).arg(g.row()).arg(g.col()); }
    void show()
    {
        g.resize(400, 300);
        g.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&g));
    }
    QPoint cellCentre(int row, int col) const
    {
        return g.visualRect(g.model()->index(row - 1, col)).center();
    }
};

} // namespace

namespace {
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}
void dragOn(QWidget* w, QPoint from, QPoint to)
{
    sendMouse(w, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
} // namespace

TEST(TextGrid, CodeMovesRaiseLeaveWhileOldCellIsCurrent)
{
    Grid t;
    EXPECT_EQ(t.g.row(), 1);
    EXPECT_EQ(t.g.col(), 1); // the first non-fixed column
    // a colour written while leaving colours the cell being left
    QObject::connect(&t.g, &TextGrid::leaveCell, [&] { t.g.setCellBackColor(0x8080FF); });
    t.g.setRow(3);
    t.g.setCol(2);
    EXPECT_EQ(t.log, QStringList({"leave 1,1", "enter 3,1", "change 3,1", "leave 3,1", "enter 3,2", "change 3,2"}));
    EXPECT_EQ(t.g.cellBackColorAt(1, 1), 0x8080FFu);
    EXPECT_EQ(t.g.cellBackColorAt(3, 1), 0x8080FFu);
    EXPECT_EQ(t.g.cellBackColorAt(3, 2), core::kSysWindowBackground);

    t.log.clear();
    t.g.setRow(3); // the current value: nothing
    t.g.setCol(2);
    EXPECT_TRUE(t.log.isEmpty());
    EXPECT_EQ(t.g.text(), QStringLiteral("3,2"));
    t.g.setText(QStringLiteral("x"));
    EXPECT_EQ(t.g.textMatrix(3, 2), QStringLiteral("x"));
}

TEST(TextGrid, UserMovesRaiseTheSameEventsAndFixedCellsNeverBecomeCurrent)
{
    Grid t;
    t.show();
    t.g.setFocus();
    QTest::keyClick(&t.g, Qt::Key_Down);
    QTest::keyClick(&t.g, Qt::Key_Right);
    EXPECT_EQ(t.log, QStringList({"leave 1,1", "enter 2,1", "change 2,1", "leave 2,1", "enter 2,2", "change 2,2"}));

    t.log.clear();
    QTest::keyClick(&t.g, Qt::Key_Left);
    QTest::keyClick(&t.g, Qt::Key_Left); // the fixed column stops the move
    EXPECT_EQ(t.g.col(), 1);
    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, t.cellCentre(4, 0));
    EXPECT_EQ(t.g.col(), 1);
    EXPECT_EQ(t.g.row(), 2);

    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, t.cellCentre(4, 3));
    EXPECT_EQ(t.g.row(), 4);
    EXPECT_EQ(t.g.col(), 3);

    // a right click reports its button and leaves the current cell alone
    QSignalSpy up(&t.g, &TextGrid::mouseUp);
    QTest::mouseClick(t.g.viewport(), Qt::RightButton, {}, t.cellCentre(2, 2));
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up.at(0).at(0).toInt(), 2);
    EXPECT_EQ(t.g.row(), 4);

    // typed characters are reported and never jump to a matching cell
    QSignalSpy keys(&t.g, &TextGrid::keyPress);
    QTest::keyClicks(&t.g, QStringLiteral("2,"));
    ASSERT_EQ(keys.count(), 2);
    EXPECT_EQ(keys.at(0).at(0).value<QChar>(), QChar(u'2'));
    EXPECT_EQ(t.g.row(), 4);
    // Enter, Backspace and Esc deliver characters too; Tab, arrows and Alt+letter do not
    keys.clear();
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Up})
        QTest::keyClick(&t.g, k);
    QTest::keyClick(&t.g, Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys.at(0).at(0).value<QChar>(), QChar(u'\r'));
    EXPECT_EQ(keys.at(2).at(0).value<QChar>(), QChar(0x1B));
    t.g.setFocus();

    QSignalSpy dbl(&t.g, &TextGrid::dblClick);
    QTest::mouseDClick(t.g.viewport(), Qt::LeftButton, {}, t.cellCentre(3, 2));
    EXPECT_EQ(dbl.count(), 1);
}

TEST(TextGrid, BlockSelectionKeepsItsOtherEnd)
{
    Grid t;
    t.show();
    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, {}, t.cellCentre(2, 2));
    t.log.clear();
    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ShiftModifier, t.cellCentre(4, 2));
    EXPECT_EQ(t.g.row(), 2); // the current cell stays where the first click was
    EXPECT_EQ(t.g.rowSel(), 4);
    EXPECT_TRUE(t.log.isEmpty()) << t.log.join(u'|').toStdString(); // growing a block moves no cell
    EXPECT_EQ(t.g.selectionModel()->selectedIndexes().size(), 3);
    t.g.setRow(2); // writing the current row moves nothing but ends the block, on screen too
    EXPECT_EQ(t.g.rowSel(), 2);
    EXPECT_EQ(t.g.selectionModel()->selectedIndexes().size(), 1);
    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ShiftModifier, t.cellCentre(1, 2));
    EXPECT_EQ(t.g.row(), 2);
    EXPECT_EQ(t.g.rowSel(), 1);
    t.g.setRow(5); // a move from code ends the block; the user's next block grows from there
    EXPECT_EQ(t.g.rowSel(), 5);
    EXPECT_EQ(t.g.selectionModel()->selectedIndexes().size(), 1);
    QTest::mouseClick(t.g.viewport(), Qt::LeftButton, Qt::ShiftModifier, t.cellCentre(3, 2));
    EXPECT_EQ(t.g.row(), 5);
    EXPECT_EQ(t.g.rowSel(), 3);

    // Shift+arrows move the other end; Space reports its character and keeps the block
    t.g.setRow(2);
    t.log.clear();
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(&t.g, k, Qt::ShiftModifier);
    EXPECT_EQ(t.g.row(), 2);
    EXPECT_EQ(t.g.rowSel(), 3);
    EXPECT_TRUE(t.log.isEmpty()) << t.log.join(u'|').toStdString();
    QSignalSpy keys(&t.g, &TextGrid::keyPress);
    QTest::keyClick(&t.g, Qt::Key_Space);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).value<QChar>(), QChar(u' '));
    EXPECT_EQ(t.g.row(), 2);
    EXPECT_EQ(t.g.rowSel(), 3);
    EXPECT_EQ(t.g.selectionModel()->selectedIndexes().size(), 2);
    QTest::keyClick(&t.g, Qt::Key_Down); // a plain arrow moves and ends the block
    EXPECT_EQ(t.g.row(), 3);
    EXPECT_EQ(t.g.rowSel(), 3);
    EXPECT_EQ(t.g.selectionModel()->selectedIndexes().size(), 1);

    // the same when the current row has been scrolled out of view since
    TextGrid g;
    g.setCols(3);
    g.setRows(60);
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.setRow(40);
    g.setTopRow(10);
    ASSERT_FALSE(g.rowIsVisible(40));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      g.visualRect(g.model()->index(11, 1)).center());
    EXPECT_EQ(g.row(), 40);
    EXPECT_EQ(g.rowSel(), 12);

    // the other Shift keys move the other end too, into view; the current cell stays
    g.setRow(20);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int rowSel; // 0: a page further down
        int blockCols;
    } keyCases[] = {
        {Qt::Key_PageDown, Qt::ShiftModifier, 0, 1},
        {Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 59, 1},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 1, 1},
        {Qt::Key_End, Qt::ShiftModifier, 1, 3},
        {Qt::Key_Left, Qt::ShiftModifier, 1, 2},
        {Qt::Key_Home, Qt::ShiftModifier, 1, 1},
        {Qt::Key_PageUp, Qt::ShiftModifier, 1, 1},
    };
    for (const auto& k : keyCases) {
        const int before = g.rowSel();
        QTest::keyClick(&g, k.key, k.mods);
        SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
        EXPECT_EQ(g.row(), 20);
        if (k.rowSel)
            EXPECT_EQ(g.rowSel(), k.rowSel);
        else
            EXPECT_GT(g.rowSel(), before + 3);
        EXPECT_TRUE(g.rowIsVisible(g.rowSel()));
        const int rows = std::abs(g.rowSel() - g.row()) + 1;
        EXPECT_EQ(g.selectionModel()->selectedIndexes().size(), rows * k.blockCols);
    }
}

TEST(TextGrid, DragGrowsTheBlockFromThePressedCell)
{
    TextGrid g;
    g.setCols(3);
    g.setRows(60);
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QStringList log;
    QObject::connect(&g, &TextGrid::rowColChange, [&] { log << QStringLiteral("%1,%2").arg(g.row()).arg(g.col()); });
    auto centre = [&](int row) { return g.visualRect(g.model()->index(row - 1, 1)).center(); };
    QWidget* vp = g.viewport();
    sendMouse(vp, QEvent::MouseButtonPress, centre(3), Qt::LeftButton, Qt::LeftButton);
    for (int r : {4, 5, 6, 5})
        sendMouse(vp, QEvent::MouseMove, centre(r), Qt::NoButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, centre(5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"3,1"})); // only the press moved the current cell
    EXPECT_EQ(g.row(), 3);
    EXPECT_EQ(g.rowSel(), 5);

    // held below the last visible row, the table scrolls on and the block follows
    const int bottom = g.viewport()->height() + 10;
    sendMouse(vp, QEvent::MouseButtonPress, centre(2), Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, QPoint(centre(2).x(), bottom), Qt::NoButton, Qt::LeftButton);
    for (int i = 0; i < 100 && g.topRow() < 4; ++i)
        QTest::qWait(20);
    sendMouse(vp, QEvent::MouseButtonRelease, QPoint(centre(2).x(), bottom), Qt::LeftButton, Qt::NoButton);
    EXPECT_GE(g.topRow(), 4);
    EXPECT_EQ(g.row(), 2);
    EXPECT_TRUE(g.rowIsVisible(g.rowSel()));
    EXPECT_FALSE(g.rowIsVisible(g.rowSel() + 1));
}

TEST(TextGrid, MovesFromCodeScrollNoRowsButUserMovesDo)
{
    TextGrid g;
    g.setCols(3);
    g.setRows(60);
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.setRow(40);
    EXPECT_EQ(g.topRow(), 1);
    EXPECT_FALSE(g.rowIsVisible(40));
    g.setTopRow(40);
    g.setRow(39);
    EXPECT_EQ(g.topRow(), 40);
    // the user's arrow keys and clicks scroll as a table does
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.row(), 38);
    EXPECT_EQ(g.topRow(), 38);
}

TEST(TextGrid, StructureOperations)
{
    Grid t;
    t.g.setRows(8);
    EXPECT_EQ(t.g.textMatrix(5, 3), QStringLiteral("5,3"));
    EXPECT_EQ(t.g.textMatrix(7, 3), QString());
    t.g.setRow(5);
    t.g.setRows(3); // shrinking cuts rows off the end
    EXPECT_EQ(t.g.rows(), 3);
    EXPECT_EQ(t.g.textMatrix(2, 2), QStringLiteral("2,2"));
    EXPECT_LT(t.g.row(), 3);

    t.g.setRows(5);
    t.g.removeItem(1);
    EXPECT_EQ(t.g.rows(), 4);
    EXPECT_EQ(t.g.textMatrix(1, 1), QStringLiteral("2,1"));

    t.g.setRowHeight(2, 600);
    t.g.setColWidth(2, 1500);
    t.g.setCellBackColor(0x00FFFF);
    t.g.clear(); // every cell, header included, and every colour; sizes stay
    for (int r = 0; r < t.g.rows(); ++r)
        for (int c = 0; c < t.g.cols(); ++c) {
            EXPECT_TRUE(t.g.textMatrix(r, c).isEmpty());
            EXPECT_EQ(t.g.cellBackColorAt(r, c), core::kSysWindowBackground);
        }
    EXPECT_EQ(t.g.rowHeight(2), 600);
    EXPECT_EQ(t.g.colWidth(2), 1500);

    // header texts padded with ideographic spaces make wider columns, and more columns if needed
    t.g.setFormatString(QStringLiteral("序号|编号|标题　　　　　　|a|b"));
    EXPECT_EQ(t.g.cols(), 5);
    EXPECT_EQ(t.g.textMatrix(0, 2), QStringLiteral("标题　　　　　　"));
    EXPECT_GT(t.g.colWidth(2), t.g.colWidth(1) * 2);
}

TEST(TextGrid, SizesInTwipsAndZeroHides)
{
    Grid t;
    t.g.setRowHeightMin(300);
    t.g.setRowHeight(2, 0);
    t.g.setRowHeight(3, 600);
    t.g.setRowHeight(4, 100); // below the minimum
    t.g.setColWidth(0, 0);
    t.g.setColWidth(2, 1500);
    t.show();
    EXPECT_TRUE(t.g.isRowHidden(1));
    EXPECT_EQ(t.g.verticalHeader()->sectionSize(2), 40);
    EXPECT_EQ(t.g.verticalHeader()->sectionSize(3), 20);
    EXPECT_TRUE(t.g.isColumnHidden(0));
    EXPECT_EQ(t.g.horizontalHeader()->sectionSize(2), 100);
    EXPECT_FALSE(t.g.horizontalHeader()->isHidden());
    t.g.setRowHeight(0, 0); // the header row can be hidden too
    EXPECT_TRUE(t.g.horizontalHeader()->isHidden());
    t.g.setRowHeight(2, 450);
    EXPECT_FALSE(t.g.isRowHidden(1));
    EXPECT_EQ(t.g.verticalHeader()->sectionSize(1), 30);
}

TEST(TextGrid, ScrollsRowsIntoViewWithTheHeaderKept)
{
    TextGrid g;
    g.setCols(3);
    g.setRows(60);
    g.setTextMatrix(0, 0, QStringLiteral("头"));
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    EXPECT_TRUE(g.rowIsVisible(1));
    EXPECT_FALSE(g.rowIsVisible(50));
    g.setTopRow(50);
    EXPECT_EQ(g.topRow(), 50);
    EXPECT_TRUE(g.rowIsVisible(50));
    EXPECT_FALSE(g.rowIsVisible(1));
    EXPECT_TRUE(g.rowIsVisible(0)); // the header stays
}

TEST(TextGrid, ColoursAndAccessibleCellTexts)
{
    const QPalette pal;
    EXPECT_EQ(core::vbColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(core::vbColor(0xC0FFFF), QColor(255, 255, 192));
    EXPECT_EQ(core::vbColor(0x80FF80), QColor(128, 255, 128));
    EXPECT_EQ(core::vbColor(core::kSysWindowBackground, pal), pal.color(QPalette::Base));
    EXPECT_EQ(core::vbColor(core::kSysWindowText, pal), pal.color(QPalette::Text));
    EXPECT_EQ(core::twipsToPixels(1440), 96);

    Grid t;
    t.g.setBackColorFixed(0xC0FFFF);
    t.show();
    const QModelIndex fixed = t.g.model()->index(0, 0);
    EXPECT_EQ(fixed.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 192));
    EXPECT_EQ(t.g.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("0,2"));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&t.g);
    ASSERT_NE(iface, nullptr);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* cell = table->cellAt(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("2,2"));
}

TEST(TextGrid, FixedColumnsStayWhileTheBodyScrollsSideways)
{
    TextGrid g;
    g.setCols(12);
    g.setRows(30);
    g.setFixedCols(2);
    g.setBackColorFixed(0xC0FFFF);
    for (int r = 1; r < 30; ++r)
        g.setTextMatrix(r, 0, QString::number(r));
    for (int c = 0; c < 12; ++c)
        g.setColWidth(c, 1500);
    g.setColWidth(1, 0); // a hidden fixed column stays hidden
    g.resize(400, 300);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    auto* fixed = g.findChild<QTableView*>(QStringLiteral("fixedColumns"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->width(), 100);
    EXPECT_TRUE(fixed->isColumnHidden(1));
    EXPECT_TRUE(fixed->isColumnHidden(2));

    g.setCol(11); // far right: the body scrolls, the fixed column does not
    EXPECT_GT(g.horizontalScrollBar()->value(), 0);
    EXPECT_GE(g.visualRect(g.model()->index(0, 11)).left(), fixed->width());
    g.setTopRow(20);
    EXPECT_EQ(fixed->rowAt(0), g.rowAt(0));

    // a click on the fixed columns picks the row, never a fixed column; a double-click is
    // reported; a right click is reported and moves nothing, on the header row too
    QSignalSpy up(&g, &TextGrid::mouseUp);
    QSignalSpy dbl(&g, &TextGrid::dblClick);
    const QPoint p = fixed->visualRect(fixed->model()->index(21, 0)).center();
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(g.row(), 22);
    EXPECT_EQ(g.col(), 11);
    QTest::mouseClick(fixed->viewport(), Qt::RightButton, {}, fixed->visualRect(fixed->model()->index(22, 0)).center());
    EXPECT_EQ(g.row(), 22);
    QTest::mouseDClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(fixed->model()->index(23, 0)).center());
    EXPECT_EQ(g.row(), 24);
    EXPECT_EQ(dbl.count(), 1);
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::RightButton, {}, QPoint(200, 5));
    ASSERT_GE(up.count(), 2);
    EXPECT_EQ(up.at(1).at(0).toInt(), 2);
    EXPECT_EQ(up.last().at(0).toInt(), 2);

    // shift-clicks and drags down the fixed columns make blocks of rows, as in the body
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      fixed->visualRect(fixed->model()->index(21, 0)).center());
    EXPECT_EQ(g.row(), 24);
    EXPECT_EQ(g.rowSel(), 22);
    EXPECT_EQ(g.col(), 11);
    const int upsBefore = int(up.count());
    dragOn(fixed->viewport(), fixed->visualRect(fixed->model()->index(20, 0)).center(),
           fixed->visualRect(fixed->model()->index(22, 0)).center());
    EXPECT_EQ(g.row(), 21);
    EXPECT_EQ(g.rowSel(), 23);
    EXPECT_EQ(up.count(), upsBefore + 1);
}


TEST(TextGrid, UserResizesFixedColumnsAndRowsWhereAllowed)
{
    for (bool allow : {true, false}) {
        TextGrid g;
        g.setCols(6);
        g.setRows(20);
        g.setFixedCols(2);
        g.setRowHeightMin(300);
        for (int c = 0; c < 6; ++c)
            g.setColWidth(c, 900); // 60 px
        g.setAllowUserResizing(allow);
        g.resize(400, 300);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        auto* fixed = g.findChild<QTableView*>(QStringLiteral("fixedColumns"));
        ASSERT_NE(fixed, nullptr);

        // the border between the two fixed columns, dragged 30 px to the right
        QWidget* header = fixed->horizontalHeader()->viewport();
        dragOn(header, QPoint(59, 5), QPoint(89, 5));
        // the lower edge of row 2 in the fixed columns, dragged 20 px down
        const int edge = fixed->rowViewportPosition(1) + fixed->rowHeight(1) - 1;
        dragOn(fixed->viewport(), QPoint(30, edge), QPoint(30, edge + 20));
        if (allow) {
            EXPECT_EQ(g.colWidth(0), 1350);
            EXPECT_EQ(g.columnWidth(0), 90);
            EXPECT_EQ(fixed->width(), 150);
            EXPECT_EQ(g.rowHeight(2), 600);
            EXPECT_EQ(g.QTableView::rowHeight(1), 40);
            EXPECT_EQ(fixed->rowHeight(1), 40);
            EXPECT_EQ(g.row(), 1); // a resize picks no row
        } else {
            EXPECT_EQ(g.colWidth(0), 900);
            EXPECT_EQ(g.effectiveRowHeight(2), 300);
        }
    }
}

TEST(TextGrid, TooltipIsTheAccessibleDescriptionAndHeadersKeepTheirNames)
{
    Grid t;
    t.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&t.g);
    ASSERT_NE(iface, nullptr);
    t.g.setToolTip(QStringLiteral("双击左键进行选择或排除"));
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("双击左键进行选择或排除"));
    t.g.setToolTip(QStringLiteral("右键调菜单")); // a later tip replaces the one it gave
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("右键调菜单"));
    t.g.setAccessibleDescription(QStringLiteral("题目表"));
    t.g.setToolTip(QStringLiteral("另一个提示")); // a description of the owner's own stays
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("题目表"));

    auto headerName = [&](int col) {
        QAccessibleInterface* cell = iface->tableInterface()->cellAt(0, col);
        if (!cell || !cell->tableCellInterface())
            return QStringLiteral("<no cell>");
        const auto headers = cell->tableCellInterface()->columnHeaderCells();
        const QString name = headers.isEmpty() ? QStringLiteral("<no header>") : headers.first()->text(QAccessible::Name);
        // Qt makes these header interfaces anew for each call and leaves them to the caller; handing
        // them to its registry is the way to delete them.
        for (QAccessibleInterface* h : headers)
            QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(h));
        return name;
    };
    EXPECT_EQ(headerName(2), QStringLiteral("0,2"));
    t.g.clear();
    t.g.setFormatString(QStringLiteral("序号|编号|标题|选择"));
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(headerName(c), t.g.textMatrix(0, c)) << c;
}

TEST(TextGrid, MenuKeysAskForTheMenuAtTheCurrentCell)
{
    TextGrid g;
    g.setCols(3);
    g.setRows(60);
    g.resize(300, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QSignalSpy menu(&g, &TextGrid::menuKeyPressed);
    QSignalSpy keys(&g, &TextGrid::keyPress);
    auto contextMenu = [&](QContextMenuEvent::Reason reason) {
        QContextMenuEvent ev(reason, QPoint(5, 5), g.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&g, &ev);
    };
    contextMenu(QContextMenuEvent::Keyboard); // as a window system reports the Menu key
    EXPECT_EQ(menu.count(), 1);
    QTest::keyClick(&g, Qt::Key_Menu); // the same press, reported once more as a key
    EXPECT_EQ(menu.count(), 1);
    QTest::keyClick(&g, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&g, Qt::Key_Menu);
    EXPECT_EQ(menu.count(), 3);
    QTest::keyClick(&g, Qt::Key_F10); // F10 alone, Ctrl+Shift+F10 and a right click are no menu keys
    QTest::keyClick(&g, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    contextMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(menu.count(), 3);
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(g.row(), 1);

    // the menu's place: the current cell's centre, or the nearest visible point when it is out of view
    g.setRow(4);
    g.setCol(2);
    EXPECT_EQ(g.currentCellGlobalPos(), g.viewport()->mapToGlobal(g.visualRect(g.model()->index(3, 2)).center()));
    g.setRow(50);
    const QRect shown(g.viewport()->mapToGlobal(QPoint(0, 0)), g.viewport()->size());
    EXPECT_TRUE(shown.contains(g.currentCellGlobalPos()));
    EXPECT_EQ(g.currentCellGlobalPos().y(), shown.bottom());
}
