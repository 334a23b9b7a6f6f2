/*
 * Turns the room's records into a CSV byte stream, an .xlsx workbook and a printed HTML table. All
 * three are built from one list of rows: the records model's headers, then each record's texts.
 * The two file writers hand their bytes to core::writeFileAtomic. The workbook is first made in a
 * temporary folder and read back, so it can be written the same way.
 */
#include "roomexport.h"

#include "core/textfile.h"
#include "exam/records.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <xlsxwriter.h>

namespace examiner {

namespace {

// The header row comes first, then one row per record in list order. An empty list still yields
// the header row alone, so every export has at least one line.
QList<QStringList> rowsOf(const QList<room::RoomRecord>& records)
{
    QList<QStringList> rows{room::RecordsModel::headers()};
    for (const room::RoomRecord& r : records)
        rows.append(room::RecordsModel::texts(r));
    return rows;
}

} // namespace

QByteArray recordsCsv(const QList<room::RoomRecord>& records)
{
    core::LineWriter writer;
    for (const QStringList& row : rowsOf(records)) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += u',';
            // Every field is quoted, empty ones included. recordFieldText prepares the contents
            // before the quotes go round it.
            line += u'"' + exam::recordFieldText(row.at(c)) + u'"';
        }
        writer.addLine(line);
    }
    // The guard is applied to the whole encoded output, once every line is in the writer.
    return exam::guardedCsv(writer.bytes());
}

core::WriteResult writeRecordsCsv(const QString& path, const QList<room::RoomRecord>& records)
{
    return core::writeFileAtomic(path, recordsCsv(records));
}

core::WriteResult writeRecordsXlsx(const QString& path, const QList<room::RoomRecord>& records)
{
    xlsxwriter::XlsxRows rows;
    // The row is taken by value, so the substitution below changes a copy, not the list rowsOf
    // returned.
    for (QStringList row : rowsOf(records)) {
        // The writer takes a leading '#' for a number cell; a typed one stays text.
        for (QString& text : row) {
            if (text.startsWith(u'#'))
                text[0] = QChar(0xFF03);
        }
        rows.push_back(row);
    }
    // The zip library writes in place: the workbook is made in a folder of our own and then put
    // where the examiner wants it in one step.
    core::WriteResult result;
    // The temporary folder and the workbook in it are removed when dir goes out of scope, after
    // the bytes have been read back.
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("records.xlsx"));
    // An unusable folder and a failed workbook write give the same error. In both cases nothing at
    // path is touched.
    if (!dir.isValid() || !xlsxwriter::writeXlsx(made, rows)) {
        result.error = QStringLiteral("无法生成工作簿。");
        return result;
    }
    const core::ReadResult read = core::readWholeFile(made);
    // A failed read-back passes the reader's own error on, and the target stays untouched.
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    return core::writeFileAtomic(path, read.bytes);
}

void printRecords(QPrinter* printer, const QString& summary, const QList<room::RoomRecord>& records)
{
    const QList<QStringList> rows = rowsOf(records);
    // The summary and every cell are HTML-escaped, so a '<' or '&' in a record prints as written.
    QString html = QStringLiteral("<h3>Tolvane考场记录</h3><p>") + summary.toHtmlEscaped()
        + QStringLiteral("</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    for (int r = 0; r < rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        // Row 0 is the header row from rowsOf, so it alone gets th cells.
        const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
        for (const QString& text : rows.at(r))
            html += u'<' + cell + u'>' + text.toHtmlEscaped() + QStringLiteral("</") + cell + u'>';
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument document;
    document.setHtml(html);
    // QTextDocument::print spreads the table over as many of the printer's pages as it needs.
    document.print(printer);
}

} // namespace examiner
