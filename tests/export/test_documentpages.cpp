// The exported documents laid out on their pages (PagedDocument), without a window: what lies on
// each page stays inside the text area, a question's table row with its picture stays whole on
// one page, a picture taller than the page is made smaller, and the footer counts the pages.
#include "exportfixture.h"

#include "export/documentpages.h"
#include "export/worddocument.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace exporttest;
using namespace wordexport;

namespace {

bool savePicture(const QString& path, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 6));
    p.drawRect(img.rect().adjusted(3, 3, -3, -3));
    p.end();
    return img.save(path, "PNG");
}

QRectF textArea(const PageLook& page)
{
    return QRectF(page.marginLeft, page.marginTop, page.textWidth(), page.textHeight());
}

// Inside, edges included (an empty line is a rectangle without width).
bool inside(const QRectF& area, const QRectF& r)
{
    return r.left() >= area.left() && r.right() <= area.right() && r.top() >= area.top() && r.bottom() <= area.bottom();
}

class PagedDocumentTest : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // Half a page's height, and far taller than an A4 page, at 96 dots an inch.
        ASSERT_TRUE(savePicture(folder() + QStringLiteral("/picdata/large.png"), 500, 500));
        ASSERT_TRUE(savePicture(folder() + QStringLiteral("/picdata/tall.png"), 200, 2000));
    }

    // A paper whose every third question has a picture: p1.png, large.png and tall.png in turn.
    void exportPaper(int questions)
    {
        host.paper = paperOf(questions);
        const QString pictures[] = {QStringLiteral("p1.png"), QStringLiteral("large.png"), QStringLiteral("tall.png")};
        for (int i = 3; i <= questions; i += 3)
            host.paper[size_t(i - 1)].picture = pictures[(i / 3) % 3];
        host.score = QStringLiteral("50/60=83%");
        exportTo(out(QStringLiteral("卷.doc")));
    }
};

} // namespace

TEST_F(PagedDocumentTest, EverythingStaysInTheTextAreaAndRowsStayWhole)
{
    exportPaper(60);
    const auto doc = WordDocument::open(out(QStringLiteral("卷.doc")));
    const PagedDocument pages(*doc);
    ASSERT_GT(pages.pageCount(), 3);
    const QRectF area = textArea(pages.page()).adjusted(-1, -1, 1, 1);

    std::map<int, int> pageOfQuestion; // questions with a picture → the page of their first line
    int pictures = 0;
    for (int k = 0; k < pages.pageCount(); ++k) {
        SCOPED_TRACE(k + 1);
        const auto items = pages.items(k);
        QStringList footer;
        for (const auto& item : items) {
            if (item.footer) {
                footer << item.text;
                continue;
            }
            EXPECT_TRUE(inside(area, item.rect)) << item.text.toStdString() << " at " << item.rect.x() << ","
                                                   << item.rect.y() << " " << item.rect.width() << "x"
                                                   << item.rect.height();
            if (!item.picture)
                continue;
            ++pictures;
            // The question's first line stands at the top of the picture's row, on the same page.
            bool beside = false;
            for (const auto& other : items) {
                const int dot = other.text.indexOf(u'.');
                if (other.picture || other.footer || dot < 1 || std::abs(other.rect.top() - item.rect.top()) > 60)
                    continue;
                beside = true;
                pageOfQuestion[other.text.left(dot).toInt()] = k;
            }
            EXPECT_TRUE(beside) << "a picture without its question's first line beside it, at " << item.rect.x() << ","
                                << item.rect.y() << " " << item.rect.width() << "x" << item.rect.height();
        }
        EXPECT_EQ(footer, QStringList{QStringLiteral("第 %1 页　共 %2 页").arg(k + 1).arg(pages.pageCount())});
    }
    EXPECT_EQ(pictures, 20);
    EXPECT_EQ(pageOfQuestion.size(), 20u);
}

TEST_F(PagedDocumentTest, TheAnswerSheetOfAHundredQuestionsIsOnePageWithEveryColumn)
{
    exportPaper(100);
    const auto doc = WordDocument::open(out(QStringLiteral("卷__答案.doc")));
    const PagedDocument pages(*doc);
    ASSERT_EQ(pages.pageCount(), 1);
    const QRectF area = textArea(pages.page()).adjusted(-1, -1, 1, 1);
    QStringList answers;
    for (const auto& item : pages.items(0)) {
        if (item.footer) {
            EXPECT_EQ(item.text, QStringLiteral("第 1 页　共 1 页"));
            continue;
        }
        EXPECT_TRUE(inside(area, item.rect)) << item.text.toStdString();
        if (item.text.contains(QStringLiteral(".[")))
            answers << item.text.section(u'.', 0, 0);
    }
    for (int q = 1; q <= 100; ++q)
        EXPECT_TRUE(answers.contains(QString::number(q))) << q;
}
