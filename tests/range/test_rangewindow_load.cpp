// The range window inside the program: the main window's load fills it, and its OK rebuilds the
// main window's paper from the new range before the range is stored.

#include "appfolder.h"
#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Each test gets the application folder prepared by AppFolderTest, with the bank and settings
// files used below.
class RangeInProgramTest : public testsupport::AppFolderTest {};

TEST_F(RangeInProgramTest, OkRebuildsTheMainWindowsPaperFromTheNewRange)
{
    core::QuestionBank bank;
    range::RangeWindow form2(bank);
    exam::MainWindow form1(bank);
    // The steps follow the program's start-up order: the bank is loaded into the main window's
    // paper table, readsets fills the range window from the stored settings, and the main window
    // loads its paper.
    ASSERT_TRUE(core::loadQuestionBank(bank, form1.paperTable()).ok);
    range::readsets(bank, &form1);
    form1.load();
    // The range window's rebuild request is connected to the main window, as it is in the program.
    QObject::connect(&form2, &range::RangeWindow::paperRebuildRequested, &form1, &exam::MainWindow::rebuildPaper);
    EXPECT_EQ(form2.selectedCount(), 1102);
    // With all 1102 questions selected, the paper table has 101 rows.
    EXPECT_EQ(form1.paperTable()->rows(), 101);
    EXPECT_NE(form2.tatil()->textMatrix(2, core::CCount), QString()); // countcats ran

    form2.show();
    // Select none, then toggle questions 4, 9 and 300 back on, so exactly three are selected.
    QTest::mouseClick(form2.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    core::TextGrid* dctk = form2.dctk();
    for (int r : {4, 9, 300}) {
        dctk->setRow(r);
        QTest::keyClick(dctk, Qt::Key_Space);
    }
    QTest::mouseClick(form2.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);

    EXPECT_FALSE(form2.isVisible());
    // The rebuilt paper has 4 rows: the table's first row and the three chosen questions, in table
    // order, with 4 in row 1 and 300 in row 3.
    ASSERT_EQ(form1.paperTable()->rows(), 4);
    EXPECT_EQ(form1.paperTable()->textMatrix(1, core::QNumber), QStringLiteral("4"));
    EXPECT_EQ(form1.paperTable()->textMatrix(3, core::QNumber), QStringLiteral("300"));
    QFile file(docdata(QStringLiteral("Tolvane考试范围设置.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The stored file carries the counted byte pair once for each of the three selected questions.
    EXPECT_EQ(file.readAll().count("\xA1\xCC"), 3);
}

TEST_F(RangeInProgramTest, TheStartUpFillsTheHiddenRangeWindowAndTheSheet)
{
    core::QuestionBank bank;
    range::RangeWindow form2(bank);
    exam::MainWindow form1(bank);
    ASSERT_TRUE(core::loadQuestionBank(bank, form1.paperTable()).ok);
    range::readsets(bank, &form1);
    form1.load();
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    EXPECT_TRUE(form2.isHidden());
    EXPECT_EQ(form2.dctk()->textMatrix(1102, core::QNumber), QStringLiteral("1102"));
    for (int c : {core::CNumber, core::CCount, core::CBackup})
        EXPECT_EQ(form2.tatil()->colWidth(c), 0) << c;
    EXPECT_EQ(form2.dctk()->colWidth(core::QBackup), 0);
    EXPECT_NE(form2.tatil()->textMatrix(2, core::CCount), QString()); // countcats ran
    // The answer sheet has 11 rows with row 0 hidden. Row 2, column 3 holds 14, that is (2 - 1) *
    // 10 + 3 + 1, so each sheet row holds 10 questions.
    EXPECT_EQ(form1.answerSheet()->rows(), 11);
    EXPECT_EQ(form1.answerSheet()->rowHeight(0), 0);
    EXPECT_EQ(form1.answerSheet()->row(), 1);
    EXPECT_EQ(form1.answerSheet()->col(), 0);
    EXPECT_EQ(form1.answerSheet()->textMatrix(2, 3), QStringLiteral("14"));
}
