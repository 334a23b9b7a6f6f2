// The paper export through a stand-in main window: the target file, the document it writes
// (read back from disk), the button and the flag, cancelling, one export at a time, failures.
#include "exportfixture.h"
#include "packagereader.h"

#include "export/exportrules.h"
#include "export/worddocument.h"

#include "ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <numeric>

#include <gtest/gtest.h>

using namespace exporttest;
using namespace wordexport;

namespace {

// The body as lines of text: a paragraph is its text, a table "[cell|cell]" per row.
QStringList bodyLines(const ReadPackage& pkg)
{
    QStringList lines;
    for (const ReadBlock& b : pkg.body) {
        if (!b.isTable) {
            lines << b.paragraph.text;
            continue;
        }
        for (size_t r = 0; r < b.table.rows.size(); ++r) {
            QStringList cells;
            for (size_t c = 0; c < b.table.rows[r].size(); ++c)
                cells << b.table.cellText(int(r), int(c));
            lines << u'[' + cells.join(u'|') + u']';
        }
    }
    return lines;
}

// What the export appends to the template for this paper.
QStringList expectedQuestions(const std::vector<PaperQuestion>& paper)
{
    QStringList lines;
    for (int i = 1; i <= int(paper.size()); ++i) {
        const bool picture = !paper[i - 1].picture.isEmpty();
        const QString text = questionText(i, paper[i - 1], picture);
        if (picture)
            lines << u'[' + text.split(QStringLiteral("\r\n")).join(u'\n') + u'|' + QChar(0xFFFC) + u']' << QString();
        else
            lines << text.split(QStringLiteral("\r\n"));
    }
    lines << QString();
    return lines;
}

QStringList templateLines()
{
    QStringList lines = bodyLines(readPackageFile(QStringLiteral(TOLVANE_TEMPLATE_DIR "/Tolvane考试题模板.doc")));
    lines.removeLast(); // the empty paragraph the export writes into
    return lines;
}

const ReadParagraph* paragraphWithText(const ReadPackage& pkg, const QString& text)
{
    for (const ReadBlock& b : pkg.body) {
        if (!b.isTable && b.paragraph.text == text)
            return &b.paragraph;
    }
    return nullptr;
}

class PaperExport : public ExportTest {};

} // namespace

TEST_F(PaperExport, WritesHeaderNoteAndEveryQuestionBehindTheTemplate)
{
    host.paper = {
        question(QStringLiteral("问，题"), QStringLiteral("甲，乙"), QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("B")),
        question(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")),
        question(QStringLiteral("判断题判断题判断题判断题判断题判断题"), QStringLiteral("正确的说法正确的说法正确的说法"),
                 QStringLiteral("错误的说法错误的")), // true/false: two lines
        question(QStringLiteral("问题"), QStringLiteral("一二三四五六七八九十"), QStringLiteral("一二三四五六七八九十"),
                 QStringLiteral("一二三四五六")),
        question(QStringLiteral("问题"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三"), QStringLiteral("乙"),
                 QStringLiteral("丙")),
        question(QStringLiteral("问题　在此"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"),
                 QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), QStringLiteral("丙")),
        question(QStringLiteral("看图"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("A"),
                 QStringLiteral("p1.png")),
        question(QStringLiteral("一二三四五六七八九十一"), QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙，丁"),
                 QStringLiteral("C"), QStringLiteral("p2.png")), // 25 characters: two lines beside a picture
        question(QStringLiteral("一二三四五六七八九十一二三四五六七"), QStringLiteral("甲"), QStringLiteral("乙"),
                 QStringLiteral("丙")), // 25 characters: one line
    };
    platform::testing::pushAnswer(QMessageBox::No); // no answers this time
    exportTo(out(QStringLiteral("卷.doc")));

    EXPECT_EQ(messageTexts(), QStringList{kAnswerQuestion});
    const ReadPackage pkg = readPackageFile(out(QStringLiteral("卷.doc")));
    ASSERT_TRUE(pkg.ok);
    const QString header = QStringLiteral("试卷编号：3878160416   车型：C1车型");
    QStringList expected = templateLines();
    expected << header << kPaperNote << QString() << expectedQuestions(host.paper);
    EXPECT_EQ(bodyLines(pkg), expected);
    const QStringList written = bodyLines(pkg);
    EXPECT_TRUE(written.contains(QStringLiteral("[7.看图　甲　乙　丙|\uFFFC]")));
    EXPECT_TRUE(written.contains(QStringLiteral("[8.一二三四五六七八九十一\n　甲　乙　丙,丁|\uFFFC]")));
    EXPECT_TRUE(written.contains(QStringLiteral("9.一二三四五六七八九十一二三四五六七　甲　乙　丙")));

    const ReadParagraph* h = paragraphWithText(pkg, header);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->alignment, QStringLiteral("center"));
    EXPECT_TRUE(h->bold);
    EXPECT_EQ(paragraphWithText(pkg, kPaperNote)->alignment, QStringLiteral("center"));
    const ReadParagraph* q1 = paragraphWithText(pkg, questionText(1, host.paper[0], false));
    ASSERT_TRUE(q1);
    EXPECT_EQ(q1->alignment, QStringLiteral("both"));
    EXPECT_FALSE(q1->bold);

    // The two pictures: embedded parts with their relationships, in tables fitted to them.
    const auto tables = pkg.tables();
    ASSERT_EQ(tables.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const ReadTable& t = *tables[k];
        const ReadParagraph& cell = t.rows[0][1][0];
        ASSERT_EQ(cell.pictures.size(), 1);
        const QString part = QStringLiteral("word/") + pkg.relationTargets.value(cell.pictures[0]);
        EXPECT_TRUE(pkg.relationTypes.value(cell.pictures[0]).endsWith(QStringLiteral("/image")));
        EXPECT_EQ(pkg.parts.value(part), fileBytes(folder() + QStringLiteral("/picdata/p%1.png").arg(k + 1)));
        EXPECT_EQ(t.widthType, QStringLiteral("auto"));
        EXPECT_LT(t.grid[0] + t.grid[1], 9070) << "narrower than the page";
        EXPECT_NEAR(t.grid[1], (80 + 20 * k) * 15 + 216, 60) << "the picture column fits the picture";
        EXPECT_EQ(t.rows[0][0][0].alignment, QStringLiteral("both"));
    }
    EXPECT_EQ(pkg.defaultTypes.value(QStringLiteral("png")), QStringLiteral("image/png"));
    EXPECT_FALSE(host.running);
    EXPECT_EQ(host.colors.back(), kIdleColor);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->path(), out(QStringLiteral("卷.doc")));
    EXPECT_TRUE(shown[0]->isSaved());
    EXPECT_EQ(platform::testing::beepCount(), 1);
}

TEST_F(PaperExport, HundredQuestionsMoveTheSheetCellByCellWhileTheButtonBlinks)
{
    host.paper = paperOf(100, true);
    platform::testing::pushAnswer(QMessageBox::No);
    exportTo(out(QStringLiteral("hundred.doc")));

    std::vector<int> all(100);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(host.shownQuestions, all);
    ASSERT_EQ(host.colors.size(), 102u);
    EXPECT_EQ(host.colors.front(), kRunningColor);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(host.colors[i], i % 2 ? kBlinkColor : kRunningColor) << i;
    }
    EXPECT_EQ(host.colors.back(), kIdleColor);
    EXPECT_EQ(host.processCalls, 200);
    const ReadPackage pkg = readPackageFile(out(QStringLiteral("hundred.doc")));
    EXPECT_EQ(pkg.tables().size(), 20u);
    EXPECT_EQ(bodyLines(pkg).mid(templateLines().size() + 3), expectedQuestions(host.paper));
}

TEST_F(PaperExport, ASecondPressStopsBeforeTheNextQuestion)
{
    host.paper = paperOf(10);
    host.onProcessEvents = [this] {
        if (host.shownQuestions.size() == 3 && host.running)
            exporter->press();
    };
    exportTo(out(QStringLiteral("cancelled.doc")));

    EXPECT_EQ(host.shownQuestions, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(fileBytes(out(QStringLiteral("cancelled.doc"))), fileBytes(paperTemplate()));
    EXPECT_TRUE(messageTexts().isEmpty()) << "no answer export offered";
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(platform::testing::beepCount(), 0);
    EXPECT_FALSE(host.running);
    EXPECT_EQ(host.colors.back(), kIdleColor);
    EXPECT_FALSE(exporter->running());
}

TEST_F(PaperExport, TheFileChoiceCanEndTheExportBeforeItStarts)
{
    const QString existing = out(QStringLiteral("existing.doc"));
    struct Case {
        const char* what;
        QString chosen;
        QMessageBox::StandardButton overwrite;
        bool exported;
    };
    const Case cases[] = {
        {"dialog cancelled", QString(), QMessageBox::NoButton, false},
        {"name shorter than 6", QStringLiteral("  a.do "), QMessageBox::NoButton, false},
        {"existing file kept", existing, QMessageBox::No, false},
        {"existing file replaced", existing, QMessageBox::Yes, true},
    };
    host.paper = paperOf(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        host.colors.clear();
        platform::testing::clearShownMessages();
        if (c.overwrite != QMessageBox::NoButton)
            platform::testing::pushAnswer(c.overwrite);
        if (c.exported)
            platform::testing::pushAnswer(QMessageBox::No); // no answer export
        exportTo(c.chosen);
        EXPECT_EQ(fileBytes(existing) == "old", !c.exported);
        EXPECT_EQ(host.colors.empty(), !c.exported) << "the button keeps its colour";
        EXPECT_FALSE(host.running);
        if (c.overwrite != QMessageBox::NoButton) {
            EXPECT_EQ(platform::testing::shownMessages().value(0).text, kOverwriteQuestion);
        }
    }
    EXPECT_EQ(platform::testing::saveDialogCount(), 4);
}

TEST_F(PaperExport, AReplacedFileStaysWholeUntilTheNewDocumentIsWritten)
{
    // The user agrees to replace a file, then the export fails at a missing picture part way: the
    // old file is still there, byte for byte, and no half-made document took its place.
    const QString existing = out(QStringLiteral("existing.doc"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    host.paper = paperOf(3);
    host.paper[1].picture = QStringLiteral("none.png");
    platform::testing::pushAnswer(QMessageBox::Yes); // replace it
    exportTo(existing);
    EXPECT_EQ(fileBytes(existing), QByteArray("old"));
    ASSERT_FALSE(platform::testing::shownMessages().isEmpty());
    EXPECT_TRUE(platform::testing::shownMessages().last().text.startsWith(QStringLiteral("试题导出失败")));
}

TEST_F(PaperExport, APathWithoutDocKeepsThePaperAndNamesTheAnswersAfterIt)
{
    host.paper = paperOf(3);
    exportTo(out(QStringLiteral("paper")));
    const ReadPackage paper = readPackageFile(out(QStringLiteral("paper")));
    EXPECT_TRUE(paper.paragraphTexts().contains(kPaperNote));
    const ReadPackage answers = readPackageFile(out(QStringLiteral("paper__答案.doc")));
    ASSERT_TRUE(answers.ok);
    EXPECT_FALSE(answers.paragraphTexts().contains(kPaperNote));
}

TEST_F(PaperExport, APressWhileTheAnswersAreWrittenDoesNothing)
{
    host.paper = paperOf(12);
    int pressedAt = 0;
    host.onProcessEvents = [&] {
        if (!host.captions.isEmpty() && pressedAt == 0) {
            pressedAt = int(host.captions.size());
            exporter->press();
        }
    };
    exportTo(out(QStringLiteral("busy.doc")));
    EXPECT_EQ(pressedAt, 1);
    EXPECT_EQ(platform::testing::saveDialogCount(), 1);
    EXPECT_EQ(host.captions.size(), 13) << "all twelve answers, then the paper caption again";
    EXPECT_FALSE(host.running);
    EXPECT_EQ(shown.size(), 2u);
}

enum class Failure { PaperTemplateMissing, PictureMissing, PictureOutsidePicdata, PictureUnreadable, TargetNotWritable, AnswerTemplateMissing };

class PaperExportFailure : public ExportTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(PaperExportFailure, EndsTheExportWithAMessageNamingTheFile)
{
    host.paper = paperOf(3);
    QString target = out(QStringLiteral("failed.doc"));
    QString file; // the file the message must name
    QString stage = QStringLiteral("试题导出失败");
    switch (GetParam()) {
    case Failure::PaperTemplateMissing:
        file = docdata(QStringLiteral("Tolvane考试题模板.doc"));
        QFile::remove(file);
        break;
    case Failure::PictureMissing:
        host.paper[1].picture = QStringLiteral("none.png");
        file = folder() + QStringLiteral("/picdata/none.png");
        break;
    case Failure::PictureOutsidePicdata: {
        // A real picture, but the bank's name for it climbs out of picdata: the display refuses
        // it, and so does the export; nothing of it reaches the document.
        ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("secret")));
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::red);
        ASSERT_TRUE(photo.save(folder() + QStringLiteral("/secret/photo.png")));
        host.paper[1].picture = QStringLiteral("..\\secret\\photo.png");
        file = host.paper[1].picture;
        break;
    }
    case Failure::PictureUnreadable: {
        host.paper[1].picture = QStringLiteral("bad.png");
        file = folder() + QStringLiteral("/picdata/bad.png");
        QFile bad(file);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        break;
    }
    case Failure::TargetNotWritable: {
        QFile plain(out(QStringLiteral("plain.txt")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        target = out(QStringLiteral("plain.txt/failed.doc")); // a file where a folder should be
        file = target;
        break;
    }
    case Failure::AnswerTemplateMissing:
        file = docdata(QStringLiteral("Tolvane考试答题卡.doc"));
        QFile::remove(file);
        stage = QStringLiteral("答案及答题卡导出失败");
        break;
    }
    exportTo(target);

    ASSERT_FALSE(platform::testing::shownMessages().isEmpty());
    const QString text = platform::testing::shownMessages().last().text;
    EXPECT_TRUE(text.startsWith(stage)) << text.toStdString();
    EXPECT_TRUE(text.contains(file)) << text.toStdString();
    EXPECT_FALSE(host.running);
    EXPECT_EQ(host.colors.back(), kIdleColor);
    EXPECT_TRUE(host.captions.isEmpty() || host.captions.last() == kPaperCaption);
    EXPECT_TRUE(shown.empty()) << "the paper is not shown";
    const bool answersFailed = GetParam() == Failure::AnswerTemplateMissing;
    EXPECT_EQ(readPackageFile(target).paragraphTexts().contains(kPaperNote), answersFailed)
        << "saved only when the answers failed";
    EXPECT_EQ(platform::testing::beepCount(), 0);
    EXPECT_FALSE(exporter->running());
}

std::string failureName(const ::testing::TestParamInfo<Failure>& info)
{
    static const char* const names[] = {"PaperTemplateMissing", "PictureMissing", "PictureOutsidePicdata", "PictureUnreadable",
                                        "TargetNotWritable", "AnswerTemplateMissing"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(All, PaperExportFailure,
                         ::testing::Values(Failure::PaperTemplateMissing, Failure::PictureMissing,
                                           Failure::PictureOutsidePicdata, Failure::PictureUnreadable, Failure::TargetNotWritable,
                                           Failure::AnswerTemplateMissing),
                         failureName);
