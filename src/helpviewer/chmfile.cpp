// A help file's entries by path, its #SYSTEM entry, and its pages and contents for the viewer;
// read through the chmread helper (chmreadstream.h).
#include "chmfile.h"

#include "core/helperprocess.h"
#include "core/textcodec.h"
#include "protocol.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace help {

namespace {

// Builds the failure message from the bare file name, without its directory.
QString cannotRead(const QString& path)
{
    return QStringLiteral("无法读取帮助文件“%1”：文件已损坏，或不是帮助文件。").arg(QFileInfo(path).fileName());
}

// The helper sends at most the entries' bytes and paths within chmread's limits, each with a few
// bytes of framing; a helper that goes on past it is sending garbage.
constexpr qsizetype kLargestStream =
    qsizetype(chmread::kMaxTotalSize) + qsizetype(chmread::kMaxEntries) * (chmread::kMaxPathSize + 64);

} // namespace

// Resets every member first, so a failed open leaves no entries or metadata from an earlier file.
// The helper's output is capped at kLargestStream, and a stream that fails to decode or holds no
// entries gives the same message.
bool ChmFile::open(const QString& path)
{
    *this = ChmFile();
    m_fileName = path;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        m_error = QStringLiteral("找不到帮助文件“%1”。").arg(info.fileName());
        return false;
    }
    const QString helper = QLatin1String(kChmReadHelper);
    const core::HelperRun run = core::runHelper(core::helperProgram(helper), {info.absoluteFilePath()},
                                                core::helperTimeoutMs(helper, kChmReadTimeoutMs), kLargestStream);
    QHash<QString, QByteArray> entries;
    if (!decodeChmReadStream(run.output, run.endedWell, &entries) || entries.isEmpty()) {
        m_error = cannotRead(path);
        return false;
    }
    load(entries);
    m_fileName = path;
    return true;
}

// Keeps only the file name from the old state. Each entry is stored under its normalized,
// original-case path in m_data and indexed by its lowercase form in m_paths, which makes lookups
// case-insensitive. If two entries differ only in case, m_paths keeps whichever comes last in hash
// order, while m_data keeps both.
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
    // parseSystem reads m_data, so it must run after the loop has filled it.
    parseSystem();
    m_open = true;
}

// Backslashes count as separators. For example, "a\\b/./../c.htm" gives "/a/c.htm". A ".." at the
// root is dropped, so the result always starts with '/', and empty input gives "/".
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

// Returns the stored original-case path, or an empty string when nothing matches; contains and
// read rely on that empty result.
QString ChmFile::key(const QString& path) const
{
    return m_paths.value(normalizePath(path).toLower());
}

QStringList ChmFile::entries() const
{
    // Sorting makes the "first .hhc/.hhk/.htm" fallbacks pick the same entry every time.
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

// #SYSTEM holds a 4-byte version followed by records, each a 16-bit little-endian code, a 16-bit
// length and that many bytes. A record whose length runs past the end stops parsing, and text
// records are cut at their first NUL.
void ChmFile::parseSystem()
{
    const QByteArray system = m_data.value(QStringLiteral("/#SYSTEM"));
    QByteArray contents, index, topic, title;
    qsizetype pos = 4; // version
    while (pos + 4 <= system.size()) {
        const auto* p = reinterpret_cast<const uchar*>(system.constData() + pos);
        // For example, the bytes 03 00 05 00 give code 3 (title) and length 5.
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
            // Code 4 begins with a little-endian 32-bit language id; shorter records leave m_lcid
            // at zero.
            if (len >= 4)
                m_lcid = quint32(uchar(value[0])) | quint32(uchar(value[1])) << 8 | quint32(uchar(value[2])) << 16
                    | quint32(uchar(value[3])) << 24;
            break;
        default:
            break;
        }
        pos += len;
    }
    // A missing or zero language id is read as code page 936.
    m_codePage = m_lcid ? codePageOfLcid(m_lcid) : 936;
    // A named file that is not in the archive resolves to empty, which lets the scan below supply
    // a sitemap instead.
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

// The order of preference is the #SYSTEM topic, then the first contents node in document order
// whose page exists, then the first .htm/.html entry in sorted order, and otherwise an empty
// string.
QString ChmFile::defaultTopic() const
{
    if (!m_defaultTopic.isEmpty())
        return m_defaultTopic;
    std::vector<const ChmTopic*> stack;
    const std::vector<ChmTopic> toc = contents();
    // The top level is pushed in reverse and children are pushed in reverse, so popping walks the
    // tree depth-first in document order.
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

// A byte-order mark wins over any declared charset: UTF-8's mark is stripped, and UTF-16 picks LE
// or BE from its mark. Next comes the declared charset, with all GBK-family names sent to
// decodeGbk. An unknown or absent charset falls back to decode.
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
    // The sitemap is read and parsed again on every call, since nothing is cached.
    return m_contentsFile.isEmpty() ? std::vector<ChmTopic>() : parseSitemap(decodePage(read(m_contentsFile)));
}

std::vector<ChmTopic> ChmFile::index() const
{
    return m_indexFile.isEmpty() ? std::vector<ChmTopic>() : parseSitemap(decodePage(read(m_indexFile)));
}

QString ChmFile::pageTitle(const QString& path) const
{
    // Because the capture excludes '<', a title that contains markup does not match and falls
    // through to the contents lookup.
    static const QRegularExpression re(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString text = decodePage(read(path));
    const QString title = decodeEntities(re.match(text).captured(1)).simplified();
    if (!title.isEmpty())
        return title;
    // Unlike defaultTopic, nodes are pushed in forward order, so top-level entries are visited
    // last to first.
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
    // With no title and no contents match, the normalized path itself serves as the title.
    return normalizePath(path);
}

} // namespace help
