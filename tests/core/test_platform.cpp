// The seams tests stand in for, and Qt's own dialogs speaking Chinese.
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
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
    EXPECT_TRUE(pt::shownMessages().isEmpty()); // the dialogs' stand-ins are reset with the rest
    EXPECT_EQ(pt::saveDialogCount(), 0);
    EXPECT_EQ(pt::beepCount(), 0);
    pt::setScripted(true);
}

// The application folder often comes from Windows, where names differ in letter case only: a
// relative path finds the file whatever the case of each of its parts, an exact name first, and
// keeps a name as given where nothing matches, so that writers create the file under that name.
TEST(Platform, AppPathFindsFilesWhateverTheirLetterCase)
{
    namespace pt = platform::testing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char* folder : {"DocData", "picdata", "PicData", "Help/Sub"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(folder)));
    for (const char* file : {"DocData/Tolvane备考档案.xls", "DocData/Tolvane考试题库.dat", "picdata/P12.JPG",
                             "picdata/x.png", "picdata/X.PNG", "PicData/only.png", "Help/Sub/Page.HTM",
                             "Tolvane考试系统.DAT"}) {
        QFile f(QDir(root).filePath(QString::fromUtf8(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file;
    }
    pt::reset();
    pt::setScripted(true);
    pt::setAppFolder(root);

    const struct {
        const char* relative;
        const char* found; // under the application folder
    } cases[] = {
        {"\\docdata\\Tolvane备考档案.XLS", "DocData/Tolvane备考档案.xls"}, // the roster saved as .xls
        {"\\DOCDATA\\tolvane考试题库.DAT", "DocData/Tolvane考试题库.dat"},
        {"\\picdata\\p12.jpg", "picdata/P12.JPG"},
        {"\\Tolvane考试系统.dat", "Tolvane考试系统.DAT"},
        {"\\help\\sub\\page.htm", "Help/Sub/Page.HTM"},
        // An exact name wins over one differing in case, folder and file alike.
        {"\\picdata\\x.png", "picdata/x.png"},
        {"\\picdata\\X.PNG", "picdata/X.PNG"},
        {"\\PicData\\only.png", "PicData/only.png"},
        // Nothing matches: the name as given, under the folder that was found.
        {"\\docdata\\Tolvane考试记录.dat", "DocData/Tolvane考试记录.dat"},
        {"\\picdata\\P13.jpg", "picdata/P13.jpg"},
        {"\\NoSuch\\Folder\\f.txt", "NoSuch/Folder/f.txt"},
        {"\\Tolvane考试系统.dat\\inner", "Tolvane考试系统.DAT/inner"},
        {"docdata\\\\Tolvane考试题库.dat", "DocData/Tolvane考试题库.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::appPath(QString::fromUtf8(c.relative)).toStdString(),
                  (root + u'/' + QString::fromUtf8(c.found)).toStdString());
    pt::reset();
    pt::setScripted(true);
}
