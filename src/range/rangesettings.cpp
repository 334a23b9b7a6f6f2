#include "rangesettings.h"

#include "core/fieldreader.h"
#include "core/store.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace range {

const QString kRangeSettingsPath = QStringLiteral("\\docdata\\Tolvane考试范围设置.dat");
const QString kRangeKeptForThisRun = QStringLiteral(
    "本机的考试范围设置只能由管理员保存。\n\n您所作的选题在本次运行中有效，但不会存盘；下次启动时仍按管理员保存的范围出题。");

namespace {

bool isBlankText(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch == u' '; });
}

bool isFieldBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t';
}

// Fields are written bare. Only a text the reader would split, unwrap or trim (a comma, a line
// break, a leading quote, a space or tab at either end) is put in quotes, so every later line
// still lands on its own row and every mark reads back as it was.
QString fieldText(const QString& text)
{
    const bool trimmed = !text.isEmpty() && (isFieldBlank(text.front()) || isFieldBlank(text.back()));
    if (!trimmed && !text.contains(u',') && !text.contains(u'\r') && !text.contains(u'\n') && !text.startsWith(u'"'))
        return text;
    QString inner = text;
    inner.remove(u'"');
    return u'"' + inner + u'"';
}

} // namespace

void selectEverything(core::QuestionBank& bank)
{
    core::GridTable& dctk = bank.dctk();
    for (int r = 1; r < dctk.rows(); ++r)
        dctk.setTextMatrix(r, core::QSelect, core::kSelectMark);
    bank.setSelectedCount(dctk.rows() - 1);
}

void applyRangeSettings(core::QuestionBank& bank, const QByteArray& bytes)
{
    core::GridTable& tatil = bank.tatil();
    core::GridTable& dctk = bank.dctk();
    const int lastQuestion = dctk.rows() - 1;
    const int lastCategory = tatil.rows() - 1;
    core::FieldReader reader(core::decodeText(bytes));
    int c = 0;
    int t = 0;
    long long count = 0;
    QStringList fields;
    while (!reader.atEnd()) {
        // A file that ends inside a line still gives the fields it has; the missing ones are empty.
        if (!reader.readRecord(3, fields)) {
            while (fields.size() < 3)
                fields.append(QString());
        }
        const QString& a = fields[0];
        const QString& b = fields[1];
        const QString& d = fields[2];
        if (a.startsWith(u'C')) {
            // Lines beyond the table's rows have no row to go to.
            if (c + 1 <= lastCategory)
                tatil.setTextMatrix(c + 1, core::CSelect, b);
            ++c;
        } else {
            if (t + 1 <= lastQuestion) {
                const int row = t + 1;
                if (isBlankText(dctk.textMatrix(row, core::QDifficult)))
                    dctk.setTextMatrix(row, core::QDifficult, b);
                dctk.setTextMatrix(row, core::QSelect, d);
                if (!d.isEmpty())
                    ++count;
            }
            ++t;
        }
    }
    bank.setSelectedCount(count);
}

QByteArray rangeSettingsBytes(const core::QuestionBank& bank)
{
    const core::GridTable& tatil = bank.tatil();
    const core::GridTable& dctk = bank.dctk();
    core::LineWriter out;
    for (int j = 1; j < tatil.rows(); ++j)
        out.addLine(u'C' + QString::number(j) + u',' + fieldText(tatil.textMatrix(j, core::CSelect)) + u','
                    + fieldText(tatil.textMatrix(j, core::CCount)));
    for (int j = 1; j < dctk.rows(); ++j)
        out.addLine(u'T' + QString::number(j) + u',' + fieldText(dctk.textMatrix(j, core::QDifficult)) + u','
                    + fieldText(dctk.textMatrix(j, core::QSelect)));
    return out.bytes();
}

RangeRead readRangeSettings(core::QuestionBank& bank)
{
    RangeRead out;
    const core::store::FileBytes file = core::store::readRange();
    if (file.ok && file.exists) {
        applyRangeSettings(bank, file.bytes);
        return out;
    }
    // First run (or a file that cannot be read): every question is selected.
    if (!file.ok) {
        out.ok = false;
        out.warning = QStringLiteral("无法读取考试范围设置文件：\n%1\n\n原因：%2\n\n本次按全部题目选中处理。")
                          .arg(QDir::toNativeSeparators(file.error.path), file.error.reason);
    }
    selectEverything(bank);
    return out;
}

RangeSave writesets(const core::QuestionBank& bank)
{
    RangeSave out;
    const core::store::Result result = core::store::saveRange(rangeSettingsBytes(bank));
    out.ok = result.ok;
    out.denied = !result.ok && result.error.denied;
    if (!result.ok && !out.denied) {
        out.error = result.error.reason;
        out.warning = QStringLiteral("无法保存考试范围设置文件：\n%1\n\n原因：%2\n\n当前的选题在本次运行中仍然有效，但没有存盘。")
                          .arg(QDir::toNativeSeparators(result.error.path), result.error.reason);
    }
    return out;
}

} // namespace range
