#include "workbook.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#pragma pop_macro("signals")

#include <QDataStream>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTime>

#include <freexl.h>
#include <pugixml.hpp>
#include <quazip.h>
#include <quazipfile.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace startup {

bool SheetCells::cell(int row, int col, QString* text) const
{
    text->clear();
    if (row < 1 || col < 1)
        return true;
    const size_t index = size_t(row - 1);
    if (index < rows.size()) {
        const QStringList& cells = rows[index];
        if (col <= cells.size())
            *text = cells.at(col - 1);
        return true;
    }
    return whole;
}

QString numberCellText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0");
    // A spreadsheet keeps 15 significant digits of what was typed; the 'e' form rounds to those.
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±xx
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.left(ePos);
    digits.remove(u'.');
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    const int point = exponent + 1; // digits before the decimal point
    QString out;
    if (point >= digits.size())
        out = digits + QString(point - digits.size(), u'0');
    else if (point > 0)
        out = digits.left(point) + u'.' + digits.mid(point);
    else
        out = QStringLiteral("0.") + QString(-point, u'0') + digits;
    return value < 0 ? u'-' + out : out;
}

namespace {

QString dateText(const QDate& d)
{
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

QString timeText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dateSerialText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.99999)
        return numberCellText(serial);
    double whole = std::floor(serial);
    long long seconds = std::llround((serial - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const long long days = static_cast<long long>(whole);
    QString date;
    if (date1904) {
        date = dateText(QDate(1904, 1, 1).addDays(days));
    } else if (days == 60) {
        date = QStringLiteral("1900-2-29"); // the 1900 system's day that never was
    } else {
        // Serials below 60 count from 1899-12-31, those above skip the phantom 29 February 1900.
        date = dateText(days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days));
    }
    if (days == 0 && !date1904)
        return timeText(int(seconds)); // a time of day alone
    if (seconds == 0)
        return date;
    return date + u' ' + timeText(int(seconds));
}

namespace {

// "YYYY-MM-DD" and "HH:MM:SS" as FreeXL gives them, in the forms above.
QString freexlDateText(const char* text, int type)
{
    const QString s = QString::fromUtf8(text);
    QString out;
    if (type == FREEXL_CELL_DATE || type == FREEXL_CELL_DATETIME) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return s;
        out = dateText(d);
        if (type == FREEXL_CELL_DATE)
            return out;
    }
    const QString timePart = type == FREEXL_CELL_TIME ? s : s.mid(11);
    const QTime t = QTime::fromString(timePart.left(8), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        return s;
    const QString time = timeText(t.msecsSinceStartOfDay() / 1000);
    if (type == FREEXL_CELL_TIME)
        return time;
    return t.msecsSinceStartOfDay() == 0 ? out : out + u' ' + time;
}

quint16 le16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Name of the sheet a BIFF workbook opens on: the WINDOW1 record's current tab among the
// BOUNDSHEET records of the workbook globals. Empty when it cannot be told (then the first sheet).
QString biffSelectedSheetName(const QByteArray& nativePath)
{
    static const bool gsfReady = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(gsfReady);
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(nativePath.constData(), &error);
    if (!input) {
        g_clear_error(&error);
        return QString();
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (!ole) {
        g_clear_error(&error);
        return QString();
    }
    GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
    if (!stream)
        stream = gsf_infile_child_by_name(ole, "Book");
    QByteArray globals;
    if (stream) {
        const gsf_off_t size = gsf_input_size(stream);
        if (size > 0 && size < (gsf_off_t(1) << 30)) {
            globals.resize(qsizetype(size));
            if (!gsf_input_read(stream, size_t(size), reinterpret_cast<guint8*>(globals.data())))
                globals.clear();
        }
        g_object_unref(stream);
    }
    g_object_unref(ole);

    QStringList names;
    int currentTab = -1;
    for (qsizetype pos = 0; pos + 4 <= globals.size();) {
        const quint16 type = le16(globals, pos);
        const quint16 length = le16(globals, pos + 2);
        const qsizetype data = pos + 4;
        if (data + length > globals.size())
            break;
        if (type == 0x000A) // EOF of the workbook globals
            break;
        if (type == 0x003D && length >= 12 && currentTab < 0) { // WINDOW1
            currentTab = le16(globals, data + 10);
        } else if (type == 0x0085 && length >= 8) { // BOUNDSHEET
            const int chars = quint8(globals[data + 6]);
            const bool wide = quint8(globals[data + 7]) & 1;
            const qsizetype text = data + 8;
            if (text + chars * (wide ? 2 : 1) <= data + length) {
                if (wide)
                    names.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(globals.constData() + text), chars));
                else
                    names.append(QString::fromLatin1(globals.constData() + text, chars));
            } else {
                names.append(QString());
            }
        }
        pos = data + length;
    }
    return names.value(currentTab);
}

// Reads the sheet in this process. onOpened and onRow, when given, hear of the opening and of each
// row as soon as it is read.
SheetCells readBiffHere(const QString& path, int maxColumns, const std::function<void()>& onOpened = {},
                        const std::function<void(const QStringList&)>& onRow = {})
{
    SheetCells sheet;
    const void* handle = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return sheet;
    }
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, &freexl_close);
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        return sheet;
    unsigned short selected = 0;
    const QString selectedName = biffSelectedSheetName(native);
    for (unsigned short i = 0; !selectedName.isEmpty() && i < sheetCount; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, i, &name) == FREEXL_OK && name && QString::fromUtf8(name) == selectedName) {
            selected = i;
            break;
        }
    }
    if (freexl_select_active_worksheet(handle, selected) != FREEXL_OK)
        return sheet;
    unsigned int rowCount = 0;
    unsigned short colCount = 0;
    if (freexl_worksheet_dimensions(handle, &rowCount, &colCount) != FREEXL_OK)
        return sheet;
    sheet.opened = true;
    if (onOpened)
        onOpened();
    const int cols = std::min<int>(maxColumns, colCount);
    sheet.rows.reserve(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QStringList cells;
        cells.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK)
                return sheet; // the rows before this one stay
            switch (value.type) {
            case FREEXL_CELL_INT:
                cells.append(QString::number(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                cells.append(numberCellText(value.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cells.append(QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells.append(freexlDateText(value.value.text_value, value.type));
                break;
            default:
                cells.append(QString());
                break;
            }
        }
        if (onRow)
            onRow(cells);
        sheet.rows.push_back(std::move(cells));
    }
    sheet.whole = true;
    return sheet;
}

// FreeXL trusts the lengths a BIFF file gives and can read past its buffers on a damaged workbook,
// which would take the whole program down at the sign-in. The read runs in a child process that
// streams what it reads; if the child dies, the rows that came through stay, the read counts as
// broken off, and the program goes on.
constexpr int kBiffReadTimeoutMs = 30000;

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void sendFrame(int fd, char tag, const QByteArray& payload = {})
{
    char header[5] = {tag, 0, 0, 0, 0};
    const quint32 size = quint32(payload.size());
    std::memcpy(header + 1, &size, 4);
    if (writeAll(fd, header, 5))
        writeAll(fd, payload.constData(), size_t(payload.size()));
}

SheetCells readBiff(const QString& path, int maxColumns)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) // no program started meanwhile keeps the pipe open
        return readBiffHere(path, maxColumns);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return readBiffHere(path, maxColumns);
    }
    if (child == 0) {
        ::close(fds[0]);
        const SheetCells sheet = readBiffHere(
            path, maxColumns, [&] { sendFrame(fds[1], 'O'); },
            [&](const QStringList& row) {
                QByteArray bytes;
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out << row;
                sendFrame(fds[1], 'R', bytes);
            });
        if (sheet.whole)
            sendFrame(fds[1], 'W');
        ::_exit(0); // nothing of the parent's (buffers, windows, files) is flushed or closed here
    }
    ::close(fds[1]);

    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    for (;;) {
        const qint64 left = kBiffReadTimeoutMs - clock.elapsed();
        if (left <= 0) {
            ::kill(child, SIGKILL); // a read that never ends is a broken read
            killed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool clean = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;

    SheetCells sheet;
    for (qsizetype pos = 0; pos + 5 <= received.size();) {
        const char tag = received.at(pos);
        quint32 size = 0;
        std::memcpy(&size, received.constData() + pos + 1, 4);
        if (qsizetype(size) > received.size() - pos - 5)
            break; // the child died while writing this frame
        const QByteArray payload = received.mid(pos + 5, qsizetype(size));
        pos += 5 + qsizetype(size);
        if (tag == 'O') {
            sheet.opened = true;
        } else if (tag == 'R') {
            QDataStream in(payload);
            QStringList row;
            in >> row;
            sheet.rows.push_back(std::move(row));
        } else if (tag == 'W') {
            sheet.whole = clean;
        }
    }
    return sheet;
}

// ---- Office Open XML ----

// Element and attribute names without a namespace prefix ("x:row" is "row").
const char* localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* name)
{
    return std::strcmp(localName(node.name()), name) == 0;
}

pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && isNamed(c, name))
            return c;
    }
    return {};
}

pugi::xml_attribute attribute(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), name) == 0)
            return a;
    }
    return {};
}

// All text of the <t> elements under a node, phonetic runs left out.
void collectText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isNamed(c, "t"))
            out += c.text().get();
        else if (!isNamed(c, "rPh"))
            collectText(c, out);
    }
}

struct Entry {
    bool found = false;
    bool whole = false; // read to its end with a good checksum
    QByteArray bytes;
};

Entry readEntry(QuaZip& zip, const QString& name)
{
    Entry entry;
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return entry;
    entry.found = true;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    // A roster part of this size is no roster: refuse it rather than exhaust the memory.
    constexpr qint64 kLargestPart = qint64(256) << 20;
    if (file.usize() > kLargestPart)
        return entry;
    entry.bytes = file.readAll();
    const bool readOk = file.getZipError() == UNZ_OK;
    file.close();
    entry.whole = readOk && file.getZipError() == UNZ_OK && entry.bytes.size() == file.usize();
    return entry;
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A relationship target, relative to the part's folder or absolute from the package root.
QString resolveTarget(const QString& baseFolder, const QString& target)
{
    QString path = target.startsWith(u'/') ? target.mid(1) : baseFolder + target;
    QStringList out;
    for (const QString& part : path.split(u'/')) {
        if (part == QStringLiteral(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (!part.isEmpty() && part != QStringLiteral("."))
            out.append(part);
    }
    return out.join(u'/');
}

struct Relations {
    QHash<QString, QString> byId;
    QHash<QString, QString> byTypeEnd; // last segment of the relationship type -> target
};

Relations readRelations(QuaZip& zip, const QString& partPath)
{
    Relations rels;
    const QString folder = folderOf(partPath);
    const QString relsPath = folder + QStringLiteral("_rels/") + partPath.mid(folder.size()) + QStringLiteral(".rels");
    const Entry entry = readEntry(zip, relsPath);
    pugi::xml_document doc;
    if (!entry.found || !doc.load_buffer(entry.bytes.constData(), size_t(entry.bytes.size())))
        return rels;
    for (pugi::xml_node r = child(doc.document_element(), "Relationship"); r; r = r.next_sibling()) {
        if (!isNamed(r, "Relationship"))
            continue;
        const QString target = resolveTarget(folder, QString::fromUtf8(attribute(r, "Target").value()));
        rels.byId.insert(QString::fromUtf8(attribute(r, "Id").value()), target);
        QString type = QString::fromUtf8(attribute(r, "Type").value());
        rels.byTypeEnd.insert(type.mid(type.lastIndexOf(u'/') + 1), target);
    }
    return rels;
}

// True for number formats that show a date or a time. Quoted text, escaped characters and
// bracketed colours or conditions say nothing; elapsed times ([h], [mm]) do.
bool isDateFormatCode(const QString& code)
{
    QString plain;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (ch == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1).toLower();
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                plain.append(inner.at(0));
            i = close < 0 ? code.size() : close;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else {
            plain.append(ch.toLower());
        }
    }
    if (plain.contains(QStringLiteral("general")))
        return false;
    for (const QChar ch : plain) {
        if (ch == u'y' || ch == u'm' || ch == u'd' || ch == u'h' || ch == u's')
            return true;
    }
    return false;
}

bool isBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

std::vector<bool> readDateStyles(QuaZip& zip, const QString& path)
{
    std::vector<bool> dateStyles;
    if (path.isEmpty())
        return dateStyles;
    const Entry entry = readEntry(zip, path);
    pugi::xml_document doc;
    if (!entry.found || !doc.load_buffer(entry.bytes.constData(), size_t(entry.bytes.size())))
        return dateStyles;
    const pugi::xml_node root = doc.document_element();
    QHash<int, bool> custom;
    for (pugi::xml_node f = child(child(root, "numFmts"), "numFmt"); f; f = f.next_sibling()) {
        if (isNamed(f, "numFmt"))
            custom.insert(attribute(f, "numFmtId").as_int(),
                          isDateFormatCode(QString::fromUtf8(attribute(f, "formatCode").value())));
    }
    for (pugi::xml_node xf = child(child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (!isNamed(xf, "xf"))
            continue;
        const int id = attribute(xf, "numFmtId").as_int();
        dateStyles.push_back(custom.contains(id) ? custom.value(id) : isBuiltinDateFormat(id));
    }
    return dateStyles;
}

// Column number of a cell reference ("C3" is 3); 0 when it has no letters.
int referenceColumn(const char* ref)
{
    int col = 0;
    for (; *ref; ++ref) {
        const char ch = *ref;
        if (ch >= 'A' && ch <= 'Z')
            col = col * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            col = col * 26 + (ch - 'a' + 1);
        else
            break;
        if (col > 16384)
            return 0;
    }
    return col;
}

SheetCells readOpenXml(const QString& path, int maxColumns)
{
    SheetCells sheet;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return sheet;

    QString workbookPath = readRelations(zip, QString()).byTypeEnd.value(QStringLiteral("officeDocument"));
    if (workbookPath.isEmpty())
        workbookPath = QStringLiteral("xl/workbook.xml");
    const Entry workbookEntry = readEntry(zip, workbookPath);
    pugi::xml_document workbook;
    if (!workbookEntry.found
        || !workbook.load_buffer(workbookEntry.bytes.constData(), size_t(workbookEntry.bytes.size())))
        return sheet;
    const pugi::xml_node wbRoot = workbook.document_element();
    const bool date1904 = attribute(child(wbRoot, "workbookPr"), "date1904").as_bool();
    const int activeTab = attribute(child(child(wbRoot, "bookViews"), "workbookView"), "activeTab").as_int(0);
    QStringList sheetIds;
    for (pugi::xml_node s = child(child(wbRoot, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (isNamed(s, "sheet"))
            sheetIds.append(QString::fromUtf8(attribute(s, "id").value()));
    }
    if (sheetIds.isEmpty())
        return sheet;
    const Relations rels = readRelations(zip, workbookPath);
    const QString sheetId = sheetIds.value(activeTab >= 0 && activeTab < sheetIds.size() ? activeTab : 0);
    const QString sheetPath = rels.byId.value(sheetId);
    if (sheetPath.isEmpty())
        return sheet;

    // Shared strings: a damaged table keeps the strings read whole; cells that point past them
    // end the read there.
    std::vector<QString> strings;
    bool stringsWhole = true;
    const QString stringsPath = rels.byTypeEnd.value(QStringLiteral("sharedStrings"));
    if (!stringsPath.isEmpty()) {
        const Entry entry = readEntry(zip, stringsPath);
        pugi::xml_document doc;
        // A string of spaces only is a string of spaces, not nothing.
        const pugi::xml_parse_result parsed = doc.load_buffer(entry.bytes.constData(), size_t(entry.bytes.size()),
                                                              pugi::parse_default | pugi::parse_ws_pcdata_single);
        stringsWhole = entry.found && entry.whole && parsed;
        for (pugi::xml_node si = child(doc.document_element(), "si"); si; si = si.next_sibling()) {
            if (!isNamed(si, "si"))
                continue;
            std::string text;
            collectText(si, text);
            strings.push_back(QString::fromStdString(text));
        }
        if (!stringsWhole && !strings.empty())
            strings.pop_back(); // the last one may be cut short
    }
    const std::vector<bool> dateStyles = readDateStyles(zip, rels.byTypeEnd.value(QStringLiteral("styles")));

    const Entry sheetEntry = readEntry(zip, sheetPath);
    if (!sheetEntry.found)
        return sheet;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(sheetEntry.bytes.constData(), size_t(sheetEntry.bytes.size()),
                        pugi::parse_default | pugi::parse_ws_pcdata_single);
    bool whole = sheetEntry.whole && parsed;
    if (!parsed && !doc.document_element())
        return sheet;
    sheet.opened = true;

    const pugi::xml_node data = child(doc.document_element(), "sheetData");
    int rowNumber = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || !isNamed(row, "row"))
            continue;
        if (!whole && !row.next_sibling())
            break; // the row the damage cut through
        const int r = attribute(row, "r").as_int(rowNumber + 1);
        if (r <= rowNumber || r > 1048576)
            break;
        rowNumber = r;
        QStringList cells;
        int colNumber = 0;
        bool cellFailed = false;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c, "c"))
                continue;
            const pugi::xml_attribute ref = attribute(c, "r");
            const int col = ref ? referenceColumn(ref.value()) : colNumber + 1;
            if (col <= colNumber)
                continue;
            colNumber = col;
            if (col > maxColumns)
                break;
            const char* type = attribute(c, "t").value();
            const char* v = child(c, "v").text().get();
            QString text;
            if (std::strcmp(type, "s") == 0) {
                const size_t index = size_t(std::strtoull(v, nullptr, 10));
                if (*v == '\0' || index >= strings.size()) {
                    cellFailed = true;
                    break;
                }
                text = strings[index];
            } else if (std::strcmp(type, "inlineStr") == 0) {
                std::string s;
                collectText(child(c, "is"), s);
                text = QString::fromStdString(s);
            } else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0) {
                text = QString::fromUtf8(v);
            } else if (std::strcmp(type, "b") == 0) {
                text = std::strcmp(v, "1") == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (std::strcmp(type, "d") == 0) {
                const QString iso = QString::fromUtf8(v);
                const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
                if (dt.isValid())
                    text = dt.time().msecsSinceStartOfDay() == 0
                        ? dateText(dt.date())
                        : dateText(dt.date()) + u' ' + timeText(dt.time().msecsSinceStartOfDay() / 1000);
                else
                    text = iso;
            } else if (*v != '\0') {
                bool ok = false;
                const double number = QByteArray(v).toDouble(&ok);
                const size_t style = size_t(attribute(c, "s").as_uint(0));
                if (!ok)
                    text = QString::fromUtf8(v);
                else if (style < dateStyles.size() && dateStyles[style])
                    text = dateSerialText(number, date1904);
                else
                    text = numberCellText(number);
            }
            while (cells.size() < col - 1)
                cells.append(QString());
            cells.append(text);
        }
        if (cellFailed)
            return sheet; // the rows before this one stay, the sheet is not whole
        while (size_t(rowNumber - 1) > sheet.rows.size())
            sheet.rows.emplace_back();
        sheet.rows.push_back(std::move(cells));
    }
    sheet.whole = whole;
    return sheet;
}

} // namespace

SheetCells readWorkbook(const QString& path, int maxColumns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(8);
    file.close();
    static const char cfb[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray(cfb, 8))
        return readBiff(path, maxColumns);
    if (head.startsWith("PK\x03\x04"))
        return readOpenXml(path, maxColumns);
    return {};
}

} // namespace startup
