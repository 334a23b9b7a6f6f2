#include "answersheet.h"

#include "core/units.h"

namespace exam {

SheetMove AnswerSheet::previous(SheetCell at) const
{
    SheetMove move{at};
    if (at.col == 0 && at.row > 1)
        move.to = {at.row - 1, m_cols - 1};
    else if (at.col > 0)
        move.to.col = at.col - 1;
    return move;
}

SheetMove AnswerSheet::next(SheetCell at, bool browseRunsOn) const
{
    SheetMove move{at};
    const int lastCol = m_cols - 1;
    const int lastRow = m_rows - 1;
    if (at.col == lastCol && at.row != lastRow) {
        move.to = {at.row + 1, 0};
        move.colFirst = true;
    } else if (at.col != lastCol) {
        move.to.col = at.col + 1;
    } else {
        move.nextSet = browseRunsOn;
    }
    return move;
}

std::uint32_t AnswerSheet::leftCellColor(const QString& cellText)
{
    const QChar last = cellText.isEmpty() ? QChar() : cellText.back().toUpper();
    if (last == u'A' || last == u'B' || last == u'C')
        return cellText.contains(u'/') ? core::color::kLightRed : core::color::kLightGreen;
    return core::kSysWindowBackground;
}

std::optional<SheetCell> SheetSweep::next(int rows, int cols)
{
    while (m_row < rows) {
        if (m_col < cols && m_col < 10)
            return SheetCell{m_row, m_col++};
        ++m_row;
        m_col = 0;
    }
    return std::nullopt;
}

CellScore SheetSweep::score(const QString& cellText, const QString& correctAnswer)
{
    const CellScore cell = scoreCell(cellText, correctAnswer);
    m_counts.add(cell);
    return cell;
}

std::optional<QString> browseCorrection(const QString& cellText, const QString& correctAnswer)
{
    if (cellText.isEmpty() || cellText == correctAnswer)
        return std::nullopt;
    return correctAnswer;
}

bool browseStepDue(double browsetime, double now, int speedSeconds)
{
    double passed = now - browsetime;
    if (passed < 0)
        passed += kSecondsPerDay;
    return passed > double(speedSeconds);
}

} // namespace exam
