#include "xlsreader.h"

#include "core/helperprocess.h"
#include "helperframe.h"
#include "protocol.h"

#include <QDate>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>

#include <string_view>

namespace startup {

namespace {

// More than any roster sends; a helper that goes on past it is sending garbage.
constexpr qsizetype kLargestStream = qsizetype(256) << 20;

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as the helper passes FreeXL's dates on, in the
// forms of the other cells; a text that is none of these stays as it came.
QString dateItemText(const QString& s, char kind)
{
    QString date;
    if (kind == xlsread::kDate || kind == xlsread::kDateTime) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return s;
        if (kind == xlsread::kDate)
            return dateTimeText(d);
        const QTime t = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? dateTimeText(d, t.msecsSinceStartOfDay() / 1000) : s;
    }
    const QTime t = QTime::fromString(s.left(8), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? timeOfDayText(t.msecsSinceStartOfDay() / 1000) : s;
}

// The cells of one row frame; false when the payload is out of form.
bool decodeRow(std::string_view payload, int maxColumns, QStringList* cells)
{
    helperframe::Reader in(payload);
    while (!in.atEnd()) {
        char kind = 0;
        std::string_view piece;
        if (!in.piece(&kind, &piece) || cells->size() >= maxColumns)
            return false;
        const QByteArray bytes(piece.data(), qsizetype(piece.size()));
        bool ok = true;
        switch (kind) {
        case xlsread::kEmpty:
            ok = bytes.isEmpty();
            cells->append(QString());
            break;
        case xlsread::kInteger: {
            const qlonglong value = bytes.toLongLong(&ok);
            cells->append(QString::number(value));
            break;
        }
        case xlsread::kNumber: {
            const double value = bytes.toDouble(&ok);
            cells->append(numberCellText(value));
            break;
        }
        case xlsread::kText:
        case xlsread::kDate:
        case xlsread::kDateTime:
        case xlsread::kTime: {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(bytes);
            ok = !utf8.hasError();
            cells->append(kind == xlsread::kText ? text : dateItemText(text, kind));
            break;
        }
        default:
            ok = false;
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// The sheet as far as the helper's output holds whole frames in form. It is whole only when the
// helper ended by itself with status 0 and its last frame said so.
SheetCells decodeStream(const QByteArray& output, bool endedWell, int maxColumns)
{
    SheetCells sheet;
    helperframe::Reader in(std::string_view(output.constData(), size_t(output.size())));
    if (!in.expect(xlsread::kHeader))
        return sheet;
    while (!in.atEnd()) {
        char tag = 0;
        std::string_view payload;
        if (!in.frame(&tag, &payload))
            return sheet;
        if (tag == xlsread::kOpened && !sheet.opened && payload.empty()) {
            sheet.opened = true;
        } else if (tag == xlsread::kRow && sheet.opened) {
            QStringList cells;
            if (!decodeRow(payload, maxColumns, &cells))
                return sheet;
            sheet.rows.push_back(std::move(cells));
        } else if (tag == xlsread::kWhole && sheet.opened && payload.empty()) {
            sheet.whole = endedWell && in.atEnd();
            return sheet;
        } else {
            return sheet;
        }
    }
    return sheet;
}

} // namespace

SheetCells decodeXlsReadStream(const QByteArray& output, bool endedWell, int maxColumns)
{
    return decodeStream(output, endedWell, maxColumns);
}

SheetCells readXls(const QString& path, int maxColumns)
{
    const QString helper = QLatin1String(kXlsReadHelper);
    const core::HelperRun run = core::runHelper(core::helperProgram(helper),
                                                {QString::number(maxColumns), QFileInfo(path).absoluteFilePath()},
                                                core::helperTimeoutMs(helper, kXlsReadTimeoutMs), kLargestStream);
    return decodeStream(run.output, run.endedWell, maxColumns);
}

} // namespace startup
