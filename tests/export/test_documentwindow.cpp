// The document windows the exports open: one for each document, found among the top-level
// windows by object name, following the answer export as it fills, and their buttons.
#include "exportfixture.h"
#include "packagereader.h"

#include "export/documentrender.h"
#include "export/documentwindow.h"
#include "export/worddocument.h"

#include "ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace exporttest;
using namespace wordexport;

namespace {

// Looks up a button by its object name; the result is null when there is no such button.
QPushButton* buttonOf(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

class DocumentWindowTest : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // Every document the exporter hands to its viewer goes to DocumentWindow::showDocument, so
        // these tests work with real windows.
        exporter->setViewer([](const std::shared_ptr<WordDocument>& doc) { DocumentWindow::showDocument(doc); });
    }
    void TearDown() override
    {
        // The print-dialog hook is cleared so that a lambda capturing a finished test's locals is
        // never called again.
        DocumentWindow::setPrintDialog(nullptr);
        for (DocumentWindow* w : DocumentWindow::openWindows())
            w->close();
        // Closed windows are deleted later, so posted DeferredDelete events are delivered now,
        // before the next test counts openWindows.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ExportTest::TearDown();
    }
};

} // namespace

TEST_F(DocumentWindowTest, EachDocumentHasItsOwnWindowThatStaysOpen)
{
    host.paper = paperOf(12, true);
    exportTo(out(QStringLiteral("卷.doc")));
    QApplication::processEvents();

    // No answer is queued for the question, so both the paper and its answers are exported, and
    // each gets its own window.
    ASSERT_EQ(DocumentWindow::openWindows().size(), 2u);
    DocumentWindow* paper = windowFor(out(QStringLiteral("卷.doc")));
    DocumentWindow* answers = windowFor(out(QStringLiteral("卷__答案.doc")));
    ASSERT_TRUE(paper && answers);
    EXPECT_TRUE(paper->windowTitle().startsWith(QStringLiteral("卷.doc")));
    // Every button must exist and carry an accessible name.
    for (const char* name : {"openButton", "printButton", "pdfButton"}) {
        ASSERT_TRUE(buttonOf(paper, name)) << name;
        EXPECT_FALSE(buttonOf(paper, name)->accessibleName().isEmpty()) << name;
    }

    QTest::mouseClick(buttonOf(paper, "openButton"), Qt::LeftButton);
    // The open button hands the saved file to the platform, which the testing layer records
    // instead of launching anything.
    EXPECT_EQ(platform::testing::openedDocuments(), QStringList{out(QStringLiteral("卷.doc"))});

    answers->close();
    // The window drops out of openWindows only once its deferred deletion has run.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DocumentWindow::openWindows().size(), 1u);
    EXPECT_TRUE(paper->isVisible());

    // Escape closes a document window.
    paper->activateWindow();
    // Key events go to the active window, so the test waits for activation before sending Escape
    // to the view.
    ASSERT_TRUE(QTest::qWaitForWindowActive(paper));
    QTest::keyClick(paper->findChild<QWidget*>(QStringLiteral("documentView")), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(DocumentWindow::openWindows().empty());
}

TEST_F(DocumentWindowTest, ShowsParagraphsTablesAndPicturesAsTheDocumentHasThem)
{
    host.paper = paperOf(5, true); // question 5 has a picture
    // A drawing at three times its size, as the bank's are: 80 × 60 pixels of 1/96 inch.
    QImage fine(240, 180, QImage::Format_RGB32);
    fine.fill(Qt::darkGreen);
    fine.setDotsPerMeterX(3 * 3780);
    fine.setDotsPerMeterY(3 * 3780);
    ASSERT_TRUE(fine.save(folder() + QStringLiteral("/picdata/p1.png"), "PNG"));
    // No declines the answer export, so only the paper's window opens.
    platform::testing::pushAnswer(QMessageBox::No);
    exportTo(out(QStringLiteral("卷.doc")));
    QApplication::processEvents();
    DocumentWindow* paper = windowFor(out(QStringLiteral("卷.doc")));
    ASSERT_TRUE(paper);
    const QTextDocument* view = paper->rendered();
    ASSERT_TRUE(view);

    const QTextBlock header = view->find(QStringLiteral("试卷编号：3878160416")).block();
    ASSERT_TRUE(header.isValid());
    // The header line is centred and bold, while question text is justified and of normal weight.
    EXPECT_EQ(header.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(header.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    const QTextBlock first = view->find(QStringLiteral("1.题目1")).block();
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Normal);

    const QTextCursor fifth = view->find(QStringLiteral("5.题目5"));
    ASSERT_FALSE(fifth.isNull());
    // A question with a picture is laid out as a one-row, two-column table: the text in the first
    // cell and the picture in the second.
    QTextTable* table = fifth.currentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 2);
    const QTextCursor pictureCell = table->cellAt(0, 1).firstCursorPosition();
    QTextCursor probe(pictureCell);
    // Selecting the single character at the start of the picture cell reaches the image object's
    // format.
    probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    EXPECT_TRUE(probe.charFormat().isImageFormat());
    EXPECT_NEAR(probe.charFormat().toImageFormat().width(), 80, 1); // p1.png's size
    EXPECT_NEAR(probe.charFormat().toImageFormat().height(), 60, 1);

    // The view draws pictures unsmoothed: it is given the picture at the screen's pixels. What is
    // printed keeps every pixel.
    auto pictureOf = [](const QTextDocument& doc) {
        QTextCursor at = doc.find(QStringLiteral("5.题目5")).currentTable()->cellAt(0, 1).firstCursorPosition();
        at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return doc.resource(QTextDocument::ImageResource, QUrl(at.charFormat().toImageFormat().name())).value<QImage>();
    };
    const qreal ratio = paper->devicePixelRatioF();
    // The view's picture is resampled to screen pixels: 80 × 60 times the device pixel ratio, so
    // 160 × 120 at a ratio of 2. The print rendering from renderDocument keeps the source's 240 ×
    // 180.
    EXPECT_EQ(pictureOf(*view).size(), (QSizeF(80, 60) * ratio).toSize());
    EXPECT_EQ(pictureOf(*view).devicePixelRatio(), ratio);
    EXPECT_EQ(pictureOf(*renderDocument(*paper->document())).size(), QSize(240, 180));
}

TEST_F(DocumentWindowTest, TheAnswerWindowFollowsTheExportAsItFills)
{
    host.paper = paperOf(100);
    bool looked = false;
    host.onProcessEvents = [&] {
        // Pending Qt events are processed first so that the answer window can receive the export's
        // progress before it is checked.
        QApplication::processEvents();
        // The check runs only once, when 60 captions exist, which is the point the test uses to
        // catch the answer window partway through filling.
        if (host.captions.size() != 60 || looked)
            return;
        looked = true;
        DocumentWindow* answers = windowFor(out(QStringLiteral("卷__答案.doc")));
        ASSERT_TRUE(answers);
        // The view catches up within its refresh interval while the export waits here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers->rendered()->toPlainText().contains(QStringLiteral("59.[")); },
                                    2000));
        EXPECT_FALSE(answers->refreshPending());
        EXPECT_FALSE(answers->rendered()->toPlainText().contains(QStringLiteral("61.[")));
        // The open button stays disabled until the document has been saved to disk.
        EXPECT_FALSE(buttonOf(answers, "openButton")->isEnabled()) << "not saved yet";
    };
    exportTo(out(QStringLiteral("卷.doc")));
    EXPECT_TRUE(looked);
    // Saved, the document is shown whole at once: no refresh is left waiting.
    DocumentWindow* answers = windowFor(out(QStringLiteral("卷__答案.doc")));
    ASSERT_TRUE(answers);
    EXPECT_FALSE(answers->refreshPending());
    EXPECT_TRUE(answers->rendered()->toPlainText().contains(QStringLiteral("100.[")));
    EXPECT_TRUE(buttonOf(answers, "openButton")->isEnabled());
}

TEST_F(DocumentWindowTest, PrintsAndSavesAsPdfWithItsFontsEmbedded)
{
    host.paper = paperOf(6, true);
    platform::testing::pushAnswer(QMessageBox::No);
    exportTo(out(QStringLiteral("卷.doc")));
    QApplication::processEvents();
    DocumentWindow* paper = windowFor(out(QStringLiteral("卷.doc")));
    ASSERT_TRUE(paper);

    int dialogs = 0;
    const QString printed = out(QStringLiteral("printed.pdf"));
    // The first call returns false, as a cancelled dialog would, so nothing is printed; the second
    // call redirects the printer to a PDF file so its output can be inspected.
    DocumentWindow::setPrintDialog([&](QPrinter& printer, QWidget*) {
        ++dialogs;
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
        if (dialogs == 1)
            return false; // cancelled: nothing printed
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    QTest::mouseClick(buttonOf(paper, "printButton"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(printed));
    QTest::mouseClick(buttonOf(paper, "printButton"), Qt::LeftButton);
    EXPECT_TRUE(fileBytes(printed).startsWith("%PDF"));

    const QByteArray printedBytes = fileBytes(printed);
    // 595 points is the width of an A4 page in a PDF MediaBox.
    EXPECT_TRUE(printedBytes.contains("/MediaBox [0 0 595")) << "A4";

    const QString pdf = out(QStringLiteral("卷.pdf"));
    platform::testing::pushSaveFileName(pdf);
    platform::testing::clearShownMessages();
    QTest::mouseClick(buttonOf(paper, "pdfButton"), Qt::LeftButton);
    const QByteArray bytes = fileBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/FontFile2")) << "the Chinese font is embedded";
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595")) << "A4";
    ASSERT_EQ(platform::testing::shownMessages().size(), 1) << "the saved PDF is confirmed";
    EXPECT_EQ(platform::testing::shownMessages().first().text, QStringLiteral("已另存为PDF文件：") + pdf);

    // The target lies under an existing file, so the save cannot succeed, and the message shown
    // must name the path that was chosen.
    const QString blocked = printed + QStringLiteral("/x.pdf"); // under a file, not a folder
    platform::testing::pushSaveFileName(blocked);
    QTest::mouseClick(buttonOf(paper, "pdfButton"), Qt::LeftButton);
    ASSERT_FALSE(platform::testing::shownMessages().isEmpty());
    EXPECT_TRUE(platform::testing::shownMessages().last().text.contains(blocked));
}
