#include "chmfile.h"

#include "core/helperprocess.h"
#include "core/textcodec.h"
#include "helperframe.h"
#include "protocol.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <string_view>

namespace help {

namespace {

constexpr int kMaxDepth = 64;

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

// --- Reading through the helper ------------------------------------------------------------

namespace {

// The helper sends at most the entries' bytes and paths within chmread's limits, each with a few
// bytes of framing; a helper that goes on past it is sending garbage.
constexpr qsizetype kLargestStream =
    qsizetype(chmread::kMaxTotalSize) + qsizetype(chmread::kMaxEntries) * (chmread::kMaxPathSize + 64);

} // namespace

bool decodeChmReadStream(const QByteArray& output, bool endedWell, QHash<QString, QByteArray>* entries)
{
    entries->clear();
    if (!endedWell)
        return false;
    helperframe::Reader in(std::string_view(output.constData(), size_t(output.size())));
    if (!in.expect(chmread::kHeader))
        return false;
    while (!in.atEnd()) {
        char tag = 0;
        std::string_view payload;
        if (!in.frame(&tag, &payload))
            break;
        if (tag == chmread::kWhole && payload.empty()) {
            if (in.atEnd())
                return true;
            break;
        }
        helperframe::Reader entry(payload);
        char pathKind = 0, bytesKind = 0;
        std::string_view path, bytes;
        if (tag != chmread::kEntry || entries->size() >= chmread::kMaxEntries || !entry.piece(&pathKind, &path)
            || pathKind != chmread::kPath || path.empty() || path.size() > size_t(chmread::kMaxPathSize)
            || !entry.piece(&bytesKind, &bytes) || bytesKind != chmread::kBytes || !entry.atEnd())
            break;
        entries->insert(QString::fromUtf8(path.data(), qsizetype(path.size())),
                        QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    entries->clear();
    return false;
}

// --- ChmFile ----------------------------------------------------------------------------------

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
