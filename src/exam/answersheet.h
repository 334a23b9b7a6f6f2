#pragma once
// The answer sheet DTK as rules, without a widget: where U and D move the current cell, the colour
// a cell is left in, the hand-in's sweep over the cells step by step, and the browse pacing. The
// current cell itself is the sheet widget's: the main window makes each move by setting its row
// and column in the order given here, so every step raises the cell events a user's move raises.

#include "examsession.h"
#include "scoring.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace exam {

// A cell of the sheet: rows from 1 (row 0 is the hidden header), columns from 0.
struct SheetCell {
    int row = 1;
    int col = 0;
    bool operator==(const SheetCell&) const = default;
};

// The cell of paper question q (from 1), ten to a row: the inverse of sheetQuestion.
inline SheetCell sheetCellOf(int question) { return {(question - 1) / 10 + 1, (question - 1) % 10}; }

// One move of the current cell. The window sets the row and the column that change, the row
// first unless colFirst; nothing moves when to equals the cell it started from. nextSet: at the
// sheet's end while browsing, the set list goes on to its next set instead.
struct SheetMove {
    SheetCell to;
    bool colFirst = false;
    bool nextSet = false;
};

class AnswerSheet {
public:
    // The sheet's shape as it is now (a difficult paper has as many rows as its questions need).
    AnswerSheet(int rows, int cols)
        : m_rows(rows)
        , m_cols(cols)
    {
    }

    // U: one cell back; from a row's first cell to the last cell of the row above; none before
    // the first row's first cell.
    SheetMove previous(SheetCell at) const;
    // D: one cell on; from a row's last cell to the first cell of the row below. At the last
    // cell, browseRunsOn (browsing with a further set in the list) asks for the next set.
    SheetMove next(SheetCell at, bool browseRunsOn) const;

    // The colour a cell is left in: light red for an answer marked wrong ("B/A"), light green for
    // another answer, the window's background for a question number or nothing.
    static std::uint32_t leftCellColor(const QString& cellText);

private:
    int m_rows;
    int m_cols;
};

// The hand-in's sweep: every cell of the first ten columns, row by row, made current in turn and
// scored. The sheet's shape is read anew at every step, since events run between the steps.
class SheetSweep {
public:
    // The next cell to make current, or none when the sweep is over.
    std::optional<SheetCell> next(int rows, int cols);
    // Scores the current cell's text against its question's correct answer and counts it.
    CellScore score(const QString& cellText, const QString& correctAnswer);
    const ScoreCounts& counts() const { return m_counts; }

private:
    int m_row = 1;
    int m_col = 0;
    ScoreCounts m_counts;
};

// ---- Browse pacing ---------------------------------------------------------------------------

// Browsing shows the correct answer: a cell holding anything else takes the correct answer (and
// the pacing starts again from now); an empty cell stays empty.
std::optional<QString> browseCorrection(const QString& cellText, const QString& correctAnswer);
// The next question is due once more than the speed bar's seconds have passed since browsetime
// (both seconds since midnight; an interval over midnight still counts forward).
bool browseStepDue(double browsetime, double now, int speedSeconds);

} // namespace exam
