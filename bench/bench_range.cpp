// The range settings window's operations on the full bank, with the window shown (every mark
// written repaints its cell), the paper modes, and the window's first opening.
#include "bankgen.h"
#include "core/questionbank.h"
#include "core/platform.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "ui/textgrid.h"
#include "exam/paper.h"
#include "range/rangeoperations.h"
#include "range/rangewindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString& bankText()
{
    static const QString text = core::decodeText(testsupport::generateBank());
    return text;
}

// A filled window, every question selected, shown once.
core::QuestionBank& filledBank()
{
    static core::QuestionBank bank;
    static const bool filled = [] {
        bank.fill(bankText());
        bank.countcats();
        range::selectAll(bank);
        return true;
    }();
    Q_UNUSED(filled);
    return bank;
}

std::unique_ptr<range::RangeWindow> shownForm()
{
    auto form = std::make_unique<range::RangeWindow>(filledBank());
    form->show();
    QApplication::processEvents();
    return form;
}

void BM_OpenRangeWindowFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<range::RangeWindow>(filledBank());
        state.ResumeTiming();
        form->show();
        QApplication::processEvents();
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRangeWindowFirstTime)->Unit(benchmark::kMillisecond);

void BM_Autocal(benchmark::State& state)
{
    // The rule alone, with no window over the bank.
    core::QuestionBank& bank = filledBank();
    for (auto _ : state)
        range::autocal(bank);
}
BENCHMARK(BM_Autocal)->Unit(benchmark::kMicrosecond);

void BM_SelectAll(benchmark::State& state)
{
    auto form = shownForm();
    for (auto _ : state) {
        form->selectAll();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMicrosecond);

void BM_Invert(benchmark::State& state)
{
    auto form = shownForm();
    for (auto _ : state) {
        form->invertSelection();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMicrosecond);

// The search text is nowhere in the bank: every row from the second to the last is joined and
// compared.
void BM_SearchToEndOfBank(benchmark::State& state)
{
    auto form = shownForm();
    form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("找不到的文字xyz"));
    for (auto _ : state) {
        form->dctk()->setRow(1);
        form->search();
    }
}
BENCHMARK(BM_SearchToEndOfBank)->Unit(benchmark::kMicrosecond);

void BM_Paper(benchmark::State& state)
{
    platform::testing::setScripted(true);
    core::QuestionBank bank;
    core::GridTable& dctk = bank.dctk();
    core::GridTable oktk;
    core::setupPaperTable(oktk);
    bank.fill(bankText());
    for (int r = 1; r < dctk.rows(); ++r)
        dctk.setTextMatrix(r, core::QSelect, core::kSelectMark);
    const int mode = int(state.range(0));
    for (auto _ : state) {
        switch (mode) {
        case 0: exam::makepaper(1, false, 1102, dctk, oktk); break; // arrangement, set 1
        case 1: exam::makepaper(-1, false, 1102, dctk, oktk); break; // random
        case 2: exam::makepaper(12, true, 1102, dctk, oktk); break; // sequential, last set
        case 3: exam::makeDifficultPaper(dctk, oktk); break;
        }
        benchmark::DoNotOptimize(oktk.rows());
    }
    state.SetLabel(QStringList{"arrangement", "random", "sequential", "difficult"}[mode].toStdString());
}
BENCHMARK(BM_Paper)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
