// The main window's clock, browse pacing, hand-in and records view, driven through its widgets
// with the clock seam.
#include "mainwindowfixture.h"

#include "core/gridtable.h"
#include "core/textcodec.h"
#include "exam/records.h"
#include "exam/scoring.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using testsupport::Form1Test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString recordsFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("docdata/Tolvane考试记录.dat"));
}

// Two records, as the program writes them.
void writeTwoRecords(const QString& folder)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    for (const char* name : {"甲", "乙"})
        exam::appendRecord(table, {QStringLiteral("2006-3-1 9:00:00"), QStringLiteral("1101"), QString::fromUtf8(name),
                                   QStringLiteral("C1车型"), QStringLiteral("90%"), QStringLiteral("90"),
                                   QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:30:0")});
    QFile f(recordsFile(folder));
    if (f.open(QIODevice::WriteOnly))
        f.write(exam::recordsFileBytes(table));
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = core::decodeText(f.readAll()).split(kCrLf);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class HandInTest : public Form1Test {
protected:
    // Answers questions first … first + count − 1 of the current paper from the current cell on:
    // the first `right` of them correctly, the rest wrongly.
    void answerRun(int first, int count, int right)
    {
        moveTo((first + 9) / 10, (first + 9) % 10);
        for (int k = 0; k < count; ++k) {
            const int q = first + k;
            const QString number = form1->paperTable()->textMatrix(q, core::QNumber);
            const int bank = number.toInt();
            const QString letter = k < right ? answerOf(bank) : wrongOf(bank);
            button(QStringLiteral("DA(%1)").arg(buttonOf(letter)))->click();
        }
    }
    QString recordCell(int row, int col) const { return form1->recordsTable()->textMatrix(row, col); }
    int recordRows() const { return form1->recordsTable()->rows(); }
    QAction* popupAction(const QString& name) const { return form1->recordsPopup()->findChild<QAction*>(name); }
    QColor labelColor(const QString& name) const { return child<QLabel>(name)->palette().color(QPalette::WindowText); }
};

TEST_F(HandInTest, ClockLimitsAndOneHandInAtATime)
{
    open();
    selectFirst(100);
    button(QStringLiteral("Key1"))->click(); // starts the clock at 9:00:00
    advance(30 * 60 + 59);
    form1->tick();
    EXPECT_EQ(child<QLabel>(QStringLiteral("Label2"))->text(), QStringLiteral("所用时间： 0:30:59"));
    EXPECT_EQ(form1->elapsedText(), QStringLiteral("0:30:59"));
    EXPECT_EQ(labelColor(QStringLiteral("Label2")), QColor(Qt::blue));
    advance(1);
    form1->tick();
    EXPECT_EQ(labelColor(QStringLiteral("Label2")), QColor(Qt::red));

    advance(15 * 60 - 1); // 45:59
    form1->tick();
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 0);
    advance(1); // 46:00
    platform::testing::pushAnswer(QMessageBox::No);
    form1->tick();
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 1);
    EXPECT_GT(form1->starttime(), 0.0);
    platform::testing::pushAnswer(QMessageBox::No);
    form1->tick(); // declined: asked again at the next tick
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 2);

    // A tick arriving during the sweep (which lets events run) asks nothing more.
    QTimer::singleShot(0, form1.get(), &exam::MainWindow::tick);
    form1->tick();
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 3);
    EXPECT_EQ(form1->starttime(), 0.0);
    EXPECT_EQ(recordRows(), 2);
    EXPECT_EQ(recordCell(1, 9), QStringLiteral("0:46:0"));
    form1->tick(); // the clock stands still
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 3);
}

TEST_F(HandInTest, ClockOverMidnightCountsOn)
{
    platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(23, 59, 30)));
    open();
    button(QStringLiteral("Key1"))->click();
    advance(75);
    form1->tick();
    EXPECT_EQ(form1->elapsedText(), QStringLiteral("0:1:15"));
    EXPECT_EQ(messagesWith(exam::kHandInQuestion), 0);
}

TEST_F(HandInTest, BrowsePacingAtSpeedFiveRunsIntoTheNextSet)
{
    open(); // arrangement: eleven sets
    option(QStringLiteral("Opt(1)"))->click();
    moveTo(10, 8); // paper question 99
    const QString correct99 = form1->paperTable()->textMatrix(99, core::QAnswer);
    form1->tick();
    EXPECT_EQ(cell(10, 8), correct99); // shown at once
    advance(5.0);
    form1->tick();
    EXPECT_EQ(sheet().col(), 8); // not more than 5 seconds yet
    advance(0.1);
    form1->tick();
    EXPECT_EQ(sheet().col(), 9);
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("100"));
    form1->tick();
    EXPECT_EQ(cell(10, 9), form1->paperTable()->textMatrix(100, core::QAnswer));
    advance(5.1);
    form1->tick();
    EXPECT_EQ(form1->setList()->currentIndex(), 1); // on into set 2
    EXPECT_EQ(sheet().row(), 1);
    EXPECT_EQ(sheet().col(), 0);
}

TEST_F(HandInTest, ScoringTable)
{
    struct Case {
        int questions, answered, right;
        const char* percent;
        bool passes;
    };
    const Case cases[] = {
        {100, 95, 92, "92", true},
        {16, 16, 13, "81.2", false}, // 81.25 halves to even
        {10, 10, 9, "90", true},
        {10, 0, 0, "0", false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        selectFirst(c.questions);
        option(QStringLiteral("Opt(2)"))->click(); // letters only: the hand-in marks
        answerRun(1, c.answered, c.right);
        if (c.answered == 95) {
            form1->tick();
            EXPECT_EQ(child<QLabel>(QStringLiteral("Label1"))->text(), QStringLiteral("完成题量： 95/100"));
            EXPECT_EQ(labelColor(QStringLiteral("Label1")), QColor(Qt::blue));
        }
        const int rowsBefore = recordRows();
        form1->handIn();
        const QString verdict = c.passes ? QStringLiteral("　恭喜你，合格了！") : QStringLiteral("　很遗憾，不及格！") + kCrLf + kCrLf;
        EXPECT_EQ(form1->displayText(), kCrLf + QStringLiteral("　总计题数：%1").arg(c.questions) + kCrLf + kCrLf
                                          + QStringLiteral("　完成题数：%1").arg(c.answered) + kCrLf + kCrLf
                                          + QStringLiteral("　正确题数：%1").arg(c.right) + kCrLf + kCrLf
                                          + QStringLiteral("　正 确 率：") + QString::fromLatin1(c.percent) + u'%' + kCrLf
                                          + kCrLf + verdict);
        // The first record fills the table's empty row; the others add a row each.
        EXPECT_EQ(recordRows(), &c == cases ? 2 : rowsBefore + 1);
        const int row = recordRows() - 1;
        EXPECT_EQ(recordCell(row, 5), QString::fromLatin1(c.percent) + u'%');
        EXPECT_EQ(recordCell(row, 6), QString::number(c.right));
        EXPECT_EQ(recordCell(row, 7), QString::number(c.answered));
        EXPECT_EQ(recordCell(row, 8), QString::number(c.questions));
        EXPECT_EQ(recordCell(row, 3), QStringLiteral("Ruvelo"));
        EXPECT_EQ(form1->scoreText(),
                  QStringLiteral("%1/%2=").arg(c.right).arg(c.questions) + QString::fromLatin1(c.percent) + u'%');
        EXPECT_EQ(form1->answeredCount(), QStringLiteral("0"));
        EXPECT_FALSE(button(QStringLiteral("jiaojuan"))->isEnabled());
        EXPECT_EQ(sheet().row(), 10); // the sweep ends on the sheet's last cell
        EXPECT_EQ(sheet().col(), 9);
    }
    // Outside exam mode nothing is written.
    EXPECT_FALSE(QFile::exists(recordsFile(folder())));
}

TEST_F(HandInTest, MarksOnlyFreshWrongLetters)
{
    open();
    selectFirst(10);
    answerRun(1, 1, 0); // study: marked at once
    const QString marked = cell(1, 0);
    ASSERT_TRUE(marked.contains(u'/'));
    option(QStringLiteral("Opt(2)"))->click();
    answerRun(2, 2, 0); // q2 wrong, unmarked
    button(QStringLiteral("DA(%1)").arg(buttonOf(answerOf(4))))->click(); // q4 right
    const int beeps = platform::testing::beepCount();
    form1->handIn();
    EXPECT_EQ(cell(1, 0), marked); // unchanged
    EXPECT_EQ(cell(1, 1), answerOf(2) + u'/' + wrongOf(2));
    EXPECT_EQ(sheet().cellBackColorAt(1, 1), 0x8080FFu);
    EXPECT_EQ(cell(1, 4), QStringLiteral("5")); // unanswered: total only
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("　完成题数：4") + kCrLf));
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("　正确题数：1") + kCrLf));
    // The hand-in's own beep, and one for question 1: the sweep shows it marked wrong, with its
    // explanation. Question 2 is marked only after the sweep has shown it.
    EXPECT_EQ(platform::testing::beepCount(), beeps + 2);
    // Moving over the sheet now explains wrong answers, even in the exam answer mode.
    moveTo(1, 0);
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("●说明：")));
    // Declining changes nothing.
    button(QStringLiteral("DA(0)"))->click();
    const QString before = cell(1, 1);
    platform::testing::pushAnswer(QMessageBox::No);
    const int rows = recordRows();
    form1->handIn();
    EXPECT_EQ(recordRows(), rows);
    EXPECT_TRUE(button(QStringLiteral("jiaojuan"))->isEnabled());
    EXPECT_EQ(cell(1, 1), before);
}

TEST_F(HandInTest, MovesAndAnswersDuringTheSweep)
{
    open();
    selectFirst(5);
    answerRun(1, 5, 5);
    // The sweep lets events run: the user moves to a cell beyond the paper while it is on cell 1.
    QTimer::singleShot(0, form1.get(), [this] { moveTo(1, 7); });
    form1->handIn();
    EXPECT_TRUE(form1->displayText().startsWith(kCrLf + QStringLiteral("　总计题数：5") + kCrLf));
    EXPECT_TRUE(form1->displayText().contains(QStringLiteral("　正确题数：5") + kCrLf));
    // An answer pressed while the sheet is swept is not taken: the paper stays handed in.
    answerRun(1, 1, 0);
    QTimer::singleShot(0, form1.get(), [this] { button(QStringLiteral("DA(0)"))->click(); });
    form1->handIn();
    EXPECT_FALSE(button(QStringLiteral("jiaojuan"))->isEnabled());
    EXPECT_EQ(form1->answeredCount(), QStringLiteral("0"));
}

TEST_F(HandInTest, ANewPaperAskedForDuringTheSweepFollowsTheHandIn)
{
    open(); // arrangement: eleven sets
    answerRun(1, 3, 3);
    // While the sheet is swept the user picks set 2: the handed-in paper is scored whole first.
    QTimer::singleShot(0, form1.get(), [this] {
        QComboBox* sets = form1->setList();
        sets->setFocus();
        QTest::keyClick(sets, Qt::Key_Down);
    });
    form1->handIn();
    ASSERT_EQ(recordRows(), 2);
    EXPECT_EQ(recordCell(1, 6), QStringLiteral("3"));
    EXPECT_EQ(recordCell(1, 7), QStringLiteral("3"));
    EXPECT_EQ(recordCell(1, 8), QStringLiteral("100"));
    EXPECT_EQ(form1->setList()->currentIndex(), 1);
    EXPECT_EQ(form1->paperTable()->textMatrix(1, core::QNumber), QStringLiteral("2"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(form1->scoreText(), QString()); // emptied by the new paper
}

TEST_F(HandInTest, PaperRequestsDuringTheSweepAreBuiltInTheOrderTheyCame)
{
    open(); // arrangement: eleven sets
    answerRun(1, 3, 3);
    // While the sheet is swept the user clicks the sequential mode, then picks the second set.
    QTimer::singleShot(0, form1.get(), [this] {
        option(QStringLiteral("Option1(2)"))->click();
        QComboBox* sets = form1->setList();
        sets->setFocus();
        QTest::keyClick(sets, Qt::Key_Down);
    });
    form1->handIn();
    ASSERT_EQ(recordRows(), 2);
    EXPECT_EQ(recordCell(1, 8), QStringLiteral("100")); // the handed-in paper, scored whole
    EXPECT_TRUE(option(QStringLiteral("Option1(2)"))->isChecked());
    EXPECT_EQ(form1->setList()->count(), 12); // the sequential sets of 1,102 questions
    EXPECT_EQ(form1->setList()->currentIndex(), 1);
    EXPECT_EQ(form1->paperTable()->textMatrix(1, core::QNumber), QStringLiteral("101"));
    EXPECT_EQ(form1->paperTable()->rows(), 101);
}

TEST_F(HandInTest, SpeedAdviceAndTheClockNeverStarted)
{
    open();
    struct Case {
        double seconds;
        bool advice;
    };
    for (const Case& c : {Case{600, false}, Case{620, true}}) {
        selectFirst(100);
        answerRun(1, 30, 30); // the first answer starts the clock
        advance(c.seconds);
        form1->handIn();
        EXPECT_EQ(form1->displayText().endsWith(exam::kSpeedAdviceText), c.advice) << c.seconds;
    }
    // A paper never started measured no time: no advice, and its record says 0:0:0.
    selectFirst(100);
    advance(3600);
    form1->handIn();
    EXPECT_FALSE(form1->displayText().contains(exam::kSpeedAdviceText));
    EXPECT_EQ(recordCell(recordRows() - 1, 9), QStringLiteral("0:0:0"));
}

TEST_F(HandInTest, ExamModeSavesAtOnceLocksAnswersAndSurvivesAnUnwritableFile)
{
    open(core::OperatingMode::Exam);
    EXPECT_EQ(form1->windowTitle(), QStringLiteral("Tolvane考试系统 考试模式"));
    EXPECT_TRUE(option(QStringLiteral("Option1(1)"))->isChecked());
    EXPECT_FALSE(option(QStringLiteral("Option1(1)"))->isEnabled());
    EXPECT_TRUE(option(QStringLiteral("Opt(2)"))->isChecked());
    EXPECT_FALSE(form1->candidateNameBox()->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Command1"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Command3"))->isEnabled());
    // No explanation while the exam is answered.
    form1->candidateNameBox()->setText(QStringLiteral("Bo\"b\nX"));
    answerRun(1, 3, 1);
    EXPECT_FALSE(form1->displayText().contains(QStringLiteral("●说明：")));

    // The records file cannot be written: a directory stands in its way.
    const QString path = recordsFile(folder());
    ASSERT_TRUE(QDir().mkpath(path));
    form1->handIn();
    ASSERT_EQ(platform::testing::shownMessages().size(), 2); // the question, then the failure
    EXPECT_TRUE(platform::testing::shownMessages()[1].text.contains(path));
    EXPECT_EQ(recordRows(), 2);
    EXPECT_TRUE(recordCell(1, 3).startsWith(QStringLiteral("Bo＂b")));
    EXPECT_FALSE(recordCell(1, 3).contains(u'\n'));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(button(QStringLiteral("DA(%1)").arg(i))->isEnabled());
    QTest::keyClick(&sheet(), 'a');
    EXPECT_EQ(cell(10, 9), QStringLiteral("100"));

    // The next save writes the record kept in the table.
    ASSERT_TRUE(QDir(path).removeRecursively());
    form1->handIn();
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"1\",")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"Bo＂b")));
}

TEST_F(HandInTest, RecordsLoadRenumberedAndAppendAfterDeletion)
{
    QFile f(recordsFile(folder()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("whatever the first line holds\r\n");
    for (const char* serial : {"5", "9", "12"})
        text += QStringLiteral("\"%1\",\"2006-3-5 9:05:03\",\"1\",\"N%1\",\"C1车型\",\"92%\",\"92\",\"95\",\"100\",\"0:5:7\"\r\n")
                    .arg(QString::fromLatin1(serial));
    f.write(core::encodeGbk(text));
    f.close();

    open(core::OperatingMode::Administration);
    ASSERT_EQ(recordRows(), 4);
    EXPECT_EQ(recordCell(3, 0), QStringLiteral("3"));
    EXPECT_EQ(recordCell(3, 3), QStringLiteral("N12"));
    selectFirst(10);
    answerRun(1, 1, 1);
    form1->handIn();
    EXPECT_EQ(recordCell(4, 0), QStringLiteral("4"));

    form1->recordsTable()->setRow(2);
    popupAction(QStringLiteral("mnu_delcur"))->trigger();
    ASSERT_EQ(recordRows(), 4);
    EXPECT_EQ(recordCell(2, 3), QStringLiteral("N12"));
    EXPECT_EQ(recordCell(2, 0), QStringLiteral("3")); // rows keep their serial numbers
    answerRun(2, 1, 1);
    form1->handIn();
    ASSERT_EQ(recordRows(), 5);
    EXPECT_EQ(recordCell(4, 0), QStringLiteral("4"));
}

TEST_F(HandInTest, RecordsViewTogglesAndSavesOnClose)
{
    writeTwoRecords(folder());
    const QStringList before = fileLines(recordsFile(folder()));
    open(core::OperatingMode::Administration);
    ASSERT_EQ(recordRows(), 3);
    QPushButton* command3 = button(QStringLiteral("Command3"));
    QLabel* label4 = child<QLabel>(QStringLiteral("Label4"));
    command3->click();
    EXPECT_FALSE(form1->recordsTable()->isHidden());
    EXPECT_EQ(command3->text(), QStringLiteral("&V 关闭记录"));
    EXPECT_EQ(command3->palette().color(QPalette::Button), QColor(Qt::red));
    EXPECT_EQ(label4->text(), QStringLiteral("记录显示"));
    EXPECT_EQ(fileLines(recordsFile(folder())), before); // opening writes nothing

    // Delete all: Cancel keeps the table, OK leaves the header; closing deletes both records from
    // the file, which keeps its header line.
    platform::testing::pushAnswer(QMessageBox::Cancel);
    popupAction(QStringLiteral("mnu_delall"))->trigger();
    EXPECT_EQ(recordRows(), 3);
    EXPECT_EQ(platform::testing::shownMessages().last().title, QStringLiteral("提示您慎重操作"));
    popupAction(QStringLiteral("mnu_delall"))->trigger();
    EXPECT_EQ(recordRows(), 1);
    QTest::keyClick(&sheet(), 'v'); // V closes the view too
    EXPECT_TRUE(form1->recordsTable()->isHidden());
    EXPECT_EQ(command3->text(), QStringLiteral("&V 查看记录"));
    EXPECT_EQ(label4->text(), QStringLiteral("答题区"));
    EXPECT_EQ(fileLines(recordsFile(folder())).size(), 1);

    // Records of hand-ins reach the file at the next close.
    selectFirst(10);
    answerRun(1, 1, 1);
    form1->handIn();
    EXPECT_EQ(fileLines(recordsFile(folder())).size(), 1);
    command3->click();
    command3->click();
    EXPECT_EQ(fileLines(recordsFile(folder())).size(), 2);
}

TEST_F(HandInTest, CsvExportAsksBeforeOverwriting)
{
    writeTwoRecords(folder());
    open(core::OperatingMode::Administration);
    const QString target = QDir(folder()).filePath(QStringLiteral("export.csv"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    platform::testing::clearShownMessages();
    platform::testing::pushSaveFileName(target);
    platform::testing::pushAnswer(QMessageBox::No);
    popupAction(QStringLiteral("mnu_output"))->trigger();
    EXPECT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_EQ(platform::testing::shownMessages()[0].text, QStringLiteral("该文件已经存在,是否覆盖该文件"));
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
    check.close();

    platform::testing::pushSaveFileName(target);
    platform::testing::pushAnswer(QMessageBox::Yes);
    popupAction(QStringLiteral("mnu_output"))->trigger();
    EXPECT_EQ(platform::testing::shownMessages().last().text, QStringLiteral("记录已经导出至：") + target);
    QFile records(recordsFile(folder()));
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), records.readAll());

    // Cancelled, or a name too short: nothing at all.
    const int shown = int(platform::testing::shownMessages().size());
    platform::testing::pushSaveFileName(QString());
    popupAction(QStringLiteral("mnu_output"))->trigger();
    platform::testing::pushSaveFileName(QStringLiteral("  a.c  "));
    popupAction(QStringLiteral("mnu_output"))->trigger();
    EXPECT_EQ(platform::testing::shownMessages().size(), shown);
    EXPECT_EQ(platform::testing::saveDialogCount(), 4);
}
