// The question bank in its tables: record keys, row heights, per-category counts, the sheet
// numbering, and the main window's load on good and bad banks.
#include "appfolder.h"
#include "bankgen.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textgrid.h"
#include "core/units.h"
#include "exam/form1.h"
#include "range/form2.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace core;

TEST(Bank, RecordKeysAndRowHeights)
{
    const std::pair<const char*, const char*> keys[] = {
        {"T0012", "12"}, {"Tabc", "0"}, {"T", "0"}, {"L000", "0"}, {"X7x9", "7"}, {"题1102", "1102"}};
    for (auto [key, number] : keys)
        EXPECT_EQ(recordKeyNumber(QString::fromUtf8(key)), QString::fromLatin1(number)) << key;

    const QString q14(14, u'题'), q28(28, u'题'), q15(15, u'题'), o9(9, u'项'), o27(27, u'项');
    const struct {
        QString q, a;
        int twips;
    } heights[] = {
        {q14, o9, 400}, {QString(), QString(), 400}, {q28, o9, 600}, {q14, o27, 800},
        {q15, o9, 414}, // 200 + 200 × 15/14 = 414.28…
        {QString(21, u'x'), QString(), 500}, // exactly 1.5 × 200 + 200
    };
    for (const auto& h : heights)
        EXPECT_EQ(questionRowHeight(h.q, h.a, QString(), QString()), h.twips) << h.q.size() << " " << h.a.size();
    EXPECT_EQ(questionRowHeight(q14, QString(), QString(), o27), 800); // any of the three options
}

TEST(Bank, CategoryKeysCountsAndSheetNumbers)
{
    const std::pair<const char*, const char*> codes[] = {
        {"0100", "01"}, {"0102", "0102"}, {"0000", ""}, {"1000", "10"}, {"0010", "10"}, {"010012", "01"}};
    for (auto [code, key] : codes)
        EXPECT_EQ(categoryKey(QString::fromLatin1(code)), QString::fromLatin1(key)) << code;

    TextGrid tatil, dctk;
    setupTatil(tatil);
    setupDctk(dctk);
    tatil.setRows(4);
    tatil.setTextMatrix(1, CCode, QStringLiteral("0100"));
    tatil.setTextMatrix(2, CCode, QStringLiteral("0102"));
    tatil.setTextMatrix(3, CCode, QStringLiteral("0000"));
    const char* questionCodes[] = {"010210001", "010210002", "010120003", "020110004"};
    for (int i = 0; i < 4; ++i)
        dctk.setTextMatrix(i + 1, QCode, QString::fromLatin1(questionCodes[i]));
    countcats(tatil, dctk);
    EXPECT_EQ(tatil.textMatrix(1, CCount), QStringLiteral("3"));
    EXPECT_EQ(tatil.textMatrix(2, CCount), QStringLiteral("2"));
    EXPECT_EQ(tatil.textMatrix(3, CCount), QStringLiteral("1102")); // the empty key: every row, empty ones too

    TextGrid dtk, oktk;
    setupDtk(dtk);
    setupOktk(oktk);
    dtk.setCellBackColor(0x00FFFF);
    numbersheet(dtk, oktk); // 100 questions: rows 1 to 10 full
    EXPECT_EQ(dtk.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(dtk.textMatrix(3, 4), QStringLiteral("25"));
    EXPECT_EQ(dtk.textMatrix(10, 9), QStringLiteral("100"));
    EXPECT_EQ(dtk.cellBackColorAt(1, 0), kSysWindowBackground); // the cell coloured above
    oktk.setRows(96);
    numbersheet(dtk, oktk);
    EXPECT_EQ(dtk.textMatrix(10, 4), QStringLiteral("95"));
    for (int c = 5; c < 10; ++c)
        EXPECT_TRUE(dtk.textMatrix(10, c).isEmpty());
}

TEST(Bank, FillsTheTablesFromAGeneratedBank)
{
    TextGrid tatil, dctk, oktk;
    setupTatil(tatil);
    setupDctk(dctk);
    setupOktk(oktk);
    const BankFill fill = fillBank(decodeText(testsupport::generateBank()), tatil, dctk, oktk);
    EXPECT_EQ(fill.questions, kQuestionCount);
    EXPECT_FALSE(fill.tooMany || fill.partialDropped || fill.categoriesShort);

    EXPECT_EQ(tatil.rows(), 44);
    EXPECT_EQ(tatil.textMatrix(1, CNumber), QStringLiteral("1"));
    EXPECT_EQ(tatil.textMatrix(1, CCode), QStringLiteral("0100"));
    EXPECT_EQ(tatil.textMatrix(43, CSelect), kSelectMark);
    EXPECT_EQ(dctk.rows(), 1103);
    EXPECT_EQ(dctk.textMatrix(1102, QNumber), QStringLiteral("1102"));
    EXPECT_EQ(dctk.textMatrix(17, QText).right(11), QStringLiteral("(注意, 本题含逗号)"));
    EXPECT_EQ(dctk.textMatrix(10, core::QPicture), QStringLiteral("p2.png"));
    EXPECT_EQ(dctk.textMatrix(50, QDifficult), QStringLiteral("53; 57"));
    EXPECT_EQ(dctk.textMatrix(97, QDifficult), kDifficultMark);
    EXPECT_EQ(dctk.textMatrix(3, QAnswer), testsupport::generatedAnswer(3));
    EXPECT_TRUE(dctk.textMatrix(5, QSelect).isEmpty());
    EXPECT_EQ(dctk.rowHeight(5), questionRowHeight(dctk.textMatrix(5, QText), dctk.textMatrix(5, QOptionA),
                                                  dctk.textMatrix(5, QOptionB), dctk.textMatrix(5, QOptionC)));
    EXPECT_GT(dctk.rowHeight(5), 400);

    EXPECT_EQ(oktk.rows(), 101);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(oktk.textMatrix(100, c), dctk.textMatrix(100, c));
        EXPECT_TRUE(oktk.textMatrix(100, QSelect).isEmpty());
    }
    EXPECT_EQ(oktk.textMatrix(0, QExplain), QStringLiteral("判错原因　"));
}

TEST(Bank, OverlongAndTruncatedBanks)
{
    TextGrid tatil, dctk, oktk;
    setupTatil(tatil);
    setupDctk(dctk);
    setupOktk(oktk);
    QString text = decodeText(testsupport::generateBank({1102 + 3}));
    BankFill fill = fillBank(text, tatil, dctk, oktk);
    EXPECT_TRUE(fill.tooMany);
    EXPECT_EQ(fill.questions, 1102);
    EXPECT_EQ(dctk.rows(), 1103);

    text = decodeText(testsupport::generateBank({20}));
    text.truncate(text.lastIndexOf(QStringLiteral(",\""))); // the last record loses its last two fields
    fill = fillBank(text, tatil, dctk, oktk);
    EXPECT_TRUE(fill.partialDropped);
    EXPECT_EQ(fill.questions, 19);
}

TEST(Bank, PicturesStayInsidePicdata)
{
    platform::testing::setAppFolder(QStringLiteral("/app"));
    EXPECT_EQ(picturePath(QStringLiteral("p1.png")), QStringLiteral("/app/picdata/p1.png"));
    for (const char* bad : {"../x.png", "..\\x.png", "/etc/passwd", "sub/p.png", "C:\\p.png", "..", ""})
        EXPECT_TRUE(picturePath(QString::fromLatin1(bad)).isEmpty()) << bad;
    platform::testing::reset();
    platform::testing::setScripted(true);
}

class BankLoad : public testsupport::AppFolderTest {};

TEST_F(BankLoad, MainWindowLoadReadsTheBank)
{
    range::Form2 form2;
    exam::Form1 form1(form2);
    ASSERT_TRUE(form1.load());
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    EXPECT_TRUE(form2.isHidden());
    EXPECT_EQ(form2.dctk()->textMatrix(1102, QNumber), QStringLiteral("1102"));
    EXPECT_EQ(form2.tatil()->colWidth(CNumber), 0);
    EXPECT_EQ(form2.tatil()->colWidth(CCount), 0);
    EXPECT_EQ(form2.tatil()->colWidth(CBackup), 0);
    EXPECT_EQ(form2.dctk()->colWidth(QBackup), 0);
    int total = 0;
    for (int i = 1; i <= kCategoryCount; ++i)
        if (!form2.tatil()->textMatrix(i, CCode).endsWith(QStringLiteral("00")))
            total += form2.tatil()->textMatrix(i, CCount).toInt();
    EXPECT_EQ(total, kQuestionCount);
    EXPECT_EQ(form1.DTK()->rows(), 11);
    EXPECT_EQ(form1.DTK()->rowHeight(0), 0);
    EXPECT_EQ(form1.DTK()->row(), 1);
    EXPECT_EQ(form1.DTK()->col(), 0);
    EXPECT_EQ(form1.DTK()->textMatrix(2, 3), QStringLiteral("14"));
}

TEST_F(BankLoad, MissingBankIsReportedAndStopsTheLoad)
{
    ASSERT_TRUE(QFile::remove(docdata(QStringLiteral("Tolvane考试题库.dat"))));
    range::Form2 form2;
    exam::Form1 form1(form2);
    EXPECT_FALSE(form1.load());
    const auto& shown = platform::testing::shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Tolvane考试题库.dat")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("文件不存在")));
}

TEST_F(BankLoad, OverlongBankIsToldOnceAndUtf8IsRead)
{
    QFile f(docdata(QStringLiteral("Tolvane考试题库.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xEF\xBB\xBF" + testsupport::generateBank({1110, true}));
    f.close();
    range::Form2 form2;
    exam::Form1 form1(form2);
    ASSERT_TRUE(form1.load());
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_TRUE(platform::testing::shownMessages()[0].text.contains(QStringLiteral("只读入了前1102道")));
    EXPECT_EQ(form2.tatil()->textMatrix(2, CTitle), QStringLiteral("第1章第1节"));
}
