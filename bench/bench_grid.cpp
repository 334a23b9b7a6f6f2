// The text grid's cost when a large table is first shown (row heights applied to the view) and
// when it is filled while hidden.
#include "bankgen.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "ui/textgrid.h"
#include "ui/questionviews.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_ShowFilledQuestionTable(benchmark::State& state)
{
    const QString text = core::decodeText(testsupport::generateBank());
    for (auto _ : state) {
        state.PauseTiming();
        core::QuestionBank bank;
        bank.fill(text);
        core::TextGrid dctk;
        dctk.setTable(&bank.dctk());
        core::setupDctkView(dctk);
        dctk.resize(900, 600);
        state.ResumeTiming();
        dctk.show();
        QApplication::processEvents();
        state.PauseTiming();
        dctk.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowFilledQuestionTable)->Unit(benchmark::kMillisecond);

void BM_SetTextMatrixWhileShown(benchmark::State& state)
{
    core::TextGrid g;
    g.setCols(12);
    g.setRows(1103);
    g.resize(900, 600);
    g.show();
    QApplication::processEvents();
    int r = 1;
    for (auto _ : state) {
        g.setTextMatrix(r, 10, QStringLiteral("√"));
        r = r % 1102 + 1;
    }
}
BENCHMARK(BM_SetTextMatrixWhileShown);

} // namespace
