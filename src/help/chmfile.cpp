#include "chmfile.h"

#include "core/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <chm_lib.h>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace help {

namespace {

// Limits that no real help file reaches; a file that claims more is taken as damaged.
constexpr quint64 kMaxEntrySize = 64ull * 1024 * 1024;
constexpr quint64 kMaxTotalSize = 256ull * 1024 * 1024;
constexpr int kMaxEntries = 100000;
constexpr int kMaxDepth = 64;
constexpr int kChildTimeoutMs = 30000;

QString cannotRead(const QString& path)
{
    return QStringLiteral("无法读取帮助文件“%1”：文件已损坏，或不是帮助文件。").arg(QFileInfo(path).fileName());
}

// --- Sitemap markup ---------------------------------------------------------------------------

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out += c;
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 10) {
            out += c;
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        QString rep;
        if (name == QLatin1String("amp"))
            rep = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            rep = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            rep = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            rep = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            rep = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            rep = QStringLiteral(" ");
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                         : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                rep = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        }
        if (rep.isNull()) {
            out += c;
            continue;
        }
        out += rep;
        i = semi;
    }
    return out;
}

// The value of attribute `name` inside the text of one tag.
QString attribute(QStringView tag, QLatin1StringView name)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = tag.indexOf(name, from, Qt::CaseInsensitive);
        if (at < 0)
            return {};
        from = at + name.size();
        const bool startOk = at == 0 || tag.at(at - 1).isSpace();
        qsizetype p = from;
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (!startOk || p >= tag.size() || tag.at(p) != u'=')
            continue;
        ++p;
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (p >= tag.size())
            return {};
        const QChar quote = tag.at(p);
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = tag.indexOf(quote, p + 1);
            return decodeEntities((end < 0 ? tag.mid(p + 1) : tag.mid(p + 1, end - p - 1)).toString());
        }
        qsizetype end = p;
        while (end < tag.size() && !tag.at(end).isSpace() && tag.at(end) != u'>')
            ++end;
        return decodeEntities(tag.mid(p, end - p).toString());
    }
}

bool tagIs(QStringView tag, QLatin1StringView name)
{
    if (!tag.startsWith(name, Qt::CaseInsensitive))
        return false;
    return tag.size() == name.size() || tag.at(name.size()).isSpace() || tag.at(name.size()) == u'/'
        || tag.at(name.size()) == u'>';
}

} // namespace

std::vector<ChmTopic> parseSitemap(const QString& text)
{
    std::vector<ChmTopic> root;
    // Lists from the root down to the one being filled; each deeper list is the children of the
    // last entry of the list above it.
    std::vector<std::vector<ChmTopic>*> lists{&root};
    // One flag per open <UL>: whether it opened a deeper list (false past the depth limit or with
    // no entry to hang under, when its entries stay in the list above).
    std::vector<bool> levels;
    bool inObject = false;
    ChmTopic pending;
    bool pendingHasName = false;

    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0)
            break;
        qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            close = text.size();
        QStringView tag = QStringView(text).mid(open + 1, close - open - 1).trimmed();
        pos = close + 1;
        if (tag.startsWith(QLatin1String("!--"))) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), open + 4);
            pos = end < 0 ? text.size() : end + 3;
            continue;
        }
        if (tagIs(tag, QLatin1StringView("ul"))) {
            std::vector<ChmTopic>* top = lists.back();
            const bool deeper = int(lists.size()) < kMaxDepth && !top->empty();
            if (deeper)
                lists.push_back(&top->back().children);
            levels.push_back(deeper);
        } else if (tagIs(tag, QLatin1StringView("/ul"))) {
            if (!levels.empty()) {
                if (levels.back() && lists.size() > 1)
                    lists.pop_back();
                levels.pop_back();
            }
        } else if (tagIs(tag, QLatin1StringView("object"))) {
            inObject = true;
            pending = ChmTopic();
            pendingHasName = false;
        } else if (tagIs(tag, QLatin1StringView("param")) && inObject) {
            const QString name = attribute(tag, QLatin1StringView("name"));
            const QString value = attribute(tag, QLatin1StringView("value"));
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && !pendingHasName) {
                pending.name = value.trimmed();
                pendingHasName = true;
            } else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 && pending.local.isEmpty()) {
                pending.local = value.trimmed();
            }
        } else if (tagIs(tag, QLatin1StringView("/object")) && inObject) {
            inObject = false;
            if (pendingHasName || !pending.local.isEmpty())
                lists.back()->push_back(std::move(pending));
            pending = ChmTopic();
        }
    }
    return root;
}

QString plainTextOfHtml(const QString& html)
{
    static const QRegularExpression blocks(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression comments(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(comments);
    text.remove(blocks);
    text.replace(tags, QStringLiteral(" "));
    return decodeEntities(text).simplified();
}

QString declaredCharset(const QByteArray& html)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(html.left(2048));
    const QRegularExpressionMatch m = re.match(head);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString decodeCodePage(const QByteArray& bytes, int codePage)
{
    switch (codePage) {
    case 936:
    case 54936:
        return core::decodeGbk(bytes);
    case 65001:
        return QString::fromUtf8(bytes);
    case 1252:
    case 28591:
        break;
    default: {
        const QByteArray name = codePage == 950   ? QByteArrayLiteral("Big5")
                                : codePage == 932 ? QByteArrayLiteral("Shift_JIS")
                                : codePage == 949 ? QByteArrayLiteral("EUC-KR")
                                                  : "windows-" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        break;
    }
    }
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F, which help text rarely uses.
    QStringDecoder w1252("windows-1252");
    if (w1252.isValid())
        return w1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

int codePageOfLcid(quint32 lcid)
{
    const quint32 lang = lcid & 0xFFFF;
    switch (lang) {
    case 0x0804: // Chinese (PRC)
    case 0x1004: // Chinese (Singapore)
        return 936;
    case 0x0404: // Chinese (Taiwan)
    case 0x0C04: // Chinese (Hong Kong)
    case 0x1404: // Chinese (Macao)
        return 950;
    case 0x0411:
        return 932;
    case 0x0412:
        return 949;
    default:
        break;
    }
    switch (lang & 0x3FF) { // primary language
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x24:
        return 1250; // Central European
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F:
        return 1251; // Cyrillic
    case 0x08:
        return 1253;
    case 0x1F:
        return 1254;
    case 0x0D:
        return 1255;
    case 0x01:
        return 1256;
    case 0x25: case 0x26: case 0x27:
        return 1257;
    case 0x2A:
        return 1258;
    case 0x1E:
        return 874;
    default:
        return 1252;
    }
}

// --- Reading through chmlib -------------------------------------------------------------------

namespace {

struct Enumerated {
    std::vector<chmUnitInfo> units;
    bool tooMany = false;
};

int collectUnit(chmFile*, chmUnitInfo* ui, void* context)
{
    auto* e = static_cast<Enumerated*>(context);
    if (int(e->units.size()) >= kMaxEntries) {
        e->tooMany = true;
        return CHM_ENUMERATOR_SUCCESS;
    }
    ui->path[CHM_MAX_PATHLEN] = '\0';
    const size_t len = std::strlen(ui->path);
    if (len == 0 || ui->path[len - 1] == '/')
        return CHM_ENUMERATOR_CONTINUE; // a folder
    if (std::strncmp(ui->path, "::", 2) == 0)
        return CHM_ENUMERATOR_CONTINUE; // the container's own storage
    e->units.push_back(*ui);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

namespace {

// chmlib sizes its decompression buffers, and divides, by the compressed section's reset table
// and control data as the file gives them; a damaged file can ask for gigabytes or a division by
// zero inside chm_open. Both entries lie in the uncompressed section and are checked here first.
bool compressionParametersSane(bool hasReset, const QByteArray& reset, bool hasControl, const QByteArray& control)
{
    auto u32 = [](const QByteArray& b, int at) -> quint64 {
        const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
        return quint64(p[0]) | quint64(p[1]) << 8 | quint64(p[2]) << 16 | quint64(p[3]) << 24;
    };
    if (!hasReset && !hasControl)
        return true; // nothing compressed
    if (!hasReset || !hasControl || reset.size() < 40 || control.size() < 24)
        return false;
    const quint64 blockLength = u32(reset, 32) | u32(reset, 36) << 32;
    if (blockLength == 0 || blockLength > (1u << 20))
        return false;
    // chmlib reads each compressed block into a buffer of the block length + 6144 bytes; the
    // table of block starts must not make a block longer than that.
    const quint64 blockCount = u32(reset, 4);
    const quint64 tableOffset = u32(reset, 12);
    const quint64 compressedLength = u32(reset, 24) | u32(reset, 28) << 32;
    if (tableOffset > quint64(reset.size()) || blockCount > (quint64(reset.size()) - tableOffset) / 8)
        return false;
    for (quint64 i = 0; i < blockCount; ++i) {
        const qsizetype at = qsizetype(tableOffset + 8 * i);
        const quint64 start = u32(reset, int(at)) | u32(reset, int(at + 4)) << 32;
        quint64 next = compressedLength;
        if (i + 1 < blockCount) {
            const qsizetype nextAt = at + 8;
            next = u32(reset, int(nextAt)) | u32(reset, int(nextAt + 4)) << 32;
        }
        if (next < start || next - start > blockLength + 6144)
            return false;
    }
    if (control.mid(4, 4) != "LZXC")
        return false;
    const quint64 version = u32(control, 8);
    quint64 resetInterval = u32(control, 12);
    quint64 windowSize = u32(control, 16);
    if (version == 2) {
        resetInterval *= 0x8000;
        windowSize *= 0x8000;
    }
    const bool powerOfTwo = windowSize != 0 && (windowSize & (windowSize - 1)) == 0;
    const quint64 windowsPerReset = u32(control, 20);
    if (!powerOfTwo || windowSize < (1u << 15) || windowSize > (1u << 21) || resetInterval > (1u << 24)
        || windowsPerReset == 0 || windowsPerReset > (1u << 16))
        return false;
    // chmlib takes the remainder of block numbers by this count.
    return resetInterval / (windowSize / 2) * windowsPerReset >= 1;
}

} // namespace

namespace {

quint64 le(const QByteArray& b, qsizetype at, int bytes)
{
    if (at < 0 || at + bytes > b.size())
        return 0;
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

// An ENCINT: 7 bits a byte, most significant first, the high bit set on all but the last.
bool encint(const QByteArray& chunk, qsizetype& pos, qsizetype end, quint64* value)
{
    *value = 0;
    for (int i = 0; i < 9 && pos < end; ++i) {
        const uchar b = uchar(chunk[pos++]);
        *value = (*value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

} // namespace

bool chmHeaderSane(const QString& path)
{
    if (!QFileInfo(path).isFile()) // a pipe or device would block or never end
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const quint64 fileSize = quint64(f.size());
    const QByteArray head = f.read(0x60);
    if (head.size() < 0x58 || !head.startsWith("ITSF"))
        return false;
    const quint64 version = le(head, 4, 4);
    const quint64 headerLength = le(head, 8, 4);
    if ((version != 2 && version != 3) || headerLength < 0x58 || headerLength > fileSize)
        return false;
    const quint64 dirOffset = le(head, 0x48, 8);
    const quint64 dirLength = le(head, 0x50, 8);
    if (dirLength < 0x54 || dirLength > kMaxEntrySize || dirOffset > fileSize || dirLength > fileSize - dirOffset)
        return false;
    const quint64 contentOffset = version == 3 && head.size() >= 0x60 ? le(head, 0x58, 8) : dirOffset + dirLength;
    if (contentOffset > fileSize)
        return false;
    f.seek(qint64(dirOffset));
    const QByteArray dir = f.read(qint64(dirLength));
    if (quint64(dir.size()) != dirLength || !dir.startsWith("ITSP"))
        return false;
    const quint64 itspLength = le(dir, 8, 4);
    const quint64 chunkSize = le(dir, 16, 4);
    const qint32 root = qint32(le(dir, 28, 4));
    const qint32 first = qint32(le(dir, 32, 4));
    const qint32 chunks = qint32(le(dir, 44, 4));
    if (itspLength != 0x54 || chunkSize < 64 || chunkSize > 65536 || (chunkSize & (chunkSize - 1)) != 0)
        return false;
    if (chunks <= 0 || quint64(chunks) * chunkSize + itspLength > dirLength)
        return false;
    if (first < 0 || first >= chunks || root < -1 || root >= chunks)
        return false;
    auto chunkAt = [&](qint32 i) { return dir.mid(qsizetype(itspLength + quint64(i) * chunkSize), qsizetype(chunkSize)); };
    // The listing chunks form one chain from the first, without loops.
    static const QByteArray kControlData = QByteArrayLiteral("::DataSpace/Storage/MSCompressed/ControlData").toLower();
    static const QByteArray kResetTable = QByteArrayLiteral(
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable").toLower();
    std::vector<bool> seen(size_t(chunks), false);
    for (qint32 c = first; c != -1;) {
        if (c < 0 || c >= chunks || seen[size_t(c)])
            return false;
        seen[size_t(c)] = true;
        const QByteArray chunk = chunkAt(c);
        if (!chunk.startsWith("PMGL") || le(chunk, 4, 4) > chunkSize - 20)
            return false;
        c = qint32(le(chunk, 16, 4));
    }
    // chmlib finds its entries through the index and compares names without regard to case, so
    // every listing chunk is searched the same way; each copy of the two entries must pass.
    QList<QByteArray> controls, resets;
    for (qint32 c = 0; c < chunks; ++c) {
        const QByteArray chunk = chunkAt(c);
        if (!chunk.startsWith("PMGL") || le(chunk, 4, 4) > chunkSize - 20)
            continue;
        // Scanned as chmlib scans it: entries start before the end of the used space, may be empty
        // and may run past it; one that runs past the chunk would take chmlib out of its buffer.
        const qsizetype used = qsizetype(chunkSize - le(chunk, 4, 4));
        const qsizetype limit = qsizetype(chunkSize);
        qsizetype pos = 20;
        while (pos < used) {
            quint64 nameLength = 0, section = 0, offset = 0, length = 0;
            if (!encint(chunk, pos, limit, &nameLength) || nameLength > quint64(limit - pos))
                return false;
            if (nameLength > CHM_MAX_PATHLEN)
                break; // chmlib stops looking in this chunk
            const QByteArray name = chunk.mid(pos, qsizetype(nameLength)).toLower();
            pos += qsizetype(nameLength);
            if (!encint(chunk, pos, limit, &section) || !encint(chunk, pos, limit, &offset) || !encint(chunk, pos, limit, &length))
                return false;
            const bool isControl = name == kControlData;
            if (!isControl && name != kResetTable)
                continue;
            const quint64 cap = isControl ? 4096 : kMaxEntrySize;
            if (section != 0 || offset > fileSize || length > cap || contentOffset + offset + length > fileSize)
                return false;
            f.seek(qint64(contentOffset + offset));
            (isControl ? controls : resets).append(f.read(qint64(length)));
        }
    }
    if (controls.isEmpty() != resets.isEmpty())
        return false;
    for (const QByteArray& control : controls) {
        for (const QByteArray& reset : resets) {
            if (!compressionParametersSane(true, reset, true, control))
                return false;
        }
    }
    // The index chunks lead from the root down without loops: 0 unvisited, 1 on the path, 2 done.
    if (root >= 0) {
        std::vector<int> state(size_t(chunks), 0);
        std::vector<std::pair<qint32, std::vector<qint32>>> stack;
        auto children = [&](qint32 c, std::vector<qint32>* out) {
            const QByteArray chunk = chunkAt(c);
            if (chunk.startsWith("PMGL"))
                return true;
            if (!chunk.startsWith("PMGI"))
                return false;
            const quint64 freeSpace = le(chunk, 4, 4);
            if (freeSpace > chunkSize - 8)
                return false;
            const qsizetype end = qsizetype(chunkSize - freeSpace);
            qsizetype pos = 8;
            while (pos < end) {
                quint64 nameLength = 0, child = 0;
                if (!encint(chunk, pos, end, &nameLength) || nameLength > quint64(end - pos))
                    return false;
                pos += qsizetype(nameLength);
                if (!encint(chunk, pos, end, &child) || child >= quint64(chunks))
                    return false;
                out->push_back(qint32(child));
            }
            return true;
        };
        std::vector<qint32> rootChildren;
        if (!children(root, &rootChildren))
            return false;
        state[size_t(root)] = 1;
        stack.push_back({root, std::move(rootChildren)});
        while (!stack.empty()) {
            auto& [node, pending] = stack.back();
            if (pending.empty()) {
                state[size_t(node)] = 2;
                stack.pop_back();
                continue;
            }
            const qint32 next = pending.back();
            pending.pop_back();
            if (state[size_t(next)] == 1)
                return false; // a loop
            if (state[size_t(next)] == 2)
                continue;
            std::vector<qint32> grand;
            if (!children(next, &grand))
                return false;
            state[size_t(next)] = 1;
            stack.push_back({next, std::move(grand)});
        }
    }
    return true;
}

QStringList chmDirectoryNames(const QString& path)
{
    QStringList names;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return names;
    const QByteArray head = f.read(0x60);
    if (head.size() < 0x58 || !head.startsWith("ITSF"))
        return names;
    auto u32 = [](const QByteArray& b, qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > b.size())
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    };
    const quint64 dirOffset = u32(head, 0x48) | quint64(u32(head, 0x4C)) << 32;
    const quint64 dirLength = u32(head, 0x50) | quint64(u32(head, 0x54)) << 32;
    if (dirOffset >= quint64(f.size()) || dirLength < 0x54 || dirLength > kMaxEntrySize)
        return names;
    f.seek(qint64(dirOffset));
    const QByteArray dir = f.read(qint64(dirLength));
    if (dir.size() < 0x54 || !dir.startsWith("ITSP"))
        return names;
    const quint32 headerLength = u32(dir, 8);
    const quint32 chunkSize = u32(dir, 16);
    const quint32 chunks = u32(dir, 44);
    if (headerLength < 0x54 || chunkSize < 32 || chunkSize > 65536 || chunks > 1000000)
        return names;
    for (quint32 c = 0; c < chunks; ++c) {
        const quint64 start = quint64(headerLength) + quint64(c) * chunkSize;
        if (start + chunkSize > quint64(dir.size()))
            break;
        const QByteArray chunk = dir.mid(qsizetype(start), qsizetype(chunkSize));
        if (!chunk.startsWith("PMGL"))
            continue;
        const quint32 freeSpace = u32(chunk, 4);
        if (freeSpace > chunkSize - 20)
            continue;
        const qsizetype end = qsizetype(chunkSize - freeSpace);
        qsizetype pos = 20;
        auto encint = [&](quint64* value) {
            *value = 0;
            for (int i = 0; i < 9 && pos < end; ++i) {
                const uchar b = uchar(chunk[pos++]);
                *value = (*value << 7) | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            return false;
        };
        while (pos < end && int(names.size()) < kMaxEntries) {
            quint64 nameLength = 0, section = 0, offset = 0, length = 0;
            if (!encint(&nameLength) || nameLength == 0 || nameLength > quint64(end - pos))
                break;
            const QByteArray name = chunk.mid(pos, qsizetype(nameLength));
            pos += qsizetype(nameLength);
            if (!encint(&section) || !encint(&offset) || !encint(&length))
                break;
            if (!name.endsWith('/') && !name.startsWith("::") && !name.contains('\0'))
                names.append(QString::fromUtf8(name));
        }
    }
    return names;
}

bool readChmEntries(const QString& path, QHash<QString, QByteArray>* entries)
{
    entries->clear();
    if (!chmHeaderSane(path))
        return false;
    const QByteArray local = QFile::encodeName(path);
    chmFile* file = chm_open(local.constData());
    if (!file)
        return false;
    Enumerated found;
    chm_enumerate(file, CHM_ENUMERATE_ALL, collectUnit, &found);
    // chmlib lists the directory from the first listing chunk the header names; some compilers
    // name the wrong one, so the chunks are also walked here and every name is looked up.
    QSet<QByteArray> known;
    for (const chmUnitInfo& ui : found.units)
        known.insert(QByteArray(ui.path));
    for (const QString& name : chmDirectoryNames(path)) {
        const QByteArray utf8 = name.toUtf8();
        if (known.contains(utf8) || utf8.size() > CHM_MAX_PATHLEN || int(found.units.size()) >= kMaxEntries)
            continue;
        chmUnitInfo ui{};
        if (chm_resolve_object(file, utf8.constData(), &ui) == CHM_RESOLVE_SUCCESS) {
            ui.path[CHM_MAX_PATHLEN] = '\0';
            known.insert(utf8);
            found.units.push_back(ui);
        }
    }
    bool ok = !found.tooMany;
    quint64 total = 0;
    for (chmUnitInfo& ui : found.units) {
        if (!ok)
            break;
        if (ui.length > kMaxEntrySize || total + ui.length > kMaxTotalSize) {
            ok = false;
            break;
        }
        QByteArray bytes(qsizetype(ui.length), Qt::Uninitialized);
        if (ui.length > 0) {
            const LONGINT64 got = chm_retrieve_object(file, &ui, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                                      LONGINT64(ui.length));
            if (got != LONGINT64(ui.length)) {
                ok = false;
                break;
            }
        }
        total += ui.length;
        entries->insert(QString::fromUtf8(ui.path), bytes);
    }
    chm_close(file);
    if (!ok)
        entries->clear();
    return ok;
}

#ifdef Q_OS_UNIX
namespace {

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

void appendNumber(QByteArray& out, quint64 value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool takeNumber(const QByteArray& in, qsizetype& pos, quint64* value)
{
    if (in.size() - pos < qsizetype(sizeof *value))
        return false;
    std::memcpy(value, in.constData() + pos, sizeof *value);
    pos += sizeof *value;
    return true;
}

qint64 nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs readChmEntries in a child process. The child sends each entry as its path length, path,
// data length and data, then "END"; anything else (a crash, a hang, a short stream) is a failure.
bool readChmEntriesIsolated(const QString& path, QHash<QString, QByteArray>* entries)
{
    entries->clear();
    int fds[2];
    if (::pipe(fds) != 0)
        return readChmEntries(path, entries);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return readChmEntries(path, entries);
    }
    if (child == 0) {
        ::close(fds[0]);
        QHash<QString, QByteArray> read;
        bool ok = readChmEntries(path, &read);
        for (auto it = read.cbegin(); ok && it != read.cend(); ++it) {
            QByteArray frame;
            const QByteArray name = it.key().toUtf8();
            appendNumber(frame, quint64(name.size()));
            frame += name;
            appendNumber(frame, quint64(it.value().size()));
            ok = writeAll(fds[1], frame.constData(), size_t(frame.size()))
                && writeAll(fds[1], it.value().constData(), size_t(it.value().size()));
        }
        if (ok)
            writeAll(fds[1], "END", 3);
        ::close(fds[1]);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray stream;
    bool broken = false;
    const qint64 deadline = nowMs() + kChildTimeoutMs;
    char buffer[65536];
    while (true) {
        const qint64 left = deadline - nowMs();
        if (left <= 0) {
            broken = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            broken = true;
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        stream.append(buffer, n);
        if (quint64(stream.size()) > kMaxTotalSize + quint64(kMaxEntries) * (CHM_MAX_PATHLEN + 16)) {
            broken = true;
            break;
        }
    }
    ::close(fds[0]);
    if (broken)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (broken || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !stream.endsWith("END"))
        return false;
    qsizetype pos = 0;
    const qsizetype end = stream.size() - 3;
    while (pos < end) {
        quint64 nameSize = 0;
        quint64 dataSize = 0;
        if (!takeNumber(stream, pos, &nameSize) || nameSize > quint64(end - pos))
            return false;
        const QString name = QString::fromUtf8(stream.constData() + pos, qsizetype(nameSize));
        pos += qsizetype(nameSize);
        if (!takeNumber(stream, pos, &dataSize) || dataSize > quint64(end - pos))
            return false;
        entries->insert(name, stream.mid(pos, qsizetype(dataSize)));
        pos += qsizetype(dataSize);
    }
    return true;
}

} // namespace
#endif

// --- ChmFile ----------------------------------------------------------------------------------

bool ChmFile::open(const QString& path, Isolation isolation)
{
    *this = ChmFile();
    m_fileName = path;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        m_error = QStringLiteral("找不到帮助文件“%1”。").arg(info.fileName());
        return false;
    }
    QHash<QString, QByteArray> entries;
    bool ok = false;
#ifdef Q_OS_UNIX
    ok = isolation == Isolation::ChildProcess ? readChmEntriesIsolated(path, &entries) : readChmEntries(path, &entries);
#else
    Q_UNUSED(isolation);
    ok = readChmEntries(path, &entries);
#endif
    if (!ok || entries.isEmpty()) {
        m_error = cannotRead(path);
        return false;
    }
    load(entries);
    m_fileName = path;
    return true;
}

void ChmFile::load(const QHash<QString, QByteArray>& entries)
{
    const QString keepName = m_fileName;
    *this = ChmFile();
    m_fileName = keepName;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString stored = normalizePath(it.key());
        m_paths.insert(stored.toLower(), stored);
        m_data.insert(stored, it.value());
    }
    parseSystem();
    m_open = true;
}

QString ChmFile::normalizePath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part);
    }
    return u'/' + out.join(u'/');
}

QString ChmFile::key(const QString& path) const
{
    return m_paths.value(normalizePath(path).toLower());
}

QStringList ChmFile::entries() const
{
    QStringList list = m_data.keys();
    list.sort();
    return list;
}

bool ChmFile::contains(const QString& path) const
{
    return !key(path).isEmpty();
}

QByteArray ChmFile::read(const QString& path) const
{
    const QString k = key(path);
    return k.isEmpty() ? QByteArray() : m_data.value(k);
}

void ChmFile::parseSystem()
{
    const QByteArray system = m_data.value(QStringLiteral("/#SYSTEM"));
    QByteArray contents, index, topic, title;
    qsizetype pos = 4; // version
    while (pos + 4 <= system.size()) {
        const auto* p = reinterpret_cast<const uchar*>(system.constData() + pos);
        const int code = p[0] | (p[1] << 8);
        const int len = p[2] | (p[3] << 8);
        pos += 4;
        if (len > system.size() - pos)
            break;
        QByteArray value = system.mid(pos, len);
        const qsizetype nul = value.indexOf('\0');
        const QByteArray text = nul < 0 ? value : value.left(nul);
        switch (code) {
        case 0:
            contents = text;
            break;
        case 1:
            index = text;
            break;
        case 2:
            topic = text;
            break;
        case 3:
            title = text;
            break;
        case 4:
            if (len >= 4)
                m_lcid = quint32(uchar(value[0])) | quint32(uchar(value[1])) << 8 | quint32(uchar(value[2])) << 16
                    | quint32(uchar(value[3])) << 24;
            break;
        default:
            break;
        }
        pos += len;
    }
    m_codePage = m_lcid ? codePageOfLcid(m_lcid) : 936;
    auto existing = [this](const QByteArray& name) {
        return name.isEmpty() ? QString() : key(decode(name));
    };
    m_contentsFile = existing(contents);
    m_indexFile = existing(index);
    m_defaultTopic = existing(topic);
    m_title = decode(title).trimmed();
    // Files made without those records: the first sitemap of each kind.
    const QStringList all = entries();
    for (const QString& p : all) {
        if (m_contentsFile.isEmpty() && p.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive))
            m_contentsFile = p;
        if (m_indexFile.isEmpty() && p.endsWith(QLatin1String(".hhk"), Qt::CaseInsensitive))
            m_indexFile = p;
    }
}

QString ChmFile::defaultTopic() const
{
    if (!m_defaultTopic.isEmpty())
        return m_defaultTopic;
    std::vector<const ChmTopic*> stack;
    const std::vector<ChmTopic> toc = contents();
    for (auto it = toc.rbegin(); it != toc.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const ChmTopic* t = stack.back();
        stack.pop_back();
        if (!t->local.isEmpty() && contains(t->local))
            return key(t->local);
        for (auto it = t->children.rbegin(); it != t->children.rend(); ++it)
            stack.push_back(&*it);
    }
    for (const QString& p : entries()) {
        if (p.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) || p.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            return p;
    }
    return {};
}

QString ChmFile::decodePage(const QByteArray& html) const
{
    if (html.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(html.mid(3));
    if (html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(html.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(html.mid(2));
    }
    const QString charset = declaredCharset(html);
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8"))
        return QString::fromUtf8(html);
    if (charset == QLatin1String("gb2312") || charset == QLatin1String("gbk") || charset == QLatin1String("gb18030")
        || charset == QLatin1String("x-gbk") || charset == QLatin1String("cp936"))
        return core::decodeGbk(html);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(html);
    }
    return decode(html);
}

std::vector<ChmTopic> ChmFile::contents() const
{
    return m_contentsFile.isEmpty() ? std::vector<ChmTopic>() : parseSitemap(decodePage(read(m_contentsFile)));
}

std::vector<ChmTopic> ChmFile::index() const
{
    return m_indexFile.isEmpty() ? std::vector<ChmTopic>() : parseSitemap(decodePage(read(m_indexFile)));
}

QString ChmFile::pageTitle(const QString& path) const
{
    static const QRegularExpression re(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString text = decodePage(read(path));
    const QString title = decodeEntities(re.match(text).captured(1)).simplified();
    if (!title.isEmpty())
        return title;
    std::vector<const ChmTopic*> stack;
    const std::vector<ChmTopic> toc = contents();
    for (const ChmTopic& t : toc)
        stack.push_back(&t);
    const QString wanted = key(path);
    while (!stack.empty()) {
        const ChmTopic* t = stack.back();
        stack.pop_back();
        if (!t->local.isEmpty() && key(t->local) == wanted)
            return t->name;
        for (const ChmTopic& c : t->children)
            stack.push_back(&c);
    }
    return normalizePath(path);
}

} // namespace help
