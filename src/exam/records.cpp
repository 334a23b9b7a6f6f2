#include "records.h"

#include "core/fieldreader.h"
#include "core/platform.h"
#include "core/textcodec.h"
#include "core/gridtable.h"
#include "ui/textgrid.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace exam {

const QString kRecordsFormat = QStringLiteral(
    "序号|日期及时间          |身份识别代码       |姓名    |类型    |成绩　|做对题数|完成题数|总计题数|所用时间");
const QString kRecordsRelativePath = QStringLiteral("\\docdata\\Tolvane考试记录.dat");
const QString kDeleteAllQuestion = QStringLiteral("确认要删除全部记录吗？");
const QString kDeleteAllTitle = QStringLiteral("提示您慎重操作");
const QString kExportDialogTitle = QStringLiteral("请选择导出位置并输入文件名称");
const QString kExportFilter = QStringLiteral("“，”分隔的Excel文件(*.CSV)");
const QString kExportOverwriteQuestion = QStringLiteral("该文件已经存在,是否覆盖该文件");

QString recordsFilePath()
{
    return platform::appPath(kRecordsRelativePath);
}

void setupRecordsTable(core::GridTable& CKJL)
{
    CKJL.setCols(kRecordColumns);
    CKJL.setRows(2);
    CKJL.setFormatString(kRecordsFormat);
}

void setupRecordsView(core::TextGrid& view)
{
    view.setFixedCols(1);
    view.setBackColorFixed(kRecordFixedColor);
    view.setForeColor(kRecordTextColor);
    view.fitColumnsToHeaders();
}

void clearRecords(core::GridTable& CKJL)
{
    CKJL.clear();
    CKJL.setFormatString(kRecordsFormat);
    CKJL.setRows(1);
}

void deleteCurrentRecord(core::GridTable& CKJL, int row)
{
    // Row 0 is the header: with no record left there is nothing to delete.
    if (CKJL.rows() <= 1 || row < 1)
        return;
    if (row == 1 && CKJL.rows() == 2)
        CKJL.setRows(1);
    else
        CKJL.removeItem(row);
}

int loadRecordsFromBytes(core::GridTable& CKJL, const QByteArray& bytes)
{
    core::FieldReader reader(core::decodeText(bytes));
    reader.readLine(); // the header line, whatever it holds

    std::vector<QStringList> records;
    QStringList fields;
    while (!reader.atEnd()) {
        if (!reader.readRecord(kRecordColumns, fields))
            break; // the file ends inside this record: it is dropped
        fields[0] = QString::number(qsizetype(records.size()) + 1);
        records.push_back(fields);
    }

    CKJL.setRows(1);
    CKJL.setRows(int(records.size()) + 1);
    for (size_t i = 0; i < records.size(); ++i)
        CKJL.setRowTexts(int(i) + 1, 0, records[i]);
    return int(records.size());
}

bool loadRecords(core::GridTable& CKJL, const QString& path)
{
    const core::ReadResult read = core::readWholeFile(path);
    if (!read.ok)
        return false;
    loadRecordsFromBytes(CKJL, read.bytes);
    return true;
}

QString recordFieldText(const QString& value)
{
    const auto unsafe = [](QChar c) { return c == u'"' || c == u'\r' || c == u'\n'; };
    if (std::none_of(value.cbegin(), value.cend(), unsafe))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'"') {
            out += QChar(0xFF02); // ＂
        } else if (c == u'\r') {
            out += u' ';
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

int appendRecord(core::GridTable& CKJL, const RecordValues& v)
{
    int row = CKJL.rows() - 1;
    if (row == 0 || !CKJL.textMatrix(row, 0).isEmpty()) {
        row = CKJL.rows();
        CKJL.setRows(row + 1);
    }
    CKJL.setRowTexts(row, 0,
                     {QString::number(row), recordFieldText(v.dateTime), recordFieldText(v.idCode),
                      recordFieldText(v.name), recordFieldText(v.vehicleClass), recordFieldText(v.score),
                      recordFieldText(v.correct), recordFieldText(v.answered), recordFieldText(v.total),
                      recordFieldText(v.timeUsed)});
    return row;
}

QStringList recordRowTexts(const core::GridTable& CKJL, int row)
{
    QStringList texts;
    for (int c = 0; c < kRecordColumns; ++c)
        texts.append(CKJL.textMatrix(row, c));
    return texts;
}

QByteArray recordsFileBytes(const core::GridTable& CKJL)
{
    const int rows = CKJL.rows();
    QString text;
    text.reserve(qsizetype(rows) * 96);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kRecordColumns; ++c) {
            if (c > 0)
                text += u',';
            text += u'"';
            // Cells filled by other means than appendRecord (a hand-edited file) must not break
            // the quoting either.
            text += recordFieldText(CKJL.textMatrix(r, c));
            text += u'"';
        }
        text += QLatin1String("\r\n");
    }
    return core::encodeGb18030(text);
}

core::WriteResult saveRecords(const core::GridTable& CKJL, const QString& path)
{
    return core::writeFileAtomic(path, recordsFileBytes(CKJL));
}

QString recordsSaveFailureText(const QString& path, const core::WriteResult& result)
{
    return QStringLiteral("考试记录无法保存到文件：\n%1\n%2\n记录仍保留在表中，下次保存时再写入。")
        .arg(QDir::toNativeSeparators(path), result.error);
}

QString recordsSaveFailureText(const core::store::Error& error)
{
    return QStringLiteral("考试记录无法保存到文件：\n%1\n%2\n记录仍保留在表中，下次保存时再写入。")
        .arg(QDir::toNativeSeparators(error.path), error.reason);
}

QList<QByteArray> recordFieldBytes(const core::GridTable& CKJL, int row)
{
    QList<QByteArray> fields;
    fields.reserve(kRecordColumns);
    for (int c = 0; c < kRecordColumns; ++c)
        fields << core::encodeGb18030(recordFieldText(CKJL.textMatrix(row, c)));
    return fields;
}

namespace {

// A record is a row whose serial cell is filled: the table's blank last row is none.
bool isRecord(const core::GridTable& CKJL, int row)
{
    return !CKJL.textMatrix(row, 0).isEmpty();
}

QList<QByteArray> fields19(const core::GridTable& CKJL, int row)
{
    QList<QByteArray> fields = recordFieldBytes(CKJL, row);
    fields.removeFirst();
    return fields;
}

// Fields 1 to 9, each preceded by its length: no two records share a key unless every field agrees.
QByteArray keyOf(const QList<QByteArray>& fields)
{
    QByteArray key;
    for (const QByteArray& f : fields)
        key += QByteArray::number(f.size()) + ':' + f;
    return key;
}

} // namespace

void SavedRecords::add(const QList<QByteArray>& fields, int n)
{
    Entry& e = m_saved[keyOf(fields)];
    if (e.count == 0)
        e.fields = fields;
    e.count += n;
    if (e.count <= 0)
        m_saved.remove(keyOf(fields));
}

void SavedRecords::setTable(const core::GridTable& CKJL)
{
    m_saved.clear();
    for (int r = 1; r < CKJL.rows(); ++r) {
        if (isRecord(CKJL, r))
            add(fields19(CKJL, r), 1);
    }
}

QList<QList<QByteArray>> SavedRecords::deletions(const core::GridTable& CKJL) const
{
    QHash<QByteArray, int> inTable;
    for (int r = 1; r < CKJL.rows(); ++r) {
        if (isRecord(CKJL, r))
            ++inTable[keyOf(fields19(CKJL, r))];
    }
    QList<QList<QByteArray>> out;
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        for (int n = it->count - inTable.value(it.key()); n > 0; --n)
            out << it->fields;
    }
    return out;
}

QList<int> SavedRecords::additions(const core::GridTable& CKJL) const
{
    QHash<QByteArray, int> left;
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        left.insert(it.key(), it->count);
    QList<int> out;
    for (int r = 1; r < CKJL.rows(); ++r) {
        if (!isRecord(CKJL, r))
            continue;
        int& n = left[keyOf(fields19(CKJL, r))];
        if (n > 0)
            --n;
        else
            out << r;
    }
    return out;
}

core::store::Result SavedRecords::save(const core::GridTable& CKJL)
{
    core::store::Result result;
    result.ok = true;
    const QList<QList<QByteArray>> gone = deletions(CKJL);
    if (!gone.isEmpty()) {
        const core::store::Deleted deleted = core::store::deleteRecords(gone);
        if (!deleted.ok)
            return deleted;
        // Records another administrator deleted meanwhile are gone from the file all the same.
        for (const QList<QByteArray>& fields : gone)
            add(fields, -1);
    }
    for (int row : additions(CKJL)) {
        result = core::store::addRecord(recordFieldBytes(CKJL, row));
        if (!result.ok)
            return result;
        add(fields19(CKJL, row), 1);
    }
    return result;
}

QString recordDateTimeText(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString proposedExportName(const QDate& day)
{
    return QStringLiteral("Tolvane考试记录%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

bool exportNameAccepted(const QString& chosen)
{
    return platform::saveNameAccepted(chosen);
}

QString exportDoneText(const QString& chosen)
{
    return QStringLiteral("记录已经导出至：") + chosen;
}

QString exportFailureText(const QString& chosen, const core::WriteResult& result)
{
    return QStringLiteral("记录未能导出至：%1\n%2").arg(chosen, result.error);
}

QByteArray guardedCsv(const QByteArray& records)
{
    // Byte by byte: no trailing byte of a GBK or GB18030 character is a quote, a comma or a line end.
    auto formula = [](char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t'; };
    QByteArray out;
    out.reserve(records.size() + 64);
    bool fieldStart = true;
    bool quoted = false;
    bool quoteOpened = false;
    for (const char c : records) {
        if (quoted) {
            // Inside quotes a carriage return is the field's own, not a line end.
            if (quoteOpened && (formula(c) || c == '\r'))
                out += '\'';
            quoteOpened = false;
            out += c;
            quoted = c != '"';
            continue;
        }
        if (fieldStart && c != ' ') {
            fieldStart = false;
            if (c == '"') {
                quoted = quoteOpened = true;
            } else if (formula(c)) {
                out += '\'';
            }
        }
        out += c;
        if (c == ',' || c == '\n')
            fieldStart = true;
    }
    return out;
}

core::WriteResult exportRecords(const QString& target)
{
    const core::store::FileBytes read = core::store::readRecords();
    if (!read.ok || !read.exists) {
        core::WriteResult r;
        r.error = read.ok ? QStringLiteral("无法读取考试记录文件：%1（文件不存在）").arg(QDir::toNativeSeparators(read.missingPath))
                          : QStringLiteral("无法读取考试记录文件：%1（%2）").arg(QDir::toNativeSeparators(read.error.path), read.error.reason);
        return r;
    }
    return core::writeFileAtomic(target, guardedCsv(read.bytes));
}

core::store::Result loadRecordsThroughStore(core::GridTable& CKJL)
{
    const core::store::FileBytes read = core::store::readRecords();
    if (read.ok && read.exists)
        loadRecordsFromBytes(CKJL, read.bytes);
    return read;
}

QString recordsReadFailureText(const core::store::Error& error)
{
    return QStringLiteral("无法读取考试记录文件：\n%1\n%2").arg(QDir::toNativeSeparators(error.path), error.reason);
}

} // namespace exam
