// The answer export after a complete paper: the filled answer sheet read back from disk (header
// fields where the template puts them, the answer key lines, rows inserted beyond the 20th), the
// progress caption, and the question that may decline it.
#include "exportfixture.h"
#include "packagereader.h"

#include "export/exportrules.h"
#include "export/worddocument.h"

#include "ui/dialogs.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace exporttest;
using namespace wordexport;

namespace {

// The document's lines as the answer export moves over them: a paragraph, or a table row whose
// cells are joined by '|'.
QStringList lines(const ReadPackage& pkg)
{
    // Each body block is walked in order; a paragraph yields its text as one line, while a table
    // yields one line per row, so the indexes below count table rows as lines.
    QStringList out;
    for (const ReadBlock& b : pkg.body) {
        if (!b.isTable) {
            out << b.paragraph.text;
            continue;
        }
        // Cells are joined with '|', so an empty five-cell row reads "||||" and a filled row lists
        // its five answer lines.
        for (size_t r = 0; r < b.table.rows.size(); ++r) {
            QStringList cells;
            for (size_t c = 0; c < b.table.rows[r].size(); ++c)
                cells << b.table.cellText(int(r), int(c));
            out << cells.join(u'|');
        }
    }
    return out;
}

// The last table in the package is taken as the answer grid, so the package must hold at least one
// table.
const ReadTable& answerTable(const ReadPackage& pkg)
{
    return *pkg.tables().back();
}

class AnswerExport : public ExportTest {
protected:
    // The paper is exported under name, but the package returned is the answer document whose path
    // answerDocumentPath derives from it, not the paper itself.
    ReadPackage exportAnswers(const QString& name = QStringLiteral("卷.doc"))
    {
        exportTo(out(name));
        return readPackageFile(answerDocumentPath(out(name)));
    }
};

} // namespace

TEST_F(AnswerExport, TheTemplateLinesAreWhereTheCursorMovesExpectThem)
{
    // Without any answer export: the template itself, line by line.
    const QStringList t = lines(readPackageFile(answerTemplate()));
    // At least 55 lines are required so that every index up to 54 checked below exists.
    ASSERT_GE(t.size(), 55);
    EXPECT_EQ(t[30], QStringLiteral("\t身份证号：\t成　绩：\t试卷编号：\t")); // 6, 5 and 6 characters apart
    EXPECT_EQ(t[31], QString());
    EXPECT_EQ(t[32], QStringLiteral("　")); // the one character the export deletes
    EXPECT_EQ(t[34], QStringLiteral("||||"));
    EXPECT_EQ(t[53], QStringLiteral("||||"));
    EXPECT_NE(t[54], QStringLiteral("||||"));
    const ReadPackage pkg = readPackageFile(answerTemplate());
    EXPECT_EQ(answerTable(pkg).rows.size(), 20u);
}

TEST_F(AnswerExport, FillsHeaderAndAnswerTableForPapersOfSevenHundredAndHundredThree)
{
    // 7 and 100 fit in the template's 20 rows of five; 103 needs a 21st row inserted beyond the
    // 20th.
    for (const int n : {7, 100, 103}) {
        SCOPED_TRACE(n);
        host.paper = paperOf(n);
        const ReadPackage pkg = exportAnswers(QStringLiteral("卷%1.doc").arg(n));
        ASSERT_TRUE(pkg.ok);
        const QStringList l = lines(pkg);
        EXPECT_EQ(l[30], QStringLiteral("Ruvelo\t身份证号：110101199001011234\t成　绩：\t试卷编号：3878160416\t"));
        EXPECT_EQ(l[31], QStringLiteral("C1车型"));
        EXPECT_EQ(l[32], QString());
        const ReadTable& t = answerTable(pkg);
        // Beyond 100 the row count is n/5 rounded up: for 103 it is (103 + 4) / 5 = 21. Up to 100
        // the 20 template rows stay, and cells past the last question stay empty.
        const int rows = n > 100 ? (n + 4) / 5 : 20;
        ASSERT_EQ(int(t.rows.size()), rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 5; ++c) {
                // Cell (r, c) holds question 5r + c + 1; for example, row 0, cell 1 is question 2,
                // and row 20, cell 2 is question 103.
                const int q = 5 * r + c + 1;
                const QString expected = q <= n ? answerKeyLine(q, host.paper[q - 1].answer, QString::number(q)) : QString();
                EXPECT_EQ(t.cellText(r, c), expected) << "row " << r + 1 << " cell " << c + 1;
            }
        }
        EXPECT_EQ(t.cellText(0, 0), QStringLiteral("1.[■][Ｂ][Ｃ]"));
        EXPECT_EQ(t.cellText(0, 1), QStringLiteral("2.[Ａ][■][Ｃ]"));
        // The paragraph behind the table is still there, untouched.
        EXPECT_EQ(l.size(), t.rows.size() + 35);
    }
}

TEST_F(AnswerExport, MarksTheWrongChoicesAfterAHandIn)
{
    host.paper = paperOf(100);
    host.score = QStringLiteral("92/100=92%");
    const QString letters = QStringLiteral("ABC");
    // These eight questions are answered wrongly, which is what the score of 92/100 reflects.
    const std::vector<int> wrong = {3, 11, 20, 47, 58, 64, 90, 100};
    for (int q = 1; q <= 100; ++q) {
        const QString right = host.paper[q - 1].answer;
        host.sheet[q] = right;
        // A wrong sheet entry is "right/chosen", where chosen is the next letter after the right
        // one, wrapping around: a right answer of C gives (2 + 1) % 3 = 0, so "C/A".
        if (std::find(wrong.begin(), wrong.end(), q) != wrong.end())
            host.sheet[q] = right + u'/' + letters[(letters.indexOf(right) + 1) % 3];
    }
    const ReadPackage pkg = exportAnswers();
    EXPECT_TRUE(lines(pkg)[30].contains(QStringLiteral("\t成　绩：92/100=92%\t")));
    const ReadTable& t = answerTable(pkg);
    std::vector<int> hollow;
    for (int q = 1; q <= 100; ++q) {
        const QString line = t.cellText((q - 1) / 5, (q - 1) % 5);
        // Each cell keeps exactly one filled mark, on the right answer; a wrong choice adds a
        // hollow mark on the chosen letter, so the cells holding one must be exactly the wrong
        // list.
        EXPECT_EQ(line.count(QStringLiteral("■")), 1) << q;
        if (line.contains(QStringLiteral("□")))
            hollow.push_back(q);
    }
    EXPECT_EQ(hollow, wrong);
    EXPECT_EQ(t.cellText(0, 2), QStringLiteral("3.[□][Ｂ][■]")); // answer C, chose A
}

TEST_F(AnswerExport, ProgressCaptionRunsFromTheFirstToTheLastQuestion)
{
    host.paper = paperOf(7);
    exportAnswers();
    QStringList expected;
    for (int q = 1; q <= 7; ++q)
        expected << QStringLiteral("&O 导出答案00%1").arg(q);
    expected << kPaperCaption;
    EXPECT_EQ(host.captions, expected);
    EXPECT_EQ(platform::testing::beepCount(), 2) << "one for each document";
}

TEST_F(AnswerExport, IsVisibleWhileItFillsAndSavedAtTheEnd)
{
    host.paper = paperOf(7);
    bool checked = false;
    // This hook runs whenever the export processes events; when the fourth caption exists, the
    // answer window is inspected once while filling is still under way.
    host.onProcessEvents = [&] {
        if (host.captions.size() == 4 && !checked) {
            checked = true;
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0]->isVisible());
            EXPECT_FALSE(shown[0]->isSaved());
            // The answer document's path is the paper's base name followed by "__答案.doc".
            EXPECT_TRUE(shown[0]->path().endsWith(QStringLiteral("卷__答案.doc")));
        }
    };
    exportAnswers();
    EXPECT_TRUE(checked);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0]->isSaved());
    // shown records the documents in the order they were displayed, with the answers first.
    EXPECT_EQ(shown[1]->path(), out(QStringLiteral("卷.doc"))) << "the paper is shown after its answers";
}

TEST_F(AnswerExport, NoToTheQuestionLeavesNoAnswerDocument)
{
    host.paper = paperOf(7);
    // The queued No answers the question asking whether to export the answers.
    platform::testing::pushAnswer(QMessageBox::No);
    exportTo(out(QStringLiteral("卷.doc")));
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_EQ(platform::testing::shownMessages()[0].text, kAnswerQuestion);
    EXPECT_EQ(platform::testing::shownMessages()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(platform::testing::shownMessages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Declining leaves no answer file, no progress captions, and a single beep, for the paper
    // alone.
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("卷__答案.doc"))));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->path(), out(QStringLiteral("卷.doc")));
    EXPECT_TRUE(host.captions.isEmpty());
    EXPECT_EQ(platform::testing::beepCount(), 1);
}
