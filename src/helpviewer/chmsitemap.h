#pragma once
// The markup inside a help file: its sitemaps (table of contents .hhc, index .hhk) and the text
// and character set of its pages.

#include <QByteArray>
#include <QString>

#include <vector>

namespace help {

// One entry of a sitemap: the shown name, the page it opens ("/dir/page.htm", may be empty for a
// heading without a page) and the entries below it.
struct ChmTopic {
    QString name;
    QString local;
    std::vector<ChmTopic> children;
};

// Parses the text of a table of contents (.hhc) or an index (.hhk) into a tree. Unbalanced or
// damaged markup gives whatever entries could be made out; nesting deeper than 64 levels is kept
// at that level.
std::vector<ChmTopic> parseSitemap(const QString& text);

// The text of a page for searching: without markup, scripts and styles, entities decoded, white
// space simplified; the <title> is kept.
QString plainTextOfHtml(const QString& html);

// The character set a page names in its meta tag ("utf-8", "gb2312"), lower-case, or empty.
QString declaredCharset(const QByteArray& html);

// The text with its HTML entities (&amp;, &#x4E2D;, ...) decoded; an unknown one stays as written.
QString decodeEntities(const QString& text);

} // namespace help
