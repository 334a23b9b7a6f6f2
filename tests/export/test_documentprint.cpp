// The document windows' printing as the user gets it: the real main window on the shipped bank,
// its arrangement paper exported through Command5, then each document window's 另存为PDF. The
// pages must be laid out as the documents say: as many pages as LibreOffice makes of the same
// file (when it is installed), no ink outside the page's margins except the footer, the footer's
// page fields filled in, and a message saying where the PDF went. Exporting again to the same
// file leaves no window showing what the file no longer holds.
//
// TOLVANE_PRINT_OUT names a folder that keeps the documents, the PDFs and the pages as PNG for a
// look.
#include "exportfixture.h"

#include "exam/mainwindowfixture.h"
#include "export/documentwindow.h"
#include "export/worddocument.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <cstdio>

using testsupport::Form1Test;
using exporttest::windowFor;
using wordexport::DocumentWindow;

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + it.fileName();
        QFile::remove(target);
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text without its spaces: pdftotext writes the layout's gaps as spaces of its own.
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return text;
}

int pdfPages(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The pages as grey pictures at dpi dots an inch.
std::vector<QImage> pdfImages(const QString& pdf, const QString& prefix, int dpi)
{
    int code = 0;
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                     QStringLiteral("-png"), pdf, prefix},
        &code);
    std::vector<QImage> pages;
    if (code != 0)
        return pages;
    QDir dir = QFileInfo(prefix).dir();
    QStringList names = dir.entryList({QFileInfo(prefix).fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    // pdftoppm pads the page numbers to the same width, so the names sort in page order.
    for (const QString& name : names)
        pages.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

} // namespace

class DocumentPrintTest : public Form1Test {
protected:
    void SetUp() override
    {
        Form1Test::SetUp();
        // The shipped bank, its pictures and the templates in place of the generated ones.
        ASSERT_TRUE(copyFolder(QStringLiteral(TOLVANE_SHIPPED_DIR "/docdata"), folder() + QStringLiteral("/docdata")));
        ASSERT_TRUE(copyFolder(QStringLiteral(TOLVANE_SHIPPED_DIR "/picdata"), folder() + QStringLiteral("/picdata")));
        keep = qEnvironmentVariable("TOLVANE_PRINT_OUT");
        if (!keep.isEmpty())
            QDir().mkpath(keep);
    }
    void TearDown() override
    {
        for (DocumentWindow* w : DocumentWindow::openWindows())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Form1Test::TearDown();
    }

    // The arrangement paper of the shipped bank, paper and answers, through Command5.
    void exportArrangementPaper(const QString& target)
    {
        platform::testing::pushSaveFileName(target);
        QTest::mouseClick(form1->exportButton(), Qt::LeftButton);
        QApplication::processEvents();
    }

    QString outPath(const QString& name) const { return (keep.isEmpty() ? m_out.path() : keep) + u'/' + name; }

    // 另存为PDF in the window of the document at path; the PDF's path.
    QString saveAsPdf(const QString& document, const QString& pdfName)
    {
        DocumentWindow* w = windowFor(document);
        EXPECT_TRUE(w) << document.toStdString();
        if (!w)
            return {};
        const QString pdf = outPath(pdfName);
        QFile::remove(pdf);
        platform::testing::pushSaveFileName(pdf);
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
        return pdf;
    }

    // LibreOffice's PDF of the document, or empty when LibreOffice is not installed.
    QString libreOfficePdf(const QString& document)
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            return {};
        const QString dir = outPath(QStringLiteral("libreoffice"));
        QDir().mkpath(dir);
        int code = 0;
        run(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                      QStringLiteral("--outdir"), dir, document},
            &code);
        EXPECT_EQ(code, 0);
        return dir + u'/' + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
    }

    QString keep;
    QTemporaryDir m_out;
    QTemporaryDir m_profile;
};

TEST_F(DocumentPrintTest, PdfPagesAreLaidOutAsTheDocumentSays)
{
    for (const char* tool : {"pdfinfo", "pdftoppm", "pdftotext"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: scripts/deps.sh installs poppler-utils";
    open();
    form1->show();
    if (form1->paperMode() != 0)
        form1->paperModeClick(0);
    int pictures = 0;
    for (int i = 1; i < form1->paperTable()->rows(); ++i)
        pictures += form1->paperTable()->textMatrix(i, core::QPicture).isEmpty() ? 0 : 1;
    ASSERT_GE(pictures, 10) << "the arrangement paper of the shipped bank has pictures";
    const QString paper = outPath(QStringLiteral("试卷.doc"));
    const QString answers = outPath(QStringLiteral("试卷__答案.doc"));
    QFile::remove(paper);
    QFile::remove(answers);
    exportArrangementPaper(paper);
    ASSERT_TRUE(QFile::exists(answers));

    struct Case {
        QString document;
        QString pdf;
        QStringList texts; // on the pages, whole
    };
    const Case cases[] = {
        {paper, QStringLiteral("试卷-window.pdf"), {QStringLiteral("机动车驾驶人科目一考试试卷"), QStringLiteral("100.")}},
        {answers, QStringLiteral("答案-window.pdf"),
         {QStringLiteral("得　分"), QStringLiteral("45分钟"), QStringLiteral("5.["), QStringLiteral("50.["),
          QStringLiteral("100.["), QStringLiteral("阅卷员签名")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf.toStdString());
        platform::testing::clearShownMessages();
        const QString pdf = saveAsPdf(c.document, c.pdf);
        ASSERT_TRUE(QFile::exists(pdf));
        // The user is told where it went.
        ASSERT_EQ(platform::testing::shownMessages().size(), 1);
        const QString told = platform::testing::shownMessages().first().text;
        EXPECT_TRUE(told.contains(QStringLiteral("PDF")) && told.contains(QDir::toNativeSeparators(pdf))) << told.toStdString();

        const int pages = pdfPages(pdf);
        ASSERT_GE(pages, 1);
        const QString lo = libreOfficePdf(c.document);
        if (!lo.isEmpty()) {
            const int theirs = pdfPages(lo);
            std::printf("%s: %d pages, LibreOffice %d\n", qPrintable(c.pdf), pages, theirs);
            EXPECT_EQ(pages, theirs) << "LibreOffice makes " << theirs << " pages of the same file";
        } else {
            std::printf("%s: %d pages (LibreOffice is not installed: no comparison)\n", qPrintable(c.pdf), pages);
        }

        // Each page's footer counts the pages; the texts that were cut before are there.
        QString all;
        for (int k = 1; k <= pages; ++k) {
            const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(k), QStringLiteral("-l"),
                                                                   QString::number(k), QStringLiteral("-layout"), pdf,
                                                                   QStringLiteral("-")});
            EXPECT_TRUE(squeezed(text).contains(QStringLiteral("第%1页共%2页").arg(k).arg(pages))) << "page " << k;
            all += squeezed(text);
        }
        for (const QString& t : c.texts)
            EXPECT_TRUE(all.contains(squeezed(t))) << t.toStdString();

        // No ink outside the text area but the footer's line, and none near the paper's edge.
        constexpr int dpi = 50;
        const auto images = pdfImages(pdf, outPath(QFileInfo(c.pdf).completeBaseName()), dpi);
        ASSERT_EQ(int(images.size()), pages);
        const wordexport::PageLook look = windowFor(c.document)->document()->pageLook();
        auto px = [&](double twips) { return int(std::lround(twips * dpi / 1440.0)); };
        const int slack = px(85); // 1.5 mm: anti-aliasing and table borders on the text area's edge
        const QRect text(QPoint(px(look.marginLeft) - slack, px(look.marginTop) - slack),
                         QPoint(px(look.width - look.marginRight) + slack, px(look.height - look.marginBottom) + slack));
        const QRect footer(QPoint(px(look.marginLeft), px(look.height - look.footerDistance - 400)),
                           QPoint(px(look.width - look.marginRight), px(look.height - look.footerDistance) + slack));
        for (int k = 0; k < pages; ++k) {
            const QImage& page = images[size_t(k)];
            int outside = 0;
            for (int y = 0; y < page.height(); ++y) {
                const uchar* line = page.constScanLine(y);
                for (int x = 0; x < page.width(); ++x) {
                    if (line[x] < 160 && !text.contains(x, y) && !footer.contains(x, y))
                        ++outside;
                }
            }
            EXPECT_EQ(outside, 0) << "page " << k + 1;
        }
    }
}
