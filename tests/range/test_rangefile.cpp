// The range settings file: byte-exact writing, the reader's rules, bad input and write failures.

#include "rangefixture.h"

#include "bankgen.h"
#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "range/rangesettings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using rangetest::RangeTest;

namespace {

QByteArray gbk(const QString& text)
{
    return core::encodeGbk(text);
}

// Question lines T1..Tn with the given texts for rows named in `special`, "T<j>,," elsewhere.
QString questionLines(int n, const QMap<int, QString>& special)
{
    QString out;
    for (int j = 1; j <= n; ++j)
        out += special.value(j, QStringLiteral("T%1,,").arg(j)) + QStringLiteral("\r\n");
    return out;
}

} // namespace

TEST_F(RangeTest, FirstRunSelectsEveryQuestionAndWriteIsByteExactGbk)
{
    EXPECT_EQ(countMarks(), 1102);
    EXPECT_EQ(form->selectedCount(), 1102);
    EXPECT_EQ(caption(), QStringLiteral("选中题数:1102"));

    form->tatil()->setTextMatrix(2, core::CSelect, QString());
    form->dctk()->setTextMatrix(40, core::QSelect, QString());
    form->dctk()->setTextMatrix(40, core::QDifficult, core::kDifficultMark);
    ASSERT_TRUE(writesets());

    const QByteArray bytes = readSettings();
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 43 + 1102 + 1); // every line ends in CR LF, nothing after the last
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i < lines.size() - 1; ++i)
        ASSERT_TRUE(lines[i].endsWith('\r')) << i;
    const QString count5 = form->tatil()->textMatrix(5, core::CCount);
    EXPECT_FALSE(count5.isEmpty());
    EXPECT_EQ(lines[4], gbk(QStringLiteral("C5,√,") + count5 + QStringLiteral("\r")));
    EXPECT_EQ(lines[4].mid(3, 2), QByteArray("\xA1\xCC"));
    EXPECT_EQ(lines[1], gbk(QStringLiteral("C2,,%1\r").arg(form->tatil()->textMatrix(2, core::CCount))));
    EXPECT_EQ(lines[43], QByteArray("T1,,\xA1\xCC\r"));
    EXPECT_EQ(lines[43 + 39], QByteArray("T40,\xC4\xD1,\r"));
    EXPECT_EQ(lines[43 + 49], gbk(QStringLiteral("T50,53; 57,√\r"))); // the bank's list, written as it stands
    EXPECT_EQ(lines[43 + 1101], gbk(QStringLiteral("T1102,,√\r")));

    // Read back into a fresh window: every mark and the count come back.
    const Loaded loaded = load();
    range::RangeWindow& again = *loaded.window;
    for (int r = 1; r <= 43; ++r)
        EXPECT_EQ(again.tatil()->textMatrix(r, core::CSelect), categoryMark(r)) << r;
    for (int r = 1; r <= 1102; ++r) {
        ASSERT_EQ(again.dctk()->textMatrix(r, core::QSelect), mark(r)) << r;
        ASSERT_EQ(again.dctk()->textMatrix(r, core::QDifficult), difficult(r)) << r;
    }
    EXPECT_EQ(again.selectedCount(), 1101);
    EXPECT_EQ(again.label3()->text(), QStringLiteral("选中题数:1101"));
}

TEST_F(RangeTest, ReaderAppliesLinesByPositionWithItsRules)
{
    // C99 still fills the next category row; X7 and an empty first field are question lines; a
    // stored "难" never replaces the bank's own text; the bank's own "难" (row 97) comes back even
    // when the file stored nothing; any non-empty selection text counts; rows past the end of a
    // shorter file stay unselected.
    QMap<int, QString> q;
    q[1] = QStringLiteral("X7,难,x");
    q[2] = QStringLiteral(",,√");
    q[3] = QStringLiteral("T3,  ,√");
    q[50] = QStringLiteral("T50,难,√");
    q[97] = QStringLiteral("T97,,");
    writeSettings(gbk(QStringLiteral("C1,,3\r\nC99,√,9\r\nC3,,1\r\n") + questionLines(100, q)));
    reopen();

    EXPECT_EQ(categoryMark(1), QString());
    EXPECT_EQ(categoryMark(2), core::kSelectMark);
    EXPECT_EQ(categoryMark(3), QString());
    EXPECT_EQ(categoryMark(4), core::kSelectMark); // beyond the file's category lines: as the bank load left it
    EXPECT_EQ(difficult(1), core::kDifficultMark);
    EXPECT_EQ(mark(1), QStringLiteral("x"));
    EXPECT_EQ(mark(2), core::kSelectMark);
    EXPECT_EQ(difficult(3), QString());
    EXPECT_EQ(difficult(50), QStringLiteral("53; 57"));
    EXPECT_EQ(mark(50), core::kSelectMark);
    EXPECT_EQ(difficult(97), core::kDifficultMark);
    EXPECT_EQ(mark(101), QString());
    EXPECT_EQ(mark(1102), QString());
    EXPECT_EQ(form->selectedCount(), 4); // x, √, √, √
    EXPECT_EQ(caption(), QStringLiteral("选中题数:4"));
}

TEST_F(RangeTest, BadFilesApplyWhatFitsAndNeverCrash)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int count;
    };
    QString tooLong;
    for (int j = 1; j <= 50; ++j)
        tooLong += QStringLiteral("C%1,,0\r\n").arg(j);
    tooLong += questionLines(1200, {{5, QStringLiteral("T5,难,√")}, {1150, QStringLiteral("T1150,,√")}});
    const Case cases[] = {
        {"empty file", QByteArray(), 0},
        {"ends inside a category line", gbk(QStringLiteral("C1,√")), 0},
        {"ends inside a question line", gbk(QStringLiteral("T1,难")), 0},
        {"more lines than rows", gbk(tooLong + QStringLiteral("T1201,难")), 1},
        {"utf-8 file", QStringLiteral("T1,难,√\r\n").toUtf8(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.bytes);
        reopen();
        EXPECT_EQ(form->selectedCount(), c.count);
        EXPECT_EQ(countMarks(), c.count);
        EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    }
    // The UTF-8 file put its "难" on row 1.
    EXPECT_EQ(difficult(1), core::kDifficultMark);

    writeSettings(gbk(QStringLiteral("C1,√")));
    reopen();
    EXPECT_EQ(categoryMark(1), core::kSelectMark);
    writeSettings(gbk(QStringLiteral("T1,难")));
    reopen();
    EXPECT_EQ(difficult(1), core::kDifficultMark);
    EXPECT_EQ(mark(1), QString());
}

TEST_F(RangeTest, TextWithACommaKeepsLaterLinesOnTheirRows)
{
    // A column 8 text holding a comma (bank text or a hand-edited file) must not shift the lines
    // after it onto the wrong questions.
    form->dctk()->setTextMatrix(3, core::QDifficult, QStringLiteral("3,4"));
    form->dctk()->setTextMatrix(4, core::QSelect, QString());
    ASSERT_TRUE(writesets());
    const Loaded loaded = load();
    range::RangeWindow& again = *loaded.window;
    EXPECT_EQ(again.dctk()->textMatrix(3, core::QDifficult), QStringLiteral("3,4"));
    EXPECT_EQ(again.dctk()->textMatrix(4, core::QSelect), QString());
    EXPECT_EQ(again.dctk()->textMatrix(5, core::QSelect), core::kSelectMark);
    EXPECT_EQ(again.selectedCount(), 1101);
}

// Marks a hand-edited file keeps in quotes with a space or tab at either end are written back in
// quotes: the next start reads the same marks and the same selected count.
TEST(RangeFile, MarksWithBlankEndsReadBackAsTheyWere)
{
    const QString bankText = core::decodeText(testsupport::generateBank({10}));
    core::QuestionBank bank;
    bank.fill(bankText);
    range::applyRangeSettings(bank, gbk(QStringLiteral("C1,\" √\",5\r\nC2,\"√\t\",0\r\n"
                                                       "T1,,\" \"\r\nT2,\"\t\",\"√ \"\r\nT3,,√\r\n")));
    ASSERT_EQ(bank.selectedCount(), 3);
    const QByteArray written = range::rangeSettingsBytes(bank);
    core::QuestionBank next;
    next.fill(bankText);
    range::applyRangeSettings(next, written);
    EXPECT_EQ(next.selectedCount(), 3);
    for (int r = 1; r <= 2; ++r)
        EXPECT_EQ(next.tatil().textMatrix(r, core::CSelect), bank.tatil().textMatrix(r, core::CSelect)) << r;
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(next.dctk().textMatrix(r, core::QSelect), bank.dctk().textMatrix(r, core::QSelect)) << r;
        EXPECT_EQ(next.dctk().textMatrix(r, core::QDifficult), bank.dctk().textMatrix(r, core::QDifficult)) << r;
    }
    EXPECT_EQ(range::rangeSettingsBytes(next), written);
}

TEST_F(RangeTest, WriteFailureTellsTheUserAndKeepsTheMarks)
{
    form->selectNone();
    form->dctk()->setTextMatrix(9, core::QSelect, core::kSelectMark);
    ASSERT_TRUE(QDir(folder() + QStringLiteral("/docdata")).removeRecursively());

    EXPECT_FALSE(writesets());
    const auto& shown = platform::testing::shownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Tolvane考试范围设置.dat")));
    EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(mark(9), core::kSelectMark);
    EXPECT_EQ(countMarks(), 1);
}

TEST_F(RangeTest, UnreadableFileSelectsEverythingAndSaysSo)
{
    ASSERT_TRUE(QDir().mkpath(settingsPath())); // a folder where the file should be
    reopen();
    EXPECT_EQ(countMarks(), 1102);
    EXPECT_EQ(form->selectedCount(), 1102);
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_TRUE(platform::testing::shownMessages()[0].text.contains(QStringLiteral("Tolvane考试范围设置.dat")));
}

// The file functions only report: the window decides what the user is told, so a read at start-up
// and a save from a test or a helper show nothing themselves.
TEST_F(RangeTest, FileFunctionsReturnTheWarningAndShowNothing)
{
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    platform::testing::clearShownMessages();
    struct Case {
        const char* what;
        std::function<QString()> run;
    };
    const Case cases[] = {
        {"read", [&] {
             const range::RangeRead read = range::readRangeSettings(*bank);
             EXPECT_FALSE(read.ok);
             EXPECT_EQ(bank->selectedCount(), 1102);
             return read.warning;
         }},
        {"save", [&] {
             const range::RangeSave saved = range::writesets(*bank);
             EXPECT_FALSE(saved.ok);
             EXPECT_FALSE(saved.denied);
             EXPECT_FALSE(saved.error.isEmpty());
             return saved.warning;
         }},
    };
    for (const Case& c : cases) {
        const QString warning = c.run();
        EXPECT_TRUE(warning.contains(QStringLiteral("Tolvane考试范围设置.dat"))) << c.what;
        EXPECT_TRUE(platform::testing::shownMessages().isEmpty()) << c.what;
    }
}
