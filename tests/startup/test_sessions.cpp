// Whole sessions as users drive them, across the windows: from the splash's hand-over through the
// sign-in into the main window, and a later start in the same application folder that must find
// what the earlier one stored (range, records).
#include "appfolder.h"
#include "programrun.h"
#include "core/questiontables.h"
#include "ui/dialogs.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "range/rangewindow.h"
#include "startup/signinwindow.h"
#include "startup/startup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

#include <memory>

namespace {

using platform::testing::shownMessages;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SessionTest : public testsupport::AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(9, 0, 0)));
    }
    void TearDown() override
    {
        m_run.stop();
        AppFolderTest::TearDown();
    }

    startup::SignInWindow& start() { return m_run.start(); }
    exam::MainWindow& signIn(startup::SignInWindow& f) { return m_run.signIn(f); }
    exam::MainWindow& form1() const { return m_run.form1(); }
    range::RangeWindow& form2() const { return m_run.form2(); }
    QPushButton* button(const char* name) const
    {
        return form1().findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Keys typed while the answer sheet has the focus, as a user at the keyboard.
    void keys(const QString& typed)
    {
        form1().answerSheet()->setFocus();
        for (QChar c : typed)
            QTest::keyClick(form1().answerSheet(), c.toLatin1());
    }
    QString recordsPath() const { return docdata(QStringLiteral("Tolvane考试记录.dat")); }

    testsupport::ProgramRun m_run;
};

TEST_F(SessionTest, StudentDrillsAndHandsInWithoutWritingRecords)
{
    exam::MainWindow& w = signIn(start());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tolvane考试系统 学习模式"));
    core::TextGrid* dtk = w.answerSheet();
    const QString answer1 = w.paperTable()->textMatrix(1, core::QAnswer);
    const QString wrong1 = answer1 == QStringLiteral("A") ? QStringLiteral("b") : QStringLiteral("a");

    // A wrong letter, then back: the question returns with its explanation in red.
    keys(wrong1);
    EXPECT_EQ(dtk->textMatrix(1, 0), answer1 + u'/' + wrong1.toUpper());
    keys(QStringLiteral("u"));
    EXPECT_TRUE(w.displayText().contains(QStringLiteral("●说明：")));
    EXPECT_EQ(w.questionDisplay()->property("foreColor").toUInt(), 0x0000FFu);
    // Answered right the second time: no mark, no explanation, the count stays 1.
    keys(answer1.toLower());
    EXPECT_EQ(dtk->textMatrix(1, 0), answer1);
    EXPECT_EQ(w.answeredCount(), QStringLiteral("1"));
    keys(QStringLiteral("u"));
    EXPECT_FALSE(w.displayText().contains(QStringLiteral("●说明：")));

    // V does nothing in study mode; E hands in after the question.
    keys(QStringLiteral("v"));
    EXPECT_TRUE(w.recordsTable()->isHidden());
    platform::testing::advanceFakeClock(10);
    platform::testing::pushAnswer(QMessageBox::Yes);
    keys(QStringLiteral("e"));
    EXPECT_TRUE(w.displayText().startsWith(QStringLiteral("\r\n　总计题数：100\r\n\r\n　完成题数：1\r\n\r\n　正确题数：1")));
    EXPECT_EQ(w.scoreText(), QStringLiteral("1/100=1%"));
    EXPECT_EQ(w.recordsTable()->textMatrix(1, 5), QStringLiteral("1%"));
    EXPECT_FALSE(QFile::exists(recordsPath()));
    // Study mode may go on answering after a hand-in.
    EXPECT_TRUE(button("DA(0)")->isEnabled());
}

TEST_F(SessionTest, TeachersRangeIsUsedAtOnceAndAgainAtTheNextStart)
{
    startup::SignInWindow& f0 = start();
    f0.administrationOption()->setChecked(true);
    f0.adminCodeBox()->setText(QStringLiteral("t1"));
    exam::MainWindow& w = signIn(f0);
    ASSERT_EQ(w.windowTitle(), QStringLiteral("Tolvane考试系统 管理模式"));

    keys(QStringLiteral("f"));
    range::RangeWindow& r = form2();
    ASSERT_TRUE(r.isVisible());
    EXPECT_EQ(button("Command1")->property("backColor").toUInt(), 0x0000FFu);
    r.selectNone();
    core::TextGrid* dctk = r.dctk();
    for (int row : {3, 5, 8, 13, 21, 34}) {
        dctk->setRow(row);
        QTest::keyClick(dctk, Qt::Key_Space);
    }
    dctk->setRow(8);
    r.toggleDifficult();
    // Found by its text: typing into the search box marks nothing on its way.
    auto* find = r.findChild<QLineEdit*>(QStringLiteral("Text1"));
    find->setFocus();
    for (QChar c : QStringLiteral("第55题")) {
        // As an input method delivers it: a key press carrying the character.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(find, &press);
    }
    ASSERT_EQ(find->text(), QStringLiteral("第55题"));
    QTest::mouseClick(r.findChild<QPushButton*>(QStringLiteral("Command8")), Qt::LeftButton);
    ASSERT_EQ(dctk->row(), 55);
    EXPECT_EQ(r.selectedCount(), 6);
    QTest::keyClick(dctk, Qt::Key_Space);
    QTest::mouseClick(r.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(button("Command1")->property("backColor").toUInt(), 0xC0FFC0u);
    ASSERT_EQ(w.paperTable()->rows(), 8);
    EXPECT_EQ(w.paperTable()->textMatrix(7, core::QNumber), QStringLiteral("55"));
    EXPECT_EQ(w.answerSheet()->textMatrix(1, 7), QString());

    // Reopened and cancelled: the marks are those of the last OK, the paper stays.
    keys(QStringLiteral("f"));
    ASSERT_TRUE(r.isVisible());
    r.selectAll();
    QTest::mouseClick(r.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(r.selectedCount(), 7);
    EXPECT_EQ(dctk->textMatrix(4, core::QSelect), QString());
    EXPECT_EQ(w.paperTable()->rows(), 8);

    // The difficult paper of this range: question 8 alone.
    w.findChild<QRadioButton*>(QStringLiteral("Option1(3)"))->setChecked(true);
    ASSERT_EQ(w.paperTable()->rows(), 2);
    EXPECT_EQ(w.paperTable()->textMatrix(1, core::QNumber), QStringLiteral("8"));

    // The next start restores the range and builds its first paper from it.
    startup::SignInWindow& again = start();
    again.administrationOption()->setChecked(true);
    again.adminCodeBox()->setText(QStringLiteral("t1"));
    exam::MainWindow& w2 = signIn(again);
    EXPECT_TRUE(shownMessages().last().text != QStringLiteral("您的管理员代码输入错误！"));
    EXPECT_EQ(form2().selectedCount(), 7);
    ASSERT_EQ(w2.paperTable()->rows(), 8);
    EXPECT_EQ(w2.paperTable()->textMatrix(1, core::QNumber), QStringLiteral("3"));
    EXPECT_EQ(form2().dctk()->textMatrix(8, core::QDifficult), QStringLiteral("难"));
}

TEST_F(SessionTest, ExaminersRosterExamIsRecordedAndTheAdministratorManagesTheRecords)
{
    QFile::copy(QStringLiteral(TOLVANE_STARTUP_DATA "/roster.xls"), docdata(QStringLiteral("Tolvane备考档案.XLS")));
    startup::SignInWindow& f0 = start();
    ASSERT_TRUE(f0.rosterRequired());
    f0.idCodeBox()->setText(QStringLiteral("320102198512120000"));
    f0.accessCodeBox()->setText(QStringLiteral("000789"));
    exam::MainWindow& w = signIn(f0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tolvane考试系统 考试模式"));
    EXPECT_EQ(w.candidateNameBox()->text(), QStringLiteral("李四"));
    EXPECT_EQ(w.vehicleClassBox()->currentText(), QStringLiteral("A2车型"));
    EXPECT_FALSE(w.candidateNameBox()->isEnabled());
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_FALSE(w.setList()->isEnabled());
    EXPECT_EQ(w.answerMode(), 2);

    // Typing into the disabled boxes is impossible; letters on the sheet answer.
    const QString a1 = w.paperTable()->textMatrix(1, core::QAnswer);
    keys(a1.toLower() + QStringLiteral("a"));
    // No explanation while the exam runs, even for a wrong answer moved back to.
    keys(QStringLiteral("uu"));
    EXPECT_FALSE(w.displayText().contains(QStringLiteral("●说明：")));
    platform::testing::advanceFakeClock(65);
    w.tick();
    platform::testing::pushAnswer(QMessageBox::Yes);
    keys(QStringLiteral("e"));
    for (const char* name : {"DA(0)", "DA(1)", "DA(2)"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    const QByteArray saved = fileBytes(recordsPath());
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.contains("\"1\",\"2006-3-5 9:01:05\",\"320102198512120000\""));
    EXPECT_TRUE(saved.endsWith("\"0:1:5\"\r\n"));
    // A wrong answer is now reviewed with its explanation when it has one.
    EXPECT_EQ(w.elapsedText(), QStringLiteral("0:1:5"));

    // Without the roster the administrator comes in, finds the record, exports and deletes it.
    QFile::remove(docdata(QStringLiteral("Tolvane备考档案.XLS")));
    startup::SignInWindow& admin = start();
    admin.administrationOption()->setChecked(true);
    admin.adminCodeBox()->setText(QStringLiteral("boss"));
    exam::MainWindow& a = signIn(admin);
    ASSERT_EQ(a.recordsTable()->rows(), 2);
    EXPECT_EQ(a.recordsTable()->textMatrix(1, 3), QStringLiteral("李四"));
    keys(QStringLiteral("v"));
    ASSERT_TRUE(a.recordsTable()->isVisible());
    EXPECT_EQ(a.findChild<QLabel*>(QStringLiteral("Label4"))->text(), QStringLiteral("记录显示"));

    const QString target = QDir(folder()).filePath(QStringLiteral("out.csv"));
    platform::testing::pushSaveFileName(target);
    a.exportRecords();
    EXPECT_EQ(fileBytes(target), saved);
    // The record is picked with the left button; the right one opens the menu over it.
    core::TextGrid* ckjl = a.recordsTable();
    const QRect cell = ckjl->visualRect(ckjl->model()->index(0, 3)); // model rows start below the header;
    QTest::mouseClick(ckjl->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(ckjl->row(), 1);
    QTest::mouseClick(ckjl->viewport(), Qt::RightButton, {}, cell.center());
    QMenu* menu = a.recordsPopup();
    ASSERT_TRUE(menu->isVisible());
    QAction* delcur = menu->findChild<QAction*>(QStringLiteral("mnu_delcur"));
    ASSERT_TRUE(delcur);
    menu->hide();
    delcur->trigger();
    EXPECT_EQ(ckjl->rows(), 1);
    keys(QStringLiteral("v"));
    EXPECT_TRUE(a.recordsTable()->isHidden());
    EXPECT_EQ(fileBytes(recordsPath()).count("\r\n"), 1);
}

} // namespace
