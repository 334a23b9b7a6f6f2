// The Word export: a paper of 100 questions, 20 of them with pictures, and its answer document,
// written to disk by our own document component through the two export procedures; beside it
// LibreOffice writing the same two documents from equivalent HTML files (skipped when soffice is
// not installed); laying out the filled answer sheet as the document window does, and the paper
// on its pages as a PDF as its 另存为PDF does; and the whole export as the user runs it: the main
// window on the shipped bank, its arrangement paper, the button Command5 clicked, the sheet moving
// question by question and the document windows following the typing until both show their
// documents whole.
//
// TOLVANE_BENCH_APP names the application folder for the last (a copy of the staged build/app,
// with the shipped bank, pictures and templates); without it the build's own staged folder is used.
#include "export/documentpages.h"
#include "export/documentrender.h"
#include "export/documentwindow.h"
#include "export/exporthost.h"
#include "export/exportrules.h"
#include "export/wordexport.h"
#include "export/worddocument.h"

#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "exam/mainwindow.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

constexpr int kQuestions = 100;
constexpr int kPictures = 20;

struct Host : wordexport::ExportHost {
    std::vector<wordexport::PaperQuestion> paper;
    bool running = false; // the paper export's flag
    QWidget* dialogParent() override { return nullptr; }
    int questionCount() override { return int(paper.size()); }
    wordexport::PaperQuestion question(int n) override { return paper.at(n - 1); }
    int paperMode() override { return 1; }
    QString setText() override { return QStringLiteral("第01套"); }
    QString vehicleClass() override { return QStringLiteral("C1车型"); }
    QString candidateName() override { return QStringLiteral("Ruvelo"); }
    QString candidateId() override { return QStringLiteral("110101199001011234"); }
    QString scoreText() override { return QStringLiteral("92/100=92%"); }
    QString sheetCellText(int n) override { return n % 12 == 0 ? QStringLiteral("A/B") : QString::number(n); }
    void showSheetQuestion(int) override {}
    bool paperExportRunning() override { return running; }
    void setPaperExportRunning(bool r) override { running = r; }
    void setExportButtonColor(std::uint32_t) override {}
    void setExportButtonCaption(const QString&) override {}
    void processEvents() override {}
};

// An application folder with the two templates and 20 pictures, and a paper over it.
struct Setup {
    QTemporaryDir dir;
    Host host;
    bool ok = true;

    Setup()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("docdata"));
        root.mkpath(QStringLiteral("picdata"));
        root.mkpath(QStringLiteral("out"));
        for (const char* name : {"Tolvane考试题模板.doc", "Tolvane考试答题卡.doc"})
            ok = QFile::copy(QStringLiteral(TOLVANE_TEMPLATE_DIR "/") + QString::fromUtf8(name),
                             root.filePath(QStringLiteral("docdata/") + QString::fromUtf8(name)))
                && ok;
        for (int k = 1; k <= kPictures; ++k) {
            QImage img(240, 160, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(k * 17 % 360, 60, 250));
            QPainter p(&img);
            p.setPen(QPen(Qt::darkBlue, 4));
            p.drawEllipse(20 + k, 20, 200 - 2 * k, 120);
            p.drawLine(0, 160, 240, 0);
            p.end();
            ok = img.save(root.filePath(QStringLiteral("picdata/p%1.png").arg(k)), "PNG") && ok;
        }
        static const QString answers[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (int i = 1; i <= kQuestions; ++i) {
            const bool trueFalse = i % 4 == 0;
            host.paper.push_back({QStringLiteral("机动车在道路上行驶时，遇到第%1种情形应当怎样做？").arg(i),
                                  QStringLiteral("减速慢行，注意观察"), QStringLiteral("加速通过"),
                                  trueFalse ? QString() : QStringLiteral("鸣喇叭示意后通过"),
                                  i % 5 == 0 ? QStringLiteral("p%1.png").arg(i / 5) : QString(), answers[i % 3]});
        }
        platform::testing::setScripted(true);
        platform::testing::setAppFolder(dir.path());
    }

    QString out(const QString& name) const { return dir.filePath(QStringLiteral("out/") + name); }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void exportPaperAndAnswers(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("could not prepare the application folder");
        return;
    }
    wordexport::WordExport exporter(s.host);
    exporter.setViewer([](const std::shared_ptr<wordexport::WordDocument>&) {});
    const QString target = s.out(QStringLiteral("卷.doc"));
    for (auto _ : state) {
        platform::testing::clearShownMessages();
        platform::testing::pushSaveFileName(target); // overwrite and answers: scripted Yes
        exporter.press();
    }
    const QString answers = s.out(QStringLiteral("卷__答案.doc"));
    if (QFileInfo(target).size() < 1000 || QFileInfo(answers).size() < 1000)
        state.SkipWithError("the documents were not written");
    state.counters["paper_bytes"] = double(QFileInfo(target).size());
    state.counters["answer_bytes"] = double(QFileInfo(answers).size());
}
BENCHMARK(exportPaperAndAnswers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two documents as HTML: the paper with its pictures, and the answer key table.
void writeHtml(const Setup& s, const QString& paperPath, const QString& answerPath)
{
    QString paper = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:SimSun\">"
                                   "<h2 align=\"center\">机动车驾驶人科目一考试试卷</h2>"
                                   "<p align=\"center\"><b>试卷编号：3878160416   车型：C1车型</b></p>"
                                   "<p align=\"center\"><b>");
    paper += wordexport::kPaperNote + QStringLiteral("</b></p>");
    for (int i = 1; i <= kQuestions; ++i) {
        const wordexport::PaperQuestion& q = s.host.paper[i - 1];
        const bool picture = !q.picture.isEmpty();
        const QString lines = wordexport::questionText(i, q, picture).toHtmlEscaped().replace(QStringLiteral("\r\n"),
                                                                                               QStringLiteral("<br>"));
        if (picture) {
            // Inline, so LibreOffice embeds the pictures as the component does instead of linking them.
            QFile picture(QDir(s.dir.path()).filePath(QStringLiteral("picdata/") + q.picture));
            picture.open(QIODevice::ReadOnly);
            const QString img = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(picture.readAll().toBase64());
            paper += QStringLiteral("<table border=\"1\"><tr><td>%1</td><td><img src=\"%2\"></td></tr></table><p></p>")
                         .arg(lines, img);
        } else {
            paper += QStringLiteral("<p align=\"justify\">%1</p>").arg(lines);
        }
    }
    paper += QStringLiteral("</body></html>");
    QString sheet = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><h2 align=\"center\">"
                                   "机动车驾驶人科目一考试答题卡</h2><p>姓名：Ruvelo 身份证号：110101199001011234 "
                                   "成绩：92/100=92% 试卷编号：3878160416</p><p>车型：C1车型</p><table border=\"1\">");
    for (int r = 0; r < kQuestions / 5; ++r) {
        sheet += QStringLiteral("<tr>");
        for (int c = 1; c <= 5; ++c) {
            const int q = 5 * r + c;
            sheet += QStringLiteral("<td>%1</td>").arg(wordexport::answerKeyLine(q, s.host.paper[q - 1].answer, QString::number(q)));
        }
        sheet += QStringLiteral("</tr>");
    }
    sheet += QStringLiteral("</table></body></html>");
    for (const auto& [path, html] : {std::pair{paperPath, paper}, std::pair{answerPath, sheet}}) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(html.toUtf8());
    }
}

void libreOfficeFromHtml(benchmark::State& state)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    Setup& s = setup();
    const QString paper = s.out(QStringLiteral("paper.html"));
    const QString answers = s.out(QStringLiteral("answers.html"));
    writeHtml(s, paper, answers);
    QTemporaryDir profile;
    // One run before timing, so the profile is made outside the measurement.
    auto convert = [&] {
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--infilter=HTML (StarWriter)"),
                          QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                          QStringLiteral("--outdir"), s.out(QStringLiteral("lo")), paper, answers});
        return p.waitForFinished(600000) && p.exitCode() == 0;
    };
    if (!convert()) {
        state.SkipWithError("soffice failed");
        return;
    }
    for (auto _ : state) {
        if (!convert())
            state.SkipWithError("soffice failed");
    }
    state.counters["paper_bytes"] = double(QFileInfo(s.out(QStringLiteral("lo/paper.docx"))).size());
}
BENCHMARK(libreOfficeFromHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A document exportPaperAndAnswers wrote; nullptr, the benchmark skipped, when it has not run.
std::shared_ptr<wordexport::WordDocument> exported(benchmark::State& state, const QString& name)
{
    const QString path = setup().out(name);
    if (!QFile::exists(path)) {
        state.SkipWithError("run exportPaperAndAnswers first");
        return nullptr;
    }
    return wordexport::WordDocument::open(path);
}

void layOutFilledAnswerSheet(benchmark::State& state)
{
    const auto doc = exported(state, QStringLiteral("卷__答案.doc"));
    if (!doc)
        return;
    for (auto _ : state) {
        auto laidOut = wordexport::renderDocument(*doc);
        benchmark::DoNotOptimize(laidOut->size());
    }
}
BENCHMARK(layOutFilledAnswerSheet)->Unit(benchmark::kMillisecond);

void paperPagesToPdf(benchmark::State& state)
{
    const auto doc = exported(state, QStringLiteral("卷.doc"));
    if (!doc)
        return;
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const wordexport::PagedDocument paged(*doc);
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setPageLayout(paged.pageLayout());
        if (!paged.print(writer))
            state.SkipWithError("the pages could not be painted");
        pages = paged.pageCount();
        bytes = pdf.size();
    }
    state.counters["pages"] = pages;
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(paperPagesToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void exportThroughMainWindow(benchmark::State& state)
{
    QString folder = qEnvironmentVariable("TOLVANE_BENCH_APP");
    if (folder.isEmpty())
        folder = QStringLiteral(TOLVANE_STAGED_APP);
    if (!QFile::exists(folder + QStringLiteral("/docdata/Tolvane考试题库.dat"))) {
        state.SkipWithError("no staged application folder (build the stage target)");
        return;
    }
    platform::testing::reset();
    platform::testing::setScripted(true);
    platform::testing::setAppFolder(folder);
    QTemporaryDir out;
    core::QuestionBank bank;
    range::RangeWindow form2(bank);
    exam::MainWindow form1(bank);
    form1.setExitHandler([] {});
    core::loadQuestionBank(bank, form1.paperTable());
    range::readsets(bank, &form1);
    form1.load();
    form1.clockTimer()->stop();
    form1.show();
    QApplication::processEvents();
    if (form1.paperMode() != 0)
        form1.paperModeClick(0);
    int pictures = 0;
    for (int i = 1; i <= (form1.paperTable()->rows() - 1); ++i)
        pictures += form1.paperTable()->textMatrix(i, core::QPicture).isEmpty() ? 0 : 1;

    const QString target = out.filePath(QStringLiteral("试卷导出.doc"));
    int pendingAtEnd = 0;
    // One export: Command5 clicked until both windows show their documents whole, which are then
    // closed. Both files are written whole and synced to the disk, so a busy disk shows here.
    auto exportOnce = [&] {
        platform::testing::pushSaveFileName(target); // overwrite and answers: scripted Yes
        QTest::mouseClick(form1.exportButton(), Qt::LeftButton);
        for (;;) {
            const auto windows = wordexport::DocumentWindow::openWindows();
            const bool pending = std::any_of(windows.begin(), windows.end(),
                                             [](wordexport::DocumentWindow* w) { return w->refreshPending(); });
            if (!pending)
                break;
            ++pendingAtEnd;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    auto closeWindows = [] {
        for (wordexport::DocumentWindow* w : wordexport::DocumentWindow::openWindows())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // The program's first export loads what later ones find ready (fonts, templates): it is
    // stated apart, and the timed ones are the exports after it.
    QElapsedTimer first;
    first.start();
    exportOnce();
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    closeWindows();
    pendingAtEnd = 0;
    for (auto _ : state) {
        exportOnce();
        state.PauseTiming();
        closeWindows();
        state.ResumeTiming();
    }
    if (QFileInfo(target).size() < 1000)
        state.SkipWithError("the paper was not written");
    state.counters["questions"] = (form1.paperTable()->rows() - 1);
    state.counters["pictures"] = pictures;
    state.counters["first_export_ms"] = firstMs;
    state.counters["waits_at_end"] = double(pendingAtEnd) / double(state.iterations());
    platform::testing::reset();
}
BENCHMARK(exportThroughMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
