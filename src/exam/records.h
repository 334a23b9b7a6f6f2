#pragma once
// The exam records: the table CKJL that holds one row per hand-in, the records file it is read
// from at start-up and written back to, and the CSV export of that file. Plain functions over the
// table, so the main window only decides when they run and what it tells the user.

#include "core/store.h"
#include "core/textfile.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

namespace core {
class GridTable;
class TextGrid;
}

namespace exam {

constexpr int kRecordColumns = 10;
constexpr std::uint32_t kRecordTextColor = 0x0000FF; // records are shown in red
constexpr std::uint32_t kRecordFixedColor = 0xC0FFFF;

// Header texts and column widths of the table; the trailing spaces only widen the columns.
extern const QString kRecordsFormat;
// The records file, relative to the application folder.
extern const QString kRecordsRelativePath;

// Application folder + "\docdata\Tolvane考试记录.dat".
QString recordsFilePath();

// Columns and header; the table starts with its header row and one empty row, which the first
// append fills.
void setupRecordsTable(core::GridTable& CKJL);
// The records view: fixed first column, colours, widths from the header.
void setupRecordsView(core::TextGrid& view);

extern const QString kDeleteAllQuestion; // "确认要删除全部记录吗？"
extern const QString kDeleteAllTitle; // "提示您慎重操作"

// "Delete all": every cell emptied, header and widths restored, only the header row left.
void clearRecords(core::GridTable& CKJL);

// "Delete the current record": the current row goes, rows below move up and keep their serial
// numbers. The header row is never removed; a lone record leaves only the header row.
void deleteCurrentRecord(core::GridTable& CKJL, int row);

// Fills the table from the records file's bytes (GBK or UTF-8): the first line is skipped whatever
// it holds, records are numbered 1, 2, 3 … by their place in the file, and a record the file ends
// inside is dropped. The table is reduced to its header row first. Returns the records loaded.
int loadRecordsFromBytes(core::GridTable& CKJL, const QByteArray& bytes);

// Reads the records file. When it cannot be read (missing, say) the table is left as it was and
// false is returned; that is not an error to report. The file is never held open afterwards.
bool loadRecords(core::GridTable& CKJL, const QString& path = recordsFilePath());

// One hand-in, as the table stores it.
struct RecordValues {
    QString dateTime; // recordDateTimeText
    QString idCode;
    QString name;
    QString vehicleClass;
    QString score; // percentage + "%"
    QString correct;
    QString answered;
    QString total;
    QString timeUsed; // elapsed-time text h:m:s
};

// The file keeps fields in double quotes with no escape, so a double quote becomes "＂" and a
// line break (CR, LF or CR LF) a space; everything else stays as typed (commas included).
QString recordFieldText(const QString& value);

// Puts the record into the last row when its serial cell is empty, else into a new row; the serial
// number is that row's index. Values pass through recordFieldText. Returns the row written.
int appendRecord(core::GridTable& CKJL, const RecordValues& values);

// The ten texts of a table row (serial first), as the records view shows them.
QStringList recordRowTexts(const core::GridTable& CKJL, int row);

// The whole file: every row from the header on, ten quoted fields separated by commas, GBK, CR LF.
QByteArray recordsFileBytes(const core::GridTable& CKJL);

// Rewrites the records file atomically from the table (the table is never changed). On failure the
// old file stays whole; show recordsSaveFailureText to the user.
core::WriteResult saveRecords(const core::GridTable& CKJL, const QString& path = recordsFilePath());

// Chinese message naming the file and the reason, for a failed save.
QString recordsSaveFailureText(const QString& path, const core::WriteResult& result);
QString recordsSaveFailureText(const core::store::Error& error);

// The ten fields of a row as the records file keeps them (recordFieldText, GBK/GB18030).
QList<QByteArray> recordFieldBytes(const core::GridTable& CKJL, int row);

// What of the table the records file is known to hold: the records loaded from it and those saved
// since. The file is never rewritten from the table (other stations add to it meanwhile); the table's
// changes are sent instead: the records deleted from the table, each by its fields 1 to 9 (serials
// change at every load), and the records added to it. Counted as a multiset, so that two records
// alike in every field stay two.
class SavedRecords {
public:
    void clear() { m_saved.clear(); }
    // Every record of the table is in the file (it was just loaded from it).
    void setTable(const core::GridTable& CKJL);

    // Records of the file the table no longer holds, by fields 1 to 9.
    QList<QList<QByteArray>> deletions(const core::GridTable& CKJL) const;
    // Rows of the table the file does not hold yet, in table order.
    QList<int> additions(const core::GridTable& CKJL) const;

    bool empty() const { return m_saved.isEmpty(); }

    // Sends the table's changes through the store helper: deletions first, then each addition.
    // What went through is counted as saved; on a failure the rest stays for the next time.
    core::store::Result save(const core::GridTable& CKJL);

private:
    struct Entry {
        int count = 0;
        QList<QByteArray> fields; // 1 to 9
    };
    void add(const QList<QByteArray>& fields19, int n);

    QHash<QByteArray, Entry> m_saved;
};

// The general date-and-time text of a record and of the window's date label: year-month-day
// without padding, then H:mm:ss, e.g. "2006-3-5 9:05:03".
QString recordDateTimeText(const QDateTime& when);

// Save-file dialog of the CSV export.
extern const QString kExportDialogTitle; // "请选择导出位置并输入文件名称"
extern const QString kExportFilter; // "“，”分隔的Excel文件(*.CSV)"
// Proposed file name, "Tolvane考试记录" + year-month-day without leading zeros.
QString proposedExportName(const QDate& day);
// A chosen name shorter than 6 characters once trimmed ends the export without effect.
bool exportNameAccepted(const QString& chosen);
extern const QString kExportOverwriteQuestion; // "该文件已经存在,是否覆盖该文件"
// "记录已经导出至：" + the chosen name.
QString exportDoneText(const QString& chosen);
// A failed export: the chosen name and the reason.
QString exportFailureText(const QString& chosen, const core::WriteResult& result);

// The records file as the CSV export writes it: a field that begins with =, +, -, @, a tab or a
// carriage return gets a leading ' so that a spreadsheet takes it as text, never as a formula (an
// ID typed as =HYPERLINK(…)); every other byte stays as it is.
QByteArray guardedCsv(const QByteArray& records);
// Copies the records file, read through the store helper, onto target (guarded as above),
// atomically: a failed copy leaves an existing target whole. Fails (without touching target) when
// the records file cannot be read. Asking before overwriting is the caller's business.
core::WriteResult exportRecords(const QString& target);

// Reads the records through the store helper into the table (administration mode: the helper of
// an installation asks for the code the user signed in with). A missing file leaves the table as
// it was and is no failure.
core::store::Result loadRecordsThroughStore(core::GridTable& CKJL);
// Chinese message for a failed read of the records.
QString recordsReadFailureText(const core::store::Error& error);

} // namespace exam
