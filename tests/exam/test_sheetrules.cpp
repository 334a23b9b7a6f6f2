// The answer sheet's moves, its hand-in sweep and the browse pacing, and the question display's
// texts, without a window.
#include "core/gridtable.h"
#include "core/questiontables.h"
#include "core/units.h"
#include "exam/answersheet.h"
#include "exam/questiondisplay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace exam;

namespace exam {

std::ostream& operator<<(std::ostream& out, SheetCell c)
{
    return out << '(' << c.row << ',' << c.col << ')';
}

} // namespace exam

TEST(AnswerSheet, MovesWrapAtTheRowsEnds)
{
    // The sheet of an ordinary paper: the header row and ten rows of ten; a difficult paper of 23
    // questions: three answer rows.
    const struct {
        int rows;
        SheetCell at;
        bool forward;
        bool browseRunsOn;
        SheetCell to;
        bool colFirst;
        bool nextSet;
    } cases[] = {
        {11, {1, 0}, false, false, {1, 0}, false, false}, // nothing before the first cell
        {11, {1, 5}, false, false, {1, 4}, false, false},
        {11, {2, 0}, false, false, {1, 9}, false, false}, // back over the row's start: row, then column
        {11, {10, 0}, false, false, {9, 9}, false, false},
        {11, {1, 0}, true, false, {1, 1}, false, false},
        {11, {1, 9}, true, false, {2, 0}, true, false}, // on over the row's end: column, then row
        {11, {9, 9}, true, true, {10, 0}, true, false}, // the wrap wins over the next set
        {11, {10, 8}, true, true, {10, 9}, false, false},
        {11, {10, 9}, true, false, {10, 9}, false, false}, // the last cell stays
        {11, {10, 9}, true, true, {10, 9}, false, true}, // browsing runs on into the next set
        {4, {3, 9}, true, false, {3, 9}, false, false},
        {4, {2, 9}, true, false, {3, 0}, true, false},
        {4, {3, 0}, false, false, {2, 9}, false, false},
    };
    for (const auto& c : cases) {
        const AnswerSheet sheet(c.rows, 10);
        const SheetMove m = c.forward ? sheet.next(c.at, c.browseRunsOn) : sheet.previous(c.at);
        EXPECT_EQ(m.to, c.to) << c.at << (c.forward ? " D" : " U") << " rows " << c.rows;
        EXPECT_EQ(m.colFirst, c.colFirst) << c.at;
        EXPECT_EQ(m.nextSet, c.nextSet) << c.at;
    }
}

TEST(AnswerSheet, CellsAreLeftInTheColourOfWhatTheyHold)
{
    const struct {
        const char* text;
        std::uint32_t color;
    } cases[] = {
        {"A", core::color::kLightGreen},
        {"c", core::color::kLightGreen},
        {"B/A", core::color::kLightRed},
        {"A/c", core::color::kLightRed},
        {"17", core::kSysWindowBackground},
        {"", core::kSysWindowBackground},
        {"D", core::kSysWindowBackground},
        {"A/", core::kSysWindowBackground},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerSheet::leftCellColor(QString::fromUtf8(c.text)), c.color) << c.text;
    for (int q : {1, 10, 11, 100})
        EXPECT_EQ(sheetQuestion(sheetCellOf(q).row, sheetCellOf(q).col), q);
}

TEST(SheetSweep, VisitsTheFirstTenColumnsRowByRowAsTheSheetIsNow)
{
    {
        SheetSweep sweep;
        std::vector<SheetCell> seen;
        while (const auto at = sweep.next(4, 12))
            seen.push_back(*at);
        ASSERT_EQ(seen.size(), 30u); // three answer rows of ten; columns past the tenth are not swept
        EXPECT_EQ(seen.front(), (SheetCell{1, 0}));
        EXPECT_EQ(seen[10], (SheetCell{2, 0}));
        EXPECT_EQ(seen.back(), (SheetCell{3, 9}));
    }
    {
        // The sheet shrinks while events run between two steps: the sweep ends where it ends.
        SheetSweep sweep;
        int steps = 0;
        int rows = 11;
        while (const auto at = sweep.next(rows, 10)) {
            ++steps;
            if (*at == SheetCell{2, 3})
                rows = 3;
        }
        EXPECT_EQ(steps, 20);
        SheetSweep empty;
        EXPECT_FALSE(empty.next(1, 10)); // a sheet without answer rows
    }
    {
        SheetSweep sweep;
        const struct {
            const char* cell;
            const char* correct;
            bool markWrong;
            const char* text;
        } cells[] = {{"A", "A", false, "A"}, {"B", "A", true, "A/B"}, {"A/B", "A", false, "A/B"}, {"3", "B", false, "3"}, {"", "C", false, ""}};
        for (const auto& c : cells) {
            const CellScore s = sweep.score(QString::fromUtf8(c.cell), QString::fromUtf8(c.correct));
            EXPECT_EQ(s.markWrong, c.markWrong) << c.cell;
            EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.cell;
        }
        EXPECT_EQ(sweep.counts().total, 4);
        EXPECT_EQ(sweep.counts().answered, 3);
        EXPECT_EQ(sweep.counts().correct, 1);
    }
}

TEST(BrowsePacing, CorrectsTheCellAndStepsAfterTheBarsSeconds)
{
    EXPECT_EQ(browseCorrection(QStringLiteral("B"), QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_EQ(browseCorrection(QStringLiteral("5"), QStringLiteral("A")), QStringLiteral("A"));
    EXPECT_FALSE(browseCorrection(QStringLiteral("A"), QStringLiteral("A")));
    EXPECT_FALSE(browseCorrection(QString(), QStringLiteral("A")));

    const struct {
        double browsetime, now;
        int speed;
        bool due;
    } cases[] = {
        {100, 105, 5, false}, // exactly the bar's seconds: not yet
        {100, 105.1, 5, true},
        {100, 101.5, 1, true},
        {86399, 3, 5, false}, // over midnight: 4 seconds
        {86399, 5, 5, true},
        {100, 100, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browseStepDue(c.browsetime, c.now, c.speed), c.due) << c.browsetime << " " << c.now << " " << c.speed;
}

TEST(QuestionDisplay, TextsOfATrueFalseAndAMultipleChoiceQuestion)
{
    core::GridTable oktk(3, 10);
    oktk.setRowTexts(1, 0, {QStringLiteral("0101"), QStringLiteral("110100"), QStringLiteral("题干一"), QStringLiteral("正确"),
                            QStringLiteral("错误")});
    oktk.setRowTexts(2, 0, {QStringLiteral("0207"), QStringLiteral("120501"), QStringLiteral("题干二"), QStringLiteral("甲"),
                            QStringLiteral("乙"), QStringLiteral("丙")});
    EXPECT_FALSE(isMultipleChoice(oktk.textMatrix(1, core::QCode)));
    EXPECT_TRUE(isMultipleChoice(oktk.textMatrix(2, core::QCode)));
    EXPECT_FALSE(isMultipleChoice(QStringLiteral("12051")));
    EXPECT_EQ(questionDisplayText(oktk, 1),
              QStringLiteral("　1.判断题：\r\n\r\n　题干一\r\n\r\n　正确\r\n\r\n　错误\r\n\r\n　"));
    EXPECT_EQ(questionDisplayText(oktk, 2),
              QStringLiteral("　2.选择题：\r\n\r\n　题干二\r\n\r\n　甲\r\n\r\n　乙\r\n\r\n　丙"));
    EXPECT_EQ(questionCaption(oktk, 2), QStringLiteral("当前题目代号：0207　编号：120501"));
}

TEST(QuestionDisplay, WhenTheExplanationShows)
{
    const QString why = QStringLiteral("因为如此");
    const struct {
        AnswerMode mode;
        bool handInOpen;
        const char* cell;
        const char* explanation;
        bool mayShow;
        bool shown;
    } cases[] = {
        {AnswerMode::Study, false, "A/B", "因为如此", true, true}, // marked wrong
        {AnswerMode::Study, true, "A", "因为如此", true, false},
        {AnswerMode::Study, true, "7", "因为如此", true, false},
        {AnswerMode::Browse, true, "7", "因为如此", true, true}, // browsing explains every question
        {AnswerMode::Browse, false, "A/B", "", true, false}, // nothing to explain
        {AnswerMode::Exam, true, "A/B", "因为如此", false, true}, // an exam being answered gives nothing away
        {AnswerMode::Exam, false, "A/B", "因为如此", true, true}, // after its hand-in
        {AnswerMode::Exam, false, "A", "因为如此", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explanationMayShow(c.mode, c.handInOpen), c.mayShow) << int(c.mode) << c.handInOpen;
        const auto text = explanationText(QString::fromUtf8(c.explanation), QString::fromUtf8(c.cell), c.mode);
        EXPECT_EQ(text.has_value(), c.shown) << int(c.mode) << c.cell;
        if (text) {
            EXPECT_EQ(*text, QStringLiteral("●说明：") + why);
        }
    }
}
