// The main window's costs: its load (bank file to the first question shown), one answer step
// (cell text, check, next move, display of the following question), and the hand-in's sweep over
// a full 100-question sheet with events processed after every cell.
#include "bankgen.h"
#include "core/platform.h"
#include "exam/mainwindow.h"
#include "core/questionbank.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A scripted application folder with the generated bank, for the whole run.
QString benchFolder()
{
    static QTemporaryDir dir;
    static const bool made = testsupport::makeAppFolder(dir.path());
    Q_UNUSED(made);
    platform::testing::setScripted(true);
    platform::testing::setAppFolder(dir.path());
    return dir.path();
}

// What the start-up does at a sign-in: the bank, the range settings, the main window's load.
void loadProgram(core::QuestionBank& bank, exam::MainWindow& form1)
{
    core::loadQuestionBank(bank, form1.paperTable());
    range::readsets(bank, &form1);
    form1.load();
}

struct Window {
    core::QuestionBank bank;
    range::RangeWindow form2{bank};
    exam::MainWindow form1{bank};
    Window()
    {
        form1.setExitHandler([] {});
        loadProgram(bank, form1);
        form1.clockTimer()->stop();
        form1.show();
        QApplication::processEvents();
    }
};

void BM_MainWindowLoad(benchmark::State& state)
{
    benchFolder();
    for (auto _ : state) {
        core::QuestionBank bank;
        range::RangeWindow form2(bank);
        exam::MainWindow form1(bank);
        loadProgram(bank, form1);
        form1.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form1.displayText());
        state.PauseTiming();
        form1.clockTimer()->stop();
        form1.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowLoad)->Unit(benchmark::kMillisecond);

void BM_AnswerStep(benchmark::State& state)
{
    benchFolder();
    Window w;
    int answered = 0;
    for (auto _ : state) {
        if (answered == 99) {
            state.PauseTiming();
            w.form1.chooseSet(0);
            answered = 0;
            state.ResumeTiming();
        }
        w.form1.answer(answered % 3); // study mode: checked, marked when wrong, moved on
        ++answered;
    }
}
BENCHMARK(BM_AnswerStep)->Unit(benchmark::kMicrosecond);

void BM_HandInSweep(benchmark::State& state)
{
    benchFolder();
    Window w;
    for (auto _ : state) {
        state.PauseTiming();
        w.form1.chooseSet(0);
        for (int i = 0; i < 100; ++i)
            w.form1.answer(i % 3);
        QApplication::processEvents();
        state.ResumeTiming();
        w.form1.handIn(); // scripted confirmation: Yes
    }
}
BENCHMARK(BM_HandInSweep)->Unit(benchmark::kMillisecond);

} // namespace
