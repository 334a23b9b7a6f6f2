// The markup of sitemaps (.hhc, .hhk) and pages, read the forgiving way help files need.
#include "chmsitemap.h"

#include <QRegularExpression>

namespace help {

namespace {

// Caps the number of nested lists `parseSitemap` follows, root included; entries of deeper `<UL>`s
// stay in the list at that depth.
constexpr int kMaxDepth = 64;

// The value of attribute `name` inside the text of one tag.
QString attribute(QStringView tag, QLatin1StringView name)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = tag.indexOf(name, from, Qt::CaseInsensitive);
        if (at < 0)
            return {};
        from = at + name.size();
        // A match counts only at the start of the tag or after white space, and only if "="
        // follows after optional spaces. So a search for "name" skips "classname=" and carries on
        // past it.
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
        // A quoted value runs to its matching quote, or to the end of the tag if that quote is
        // missing. An unquoted value stops at white space or ">". Either way its entities are
        // decoded, so value="a&amp;b" gives "a&b".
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
    // The name must be followed by the end of the tag, a space, "/" or ">". So "ul" matches "UL
    // type=x" and "ul/" but not "ulx".
    return tag.size() == name.size() || tag.at(name.size()).isSpace() || tag.at(name.size()) == u'/'
        || tag.at(name.size()) == u'>';
}

} // namespace

QString decodeEntities(const QString& text)
{
    // Text without "&" is returned untouched.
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
        // An entity must close with ";" within ten characters of its "&". Otherwise the "&" is
        // copied as is and scanning resumes at the next character.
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
            // "#x4E2D" is read as hexadecimal and "#20013" as decimal, both giving U+4E2D. Zero,
            // values above 0x10FFFF and surrogate values stay as written.
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                         : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                rep = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        }
        // An unknown name such as "copy" leaves `rep` null, so "&copy;" is kept as written. A
        // known one is replaced, and `i` jumps to its ";".
        if (rep.isNull()) {
            out += c;
            continue;
        }
        out += rep;
        i = semi;
    }
    return out;
}

std::vector<ChmTopic> parseSitemap(const QString& text)
{
    std::vector<ChmTopic> root;
    // Lists from the root down to the one being filled; each deeper list is the children of the
    // last entry of the list above it.
    std::vector<std::vector<ChmTopic>*> lists{&root};
    // One flag per open <UL>: whether it opened a deeper list (false past the depth limit or with
    // no entry to hang under, when its entries stay in the list above).
    std::vector<bool> levels;
    // An `<OBJECT>` gathers its params into `pending`, which joins the current list only at
    // `</OBJECT>`; params outside an object are ignored.
    bool inObject = false;
    ChmTopic pending;
    bool pendingHasName = false;

    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0)
            break;
        qsizetype close = text.indexOf(u'>', open + 1);
        // A "<" with no ">" after it takes the rest of the text as its tag, and `pos` then lies
        // past the end, which ends the loop.
        if (close < 0)
            close = text.size();
        QStringView tag = QStringView(text).mid(open + 1, close - open - 1).trimmed();
        pos = close + 1;
        if (tag.startsWith(QLatin1String("!--"))) {
            // A comment is skipped up to its "-->", which may come after ">" signs inside it; a
            // comment that is never closed ends the parse.
            const qsizetype end = text.indexOf(QLatin1String("-->"), open + 4);
            pos = end < 0 ? text.size() : end + 3;
            continue;
        }
        if (tagIs(tag, QLatin1StringView("ul"))) {
            std::vector<ChmTopic>* top = lists.back();
            // A `<UL>` opens the children of the last entry in the current list, so an entry A
            // followed by `<UL>` and entry B makes B a child of A. With no entry yet, or at the
            // depth limit, it records false, so its `</UL>` pops nothing.
            const bool deeper = int(lists.size()) < kMaxDepth && !top->empty();
            if (deeper)
                lists.push_back(&top->back().children);
            levels.push_back(deeper);
        } else if (tagIs(tag, QLatin1StringView("/ul"))) {
            // A stray `</UL>` with no open `<UL>` is ignored, and the root list is never popped.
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
            // Only the first Name param counts, even an empty one. For Local, any later value
            // replaces an empty one, so the first non-empty Local wins.
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && !pendingHasName) {
                pending.name = value.trimmed();
                pendingHasName = true;
            } else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 && pending.local.isEmpty()) {
                pending.local = value.trimmed();
            }
        } else if (tagIs(tag, QLatin1StringView("/object")) && inObject) {
            inObject = false;
            // An object with neither a name nor a page adds nothing; `pending` is reset either
            // way.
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
    // Comments are removed first, then scripts and styles with their content. Each remaining tag
    // becomes a space so the words on either side stay apart. Entities are decoded last, so
    // "&lt;b&gt;" turns into text and not into a tag that gets removed.
    text.remove(comments);
    text.remove(blocks);
    text.replace(tags, QStringLiteral(" "));
    return decodeEntities(text).simplified();
}

QString declaredCharset(const QByteArray& html)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Only the first 2048 bytes are searched. They are read as Latin-1, so each byte becomes one
    // character whatever the page's encoding. The first match counts, quoted or not:
    // content="text/html; charset=GB2312" gives "gb2312".
    const QString head = QString::fromLatin1(html.left(2048));
    const QRegularExpressionMatch m = re.match(head);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace help
