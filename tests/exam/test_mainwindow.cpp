// The main window: layout, answer sheet navigation and colours, the keyboard, the question
// display, answering in the three answer modes, exit, help and the range settings button.
#include "mainwindowfixture.h"

#include "core/numbers.h"
#include "core/units.h"
#include "exam/scoring.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QTextFrame>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using testsupport::Form1Test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

TEST_F(Form1Test, ControlsStartAsDesigned)
{
    open();
    EXPECT_EQ(form1->windowTitle(), QStringLiteral("Tolvane考试系统 学习模式"));
    EXPECT_EQ(button(QStringLiteral("Key0"))->text(), QStringLiteral("&U向前"));
    EXPECT_EQ(button(QStringLiteral("Key0"))->toolTip(), QStringLiteral("Alt+U:向前移一题"));
    EXPECT_EQ(button(QStringLiteral("jiaojuan"))->toolTip(), QStringLiteral("交卷并评分"));
    EXPECT_FALSE(button(QStringLiteral("jiaojuan"))->isEnabled());
    EXPECT_EQ(button(QStringLiteral("DA(2)"))->text(), QStringLiteral("选择 &C"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label6"))->text(), QStringLiteral("姓名　　　车型"));
    EXPECT_EQ(form1->candidateNameBox()->text(), QStringLiteral("Ruvelo"));
    EXPECT_EQ(form1->vehicleClassBox()->count(), 16);
    EXPECT_EQ(form1->vehicleClassBox()->itemText(10), QStringLiteral("D 车型"));
    EXPECT_EQ(form1->setList()->itemText(0), QStringLiteral("第01套"));
    EXPECT_EQ(form1->setList()->count(), 11); // 1,102 selected: eleven arrangement sets
    EXPECT_TRUE(option(QStringLiteral("Option1(0)"))->isChecked());
    EXPECT_TRUE(option(QStringLiteral("Opt(0)"))->isChecked());
    EXPECT_TRUE(child<QScrollBar>(QStringLiteral("VScroll1"))->isHidden());
    EXPECT_TRUE(form1->recordsTable()->isHidden());
    // Button colours: 0xBBGGRR turned into the palette.
    EXPECT_EQ(button(QStringLiteral("DA(0)"))->palette().color(QPalette::Button), QColor(0x80, 0xFF, 0x80));
    EXPECT_EQ(button(QStringLiteral("jiaojuan"))->palette().color(QPalette::Button), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(form1->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xC0));
    // Screen readers read the captions.
    EXPECT_EQ(button(QStringLiteral("Command6"))->accessibleName().isEmpty()
                  ? button(QStringLiteral("Command6"))->text()
                  : button(QStringLiteral("Command6"))->accessibleName(),
              QStringLiteral("&Q 退出系统"));
    EXPECT_FALSE(form1->questionDisplay()->accessibleName().isEmpty());
    // The first paper: arrangement set 1 takes ordinals 1, 12, 23, …
    EXPECT_EQ(form1->paperTable()->rows(), 101);
    EXPECT_EQ(form1->paperTable()->textMatrix(2, core::QNumber), QStringLiteral("12"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(10, 9), QStringLiteral("100"));
    EXPECT_EQ(sheet().cellBackColorAt(1, 0), 0x00FFFFu);
}

TEST_F(Form1Test, LayoutFollowsTheWindowSize)
{
    open();
    form1->show();
    struct Case {
        int widthPx, heightPx;
        float label5Width, frame2Height, dtkTop, dtkHeight, label1Top, command6Top;
        int colWidth, rowMin;
    };
    // 754 × 552 px is the designed 11310 × 8280 twips. g = (7380 − 6900) / 29.
    const float g1 = (7380.0f - 6900.0f) / 29.0f;
    const float g2 = (14460.0f - 6900.0f) / 29.0f;
    const Case cases[] = {
        {754, 552, 7865, 7380, 4056, 3594, 3 * g1 + 120, 0, 752 /* 751.5 halves to even */, 335},
        {1280, 1024, 15755, 14460, 7242, 7488, 3 * g2 + 120, 0, 1540 /* 1540.5 */, 725},
    };
    // The layout measures the window's outer size, frame included.
    const QSize frame = form1->frameGeometry().size() - form1->size();
    for (const Case& c : cases) {
        form1->resize(QSize(c.widthPx, c.heightPx) - frame);
        QApplication::processEvents();
        ASSERT_EQ(form1->frameGeometry().size(), QSize(c.widthPx, c.heightPx));
        SCOPED_TRACE(c.widthPx);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(child(QStringLiteral("Label5"))).x(), 3185.0f);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(child(QStringLiteral("Label5"))).width(), c.label5Width);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(child(QStringLiteral("Frame2"))).height(), c.frame2Height);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(form1->answerSheet()).y(), c.dtkTop);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(form1->answerSheet()).height(), c.dtkHeight);
        EXPECT_EQ(form1->twipsGeometry(form1->recordsTable()), form1->twipsGeometry(form1->answerSheet()));
        EXPECT_NEAR(form1->twipsGeometry(child(QStringLiteral("Label1"))).y(), c.label1Top, 0.01);
        EXPECT_FLOAT_EQ(form1->twipsGeometry(child(QStringLiteral("Command2"))).x(), c.widthPx * 15.0f - 990 - 200);
        EXPECT_EQ(sheet().colWidth(0), c.colWidth);
        EXPECT_EQ(sheet().colWidth(9), c.colWidth);
        EXPECT_EQ(sheet().rowHeightMin(), c.rowMin);
        // The stack of the left panel: Command6 ends the panel 195 twips + one gap above its edge.
        const QRectF cmd6 = form1->twipsGeometry(child(QStringLiteral("Command6")));
        const float g = (c.frame2Height - 6900.0f) / 29.0f;
        EXPECT_NEAR(cmd6.y() + cmd6.height(), c.frame2Height - 195.0f - g, 0.05);
    }
    // Minimised, nothing moves; restored, the layout runs again.
    form1->setWindowState(Qt::WindowMinimized);
    const QRectF before = form1->twipsGeometry(child(QStringLiteral("Label5")));
    form1->resize(QSize(900, 700) - frame);
    QApplication::processEvents();
    EXPECT_EQ(form1->twipsGeometry(child(QStringLiteral("Label5"))), before);
    form1->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(form1->twipsGeometry(child(QStringLiteral("Label5"))).width(), 900 * 15.0f - 3185 - 260);
    // The window cannot be made smaller than the size at which every control keeps its room: the
    // left panel's last button inside its frame, a picture right of the panel.
    sequentialPaper();
    moveTo(1, 9); // question 10 has a picture
    form1->resize(200, 40);
    QApplication::processEvents();
    EXPECT_GT(form1->size().width(), 200);
    EXPECT_GT(form1->size().height(), 40);
    const QRectF frame2 = form1->twipsGeometry(child(QStringLiteral("Frame2")));
    const QRectF cmd6 = form1->twipsGeometry(child(QStringLiteral("Command6")));
    EXPECT_LE(cmd6.y() + cmd6.height(), frame2.height());
    QWidget* pic2 = child(QStringLiteral("Pic2"));
    ASSERT_TRUE(pic2->isVisible());
    EXPECT_GE(pic2->x(), child(QStringLiteral("Frame2"))->geometry().right());
    EXPECT_LE(pic2->geometry().bottom(), form1->size().height());
    // A low panel stacks its controls 15 twips apart.
    form1->resize(QSize(754, 527) - frame);
    QApplication::processEvents();
    EXPECT_NEAR(form1->twipsGeometry(child(QStringLiteral("Label2"))).y()
                    - form1->twipsGeometry(child(QStringLiteral("Label1"))).y(),
                255 + 15, 0.01);
}

TEST_F(Form1Test, DifficultPapersSizeTheSheetByTheirRows)
{
    open();
    form1->show();
    form1->resize(754, 552);
    QApplication::processEvents();
    const float h = float(form1->twipsGeometry(form1->answerSheet()).height());
    option(QStringLiteral("Option1(3)"))->click();
    const int n = form1->paperTable()->rows() - 1;
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 110);
    EXPECT_EQ(sheet().rows(), 1 + (n + 9) / 10);
    EXPECT_FALSE(form1->setList()->isEnabled());
    EXPECT_EQ(sheet().rowHeightMin(), int(core::roundHalfEven((h - 240.0f) / float(sheet().rows() - 1))));
    // Enough difficult marks for more than 110 questions: 12 rows or more keep 360 and scroll.
    core::TextGrid& dctk = *form2->dctk();
    for (int r = 1; r <= 200; ++r)
        if (dctk.textMatrix(r, core::QDifficult).isEmpty())
            dctk.setTextMatrix(r, core::QDifficult, core::kDifficultMark);
    form1->paperModeClick(3);
    EXPECT_GE(sheet().rows(), 12);
    EXPECT_EQ(sheet().rowHeightMin(), 360);
    EXPECT_EQ(cell(sheet().rows() - 1, 0).toInt(), 10 * (sheet().rows() - 1) - 9);
}

TEST_F(Form1Test, DegenerateSheetsDoNotFail)
{
    open();
    form1->show();
    // No question selected: the difficult paper is empty.
    core::TextGrid& dctk = *form2->dctk();
    for (int r = 1; r < dctk.rows(); ++r)
        dctk.setTextMatrix(r, core::QSelect, QString());
    const QString shownBefore = form1->displayText();
    ASSERT_FALSE(shownBefore.isEmpty());
    option(QStringLiteral("Option1(3)"))->click();
    EXPECT_EQ(form1->paperTable()->rows(), 1);
    EXPECT_EQ(sheet().rows(), 1);
    EXPECT_EQ(form1->displayText(), shownBefore); // the display stays as it was
    form1->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(sheet().rowHeightMin(), 360);
    for (char key : {'a', 'd', 'u', 'b'})
        QTest::keyClick(form1.get(), key);
    button(QStringLiteral("DA(0)"))->click();
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("0"));
    EXPECT_EQ(form1->displayText(), shownBefore);
    EXPECT_TRUE(sheet().textMatrix(0, 0).isEmpty()); // nothing was written into the header row
    // A sheet lower than 240 twips.
    form1->resize(700, 45);
    QApplication::processEvents();
    EXPECT_GT(sheet().rowHeightMin(), 0);
}

TEST_F(Form1Test, MovesPassRowEndsInTwoStepsAndStartTheClock)
{
    open();
    struct Event {
        char kind;
        int row, col;
    };
    std::vector<Event> events;
    auto record = [&](char kind) { return [&, kind] { events.push_back({kind, sheet().row(), sheet().col()}); }; };
    QObject::connect(&sheet(), &core::TextGrid::leaveCell, record('L'));
    QObject::connect(&sheet(), &core::TextGrid::enterCell, record('E'));
    QObject::connect(&sheet(), &core::TextGrid::rowColChange, record('R'));

    // Previous on the first cell does nothing.
    button(QStringLiteral("Key0"))->click();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(form1->starttime(), 0.0);

    moveTo(3, 9);
    events.clear();
    button(QStringLiteral("Key1"))->click();
    EXPECT_GT(form1->starttime(), 0.0);
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label1"))->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label2"))->palette().color(QPalette::WindowText), QColor(Qt::blue));
    const std::string seq = [&] {
        std::string s;
        for (const Event& e : events)
            s += std::string(1, e.kind) + std::to_string(e.row) + std::to_string(e.col) + " ";
        return s;
    }();
    EXPECT_EQ(seq, "L39 E30 R30 L30 E40 R40 ");
    // The passing cell was shown for a moment: its question number went into the Tag first.
    events.clear();
    button(QStringLiteral("Key0"))->click();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[2].row * 10 + events[2].col, 30); // R at (3, 0)
    EXPECT_EQ(events[5].row * 10 + events[5].col, 39); // R at (3, 9)
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("30"));

    // Next on the last cell stays there outside browse answer mode.
    moveTo(10, 9);
    events.clear();
    button(QStringLiteral("Key1"))->click();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(form1->setList()->currentIndex(), 0);
}

TEST_F(Form1Test, BrowseRunsOnIntoTheNextSetAndStopsAtTheLast)
{
    open();
    option(QStringLiteral("Opt(1)"))->click();
    moveTo(10, 9);
    button(QStringLiteral("Key1"))->click();
    EXPECT_EQ(form1->setList()->currentIndex(), 1);
    EXPECT_EQ(form1->paperTable()->textMatrix(1, core::QNumber), QStringLiteral("2")); // set 2 starts at ordinal 2
    EXPECT_EQ(sheet().row(), 1);
    EXPECT_EQ(sheet().col(), 0);
    form1->chooseSet(10);
    moveTo(10, 9);
    button(QStringLiteral("Key1"))->click();
    EXPECT_EQ(form1->setList()->currentIndex(), 10);
}

TEST_F(Form1Test, LeftCellsTakeTheColourOfTheirText)
{
    open();
    selectFirst(100);
    const QString wrong1 = wrongOf(1);
    button(QStringLiteral("DA(") + QString::number(buttonOf(wrong1)) + u')')->click(); // q1 wrong
    button(QStringLiteral("DA(") + QString::number(buttonOf(answerOf(2))) + u')')->click(); // q2 right
    button(QStringLiteral("Key1"))->click(); // q3 left unanswered
    EXPECT_EQ(cell(1, 0), answerOf(1) + u'/' + wrong1);
    EXPECT_EQ(sheet().cellBackColorAt(1, 0), 0x8080FFu);
    EXPECT_EQ(cell(1, 1), answerOf(2));
    EXPECT_EQ(sheet().cellBackColorAt(1, 1), 0x80FF80u);
    EXPECT_EQ(cell(1, 2), QStringLiteral("3"));
    EXPECT_EQ(sheet().cellBackColorAt(1, 2), core::kSysWindowBackground);
    EXPECT_EQ(sheet().cellBackColorAt(1, 3), 0x00FFFFu);
    EXPECT_EQ(platform::testing::beepCount(), 1);
    // Going back to the wrong answer shows its explanation in red, with a beep.
    moveTo(1, 0);
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("●说明：")));
    EXPECT_EQ(form1->questionDisplay()->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(platform::testing::beepCount(), 2);
    // A right second answer removes the mark; answering twice counts once.
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("2"));
    button(QStringLiteral("DA(") + QString::number(buttonOf(answerOf(1))) + u')')->click();
    EXPECT_EQ(cell(1, 0), answerOf(1));
    EXPECT_EQ(sheet().cellBackColorAt(1, 0), 0x80FF80u);
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("2"));
    EXPECT_TRUE(button(QStringLiteral("jiaojuan"))->isEnabled());
}

TEST_F(Form1Test, AnsweringBeyondThePaperDoesNothing)
{
    open();
    selectFirst(5);
    moveTo(1, 7); // question 8 of a 5-question paper
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("5")); // shows the last question
    QSignalSpy spy(&sheet(), &core::TextGrid::rowColChange);
    button(QStringLiteral("DA(0)"))->click();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(cell(1, 7), QString());
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("0"));
    EXPECT_FALSE(button(QStringLiteral("jiaojuan"))->isEnabled());
}

TEST_F(Form1Test, DisplayOfMultipleChoiceAndTrueFalseQuestions)
{
    open();
    selectFirst(100);
    const core::GridTable& paper = *form1->paperTable();
    const QString para = kCrLf + kCrLf + QStringLiteral("　");
    moveTo(1, 1); // question 2: multiple choice, no explanation
    EXPECT_EQ(form1->displayText(), QStringLiteral("　2.选择题：") + para + paper.textMatrix(2, core::QText) + para
                                      + paper.textMatrix(2, core::QOptionA) + para + paper.textMatrix(2, core::QOptionB)
                                      + para + paper.textMatrix(2, core::QOptionC));
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label5"))->text(),
              QStringLiteral("当前题目代号：2　编号：") + testsupport::generatedCode(2));
    EXPECT_TRUE(button(QStringLiteral("DA(2)"))->isEnabled());
    moveTo(1, 2); // question 3: true/false
    EXPECT_TRUE(form1->displayText().startsWith(QStringLiteral("　3.判断题：") + para));
    EXPECT_TRUE(form1->displayText().endsWith(para)); // option C is empty and nothing follows it
    EXPECT_FALSE(button(QStringLiteral("DA(2)"))->isEnabled());
    QTest::keyClick(form1.get(), 'c');
    EXPECT_EQ(cell(1, 2), QStringLiteral("3"));
    // Question 10 carries a picture, placed at the lower right of the display.
    form1->show();
    moveTo(1, 9);
    QLabel* pic = child<QLabel>(QStringLiteral("Pic2"));
    EXPECT_TRUE(pic->isVisible());
    const QRectF t3 = form1->twipsGeometry(form1->questionDisplay());
    const QRectF p = form1->twipsGeometry(pic);
    EXPECT_FLOAT_EQ(p.x() + p.width(), t3.x() + t3.width() - 550);
    EXPECT_FLOAT_EQ(p.y() + p.height(), t3.y() + t3.height() - 350);
    moveTo(1, 8);
    EXPECT_FALSE(pic->isVisible());
}

TEST_F(Form1Test, MissingPictureHidesTheBoxAndShowsTheQuestion)
{
    open();
    selectFirst(100);
    form1->show();
    const QString name = form1->paperTable()->textMatrix(10, core::QPicture);
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(QFile::remove(QDir(folder()).filePath(QStringLiteral("picdata/") + name)));
    moveTo(1, 9);
    EXPECT_FALSE(child<QLabel>(QStringLiteral("Pic2"))->isVisible());
    EXPECT_TRUE(form1->displayText().startsWith(QStringLiteral("　10.选择题：")));
    EXPECT_TRUE(form1->displayText().endsWith(form1->paperTable()->textMatrix(10, core::QOptionC)));
}

TEST_F(Form1Test, ExplanationRulesPerAnswerMode)
{
    open();
    selectFirst(100);
    // Question 1 has an explanation, question 2 none.
    struct Case {
        const char* mode;
        bool answeredWrong;
        bool expected;
    };
    const Case cases[] = {
        {"Opt(0)", false, false}, {"Opt(0)", true, true},  {"Opt(1)", false, true},
        {"Opt(2)", true, false},  {"Opt(1)", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.answeredWrong ? " wrong" : ""));
        sequentialPaper();
        option(QString::fromLatin1(c.mode))->click();
        if (c.answeredWrong) {
            sheet().setText(answerOf(1) + u'/' + wrongOf(1));
            button(QStringLiteral("jiaojuan"))->setEnabled(true); // an exam being answered
        }
        moveTo(1, 1);
        moveTo(1, 0);
        EXPECT_EQ(form1->displayText().contains(QStringLiteral("●说明：")), c.expected);
        moveTo(1, 1);
        EXPECT_FALSE(form1->displayText().contains(QStringLiteral("●说明：")));
        if (c.expected) {
            EXPECT_EQ(form1->questionDisplay()->palette().color(QPalette::Text), form1->palette().color(QPalette::Text));
        }
    }
    // The exam answer mode after the hand-in (hand-in button disabled) shows it for wrong cells.
    option(QStringLiteral("Opt(2)"))->click();
    button(QStringLiteral("jiaojuan"))->setEnabled(false);
    moveTo(1, 0);
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("●说明：")));
}

TEST_F(Form1Test, BrowseModeShowsTheSpeedBarAndItsCaption)
{
    open();
    auto* bar = child<QScrollBar>(QStringLiteral("VScroll1"));
    option(QStringLiteral("Opt(1)"))->click();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(option(QStringLiteral("Opt(1)"))->text(), QStringLiteral("5秒"));
    bar->setValue(8);
    EXPECT_EQ(option(QStringLiteral("Opt(1)"))->text(), QStringLiteral("8秒"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(bar, &out);
    EXPECT_EQ(option(QStringLiteral("Opt(1)"))->text(), QStringLiteral("浏览"));
    form1->setScoreText(QStringLiteral("1/1=100%"));
    option(QStringLiteral("Opt(0)"))->click();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(form1->scoreText(), QString());
    EXPECT_EQ(form1->answerModeTag(), QStringLiteral("0"));
}

TEST_F(Form1Test, KeyboardTable)
{
    open();
    selectFirst(100);
    form1->show();
    form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1.get()));
    sheet().setFocus();

    QTest::keyClick(&sheet(), 'd');
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("2"));
    QTest::keyClick(&sheet(), 'U');
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("1"));
    QTest::keyClick(&sheet(), 'e'); // hand-in disabled: nothing asked
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    QTest::keyClick(&sheet(), answerOf(1).toLower().at(0).toLatin1());
    EXPECT_EQ(cell(1, 0), answerOf(1));
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("1"));
    QTest::keyClick(&sheet(), 'x'); // no action
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("2"));
    // Fast typing: the next key goes down before the last one comes up; both count.
    QTest::keyPress(&sheet(), 'd');
    QTest::keyPress(&sheet(), 'u');
    QTest::keyRelease(&sheet(), 'd');
    QTest::keyRelease(&sheet(), 'u');
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("2"));
    QTest::keyPress(&sheet(), 'd');
    QTest::keyPress(&sheet(), 'd'); // held down: the key repeats
    QTest::keyRelease(&sheet(), 'd');
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("4"));
    // A button passes letters on to its frame and the window: still one move.
    button(QStringLiteral("Key0"))->setFocus();
    QTest::keyClick(button(QStringLiteral("Key0")), 'd');
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("5"));
    moveTo(1, 1);
    sheet().setFocus();

    // In a box the user types into, letters are only letters …
    form1->candidateNameBox()->setFocus();
    form1->candidateNameBox()->clear();
    QTest::keyClicks(form1->candidateNameBox(), QStringLiteral("Bob"));
    EXPECT_EQ(form1->candidateNameBox()->text(), QStringLiteral("Bob"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("2"));
    QTest::keyClick(form1->candidateNameBox(), 'e');
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    QTest::keyClick(form1->candidateNameBox(), 'q');
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    form1->vehicleClassBox()->setFocus();
    QTest::keyClicks(form1->vehicleClassBox(), QStringLiteral("dab"));
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("2"));
    // … while Alt with the letter still presses the button.
    form1->candidateNameBox()->setFocus();
    QTest::keyClick(form1->candidateNameBox(), Qt::Key_D, Qt::AltModifier);
    QTest::qWait(250); // an access key presses its button with a short animation
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("3"));

    // E hands in once a question was answered; Q asks the exit question.
    sheet().setFocus();
    platform::testing::pushAnswer(QMessageBox::No);
    QTest::keyClick(&sheet(), 'E');
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 1);
    platform::testing::pushAnswer(QMessageBox::Cancel);
    QTest::keyClick(&sheet(), 'q');
    EXPECT_EQ(messagesWith(QStringLiteral("确定要退出系统吗?")), 1);
    EXPECT_EQ(exits, 0);
    // V only while the records button is enabled (not in study mode).
    QTest::keyClick(&sheet(), 'v');
    EXPECT_TRUE(form1->recordsTable()->isHidden());
}

TEST_F(Form1Test, ExitQuestionOnCloseAndCommand6)
{
    open();
    form1->show();
    platform::testing::pushAnswer(QMessageBox::Cancel);
    form1->close();
    EXPECT_TRUE(form1->isVisible());
    EXPECT_EQ(exits, 0);
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_EQ(platform::testing::shownMessages()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(platform::testing::shownMessages()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    platform::testing::pushAnswer(QMessageBox::Ok);
    button(QStringLiteral("Command6"))->click();
    EXPECT_EQ(exits, 1);
}

TEST_F(Form1Test, HelpButtonsAndTheRangeWindow)
{
    open();
    QFile help(QDir(folder()).filePath(QStringLiteral("Tolvane考试系统说明.chm")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    button(QStringLiteral("Command2"))->click();
    button(QStringLiteral("Command4"))->click(); // no reference file: nothing happens
    ASSERT_EQ(platform::testing::openedDocuments().size(), 1);
    EXPECT_EQ(QFileInfo(platform::testing::openedDocuments()[0]).fileName(), QStringLiteral("Tolvane考试系统说明.chm"));
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());

    button(QStringLiteral("Command1"))->click();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(button(QStringLiteral("Command1"))->palette().color(QPalette::Button), QColor(Qt::red));
    form2->hide();
    emit form2->windowHidden();
    EXPECT_EQ(button(QStringLiteral("Command1"))->palette().color(QPalette::Button), QColor(0xC0, 0xFF, 0xC0));
    // The range window's OK rebuilds the paper in the current paper mode.
    sequentialPaper();
    moveTo(2, 3);
    emit form2->paperRebuildRequested();
    EXPECT_EQ(sheet().row(), 1);
    EXPECT_EQ(form1->paperTable()->textMatrix(2, core::QNumber), QStringLiteral("2"));
}

TEST_F(Form1Test, RandomPaperRedrawsOnDoubleClick)
{
    open();
    double u = 0.0;
    platform::testing::setRandom([&u] { return u; });
    QRadioButton* random = option(QStringLiteral("Option1(1)"));
    random->click();
    EXPECT_FALSE(form1->setList()->isEnabled());
    const QString first = form1->paperTable()->textMatrix(1, core::QNumber);
    // Two answers and some time on the paper; the new draw starts afresh.
    button(QStringLiteral("DA(0)"))->click();
    button(QStringLiteral("DA(1)"))->click();
    advance(65);
    form1->tick();
    ASSERT_EQ(form1->answeredCount(), QStringLiteral("2"));
    ASSERT_GT(form1->starttime(), 0.0);
    ASSERT_EQ(form1->elapsedText(), QStringLiteral("0:1:5"));
    u = 0.99;
    QTest::mouseDClick(random, Qt::LeftButton);
    EXPECT_NE(form1->paperTable()->textMatrix(1, core::QNumber), first);
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("0"));
    EXPECT_EQ(form1->starttime(), 0.0);
    EXPECT_EQ(form1->elapsedText(), QStringLiteral("0:0:0"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
}

TEST_F(Form1Test, LongSheetsShowTheRowMovedIntoAtTheTop)
{
    open();
    form1->show();
    form1->resize(754, 552);
    QApplication::processEvents();
    // A difficult paper of far more than 110 questions: more sheet rows than the sheet shows.
    core::TextGrid& dctk = *form2->dctk();
    for (int r = 1; r <= 200; ++r)
        if (dctk.textMatrix(r, core::QDifficult).isEmpty())
            dctk.setTextMatrix(r, core::QDifficult, core::kDifficultMark);
    option(QStringLiteral("Option1(3)"))->click();
    ASSERT_GE(sheet().rows(), 14);
    ASSERT_EQ(sheet().topRow(), 1);
    int last = 1;
    while (sheet().rowIsVisible(last + 1))
        ++last;
    ASSERT_LT(last + 1, sheet().rows() - 1);

    moveTo(last, 9);
    button(QStringLiteral("Key1"))->click(); // next, past the last row in view
    EXPECT_EQ(sheet().row(), last + 1);
    EXPECT_EQ(sheet().topRow(), last + 1);
    button(QStringLiteral("Key0"))->click(); // previous, back above the top row
    EXPECT_EQ(sheet().row(), last);
    EXPECT_EQ(sheet().topRow(), last);
}

TEST_F(Form1Test, TheQuestionWrapsBesideItsPictureAndABigPictureFitsTheDisplay)
{
    open();
    form1->show();
    selectFirst(20);
    QLabel* pic = child<QLabel>(QStringLiteral("Pic2"));
    auto rightMargin = [this] { return form1->questionDisplay()->document()->rootFrame()->frameFormat().rightMargin(); };
    moveTo(1, 9); // question 10 has a picture
    ASSERT_TRUE(pic->isVisible());
    EXPECT_GE(rightMargin(), pic->width());
    moveTo(1, 8); // question 9 has none: the text uses the whole width again
    EXPECT_TRUE(pic->isHidden());
    EXPECT_EQ(rightMargin(), 0.0);

    // A picture taller than the display is shown smaller, whole, inside the display.
    QImage tall(120, 2000, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(tall.save(folder() + QStringLiteral("/picdata/p%1.png").arg(i)));
    moveTo(1, 9);
    ASSERT_TRUE(pic->isVisible());
    EXPECT_LT(pic->height(), form1->questionDisplay()->height());
    EXPECT_GE(pic->y(), form1->questionDisplay()->y());
}

// A drawing rendered at three times its size, and saying so, takes the place of its size and is
// drawn at the screen's own pixels; a plain picture is shown pixel for pixel as it always was.
TEST_F(Form1Test, AFinePictureTakesThePlaceOfItsSizeAndAPlainOneStaysAsItIs)
{
    open();
    form1->show();
    selectFirst(20);
    QLabel* pic = child<QLabel>(QStringLiteral("Pic2"));
    const QString path = folder() + QStringLiteral("/picdata/") + form1->paperTable()->textMatrix(10, core::QPicture);
    const qreal ratio = pic->devicePixelRatioF();

    QImage plain(120, 90, QImage::Format_RGB32);
    plain.fill(Qt::darkGreen);
    plain.setPixelColor(7, 5, Qt::red);
    ASSERT_TRUE(plain.save(path, "PNG"));
    moveTo(1, 9);
    ASSERT_TRUE(pic->isVisible());
    EXPECT_EQ(pic->size(), QSize(120, 90));
    if (ratio == 1.0) {
        EXPECT_EQ(pic->pixmap().toImage().convertToFormat(QImage::Format_RGB32), plain);
    }

    QImage fine(360, 270, QImage::Format_RGB32);
    fine.fill(Qt::darkGreen);
    fine.setDotsPerMeterX(3 * 3780);
    fine.setDotsPerMeterY(3 * 3780);
    ASSERT_TRUE(fine.save(path, "PNG"));
    moveTo(1, 8);
    moveTo(1, 9);
    ASSERT_TRUE(pic->isVisible());
    EXPECT_EQ(pic->size(), QSize(120, 90));
    EXPECT_EQ(pic->pixmap().devicePixelRatio(), ratio);
    EXPECT_EQ(pic->pixmap().deviceIndependentSize(), QSizeF(120, 90));
}
