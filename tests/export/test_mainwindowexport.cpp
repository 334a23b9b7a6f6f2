// The Word export as the main window runs it: Command5 and the key O, the sheet moving question by
// question, the button's colour and flag, and the keys F and O following their buttons.

#include "packagereader.h"

#include "exam/mainwindowfixture.h"
#include "exam/scoring.h"
#include "export/documentwindow.h"
#include "export/worddocument.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QPointer>
#include <QTest>

using testsupport::Form1Test;

namespace {

void copyTemplates(const QString& folder)
{
    for (const char* name : {"Tolvane考试题模板.doc", "Tolvane考试答题卡.doc"}) {
        const QString file = QString::fromUtf8(name);
        QFile::remove(folder + QStringLiteral("/docdata/") + file);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_TEMPLATE_DIR "/") + file, folder + QStringLiteral("/docdata/") + file));
    }
}

} // namespace

class MainWindowExportTest : public Form1Test {
protected:
    void SetUp() override
    {
        Form1Test::SetUp();
        copyTemplates(folder());
    }
    void TearDown() override
    {
        for (wordexport::DocumentWindow* w : documentWindows())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Form1Test::TearDown();
    }
    void typeKey(char key) { QTest::keyClick(form1->answerSheet(), key); }

    static std::vector<wordexport::DocumentWindow*> documentWindows(const QString& path = {})
    {
        std::vector<wordexport::DocumentWindow*> out;
        for (wordexport::DocumentWindow* d : wordexport::DocumentWindow::openWindows()) {
            if (path.isEmpty() || d->document()->path() == path)
                out.push_back(d);
        }
        return out;
    }
    // Command5 with the save dialog answering target and the answer question answered.
    void exportWithCommand5(const QString& target, QMessageBox::StandardButton answers)
    {
        platform::testing::pushSaveFileName(target);
        platform::testing::pushAnswer(QMessageBox::Yes); // overwrite
        platform::testing::pushAnswer(answers);
        QTest::mouseClick(form1->exportButton(), Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

TEST_F(MainWindowExportTest, KeyOExportsThePaperWhileTheSheetFollows)
{
    open();
    form1->show();
    selectFirst(12);
    const QString target = folder() + QStringLiteral("/试卷.doc");
    platform::testing::pushSaveFileName(target);
    platform::testing::pushAnswer(QMessageBox::No); // no answer document
    const int beeps = platform::testing::beepCount();
    typeKey('o');

    // The sheet was walked to the last question and the display shows it.
    EXPECT_EQ(form1->answerSheet()->row(), 2);
    EXPECT_EQ(form1->answerSheet()->col(), 1);
    EXPECT_EQ(form1->answerSheet()->tag(), QStringLiteral("12"));
    EXPECT_FALSE(form1->paperExportRunning());
    EXPECT_EQ(form1->exportButton()->property("backColor").toUInt(), 0x80FF80u);
    EXPECT_EQ(platform::testing::beepCount(), beeps + 1);
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_EQ(platform::testing::shownMessages()[0].text, QStringLiteral("答案及答题卡导出吗？"));
    const platform::testing::SaveDialog dialog = platform::testing::lastSaveDialog();
    EXPECT_EQ(dialog.title, QStringLiteral("请选择导出位置并输入文件名称"));
    EXPECT_EQ(dialog.proposedPath, QStringLiteral("Tolvane考试题-顺序第01套"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Word文件(*.doc)"));

    const exporttest::ReadPackage package = exporttest::readPackageFile(target);
    ASSERT_TRUE(package.ok);
    const QStringList texts = package.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("试卷编号：3878137500   车型：综合")));
    // Question 1 of the paper is the bank's question 1.
    const QString first = QStringLiteral("1.") + form1->paperTable()->textMatrix(1, core::QText);
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.startsWith(first); }));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/试卷__答案.doc")));
}

TEST_F(MainWindowExportTest, KeysFAndOActOnlyWhileTheirButtonsAreEnabled)
{
    struct Case {
        const char* name;
        core::OperatingMode mode;
        bool disableCommand5;
        bool rangeShown; // after F
        int dialogs; // save dialogs after O
    };
    const Case cases[] = {
        {"study", core::OperatingMode::Study, false, true, 1},
        {"exam: range settings locked", core::OperatingMode::Exam, false, false, 1},
        {"export button disabled", core::OperatingMode::Administration, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.mode);
        form1->show();
        if (c.disableCommand5)
            form1->exportButton()->setEnabled(false);
        typeKey('f');
        EXPECT_EQ(form2->isVisible(), c.rangeShown);
        form2->hide();
        const int before = platform::testing::saveDialogCount();
        platform::testing::pushSaveFileName(QString()); // cancelled at once
        typeKey('o');
        EXPECT_EQ(platform::testing::saveDialogCount() - before, c.dialogs);
    }
}

TEST_F(MainWindowExportTest, ExportingAgainToTheSameFileLeavesNoWindowOnWhatTheFileNoLongerHolds)
{
    open();
    form1->show();
    selectFirst(12);
    const QString paper = folder() + QStringLiteral("/试卷.doc");
    const QString answers = folder() + QStringLiteral("/试卷__答案.doc");
    platform::testing::pushSaveFileName(paper);
    QTest::mouseClick(form1->exportButton(), Qt::LeftButton); // no file yet: the answer question only
    QApplication::processEvents();
    ASSERT_EQ(documentWindows(paper).size(), 1u);
    ASSERT_EQ(documentWindows(answers).size(), 1u);
    const QPointer<wordexport::DocumentWindow> firstPaper = documentWindows(paper).front();
    const QPointer<wordexport::DocumentWindow> firstAnswers = documentWindows(answers).front();

    // The paper again, without answers: the old paper's window goes, the answer file and its
    // window stay as they were.
    advance(60);
    exportWithCommand5(paper, QMessageBox::No);
    ASSERT_EQ(documentWindows(paper).size(), 1u);
    EXPECT_TRUE(firstPaper.isNull() || !firstPaper->isVisible());
    EXPECT_NE(documentWindows(paper).front(), firstPaper.data());
    EXPECT_TRUE(!firstAnswers.isNull() && firstAnswers->isVisible());

    // Both again: one window each, on what the files now hold.
    advance(60);
    exportWithCommand5(paper, QMessageBox::Yes);
    for (const QString& path : {paper, answers}) {
        const auto windows = documentWindows(path);
        ASSERT_EQ(windows.size(), 1u) << path.toStdString();
        QStringList shown;
        for (const wordexport::Block& b : windows.front()->document()->body()) {
            if (const auto* p = std::get_if<wordexport::Paragraph>(&b); p && p->kept.empty())
                shown << p->text();
        }
        EXPECT_EQ(shown, exporttest::readPackageFile(path).paragraphTexts()) << path.toStdString();
    }
    EXPECT_TRUE(firstAnswers.isNull() || !firstAnswers->isVisible());
}
