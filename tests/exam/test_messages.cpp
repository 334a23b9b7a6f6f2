// Every message box and save-file dialog of the main window and the range settings window, as the
// user meets them through the controls: text, title and buttons.

#include "mainwindowfixture.h"

#include "core/textfile.h"
#include "ui/textgrid.h"
#include "exam/records.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <functional>

using testsupport::Form1Test;

namespace {

using Buttons = QMessageBox::StandardButtons;

// What one message box must show: its text, its title and the set of standard buttons it offers,
// each compared separately with the recorded box.
struct Expected {
    QString text;
    QString title;
    Buttons buttons;
};

} // namespace

// Adds helpers for reaching the records popup's actions by object name and for putting a records
// file on disk before an export.
class MessagesTest : public Form1Test {
protected:
    // Finds the action among the popup's children by its Latin-1 object name; a wrong name returns
    // null, and the later trigger call would then crash.
    QAction* recordsAction(const char* name) const
    {
        return form1->recordsPopup()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // A records file to export, holding the table's records.
    void writeRecordsFile()
    {
        // A failed fatal assertion in a void helper leaves only the helper, so the calling case
        // still goes on to trigger the export.
        ASSERT_TRUE(exam::saveRecords(*form1->recordsTable()->table()).ok);
    }
};

TEST_F(MessagesTest, EveryBoxHasItsTextTitleAndButtons)
{
    open(core::OperatingMode::Administration);
    selectFirst(10);
    const QString target = folder() + QStringLiteral("/导出.CSV");
    struct Case {
        const char* name;
        std::function<void()> act; // what the user does
        QMessageBox::StandardButton answer; // what the user answers
        Expected expected;
    };
    // The cases run in order and share state: the records file written in the first export case is
    // still there when the second export runs.
    const Case cases[] = {
        {"hand in", [this] { button(QStringLiteral("DA(0)"))->click(); button(QStringLiteral("jiaojuan"))->click(); },
         QMessageBox::No, {QStringLiteral("交卷后就不能再改了，确定要交吗？"), QStringLiteral("提示"), QMessageBox::Yes | QMessageBox::No}},
        {"exit", [this] { button(QStringLiteral("Command6"))->click(); }, QMessageBox::Cancel,
         {QStringLiteral("确定要退出系统吗?"), QStringLiteral("提示"), QMessageBox::Ok | QMessageBox::Cancel}},
        {"records export over a file", [&] {
             // An empty file already at the target makes the export ask whether to overwrite it;
             // answering No leaves it as it is.
             QFile existing(target);
             ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
             existing.close();
             writeRecordsFile();
             platform::testing::pushSaveFileName(target);
             recordsAction("mnu_output")->trigger();
         },
         QMessageBox::No, {QStringLiteral("该文件已经存在,是否覆盖该文件"), QStringLiteral("提示"), QMessageBox::Yes | QMessageBox::No}},
        {"records exported", [&] {
             QFile::remove(target);
             platform::testing::pushSaveFileName(target);
             recordsAction("mnu_output")->trigger();
         },
         QMessageBox::Ok, {QStringLiteral("记录已经导出至：") + target, QStringLiteral("提示"), QMessageBox::Ok}},
        {"delete all records", [this] { recordsAction("mnu_delall")->trigger(); }, QMessageBox::Cancel,
         {QStringLiteral("确认要删除全部记录吗？"), QStringLiteral("提示您慎重操作"), QMessageBox::Ok | QMessageBox::Cancel}},
        {"range with nothing selected", [this] {
             form2->show();
             QTest::mouseClick(form2->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton); // 全不选
             QTest::mouseClick(form2->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton); // 确定
         },
         QMessageBox::Ok, {QStringLiteral("你一道题也不选，无法继续进行！"), QStringLiteral("提示"), QMessageBox::Ok}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared and exactly one answer is queued, so the size check counts only the
        // boxes this case raised.
        platform::testing::clearShownMessages();
        platform::testing::pushAnswer(c.answer);
        c.act();
        const auto& shown = platform::testing::shownMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, c.expected.text);
        EXPECT_EQ(shown[0].title, c.expected.title);
        EXPECT_EQ(shown[0].buttons, c.expected.buttons);
    }
    // The exit case was answered Cancel, so none of the cases ended the program.
    EXPECT_EQ(exits, 0);
}

TEST_F(MessagesTest, TheRecordsExportDialogIsAskedWithItsTitleNameAndType)
{
    open(core::OperatingMode::Administration);
    // An empty file name stands for the user cancelling the dialog, so no message box follows.
    platform::testing::pushSaveFileName(QString()); // cancelled
    recordsAction("mnu_output")->trigger();
    const platform::testing::SaveDialog dialog = platform::testing::lastSaveDialog();
    EXPECT_EQ(dialog.title, QStringLiteral("请选择导出位置并输入文件名称"));
    // The proposed name ends in the fixture's fixed day, so this expectation does not depend on
    // the clock.
    EXPECT_EQ(dialog.proposedPath, QStringLiteral("Tolvane考试记录2006-3-5")); // the fixture's day
    EXPECT_EQ(dialog.filter, QStringLiteral("“，”分隔的Excel文件(*.CSV)"));
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
}
