// The range window inside the program: the main window's load fills it, and its OK rebuilds the
// main window's paper from the new range before the range is stored.

#include "appfolder.h"
#include "core/questiontables.h"
#include "core/textgrid.h"
#include "exam/form1.h"
#include "range/form2.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

class RangeInProgramTest : public testsupport::AppFolderTest {};

TEST_F(RangeInProgramTest, OkRebuildsTheMainWindowsPaperFromTheNewRange)
{
    range::Form2 form2;
    exam::Form1 form1(form2);
    ASSERT_TRUE(form1.load());
    EXPECT_EQ(form2.selectedCount(), 1102);
    EXPECT_EQ(form1.oktk()->rows(), 101);
    EXPECT_NE(form2.tatil()->textMatrix(2, core::CCount), QString()); // countcats ran

    form2.show();
    QTest::mouseClick(form2.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    core::TextGrid* dctk = form2.dctk();
    for (int r : {4, 9, 300}) {
        dctk->setRow(r);
        QTest::keyClick(dctk, Qt::Key_Space);
    }
    QTest::mouseClick(form2.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);

    EXPECT_FALSE(form2.isVisible());
    ASSERT_EQ(form1.oktk()->rows(), 4);
    EXPECT_EQ(form1.oktk()->textMatrix(1, core::QNumber), QStringLiteral("4"));
    EXPECT_EQ(form1.oktk()->textMatrix(3, core::QNumber), QStringLiteral("300"));
    QFile file(docdata(QStringLiteral("Tolvane考试范围设置.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\xA1\xCC"), 3);
}
