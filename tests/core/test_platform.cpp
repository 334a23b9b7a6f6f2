// The seams tests stand in for, and Qt's own dialogs speaking Chinese.
#include "core/platform.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(Platform, StandardButtonsSpeakChinese)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("确定要退出系统吗?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QMessageBox yesNo(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesNo.button(QMessageBox::Yes)->text().remove(u'&').left(1), QStringLiteral("是"));
    EXPECT_EQ(yesNo.button(QMessageBox::No)->text().remove(u'&').left(1), QStringLiteral("否"));
}

TEST(Platform, ScriptedStandInsAnswerAndCount)
{
    using namespace platform;
    namespace pt = platform::testing;
    pt::reset();
    pt::setScripted(true);

    pt::pushAnswer(QMessageBox::Cancel);
    EXPECT_EQ(message(nullptr, QStringLiteral("一"), QMessageBox::Ok | QMessageBox::Cancel), QMessageBox::Cancel);
    EXPECT_EQ(message(nullptr, QStringLiteral("二"), QMessageBox::Yes | QMessageBox::No), QMessageBox::Yes);
    ASSERT_EQ(pt::shownMessages().size(), 2);
    EXPECT_EQ(pt::shownMessages()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(pt::shownMessages()[1].text, QStringLiteral("二"));

    pt::pushSaveFileName(QStringLiteral("/tmp/x.csv"));
    EXPECT_EQ(saveFileName(nullptr, QString(), QString(), QString()), QStringLiteral("/tmp/x.csv"));
    EXPECT_TRUE(saveFileName(nullptr, QString(), QString(), QString()).isEmpty()); // nothing queued: cancelled
    EXPECT_EQ(pt::saveDialogCount(), 2);

    beep();
    beep();
    EXPECT_EQ(pt::beepCount(), 2);

    pt::setFakeNow(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 500)));
    EXPECT_DOUBLE_EQ(secondsSinceMidnight(), 86399.5);
    pt::advanceFakeClock(1.0);
    EXPECT_DOUBLE_EQ(secondsSinceMidnight(), 0.5);
    EXPECT_EQ(currentDateTime().date(), QDate(2026, 3, 6));

    randomize(1234);
    const double a = rnd(), b = rnd();
    randomize(1234);
    EXPECT_EQ(rnd(), a);
    EXPECT_EQ(rnd(), b);
    for (int i = 0; i < 1000; ++i) {
        const double u = rnd();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }

    pt::setAppFolder(QStringLiteral("/opt/tolvane"));
    EXPECT_EQ(appPath(QStringLiteral("\\docdata\\Tolvane考试记录.dat")), QStringLiteral("/opt/tolvane/docdata/Tolvane考试记录.dat"));
    pt::reset();
    pt::setScripted(true);
}
