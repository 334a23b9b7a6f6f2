// Resident memory of the program with every window opened once, through the same start-up the
// executable runs: the splash, the sign-in, the main window (study mode), the range settings
// window, both help files in the help viewer and the Word export's document window. The figures
// are counters in kB read from /proc/self/status: before the start-up (the bare QApplication and
// benchmark library), with every window open, and the peak.
//
// TOLVANE_BENCH_APP names an application folder to run in (a copy of the staged build/app, with
// the shipped bank, pictures, help files and export templates); without it a folder with a
// generated bank is made, which has neither help files nor templates, so the help viewer and the
// document windows stay closed. The label names the windows on screen at the reading.
#include "bankgen.h"
#include "ui/dialogs.h"
#include "exam/mainwindow.h"
#include "helpviewer/helpviewer.h"
#include "range/rangewindow.h"
#include "startup/signinwindow.h"
#include "startup/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A "Vm…:" line of /proc/self/status in kB, or -1 where there is none (not Linux).
double statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

void settle()
{
    // Posted events, deferred deletes and the first paints of the windows just shown.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
    {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The windows on screen, by class: "exam::MainWindow, help::HelpViewer×2, …".
QStringList visibleTopLevels(int* total)
{
    *total = 0;
    QMap<QString, int> counts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow()) {
            ++counts[QString::fromLatin1(w->metaObject()->className())];
            ++*total;
        }
    }
    QStringList names;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        names << (it.value() > 1 ? QStringLiteral("%1×%2").arg(it.key()).arg(it.value()) : it.key());
    return names;
}

void residentMemoryEveryWindowOpen(benchmark::State& state)
{
    QTemporaryDir generated;
    QTemporaryDir output;
    QString folder = qEnvironmentVariable("TOLVANE_BENCH_APP");
    if (folder.isEmpty()) {
        if (!testsupport::makeAppFolder(generated.path())) {
            state.SkipWithError("could not make an application folder");
            return;
        }
        folder = generated.path();
    }
    platform::testing::reset();
    // Message boxes and the save dialog answer from their queues instead of waiting for a user;
    // documents handed to the system are only recorded, and the help files are opened below in
    // the program's own viewer as its document opener does.
    platform::testing::setScripted(true);
    platform::testing::setAppFolder(folder);

    const double before = statusKb("VmRSS");
    std::unique_ptr<startup::Startup> run;
    int helpWindows = 0;
    for (auto _ : state) {
        run = std::make_unique<startup::Startup>();
        run->setStopHandler([](int) {});
        run->start();
        settle();
        run->handOver();
        settle();
        run->form0()->okButton()->click();
        exam::MainWindow* form1 = run->form1();
        if (!form1) {
            state.SkipWithError("the sign-in opened no main window");
            return;
        }
        form1->setExitHandler([] {});
        settle();

        auto button = [form1](const char* name) {
            return form1->findChild<QPushButton*>(QString::fromLatin1(name));
        };
        button("Command1")->click(); // the range settings window
        settle();
        button("Command2")->click(); // help
        button("Command4")->click(); // reference
        for (const QString& path : platform::testing::openedDocuments())
            helpWindows += help::HelpViewer::showFile(path) ? 1 : 0;
        settle();
        // The paper and its answers, each shown in a document window.
        platform::testing::pushSaveFileName(output.filePath(QStringLiteral("试卷.doc")));
        button("Command5")->click();
        settle();
    }
    state.counters["rss_before_kB"] = before;
    state.counters["rss_kB"] = statusKb("VmRSS");
    state.counters["rss_peak_kB"] = statusKb("VmHWM");
    int shown = 0;
    const QStringList windows = visibleTopLevels(&shown);
    state.counters["windows"] = shown;
    state.SetLabel(windows.join(QStringLiteral(", ")).toStdString());
    state.counters["help_windows"] = helpWindows;
    if (!run->form2().isVisible())
        state.SkipWithError("the range settings window did not open");
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
    run.reset();
    platform::testing::reset();
}
BENCHMARK(residentMemoryEveryWindowOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
