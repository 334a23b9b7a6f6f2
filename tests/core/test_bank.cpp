// The question bank in its tables: record keys, row heights, per-category counts, the sheet
// numbering, and the main window's load on good and bad banks.
#include "appfolder.h"
#include "bankgen.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "ui/textgrid.h"
#include "ui/questionviews.h"
#include "core/units.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace core;

TEST(Bank, RecordKeysAndRowHeights)
{
    // Each case pairs a record key with the number expected from it: "T0012" gives "12" with its
    // zeros dropped, a key with no digits after its first character gives "0", "X7x9" stops at the
    // first non-digit, and the first character counts as a single character even when it is "题".
    const std::pair<const char*, const char*> keys[] = {
        {"T0012", "12"}, {"Tabc", "0"}, {"T", "0"}, {"L000", "0"}, {"X7x9", "7"}, {"题1102", "1102"}};
    for (auto [key, number] : keys)
        EXPECT_EQ(recordKeyNumber(QString::fromUtf8(key)), QString::fromLatin1(number)) << key;

    // The cases fit a height of 200 twips plus 200 for each 14 characters of question or each 9 of
    // the longest option, whichever is more, cut to whole twips and never below 400. For example,
    // 14 characters and 27 option characters give 200 + 200 × 3 = 800.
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
    // An option in the last slot raises the row exactly as one in the first does.
    EXPECT_EQ(questionRowHeight(q14, QString(), QString(), o27), 800); // any of the three options
}

TEST(Bank, CategoryKeysCountsAndSheetNumbers)
{
    // The key is the prefix a question code must start with to fall in the category: "0100" gives
    // "01" and "0000" gives the empty key.
    const std::pair<const char*, const char*> codes[] = {
        {"0100", "01"}, {"0102", "0102"}, {"0000", ""}, {"1000", "10"}, {"0010", "10"}, {"010012", "01"}};
    for (auto [code, key] : codes)
        EXPECT_EQ(categoryKey(QString::fromLatin1(code)), QString::fromLatin1(key)) << code;

    QuestionBank bank;
    GridTable& tatil = bank.tatil();
    GridTable& dctk = bank.dctk();
    tatil.setRows(4);
    tatil.setTextMatrix(1, CCode, QStringLiteral("0100"));
    tatil.setTextMatrix(2, CCode, QStringLiteral("0102"));
    tatil.setTextMatrix(3, CCode, QStringLiteral("0000"));
    const char* questionCodes[] = {"010210001", "010210002", "010120003", "020110004"};
    for (int i = 0; i < 4; ++i)
        dctk.setTextMatrix(i + 1, QCode, QString::fromLatin1(questionCodes[i]));
    // countcats writes into tatil how many dctk codes start with each row's key. Key "01" matches
    // the first three codes, giving 3. Key "0102" matches two, giving 2. The empty key matches all
    // 1102 rows, filled or not.
    bank.countcats();
    EXPECT_EQ(tatil.textMatrix(1, CCount), QStringLiteral("3"));
    EXPECT_EQ(tatil.textMatrix(2, CCount), QStringLiteral("2"));
    EXPECT_EQ(tatil.textMatrix(3, CCount), QStringLiteral("1102")); // the empty key: every row, empty ones too

    // The sheet has 11 rows of 10 cells. Numbering runs row by row from row 1, so cell (r, c) gets
    // (r − 1) × 10 + c + 1. Cell (3, 4) gets 25.
    GridTable dtk(11, 10), oktk;
    setupPaperTable(oktk);
    dtk.setCellBackColor(1, 0, 0x00FFFF);
    numbersheet(dtk, oktk); // 100 questions: rows 1 to 10 full
    EXPECT_EQ(dtk.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(dtk.textMatrix(3, 4), QStringLiteral("25"));
    EXPECT_EQ(dtk.textMatrix(10, 9), QStringLiteral("100"));
    EXPECT_EQ(dtk.cellBackColor(1, 0), kSysWindowBackground); // the cell coloured above
    // The paper table's header row does not count, so 96 rows leave 95 numbers. Numbering ends at
    // (10, 4), and the cells after it are cleared.
    oktk.setRows(96);
    numbersheet(dtk, oktk);
    EXPECT_EQ(dtk.textMatrix(10, 4), QStringLiteral("95"));
    for (int c = 5; c < 10; ++c)
        EXPECT_TRUE(dtk.textMatrix(10, c).isEmpty());
}

TEST(Bank, FillsTheTablesFromAGeneratedBank)
{
    QuestionBank bank;
    GridTable oktk;
    setupPaperTable(oktk);
    // fill decodes the bank text into tatil and dctk and copies the first paper into oktk. The
    // flags report a bank that is too long, a record cut short, or too few categories.
    const BankFill fill = bank.fill(decodeText(testsupport::generateBank()), &oktk);
    const GridTable& tatil = bank.tatil();
    const GridTable& dctk = bank.dctk();
    EXPECT_EQ(fill.questions, kQuestionCount);
    EXPECT_FALSE(fill.tooMany || fill.partialDropped || fill.categoriesShort);

    EXPECT_EQ(tatil.rows(), 44);
    EXPECT_EQ(tatil.textMatrix(1, CNumber), QStringLiteral("1"));
    EXPECT_EQ(tatil.textMatrix(1, CCode), QStringLiteral("0100"));
    EXPECT_EQ(tatil.textMatrix(43, CSelect), kSelectMark);
    // One header row plus the 1102 questions.
    EXPECT_EQ(dctk.rows(), 1103);
    EXPECT_EQ(dctk.textMatrix(1102, QNumber), QStringLiteral("1102"));
    EXPECT_EQ(dctk.textMatrix(17, QText).right(11), QStringLiteral("(注意, 本题含逗号)"));
    EXPECT_EQ(dctk.textMatrix(10, core::QPicture), QStringLiteral("p2.png"));
    EXPECT_EQ(dctk.textMatrix(50, QDifficult), QStringLiteral("53; 57"));
    EXPECT_EQ(dctk.textMatrix(97, QDifficult), kDifficultMark);
    EXPECT_EQ(dctk.textMatrix(3, QAnswer), testsupport::generatedAnswer(3));
    EXPECT_TRUE(dctk.textMatrix(5, QSelect).isEmpty());
    // Shown, each question row is as high as its texts need.
    TextGrid view;
    view.setTable(&bank.dctk());
    setupDctkView(view);
    // Only row 5's texts are compared; the view must size the row with the same rule used above.
    // More than 400 shows the texts needed more than the minimum.
    EXPECT_EQ(view.rowHeight(5), questionRowHeight(dctk.textMatrix(5, QText), dctk.textMatrix(5, QOptionA),
                                                  dctk.textMatrix(5, QOptionB), dctk.textMatrix(5, QOptionC)));
    EXPECT_GT(view.rowHeight(5), 400);

    EXPECT_EQ(oktk.rows(), 101);
    // The paper row repeats the question's first ten columns, but its select mark is always left
    // clear.
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(oktk.textMatrix(100, c), dctk.textMatrix(100, c));
        EXPECT_TRUE(oktk.textMatrix(100, QSelect).isEmpty());
    }
    // The header ends in a full-width space.
    EXPECT_EQ(oktk.textMatrix(0, QExplain), QStringLiteral("判错原因　"));
}

TEST(Bank, OverlongAndTruncatedBanks)
{
    QuestionBank bank;
    GridTable oktk;
    setupPaperTable(oktk);
    // Three questions over the limit: fill keeps the first 1102, so dctk keeps its 1103 rows and
    // the overflow is only flagged.
    QString text = decodeText(testsupport::generateBank({1102 + 3}));
    BankFill fill = bank.fill(text, &oktk);
    EXPECT_TRUE(fill.tooMany);
    EXPECT_EQ(fill.questions, 1102);
    EXPECT_EQ(bank.dctk().rows(), 1103);

    text = decodeText(testsupport::generateBank({20}));
    // A record left with fewer fields than it needs is dropped whole, so 19 of 20 questions
    // remain.
    text.truncate(text.lastIndexOf(QStringLiteral(",\""))); // the last record loses its last two fields
    fill = bank.fill(text, &oktk);
    EXPECT_TRUE(fill.partialDropped);
    EXPECT_EQ(fill.questions, 19);
}

TEST(Bank, PicturesStayInsidePicdata)
{
    // Only a bare file name resolves under picdata. Parent references, either slash, drive or
    // absolute paths, and the empty name all give an empty path.
    platform::testing::setAppFolder(QStringLiteral("/app"));
    EXPECT_EQ(picturePath(QStringLiteral("p1.png")), QStringLiteral("/app/picdata/p1.png"));
    for (const char* bad : {"../x.png", "..\\x.png", "/etc/passwd", "sub/p.png", "C:\\p.png", "..", ""})
        EXPECT_TRUE(picturePath(QString::fromLatin1(bad)).isEmpty()) << bad;
    // Clears the folder set here and turns the scripted dialogs back on for the tests that follow.
    platform::testing::reset();
    platform::testing::setScripted(true);
}

// The size the window shows a picture at and the Word export prints it at, in pixels of 1/96 inch.
TEST(Bank, PictureLogicalSizeFollowsAResolutionFinerThanTheScreen)
{
    struct Case {
        int dotsPerMeterX;
        int dotsPerMeterY;
        QSizeF size; // of a 600 × 300 picture
    };
    // A picture is scaled down by its resolution over 96 dpi only where that is finer, with 3780
    // dots per metre taken as 96. For example, 11340 is three times 3780, so 600 pixels show as
    // 200. Coarser or missing resolutions leave the size as it is.
    const Case cases[] = {
        {0, 0, {600, 300}},             // none recorded
        {3780, 3780, {600, 300}},       // 96 dpi
        {3779, 3781, {600, 300}},       // 96 dpi, rounded either way
        {2835, 2835, {600, 300}},       // 72 dpi: never blown up
        {11340, 11340, {200, 100}},     // the bank's drawings: three times 96 dpi
        {11339, 11341, {200, 100}},     // 288 dpi as another program rounds it
        {7560, 7560, {300, 150}},       // twice 96 dpi
        {11811, 11811, {600 * 96 / (11811 * 0.0254), 300 * 96 / (11811 * 0.0254)}}, // 300 dpi
        {11340, 3780, {200, 300}},      // each way on its own
    };
    for (const Case& c : cases) {
        QImage image(600, 300, QImage::Format_ARGB32);
        image.setDotsPerMeterX(c.dotsPerMeterX);
        image.setDotsPerMeterY(c.dotsPerMeterY);
        const QSizeF size = pictureLogicalSize(image);
        EXPECT_DOUBLE_EQ(size.width(), c.size.width()) << c.dotsPerMeterX;
        EXPECT_DOUBLE_EQ(size.height(), c.size.height()) << c.dotsPerMeterY;
    }
}

// Each write truncates the bank file in the fixture's docdata folder. The ASSERT ends only this
// helper on failure, not the test.
class BankFileTest : public testsupport::AppFolderTest {
protected:
    void writeBank(const QByteArray& bytes) const
    {
        QFile f(docdata(QStringLiteral("Tolvane考试题库.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(BankFileTest, ReadsTheBankAndTheFirstPaper)
{
    QuestionBank bank;
    GridTable oktk;
    setupPaperTable(oktk);
    const core::BankLoad load = loadQuestionBank(bank, &oktk);
    ASSERT_TRUE(load.ok);
    EXPECT_TRUE(load.message.isEmpty());
    EXPECT_EQ(bank.dctk().textMatrix(1102, QNumber), QStringLiteral("1102"));
    EXPECT_EQ(oktk.textMatrix(100, QNumber), QStringLiteral("100"));
    bank.countcats();
    int total = 0;
    for (int i = 1; i <= kCategoryCount; ++i)
        if (!bank.tatil().textMatrix(i, CCode).endsWith(QStringLiteral("00")))
            total += bank.tatil().textMatrix(i, CCount).toInt();
    EXPECT_EQ(total, kQuestionCount);
}

TEST_F(BankFileTest, BanksThatCannotBeUsedStopTheLoadWithTheSameMessage)
{
    // A bank with no question record is as useless as no bank: empty, cut off before its
    // categories end, or cut off right after them.
    const QByteArray full = testsupport::generateBank();
    // The first "\r\nT" starts the first question record. Adding 2 makes the prefix end just after
    // the last category line, and half of it cuts inside the categories.
    const int afterCategories = int(full.indexOf("\r\nT")) + 2;
    const struct {
        const char* name;
        QByteArray bytes; // empty name: no file at all
        const char* reason;
    } cases[] = {
        {"missing", QByteArray(), "文件不存在"},
        {"empty", QByteArray(""), "没有题目记录"},
        {"inside the categories", full.left(afterCategories / 2), "没有题目记录"},
        {"after the categories", full.left(afterCategories), "没有题目记录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null array marks the missing-file case. The empty case is a non-null "" that still
        // writes a file.
        if (c.bytes.isNull())
            ASSERT_TRUE(QFile::remove(docdata(QStringLiteral("Tolvane考试题库.dat"))));
        else
            writeBank(c.bytes);
        QuestionBank bank;
        const core::BankLoad load = loadQuestionBank(bank, nullptr);
        EXPECT_FALSE(load.ok);
        EXPECT_TRUE(load.message.startsWith(QStringLiteral("无法读取题库文件：")));
        EXPECT_TRUE(load.message.contains(QStringLiteral("Tolvane考试题库.dat")));
        EXPECT_TRUE(load.message.contains(QString::fromUtf8(c.reason)));
        EXPECT_TRUE(load.message.endsWith(QStringLiteral("程序将退出。")));
    }
}

TEST_F(BankFileTest, OverlongBankIsToldAndUtf8IsRead)
{
    // A UTF-8 byte-order mark comes before a bank longer than 1102 questions. The load still
    // succeeds and only mentions the cut in its message.
    writeBank("\xEF\xBB\xBF" + testsupport::generateBank({1110, true}));
    QuestionBank bank;
    const core::BankLoad load = loadQuestionBank(bank, nullptr);
    ASSERT_TRUE(load.ok);
    EXPECT_TRUE(load.message.contains(QStringLiteral("只读入了前1102道")));
    // The title comes out readable only if the bytes were decoded as UTF-8, not GBK.
    EXPECT_EQ(bank.tatil().textMatrix(2, CTitle), QStringLiteral("第1章第1节"));
}
