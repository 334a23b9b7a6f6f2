// Start-up costs: reading a roster workbook of 5,000 candidates into FG (Office Open XML written
// here, and the same sheet as an Excel 97-2003 file, which the helper program reads).
#include "core/gridtable.h"
#include "startup/roster.h"
#include "startup/workbook.h"
#include "xlsxwriter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void readRosterXlsx(benchmark::State& state)
{
    const int candidates = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tolvane备考档案.XLS"));
    if (!xlsxwriter::writeXlsx(path, xlsxwriter::rosterRows(candidates))) {
        state.SkipWithError("could not write the workbook");
        return;
    }
    for (auto _ : state) {
        core::GridTable fg;
        startup::setupFG(fg);
        const bool complete = startup::readRoster(path, fg);
        if (!complete || fg.rows() != candidates + 1)
            state.SkipWithError("roster not read whole");
        benchmark::DoNotOptimize(fg.rows());
    }
}
BENCHMARK(readRosterXlsx)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same rows as a flat OpenDocument spreadsheet, which LibreOffice Calc opens (the bare
// workbook above has no styles part, which Calc refuses).
QByteArray flatSpreadsheet(const xlsxwriter::XlsxRows& rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
                     "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                     "<office:body><office:spreadsheet><table:table table:name=\"考生\">";
    for (const QStringList& row : rows) {
        xml += "<table:table-row>";
        for (const QString& text : row) {
            if (text.isEmpty())
                xml += "<table:table-cell/>";
            else if (text.startsWith(u'#'))
                xml += "<table:table-cell office:value-type=\"float\" office:value=\"" + text.mid(1).toUtf8()
                    + "\"><text:p>" + text.mid(1).toUtf8() + "</text:p></table:table-cell>";
            else
                xml += "<table:table-cell office:value-type=\"string\"><text:p>" + text.toHtmlEscaped().toUtf8()
                    + "</text:p></table:table-cell>";
        }
        xml += "</table:table-row>";
    }
    xml += "</table:table></office:spreadsheet></office:body></office:document>";
    return xml;
}

// The same 5,000 candidates as an Excel 97-2003 workbook, read through the helper program.
// LibreOffice converts them into one (skipped when soffice is not installed); TOLVANE_BENCH_XLS
// names another .xls roster to time instead.
QString xlsRoster(QTemporaryDir& dir, int candidates, QString* error)
{
    const QString given = qEnvironmentVariable("TOLVANE_BENCH_XLS");
    if (!given.isEmpty())
        return given;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *error = QStringLiteral("LibreOffice (soffice) is not installed and TOLVANE_BENCH_XLS is not set");
        return {};
    }
    const QString source = dir.filePath(QStringLiteral("roster.fods"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(flatSpreadsheet(xlsxwriter::rosterRows(candidates))) < 0) {
        *error = QStringLiteral("could not write the spreadsheet");
        return {};
    }
    f.close();
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                      QStringLiteral("--outdir"), dir.path(), source});
    const QString xls = dir.filePath(QStringLiteral("roster.xls"));
    if (!p.waitForFinished(600000) || p.exitCode() != 0 || !QFileInfo::exists(xls)) {
        *error = QStringLiteral("soffice could not convert the workbook (LibreOffice Calc missing?)");
        return {};
    }
    return xls;
}

void readRosterXls(benchmark::State& state)
{
    const int candidates = int(state.range(0));
    QTemporaryDir dir;
    QString error;
    const QString path = xlsRoster(dir, candidates, &error);
    if (path.isEmpty()) {
        static std::string message; // the library keeps the pointer
        message = error.toStdString();
        state.SkipWithError(message.c_str());
        return;
    }
    const bool own = qEnvironmentVariableIsEmpty("TOLVANE_BENCH_XLS");
    for (auto _ : state) {
        core::GridTable fg;
        startup::setupFG(fg);
        const bool complete = startup::readRoster(path, fg);
        if (!complete || (own && fg.rows() != candidates + 1))
            state.SkipWithError("roster not read whole");
        state.counters["rows"] = fg.rows();
    }
}
BENCHMARK(readRosterXls)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime(); // the helper runs apart

} // namespace
