// The range settings window through its real widgets: selection operations, the pop-up menu,
// categories and groups, the search, OK, Cancel, the close box, the activation backup, layout.

#include "rangefixture.h"

#include "ui/dialogs.h"
#include "range/rangeoperations.h"
#include "core/units.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using rangetest::RangeTest;

namespace {

// Grid rows are numbered from 1 here while model rows start at 0, so row 5 is model index 4. The
// point is in viewport coordinates. Callers scroll the row into view first, as doubleClickCell
// does with setTopRow.
QPoint cellCenter(core::TextGrid* grid, int row, int col)
{
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
}

// The row is scrolled to the top so that its cell has a real on-screen rectangle. The plain click
// makes the cell current before the double-click, so the toggle acts on that row and row() reports
// it afterwards.
void doubleClickCell(core::TextGrid* grid, int row, int col)
{
    grid->setTopRow(row);
    const QPoint p = cellCenter(grid, row, col);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, p);
}

// Predicts which generated questions count as multiple choice: 1 and 2 are, 3 is true/false, and
// so on. The Command6 check and the empty-search step on row 12 both rely on this.
bool isMultipleChoice(int i)
{
    return i % 3 != 0; // the generated bank's rule
}

} // namespace

// Each test starts with the window shown and exposed, so that mouse positions from visualRect
// match real widget geometry.
class Form2Test : public RangeTest {
protected:
    void SetUp() override
    {
        RangeTest::SetUp();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Looks an action up by its object name and yields null when none has that name.
    QAction* action(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    core::TextGrid* dctk() const { return form->dctk(); }
    core::TextGrid* tatil() const { return form->tatil(); }
    // Shown and made the active window, where access keys act.
    void activate()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        // Waiting for activation keeps the Alt key events that follow from arriving before the
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
};

TEST_F(Form2Test, ControlsCarryTheirCaptionsAndTheHiddenColumns)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("出题范围设置"));
    // A '&' before a letter makes that letter the button's access key, pressed with Alt in
    // AccessKeysPressTheirButtons. The search button's caption has none.
    const std::pair<const char*, const char*> captions[] = {
        {"Command3", "&A全　选"}, {"Command4", "&N全不选"}, {"Command5", "&B反　选"}, {"Command6", "&S选择题"},
        {"Command7", "&K判断题"}, {"Command2", "&C取　消"}, {"Command1", "&Y确　定"}, {"Command8", "查 找"},
    };
    for (auto [name, text] : captions) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_EQ(button(name)->text(), QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(button("Command6")->toolTip(), QStringLiteral("只保留已选题中的选择题"));
    EXPECT_EQ(dctk()->toolTip(), QStringLiteral("双击左键进行选择或排除,右键调菜单"));
    EXPECT_EQ(tatil()->toolTip(), QStringLiteral("双击左键进行选择或排除"));
    // The category table hides its number, count and backup columns. The question table hides only
    // its backup column and keeps the number visible.
    for (int c : {core::CNumber, core::CCount, core::CBackup}) {
        EXPECT_TRUE(tatil()->isColumnHidden(c)) << c;
    }
    EXPECT_TRUE(dctk()->isColumnHidden(core::QBackup));
    EXPECT_FALSE(dctk()->isColumnHidden(core::QNumber));
}

TEST_F(Form2Test, ToggleByDoubleClickAndCharacterKeysAdjustsTheCount)
{
    // Every question starts selected, so double-clicking row 5 clears its mark and the count drops
    // from 1102 to 1101.
    doubleClickCell(dctk(), 5, core::QText);
    EXPECT_EQ(dctk()->row(), 5);
    EXPECT_EQ(mark(5), QString());
    EXPECT_EQ(caption(), QStringLiteral("选中题数:1101"));
    EXPECT_EQ(dctk()->cellBackColorAt(5, core::QText), 0x00FFFFu); // the current cell is highlighted

    QTest::keyClick(dctk(), Qt::Key_Down); // moving does not toggle
    EXPECT_EQ(dctk()->row(), 6);
    // The highlight moves with the current cell: the cell that was left goes back to the window
    // background.
    EXPECT_EQ(dctk()->cellBackColorAt(5, core::QText), core::kSysWindowBackground);
    EXPECT_EQ(mark(6), core::kSelectMark);
    // Any character key toggles the current row, not just Space; here row 6 goes from selected to
    // clear, so 1101 becomes 1100.
    QTest::keyClicks(dctk(), QStringLiteral("q"));
    EXPECT_EQ(mark(6), QString());
    EXPECT_EQ(form->selectedCount(), 1100);

    // Any text other than "√" turns into "√" and counts one more (adjusted, not recounted).
    dctk()->setTextMatrix(6, core::QSelect, QStringLiteral("x"));
    // The cell holds "x", not the mark, so the toggle writes the mark and adds one: 1100 becomes
    // 1101.
    QTest::keyClick(dctk(), Qt::Key_Space);
    EXPECT_EQ(mark(6), core::kSelectMark);
    EXPECT_EQ(form->selectedCount(), 1101);

    // The count never goes below zero.
    bank->setSelectedCount(0);
    // Clearing row 6 with the count at 0 would give -1; the caption shows 0 instead.
    QTest::keyClick(dctk(), Qt::Key_Space);
    EXPECT_EQ(mark(6), QString());
    EXPECT_EQ(caption(), QStringLiteral("选中题数:0"));
}

TEST_F(Form2Test, PopupOpensOnRightReleaseWithItsNineItemsAndKeepsTheBlock)
{
    QMenu* menu = form->findChild<QMenu*>(QStringLiteral("mnu_popup"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Separators are recorded as "-" so that the expected list fixes where the separator sits,
    // right after 排除.
    for (QAction* a : menu->actions())
        items << a->objectName() + u'=' + (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, QStringList({"mnu_ND=难点题", "mnu_SelectY=选中", "mnu_SelectN=排除", "mnu_01=-",
                                  "mnu_SelectAll=全选", "mnu_SelectNone=全不选", "mnu_BackSelect=返选",
                                  "mnu_SelectXZ=只选选择题", "mnu_SelectPD=只选判断题"}));

    // A block dragged upwards: current row 10, extended up to row 7.
    dctk()->setRow(10);
    dctk()->setCol(core::QText);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(dctk(), Qt::Key_Up, Qt::ShiftModifier);
    // selrange orders the two ends, so the block is 7..10 whichever end is the current row.
    const auto block = range::selrange(dctk()->row(), dctk()->rowSel());
    EXPECT_EQ(block.first, 7);
    EXPECT_EQ(block.last, 10);

    // The right button is pressed and released at row 20, outside the block. The menu opens on
    // release, and the block afterwards is still 7..10.
    const QPoint p = cellCenter(dctk(), 20, core::QText);
    QTest::mousePress(dctk()->viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(dctk()->viewport(), Qt::RightButton, {}, p);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_EQ(range::selrange(dctk()->row(), dctk()->rowSel()).first, 7);
    EXPECT_EQ(range::selrange(dctk()->row(), dctk()->rowSel()).last, 10);

    // 排除 clears only the four block rows, and the rows either side keep their marks: 1102 - 4 =
    // 1098.
    action("mnu_SelectN")->trigger();
    for (int r = 7; r <= 10; ++r) {
        EXPECT_EQ(mark(r), QString()) << r;
    }
    EXPECT_EQ(mark(6), core::kSelectMark);
    EXPECT_EQ(mark(11), core::kSelectMark);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:1098"));
    // 选中 marks the same four rows again, bringing the count back to 1102.
    action("mnu_SelectY")->trigger();
    EXPECT_EQ(form->selectedCount(), 1102);
}

TEST_F(Form2Test, DifficultMarkFlipsRowByRowAndLeavesBankListsAlone)
{
    // Rows 96..100: empty, the bank's "难", empty, empty, the bank's list "103; 107".
    dctk()->setTextMatrix(98, core::QDifficult, core::kDifficultMark);
    dctk()->setRow(100);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(dctk(), Qt::Key_Up, Qt::ShiftModifier);
    // Each row in 96..100 flips on its own: empty becomes 难 and 难 becomes empty. Row 100's list
    // text is not a plain mark, so it stays as it is. The selection count and the marks do not
    // change.
    action("mnu_ND")->trigger();
    EXPECT_EQ(difficult(96), core::kDifficultMark);
    EXPECT_EQ(difficult(97), QString());
    EXPECT_EQ(difficult(98), QString());
    EXPECT_EQ(difficult(99), core::kDifficultMark);
    EXPECT_EQ(difficult(100), QStringLiteral("103; 107"));
    EXPECT_EQ(form->selectedCount(), 1102);
    EXPECT_EQ(countMarks(), 1102);
}

TEST_F(Form2Test, WholeTableOperationsSetMarksCategoriesAndCount)
{
    QTest::mouseClick(button("Command4"), Qt::LeftButton); // none
    EXPECT_EQ(countMarks(), 0);
    // Clearing every question also clears the category marks, shown here for row 7.
    EXPECT_EQ(categoryMark(7), QString());
    EXPECT_EQ(caption(), QStringLiteral("选中题数:0"));

    QTest::mouseClick(button("Command5"), Qt::LeftButton); // invert after none: everything
    EXPECT_EQ(countMarks(), 1102);
    EXPECT_EQ(categoryMark(7), core::kSelectMark);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:1102"));

    // Invert sets N minus the previous count, whatever the cells held.
    dctk()->setTextMatrix(1, core::QSelect, QStringLiteral("x"));
    tatil()->setTextMatrix(2, core::CSelect, QString());
    // The previous count was 1102, so the new count is 1102 - 1102 = 0. Row 1's "x" still flips to
    // the mark, so one mark is visible while the count says 0. Category row 2 goes from empty to
    // marked, and row 3 goes from marked to empty.
    QTest::mouseClick(button("Command5"), Qt::LeftButton);
    EXPECT_EQ(mark(1), core::kSelectMark);
    EXPECT_EQ(countMarks(), 1);
    EXPECT_EQ(categoryMark(2), core::kSelectMark);
    EXPECT_EQ(categoryMark(3), QString());
    EXPECT_EQ(form->selectedCount(), 0);

    dctk()->setTextMatrix(2, core::QSelect, QStringLiteral("x"));
    // Select all writes the mark into every cell, including row 2's "x", and sets the count to the
    // full 1102.
    QTest::mouseClick(button("Command3"), Qt::LeftButton); // all
    EXPECT_EQ(countMarks(), 1102);
    EXPECT_EQ(form->selectedCount(), 1102);
    EXPECT_EQ(categoryMark(3), core::kSelectMark);

    // Category row 4 is cleared first to show that keeping multiple-choice questions goes by each
    // question row, not by its category's mark.
    tatil()->setTextMatrix(4, core::CSelect, QString());
    QTest::mouseClick(button("Command6"), Qt::LeftButton); // keep multiple-choice
    int multipleChoice = 0;
    // Every row was selected, so afterwards exactly the rows isMultipleChoice accepts keep their
    // mark, whatever their category.
    for (int r = 1; r <= 1102; ++r) {
        multipleChoice += isMultipleChoice(r);
        ASSERT_EQ(mark(r), isMultipleChoice(r) ? core::kSelectMark : QString()) << r;
    }
    EXPECT_EQ(form->selectedCount(), multipleChoice);
    // Keeping true/false questions acts only on what is still selected. Those are all multiple
    // choice, so nothing remains.
    QTest::mouseClick(button("Command7"), Qt::LeftButton); // then true/false: nothing left
    EXPECT_EQ(countMarks(), 0);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:0"));
    EXPECT_EQ(categoryMark(3), core::kSelectMark); // category marks stay
    EXPECT_EQ(categoryMark(4), QString());

    // A code too short to carry a type is neither kind.
    form->selectAll();
    // Row 1's code is cut to two characters, so it carries no question type and keepMultipleChoice
    // clears its mark.
    dctk()->setTextMatrix(1, core::QCode, QStringLiteral("01"));
    form->keepMultipleChoice();
    EXPECT_EQ(mark(1), QString());
}

TEST_F(Form2Test, CategoryRowsFollowAndToggleTheirQuestions)
{
    // Category row 2 is "0101"; its questions are the first rows of the table.
    const int first = 1;
    int last = first;
    // Walks down from row 1 while the 4-character code prefix stays "0101", which finds the
    // category's last question.
    while (dctk()->textMatrix(last + 1, core::QCode).left(4) == QStringLiteral("0101"))
        ++last;
    // The category needs at least five questions so that the partial toggle below leaves rows
    // cleared and rows kept on both sides.
    ASSERT_GT(last, first + 3);

    dctk()->setRow(500);
    // Making a category row current moves the question table to that category's first question and
    // scrolls it to the top.
    tatil()->setRow(3); // "0102"
    int first3 = 0;
    for (int r = 1; r <= 1102 && !first3; ++r)
        if (dctk()->textMatrix(r, core::QCode).startsWith(QStringLiteral("0102")))
            first3 = r;
    EXPECT_EQ(dctk()->row(), first3);
    EXPECT_EQ(dctk()->topRow(), first3);

    dctk()->setRow(700);
    tatil()->setRow(1); // the group row "0100" matches no question: the question table stays
    EXPECT_EQ(dctk()->row(), 700);

    // Toggle category row 2 by a key press after moving the question table two rows into it:
    // only the questions from the current row down change.
    tatil()->setRow(2);
    ASSERT_EQ(dctk()->row(), first);
    dctk()->setRow(first + 2);
    // The key clears category row 2 and clears questions from the question table's current row
    // down to the category's end, leaving first and first+1 marked. For example, with first 1 and
    // last 10, rows 3..10 clear and the count becomes 1102 - 8.
    QTest::keyClick(tatil(), Qt::Key_X);
    EXPECT_EQ(categoryMark(2), QString());
    EXPECT_EQ(mark(first), core::kSelectMark);
    EXPECT_EQ(mark(first + 1), core::kSelectMark);
    for (int r = first + 2; r <= last; ++r) {
        EXPECT_EQ(mark(r), QString()) << r;
    }
    EXPECT_EQ(mark(last + 1), core::kSelectMark);
    EXPECT_EQ(form->selectedCount(), 1102 - (last - first - 1));

    // Double-click toggles it back on, from the category's first question (the follow put it there).
    tatil()->setRow(3);
    // Row 3 is made current first, so the double-click on row 2 changes the current row and the
    // follow moves the question table to the category's first question. Toggling back on from
    // there restores every one of its questions.
    doubleClickCell(tatil(), 2, core::CTitle);
    EXPECT_EQ(categoryMark(2), core::kSelectMark);
    EXPECT_EQ(countMarks(), 1102);
    EXPECT_EQ(form->selectedCount(), 1102);
}

TEST_F(Form2Test, GroupToggleMarksLaterRowsWithTheSameFirstCharacter)
{
    // Every generated code begins with "0", so a group row reaches every category below it.
    // Category row 12 already carries no mark: it and its questions are passed over.
    tatil()->setTextMatrix(12, core::CSelect, QString());
    dctk()->setRow(1);
    tatil()->setRow(10); // "0200": no question matches, the question table stays at row 1
    ASSERT_EQ(tatil()->textMatrix(10, core::CCode), QStringLiteral("0200"));
    // Space on group row 10 clears it and every later category row whose code shares the first
    // character. Row 12 had no mark, so it is left out and its questions keep their marks.
    QTest::keyClick(tatil(), Qt::Key_Space);

    for (int r = 1; r < 10; ++r) {
        EXPECT_EQ(categoryMark(r), core::kSelectMark) << r;
    }
    for (int r = 10; r <= 43; ++r) {
        EXPECT_EQ(categoryMark(r), QString()) << r;
    }
    const QString code12 = tatil()->textMatrix(12, core::CCode).left(4);
    int kept = 0;
    for (int r = 1; r <= 1102; ++r) {
        const QString code = dctk()->textMatrix(r, core::QCode).left(4);
        // The 4-character prefixes are compared as strings. A question stays marked if it belongs
        // to category 12, or if its prefix sorts before "0200" (for example "0105"), which places
        // it in a category above the group.
        const bool keeps = code == code12 || code < QStringLiteral("0200");
        kept += keeps;
        EXPECT_EQ(mark(r), keeps ? core::kSelectMark : QString()) << r;
    }
    EXPECT_EQ(form->selectedCount(), kept);
}

TEST_F(Form2Test, SearchFindsBelowTheCurrentRowWithoutWrapping)
{
    auto* text1 = form->findChild<QLineEdit*>(QStringLiteral("Text1"));
    QPushButton* find = button("Command8");
    dctk()->setTextMatrix(1, core::QText, QStringLiteral("abc at the top"));
    dctk()->setTextMatrix(10, core::QText, QStringLiteral("题ABC题"));
    dctk()->setTextMatrix(20, core::QOptionA, QStringLiteral("aBc"));
    dctk()->setTextMatrix(20, core::QOptionC, QStringLiteral("xabcx"));
    dctk()->setTextMatrix(30, core::QText, QStringLiteral("ends with ab"));
    dctk()->setTextMatrix(30, core::QOptionA, QStringLiteral("c starts here"));
    dctk()->setTextMatrix(1102, core::QOptionB, QStringLiteral("ABC"));
    dctk()->setRow(1);

    // The search text is lowercase, but the matches below include "ABC" and "aBc", so matching
    // ignores case.
    QTest::keyClicks(text1, QStringLiteral("abc"));
    struct Step {
        int row;
        int col;
    };
    // Each click searches only below the current row, so row 1 is skipped. In row 20 both option A
    // and option C match, and the cursor lands on C. In row 30 the text ends with "ab" and option
    // A starts with "c", and that counts as a match on the text column. The repeated last step
    // shows that at row 1102 a further click finds nothing and stays put.
    for (Step expected : {Step{10, core::QText}, Step{20, core::QOptionC}, Step{30, core::QText}, Step{1102, core::QOptionB},
                          Step{1102, core::QOptionB}}) {
        QTest::mouseClick(find, Qt::LeftButton);
        EXPECT_EQ(dctk()->row(), expected.row);
        EXPECT_EQ(dctk()->col(), expected.col);
        EXPECT_EQ(find->text(), QStringLiteral("继续查找"));
        EXPECT_EQ(dctk()->cellBackColorAt(expected.row, expected.col), 0x00FFFFu);
        // Only the first step checks that the found row is scrolled to the top.
        if (expected.row == 10) {
            EXPECT_EQ(dctk()->topRow(), 10);
        }
    }

    // No wrap-around: from row 31 nothing below matches but the last row.
    dctk()->setTextMatrix(1102, core::QOptionB, QStringLiteral("B"));
    dctk()->setRow(31);
    dctk()->setCol(core::QAnswer);
    // With no match below, the row, the column and the caption all stay as they were.
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(dctk()->row(), 31);
    EXPECT_EQ(dctk()->col(), core::QAnswer);
    EXPECT_EQ(find->text(), QStringLiteral("继续查找"));

    // Typing resets the caption only.
    QTest::keyClick(text1, Qt::Key_Backspace);
    EXPECT_EQ(find->text(), QStringLiteral("查 找"));
    EXPECT_EQ(dctk()->row(), 31);

    // An empty search text stops at the next question with any text, on the last non-empty option.
    text1->clear();
    dctk()->setRow(10);
    QTest::mouseClick(find, Qt::LeftButton);
    // Row 11 is multiple choice, so option C is its last non-empty option. The found row is
    // scrolled to the top.
    EXPECT_EQ(dctk()->row(), 11);
    EXPECT_EQ(dctk()->col(), core::QOptionC);
    EXPECT_EQ(dctk()->topRow(), 11);
    QTest::mouseClick(find, Qt::LeftButton); // row 12 is true/false: no option C
    EXPECT_EQ(dctk()->row(), 12);
    EXPECT_EQ(dctk()->col(), core::QOptionB);
}

TEST_F(Form2Test, OkWithNothingSelectedWarnsStaysAndStillWritesTheFile)
{
    QSignalSpy rebuilt(form.get(), &range::RangeWindow::paperRebuildRequested);
    QSignalSpy hidden(form.get(), &range::RangeWindow::windowHidden);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    // Messages are captured by the platform test layer instead of being shown, which lets the
    // text, title and buttons be checked.
    const auto& shown = platform::testing::shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("你一道题也不选，无法继续进行！"));
    EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(hidden.count(), 0);
    // The file is still written: one line per category (43) and one per question (1102). None of
    // the lines carries the byte pair that the load test counts once for each selected question.
    const QByteArray bytes = readSettings();
    EXPECT_EQ(bytes.count('\n'), 43 + 1102);
    EXPECT_FALSE(bytes.contains(QByteArray("\xA1\xCC")));
}

TEST_F(Form2Test, OkHidesRebuildsThePaperThenWritesTheFile)
{
    QStringList order;
    // The variable starts as "unset", so an empty value afterwards shows that the slot ran and
    // found no file to read.
    QByteArray fileAtRebuild = "unset";
    QObject::connect(form.get(), &range::RangeWindow::windowHidden, [&] { order << QStringLiteral("hidden"); });
    QObject::connect(form.get(), &range::RangeWindow::paperRebuildRequested, [&] {
        order << QStringLiteral("rebuild");
        fileAtRebuild = readSettings();
    });
    // Double-clicking row 3 clears that question's mark before OK is pressed.
    doubleClickCell(dctk(), 3, core::QText);
    activate(); // access keys work in the active window
    QTest::keyClick(form.get(), Qt::Key_Y, Qt::AltModifier);
    // An access key presses its button as a short animated click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(order, QStringList({"hidden", "rebuild"}));
    EXPECT_TRUE(fileAtRebuild.isEmpty()); // not written yet when the paper is rebuilt
    const QList<QByteArray> lines = readSettings().split('\n');
    ASSERT_GT(lines.size(), 46);
    // Index 43 + 2 skips the 43 category lines and lands on the third question's line. Its mark
    // field is empty, and the trailing '\r' remains because lines end with CR LF and the split is
    // on '\n' only.
    EXPECT_EQ(lines[43 + 2], QByteArray("T3,,\r"));
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
}

TEST_F(Form2Test, CancelRestoresTheActivationBackupButNotDifficultMarks)
{
    QSignalSpy hidden(form.get(), &range::RangeWindow::windowHidden);
    // Row 8 is cleared while the window is shown, and hiding and showing it again takes a new
    // backup, so the backup holds 1101 selected.
    dctk()->setTextMatrix(8, core::QSelect, QString());
    form->hide();
    form->show(); // shown again: the backup holds row 8 empty
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    dctk()->setRow(5);
    action("mnu_ND")->trigger();
    // Cancel restores the question marks, the category marks and the caption from the backup. The
    // difficult mark set on row 5 is kept, and no settings file is written.
    QTest::mouseClick(button("Command2"), Qt::LeftButton);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(countMarks(), 1101);
    EXPECT_EQ(mark(8), QString());
    EXPECT_EQ(categoryMark(5), core::kSelectMark);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:1101"));
    EXPECT_EQ(difficult(5), core::kDifficultMark);
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(Form2Test, CloseBoxHidesAndKeepsChangesWhichBecomeTheNextBackup)
{
    QSignalSpy hidden(form.get(), &range::RangeWindow::windowHidden);
    QTest::mouseClick(button("Command4"), Qt::LeftButton);
    // The close box hides the window and emits windowHidden like Cancel does, but it keeps the
    // cleared marks and writes no file.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(countMarks(), 0);
    EXPECT_FALSE(QFile::exists(settingsPath()));

    form->show();
    // Showing the window again takes the backup with 0 marks, so Cancel after selecting all
    // returns to 0.
    QTest::mouseClick(button("Command3"), Qt::LeftButton);
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    EXPECT_EQ(countMarks(), 0); // Cancel goes back to the state at the new opening
}

TEST_F(Form2Test, BackupOnlyWhenComingFromAnotherWindowOfTheProgram)
{
    // A second top-level window stands for the program's other window.
    QWidget other(nullptr, Qt::Window);
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    form->activateWindow();
    // Activating the form after the other window takes a backup of the full 1102.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Back from another application: no new backup, Cancel still restores everything.
    form->selectNone();
    // Focus going to no window and coming back imitates a trip through another application. No
    // backup is taken, so Cancel restores the earlier 1102.
    emit qGuiApp->focusWindowChanged(nullptr);
    emit qGuiApp->focusWindowChanged(form->windowHandle());
    form->cancel();
    EXPECT_EQ(countMarks(), 1102);

    // Back from the program's other window: the backup is taken anew.
    form->show();
    form->selectNone();
    // This time the form becomes active again after the program's other window, so a new backup is
    // taken with 0 marks and Cancel keeps 0.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->cancel();
    EXPECT_EQ(countMarks(), 0);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:0"));
}

TEST_F(Form2Test, LayoutForNarrowAndWideWindows)
{
    struct Case {
        int width;
        int height;
    };
    for (Case c : {Case{500, 400}, Case{1000, 700}}) {
        SCOPED_TRACE(c.width);
        form->resize(c.width, c.height);
        const QSize outer = form->outerSizeTwips();
        // The category table is 40% of the outer width, capped at 4335 twips. An outer width of
        // 7500 twips gives 3000, and 12000 gives 4800, which is capped to 4335.
        const int tatilWidth = std::min(4335, int(std::lround(0.4 * outer.width())));
        EXPECT_EQ(tatil()->width(), core::twipsToPixels(tatilWidth));
        // The question table starts after a 60-twip margin, the category table and another 60-twip
        // gap, and it stops 180 twips short of the outer right edge.
        const int dctkLeft = 60 + tatilWidth + 60;
        EXPECT_EQ(dctk()->x(), core::twipsToPixels(dctkLeft));
        EXPECT_EQ(dctk()->width(), core::twipsToPixels(outer.width() - dctkLeft - 180));
        // The button strip sits two 495-twip rows plus a 60-twip gap above the bottom and is
        // centred across the window.
        const int stripTop = outer.height() - 2 * 495 - 60;
        QWidget* strip = form->findChild<QWidget*>(QStringLiteral("Picture1"));
        EXPECT_EQ(strip->y(), core::twipsToPixels(stripTop));
        EXPECT_NEAR(strip->geometry().center().x(), core::twipsToPixels(outer.width() / 2.0), 1);
        EXPECT_EQ(tatil()->height(), core::twipsToPixels(stripTop - 360 - 60));
        // The question table is 425 twips shorter than the category table. The search box and the
        // button below it must start below the question table's bottom edge.
        EXPECT_EQ(dctk()->height(), core::twipsToPixels(stripTop - 360 - 60 - 425));
        QWidget* text1 = form->findChild<QWidget*>(QStringLiteral("Text1"));
        QPushButton* find = button("Command8");
        EXPECT_EQ(text1->x(), dctk()->x());
        EXPECT_NEAR(find->geometry().right(), dctk()->geometry().right(), 1);
        EXPECT_EQ(find->y(), text1->y());
        EXPECT_GE(text1->y(), dctk()->geometry().bottom());
        EXPECT_LE(strip->geometry().bottom(), form->height());
        EXPECT_LE(find->geometry().right(), form->width());
    }
    EXPECT_EQ(tatil()->width(), core::twipsToPixels(4335)); // the wide window keeps the designed width

    // Minimised: nothing moves.
    const QRect before = dctk()->geometry();
    form->setWindowState(Qt::WindowMinimized);
    // Resizing while minimised must not run the layout, so the geometry stays the same.
    form->resize(300, 200);
    EXPECT_EQ(dctk()->geometry(), before);
}

TEST_F(Form2Test, ABlockKeepsTheCurrentRowWhereTheUserStartedIt)
{
    // A shift-click block, then a character key: the question where the block began toggles.
    dctk()->setTopRow(20);
    QTest::mouseClick(dctk()->viewport(), Qt::LeftButton, {}, cellCenter(dctk(), 21, core::QText));
    // A shift-click extends the block to row 24 while the current row stays 21, the row the user
    // clicked first.
    QTest::mouseClick(dctk()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCenter(dctk(), 24, core::QText));
    EXPECT_EQ(dctk()->row(), 21);
    EXPECT_EQ(dctk()->rowSel(), 24);
    // Only row 21 is toggled, so the count drops to 1101 and row 24 keeps its mark.
    QTest::keyClicks(dctk(), QStringLiteral("q"));
    EXPECT_EQ(mark(21), QString());
    EXPECT_EQ(mark(24), core::kSelectMark);
    EXPECT_EQ(form->selectedCount(), 1101);

    // A shift-click block, Space, then the pop-up's 选中: Space toggles the question where the
    // block began, and 选中 still takes the whole block.
    button("Command4")->click();
    dctk()->setTopRow(30);
    QTest::mouseClick(dctk()->viewport(), Qt::LeftButton, {}, cellCenter(dctk(), 30, core::QText));
    QTest::mouseClick(dctk()->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCenter(dctk(), 34, core::QText));
    // After select none, Space toggles only row 30, where the block began.
    QTest::keyClick(dctk(), Qt::Key_Space);
    EXPECT_EQ(mark(30), core::kSelectMark);
    EXPECT_EQ(mark(34), QString());
    QMenu* menu = form->findChild<QMenu*>(QStringLiteral("mnu_popup"));
    ASSERT_NE(menu, nullptr);
    const QPoint p = cellCenter(dctk(), 32, core::QText);
    QTest::mousePress(dctk()->viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(dctk()->viewport(), Qt::RightButton, {}, p);
    ASSERT_TRUE(menu->isVisible());
    // 选中 marks rows 30..34, and the count ends at 5 rather than 6, so row 30, already marked, is
    // not counted twice.
    action("mnu_SelectY")->trigger();
    menu->hide();
    for (int r = 30; r <= 34; ++r) {
        EXPECT_EQ(mark(r), core::kSelectMark) << r;
    }
    EXPECT_EQ(mark(29), QString());
    EXPECT_EQ(mark(35), QString());
    EXPECT_EQ(caption(), QStringLiteral("选中题数:5"));
}

TEST_F(Form2Test, DraggingOverCategoriesFollowsOnlyTheRowWhereTheDragBegan)
{
    // Mouse events are built by hand so that the press, the moves with the button held and the
    // release arrive as a drag, each with its own button state.
    auto send = [](QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    };
    int first3 = 0; // the first question of category row 3 ("0102")
    for (int r = 1; r <= 1102 && !first3; ++r)
        if (dctk()->textMatrix(r, core::QCode).startsWith(tatil()->textMatrix(3, core::CCode).left(4)))
            first3 = r;
    ASSERT_GT(first3, 0);
    dctk()->setRow(700);
    QList<int> followed;
    // Records every row the question table moves to, so a follow for each row dragged over would
    // show up as extra entries.
    QObject::connect(dctk(), &core::TextGrid::rowColChange, dctk(), [&] { followed << dctk()->row(); });

    QWidget* vp = tatil()->viewport();
    send(vp, QEvent::MouseButtonPress, cellCenter(tatil(), 3, core::CTitle), Qt::LeftButton, Qt::LeftButton);
    for (int r = 4; r <= 6; ++r)
        send(vp, QEvent::MouseMove, cellCenter(tatil(), r, core::CTitle), Qt::NoButton, Qt::LeftButton);
    // The drag ends on category row 6 with a block from 3 to 6. The question table followed row 3
    // once, to its first question, and was scrolled there.
    send(vp, QEvent::MouseButtonRelease, cellCenter(tatil(), 6, core::CTitle), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(followed, QList<int>({first3}));
    EXPECT_EQ(tatil()->row(), 3);
    EXPECT_EQ(tatil()->rowSel(), 6);
    EXPECT_EQ(dctk()->topRow(), first3);
}

TEST_F(Form2Test, AccessKeysPressTheirButtons)
{
    const struct {
        Qt::Key key;
        const char* button;
    } keys[] = {{Qt::Key_A, "Command3"}, {Qt::Key_N, "Command4"}, {Qt::Key_B, "Command5"}, {Qt::Key_S, "Command6"},
                {Qt::Key_K, "Command7"}, {Qt::Key_C, "Command2"}, {Qt::Key_Y, "Command1"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.button);
        // The shortcut comes from the '&' in the caption: Alt plus that letter.
        EXPECT_EQ(button(k.button)->shortcut(), QKeySequence(Qt::ALT | k.key));
        // The window is activated again for every key because Alt+C (Cancel) hides it, and Alt+Y,
        // pressed last, hides it too.
        activate();
        QSignalSpy clicked(button(k.button), &QPushButton::clicked);
        QTest::keyClick(form.get(), k.key, Qt::AltModifier);
        // An access key presses its button as a short animated click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));
    }
    EXPECT_FALSE(form->isVisible()); // Alt+Y was OK
}
