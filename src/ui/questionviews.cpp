#include "questionviews.h"

#include "textgrid.h"

#include "core/gridtable.h"
#include "core/questiontables.h"

namespace core {

namespace {
void setupQuestionView(TextGrid& g, int minHeight)
{
    g.setFixedCols(2);
    g.setRowHeightMin(minHeight);
    g.setBackColorFixed(kFixedYellow);
    g.fitColumnsToHeaders();
}
} // namespace

void setupTatilView(TextGrid& tatil)
{
    tatil.setFixedCols(2);
    tatil.setRowHeightMin(400);
    tatil.setBackColorFixed(kFixedYellow);
    tatil.setWordWrap(true);
    tatil.setAllowUserResizing(true);
    tatil.fitColumnsToHeaders();
}

void setupDctkView(TextGrid& dctk)
{
    setupQuestionView(dctk, 400);
    dctk.setWordWrap(true);
    dctk.setAllowUserResizing(true);
    for (int i = 1; i < dctk.rows(); ++i) {
        const GridTable& t = *dctk.table();
        dctk.setRowHeight(i, questionRowHeight(t.textMatrix(i, QText), t.textMatrix(i, QOptionA),
                                               t.textMatrix(i, QOptionB), t.textMatrix(i, QOptionC)));
    }
}

void setupDtk(TextGrid& dtk)
{
    dtk.setCols(10);
    dtk.setRows(11);
    dtk.setFixedCols(0);
    dtk.setRowHeightMin(360);
    dtk.setWordWrap(false);
    dtk.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dtk.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dtk.setAllowUserResizing(false);
    dtk.setSelectionMode(QAbstractItemView::NoSelection);
}

} // namespace core
