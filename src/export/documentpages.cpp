/*
 * Lays a parsed Word document out into pages, then paints or lists them. Each body paragraph is
 * broken into lines with QTextLayout, using fonts sized in twips, and each table into rows of cell
 * boxes. Every paragraph line and every table row becomes a Piece. paginate stacks the pieces down
 * the text area, moves keep-together chains to the next page and carries pieces taller than a page
 * over several pages. The constructor does this once; paintPage, print and items then use the
 * stored pages, laying out the header and footer again for each page so page fields get that
 * page's values.
 */
#include "documentpages.h"

#include "documentrender.h"

#include <QGlyphRun>
#include <QImage>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace wordexport {

// The boxes a page is laid out in. A named namespace: PagedDocument::Data, which the header
// declares, holds them.
namespace pagelayout {

// All layout is in twips; these constants convert from inches, from EMUs (the unit of picture
// extents) and from points.
constexpr double kTwipsPerInch = 1440.0;
constexpr double kEmuPerTwip = 635.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr double kDefaultTabStop = 420.0; // the templates' w:defaultTabStop: two characters of 五号
constexpr double kSlack = 0.5; // rounding never pushes a line to the next page
// Table borders are drawn on the cells' edges, half of the line outside; the body's clip leaves
// them that much room.
constexpr double kBorderRoom = 40.0;

// The fonts the document names, or what the system's font configuration puts in their place, as
// any word processor on the system does: lines and pages come out as theirs. Sizes are pixels
// that are twips, so the layout is the same on every device and the painter's scale takes it
// there.
QFont layoutFont(const RunLook& look)
{
    // The Latin font is tried first, then the other named font, each only once. A look that names
    // neither leaves the list empty.
    QStringList families;
    for (const QString& name : {look.latinFont, look.font}) {
        if (!name.isEmpty() && !families.contains(name))
            families << name;
    }
    // With no named family, documentFont at 10.5 points supplies the family. Its size is replaced
    // by the pixel size set below.
    QFont f = families.isEmpty() ? documentFont({}, 10.5) : QFont();
    if (!families.isEmpty())
        f.setFamilies(families);
    // Half-points times ten gives twips: 21 half-points (10.5 pt) give a pixel size of 210. A zero
    // or negative size is raised to one half-point, 10 twips.
    f.setPixelSize(std::max(1, look.halfPoints) * 10);
    f.setBold(look.bold);
    f.setItalic(look.italic);
    f.setUnderline(look.underline);
    // Turning hinting off keeps glyph advances from being snapped by hinting, so the breaks found
    // at twip size do not depend on it.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double borderWidth(int eighths)
{
    // Border sizes come in eighths of a point: 4 eighths is half a point, which is 10 twips.
    return eighths * kTwipsPerPoint / 8.0;
}

struct Picture {
    QImage image;
    QSizeF size;
};

// One line of a paragraph: a line of one of its texts, or one of its pictures.
struct Line {
    // text indexes Para::texts and line is the line within that layout; picture indexes
    // Para::pictures. Text lines keep picture at -1, and picture lines keep text at -1.
    int text = -1;
    int line = 0;
    int picture = -1;
    double x = 0; // the line's left from the paragraph's left
    double width = 0; // room for it
    double top = 0; // from the top of the paragraph's first line
    double height = 0;
    double inkTop = 0; // where the text's ascent or the picture starts, from top
    double natural = 0; // the text's ascent and descent, or the picture's height
};

// A line is as high as the fonts on it reach above and below the baseline.
double fontExtent(const QTextLine& line, double* ascent)
{
    // Takes the largest ascent and the largest descent over the real font of every glyph run, so
    // any fallback font on the line raises its height.
    double up = 0;
    double down = 0;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        up = std::max(up, font.ascent());
        down = std::max(down, font.descent());
    }
    // A line with no glyph runs, such as an empty paragraph's, falls back to Qt's own line
    // metrics.
    if (up + down <= 0) {
        up = line.ascent();
        down = line.descent();
    }
    *ascent = up;
    return up + down;
}

// A laid-out paragraph: its text layouts and pictures, its lines in order with tops measured from
// the first line, and its spacing, indents and bottom border, all in twips.
struct Para {
    std::vector<std::unique_ptr<QTextLayout>> texts;
    std::vector<Picture> pictures;
    std::vector<Line> lines;
    double before = 0;
    double after = 0;
    double width = 0;
    double indentLeft = 0;
    double indentRight = 0;
    bool keepNext = false;
    bool keepLines = false;
    bool pageBreakBefore = false;
    int borderLines = 0; // below the last line: 0, 1 or 2
    double borderWidth = 0;
    double borderGap = 0;
    Alignment alignment = Alignment::Left;

    // A border of n lines takes the gap plus n lines with n-1 equal gaps between them. A double
    // border 10 twips wide over a 40-twip gap is 40 + 3*10 = 70.
    double borderHeight() const { return borderLines == 0 ? 0 : borderGap + (2 * borderLines - 1) * borderWidth; }
    double contentHeight() const
    {
        // Lines stack without gaps, so the last line's bottom is the height of all lines. The
        // border is added to it; before and after spacing are not.
        return (lines.empty() ? 0 : lines.back().top + lines.back().height) + borderHeight();
    }
    double outerHeight() const { return before + contentHeight() + after; }
};

// One cell of a row, with its x and width taken from the column edges and its margins resolved
// from the cell or the table. contentHeight is the sum of the paragraphs' outer heights.
struct CellBox {
    double x = 0; // from the table's left
    double width = 0;
    double marginLeft = 0;
    double marginRight = 0;
    double marginTop = 0;
    double marginBottom = 0;
    CellLook look;
    std::vector<Para> paragraphs;
    double contentHeight = 0;
};

struct RowBox {
    std::vector<CellBox> cells;
    double height = 0;
    // An exact row keeps its given height whatever its cells hold, and paintRow clips its contents
    // to it.
    bool exact = false;
};

struct TableBox {
    TableLook look;
    double x = 0; // from the page's left
    double width = 0;
    std::vector<RowBox> rows;
};

// What the flow places: a paragraph's line or a table's row.
struct Piece {
    // A body piece sets para and line, and a table piece sets table and row; the other pair stays
    // at -1.
    int para = -1;
    int line = -1;
    int table = -1;
    int row = -1;
    double before = 0;
    double height = 0;
    double after = 0;
    int groupStart = 0; // first piece that must share its page with this one when it moves on
    bool keepWithNext = false;
    bool breakBefore = false;
};

struct Placed {
    int piece = 0;
    // y can be negative: each further page of a piece taller than a page places the same piece one
    // text height higher.
    double y = 0; // top of the piece's box on its page
};

// The values of the page fields while a header or footer is laid out.
struct Fields {
    int page = 0;
    int pages = 0;
};

} // namespace pagelayout

using namespace pagelayout;

// doc is held by reference, so the WordDocument must outlive the PagedDocument. formats and images
// are caches that only grow.
struct PagedDocument::Data {
    const WordDocument& doc;
    PageLook page;
    std::vector<Para> paragraphs; // the body's, outside tables
    std::vector<TableBox> tables;
    std::vector<Piece> pieces;
    std::vector<std::vector<Placed>> pages;
    std::vector<Paragraph> header;
    std::vector<Paragraph> footer;
    std::map<std::string, QTextCharFormat> formats;
    std::map<QString, QImage> images;

    explicit Data(const WordDocument& d)
        : doc(d)
        , page(d.pageLook())
    {
    }

    double textLeft() const { return page.marginLeft; }
    double textTop() const { return page.marginTop; }
    // Text width, and the text height below, are never less than one inch, even when the margins
    // leave less room.
    double textWidth() const { return std::max(1440, page.textWidth()); }
    double textBottom() const { return std::max(page.marginTop + 1440, page.height - page.marginBottom); }
    double textHeight() const { return textBottom() - textTop(); }

    QTextCharFormat format(const Paragraph& p, const std::string& runProps)
    {
        // The separator byte keeps the paragraph's and the run's properties apart in the key.
        // markFormat ends its key with a different byte, so the two caches never share an entry.
        const std::string key = p.props + '\x01' + runProps;
        auto it = formats.find(key);
        if (it == formats.end()) {
            // runLook reads the look from a Run, so a Run that carries only these properties is
            // built for it.
            Run r;
            r.props = runProps;
            QTextCharFormat f;
            f.setFont(layoutFont(doc.runLook(p, r)), QTextCharFormat::FontPropertiesAll);
            it = formats.emplace(key, f).first;
        }
        return it->second;
    }

    QTextCharFormat markFormat(const Paragraph& p)
    {
        const std::string key = p.props + '\x02';
        auto it = formats.find(key);
        if (it == formats.end()) {
            QTextCharFormat f;
            f.setFont(layoutFont(doc.markLook(p)), QTextCharFormat::FontPropertiesAll);
            it = formats.emplace(key, f).first;
        }
        return it->second;
    }

    const QImage& image(const QString& relation)
    {
        auto it = images.find(relation);
        if (it == images.end())
            it = images.emplace(relation, QImage::fromData(doc.partData(doc.picturePart(relation)))).first;
        return it->second;
    }

    Para layOut(const Paragraph& p, double width, const Fields* fields);
    void layOutTable(const Table& t);
    void paginate();
    void paintParagraph(QPainter& painter, const Para& para, QPointF origin, int from, int to) const;
    void paintRow(QPainter& painter, const TableBox& table, int row, double y) const;
    std::vector<Para> headerAndFooter(int index, bool footerPart);
    // The header's and the footer's paragraphs on that page, each with the top left of its text.
    struct PlacedPara {
        Para para;
        QPointF origin;
        bool footer;
    };
    std::vector<PlacedPara> placedHeaderAndFooter(int index);
    void collect(std::vector<PagedDocument::Item>& out, const Para& para, QPointF origin, int from, int to,
                 bool footer) const;
};

Para PagedDocument::Data::layOut(const Paragraph& p, double width, const Fields* fields)
{
    const ParagraphLook look = doc.paragraphLook(p);
    Para out;
    out.width = width;
    // Negative spacing before or after is clamped to zero.
    out.before = std::max(0, look.spaceBefore);
    out.after = std::max(0, look.spaceAfter);
    out.indentLeft = look.indentLeft;
    out.indentRight = look.indentRight;
    out.keepNext = look.keepNext;
    out.keepLines = look.keepLines;
    out.pageBreakBefore = look.pageBreakBefore;
    out.alignment = look.alignment;
    if (look.bottomBorder) {
        out.borderLines = look.bottomBorderDouble ? 2 : 1;
        out.borderWidth = borderWidth(look.bottomBorderSize);
        // Border space is given in points and converted to twips here.
        out.borderGap = look.bottomBorderSpace * kTwipsPerPoint;
    }

    const QTextCharFormat mark = markFormat(p);
    struct Segment {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        int picture = -1;
    };
    // Segments split the paragraph at its pictures. Each picture gets a segment of its own, and
    // text after a picture starts a new one. The first segment is a text segment, possibly empty.
    std::vector<Segment> segments(1);
    auto addText = [&](QString text, const QTextCharFormat& f) {
        if (text.isEmpty())
            return;
        if (segments.back().picture >= 0)
            segments.emplace_back();
        Segment& s = segments.back();
        // A newline becomes Qt's line separator, so it breaks the line without ending the layout.
        text.replace(u'\n', QChar::LineSeparator);
        s.formats.append({int(s.text.size()), int(text.size()), f});
        s.text += text;
    };
    if (!look.listLabel.isEmpty())
        addText(look.listLabel, mark);
    for (const Run& r : p.runs) {
        if (r.kind == Run::Kind::Text) {
            addText(r.text, format(p, r.props));
        } else if (r.kind == Run::Kind::Picture) {
            const QImage& img = image(r.relation);
            out.pictures.push_back({img, QSizeF(r.cx / kEmuPerTwip, r.cy / kEmuPerTwip)});
            Segment s;
            s.picture = int(out.pictures.size()) - 1;
            segments.push_back(std::move(s));
        } else if (fields) {
            std::string props;
            // Only the first word of the instruction counts, case-insensitively: " page \*
            // MERGEFORMAT" gives PAGE. The number takes the format of the run properties the
            // instruction returns.
            const QString field = WordDocument::fieldInstruction(r, &props).trimmed().section(u' ', 0, 0).toUpper();
            if (field == u"PAGE")
                addText(QString::number(fields->page), format(p, props));
            else if (field == u"NUMPAGES" || field == u"SECTIONPAGES")
                addText(QString::number(fields->pages), format(p, props));
        }
    }

    const bool hasPicture = !out.pictures.empty();
    // exact and atLeast read this value as twips. Every other rule reads it as 240ths of the
    // natural height: 360 gives one and a half lines.
    const double lineTwips = look.line;
    QTextOption option;
    switch (look.alignment) {
    case Alignment::Center: option.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Right: option.setAlignment(Qt::AlignRight); break;
    case Alignment::Justify: option.setAlignment(Qt::AlignJustify); break;
    case Alignment::Left: option.setAlignment(Qt::AlignLeft); break;
    }
    // A long word, or text with no spaces, may break anywhere once no word boundary fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kDefaultTabStop);
    QList<QTextOption::Tab> tabs;
    for (int pos : look.tabs)
        tabs << QTextOption::Tab(pos, QTextOption::LeftTab);
    option.setTabs(tabs);

    double y = 0;
    bool first = true;
    for (const Segment& s : segments) {
        // The first-line indent applies only to what comes first in the paragraph, whether picture
        // or text line.
        const double indent = look.indentLeft + (first ? look.firstLine : 0);
        // The room never drops below 240 twips, even when the indents use up the whole width.
        const double room = std::max(240.0, width - indent - look.indentRight);
        if (s.picture >= 0) {
            Picture& pic = out.pictures[size_t(s.picture)];
            // A picture larger than the room it stands in is made smaller, never cut.
            const double maxHeight = textHeight() * 0.95;
            // Pictures only shrink, to the room and to 95% of the text height. A picture 12000
            // twips wide in 9000 twips of room is scaled by 0.75, its height too.
            const double scale = std::min({1.0, room / std::max(1.0, pic.size.width()),
                                           maxHeight / std::max(1.0, pic.size.height())});
            pic.size *= scale;
            Line l;
            l.picture = s.picture;
            l.width = room;
            l.x = indent;
            if (look.alignment == Alignment::Center)
                l.x += (room - pic.size.width()) / 2;
            else if (look.alignment == Alignment::Right)
                l.x += room - pic.size.width();
            l.top = y;
            if (look.lineRule == u"exact") {
                l.height = lineTwips;
                // With exact spacing the picture rests on the bottom of the fixed line. inkTop
                // goes negative when the picture is taller than the line.
                l.inkTop = lineTwips - pic.size.height();
            } else if (look.lineRule == u"atLeast") {
                l.height = std::max(lineTwips, pic.size.height());
                l.inkTop = l.height - pic.size.height();
            } else {
                // Spacing of more than one line adds its share of the paragraph's font, not of
                // the picture, below it.
                const QRawFont font = QRawFont::fromFont(mark.font());
                // The extra is the mark font's height times the spacing beyond one line: 360 adds
                // half a font height, and 240 or less adds nothing.
                const double extra = (lineTwips / 240.0 - 1.0) * (font.ascent() + font.descent());
                l.height = pic.size.height() + std::max(0.0, extra);
                l.inkTop = 0;
            }
            out.lines.push_back(l);
            y += l.height;
            first = false;
            continue;
        }
        // When the paragraph has pictures, its empty text segments are dropped so no blank line
        // joins the picture. Without pictures, the one empty segment still gets a line of the mark
        // font's height.
        if (s.text.isEmpty() && hasPicture)
            continue;
        // The layout's default font is the mark's, so empty text and any unformatted range take
        // it.
        auto layout = std::make_unique<QTextLayout>(s.text, mark.font());
        layout->setTextOption(option);
        layout->setFormats(s.formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            const double lineIndent = look.indentLeft + (first ? look.firstLine : 0);
            const double lineRoom = std::max(240.0, width - lineIndent - look.indentRight);
            line.setLineWidth(lineRoom);
            double ascent = 0;
            const double natural = fontExtent(line, &ascent);
            Line l;
            l.text = int(out.texts.size());
            l.line = line.lineNumber();
            l.x = lineIndent;
            l.width = lineRoom;
            l.top = y;
            if (look.lineRule == u"exact") {
                l.height = lineTwips;
                // exact puts the line's ink at the bottom of the fixed height, and atLeast grows
                // to the natural height. The other rules multiply: a natural 300 with a line value
                // of 360 gives 450.
                l.inkTop = lineTwips - natural;
            } else if (look.lineRule == u"atLeast") {
                l.height = std::max(lineTwips, natural);
                l.inkTop = l.height - natural;
            } else {
                l.height = natural * lineTwips / 240.0;
                l.inkTop = 0;
            }
            l.natural = natural;
            // Qt puts the baseline its own ascent below the line's position.
            line.setPosition(QPointF(lineIndent, y + l.inkTop + ascent - line.ascent()));
            out.lines.push_back(l);
            y += l.height;
            first = false;
        }
        layout->endLayout();
        // Each Line takes the index int(out.texts.size()), so the layout is pushed only after all
        // of its lines are made.
        out.texts.push_back(std::move(layout));
    }
    return out;
}

void PagedDocument::Data::layOutTable(const Table& t)
{
    TableBox box;
    box.look = doc.tableLook(t);
    // The column count is the larger of the grid's and the widest row's sum of spans.
    int columns = int(t.grid.size());
    for (const Row& row : t.rows) {
        int spans = 0;
        for (const Cell& c : row.cells)
            spans += WordDocument::cellLook(c).span;
        columns = std::max(columns, spans);
    }
    // An empty table returns without adding a TableBox.
    if (t.rows.empty() || columns == 0)
        return;
    std::vector<double> widths(size_t(columns), 0.0);
    double known = 0;
    int unknown = 0;
    for (int c = 0; c < columns; ++c) {
        // Columns past the grid, or with a negative or zero width, count as unknown.
        widths[size_t(c)] = c < int(t.grid.size()) ? std::max(0, t.grid[size_t(c)]) : 0;
        known += widths[size_t(c)];
        unknown += widths[size_t(c)] > 0 ? 0 : 1;
    }
    const double wanted = box.look.width > 0 ? box.look.width : textWidth();
    if (unknown > 0) {
        // Unknown columns share what is left of the wanted width, at least 240 each: wanted 9000,
        // known 6000 and two unknown columns give 1500 each.
        const double share = std::max(240.0, (wanted - known) / unknown);
        for (double& w : widths) {
            if (w <= 0)
                w = share;
        }
    }
    double total = 0;
    for (double w : widths)
        total += w;
    // Wider than the text area: narrowed to it, so nothing reaches into the margins.
    if (total > textWidth() + 1) {
        const double scale = textWidth() / total;
        for (double& w : widths)
            w *= scale;
        total = textWidth();
    }
    std::vector<double> edges(size_t(columns) + 1, 0.0);
    for (int c = 0; c < columns; ++c)
        edges[size_t(c) + 1] = edges[size_t(c)] + widths[size_t(c)];
    box.width = total;
    const double room = textWidth() - total;
    switch (box.look.alignment) {
    case Alignment::Center: box.x = textLeft() + room / 2; break;
    case Alignment::Right: box.x = textLeft() + room; break;
    // Left and any other alignment use the table's indent, kept between the margin and the room
    // left over.
    default: box.x = textLeft() + std::clamp(double(box.look.indent), 0.0, std::max(0.0, room)); break;
    }

    for (const Row& row : t.rows) {
        RowBox r;
        const RowLook rowLook = WordDocument::rowLook(row);
        int column = 0;
        double tallest = 0;
        for (const Cell& cell : row.cells) {
            CellBox c;
            c.look = WordDocument::cellLook(cell);
            // A cell past the last column lands on the last column, and each cell spans at least
            // one column. Missing cells leave their columns empty.
            const int from = std::min(column, columns - 1);
            const int to = std::clamp(column + c.look.span, from + 1, columns);
            column = to;
            c.x = edges[size_t(from)];
            c.width = edges[size_t(to)] - edges[size_t(from)];
            c.marginLeft = c.look.marginLeft >= 0 ? c.look.marginLeft : box.look.cellMarginLeft;
            c.marginRight = c.look.marginRight >= 0 ? c.look.marginRight : box.look.cellMarginRight;
            c.marginTop = c.look.marginTop >= 0 ? c.look.marginTop : box.look.cellMarginTop;
            c.marginBottom = c.look.marginBottom >= 0 ? c.look.marginBottom : box.look.cellMarginBottom;
            const double inner = std::max(240.0, c.width - c.marginLeft - c.marginRight);
            for (const Paragraph& p : cell.paragraphs) {
                // As in the body and the header and footer, paragraphs whose kept is non-empty are
                // left out.
                if (!p.kept.empty())
                    continue;
                c.paragraphs.push_back(layOut(p, inner, nullptr));
                c.contentHeight += c.paragraphs.back().outerHeight();
            }
            tallest = std::max(tallest, c.marginTop + c.contentHeight + c.marginBottom);
            r.cells.push_back(std::move(c));
        }
        r.exact = rowLook.exactHeight && rowLook.height > 0;
        // An exact row uses its height as given. Otherwise the given height is only a minimum,
        // which the tallest cell, margins included, can exceed.
        r.height = r.exact ? rowLook.height : std::max(tallest, double(rowLook.height));
        box.rows.push_back(std::move(r));
    }
    tables.push_back(std::move(box));
}

// Pieces go down the text area one after the other; one that does not fit starts the next page,
// together with the pieces it is kept with.
void PagedDocument::Data::paginate()
{
    pages.assign(1, {});
    double pos = textTop();
    size_t pageStart = 0;
    for (size_t i = 0; i < pieces.size();) {
        const Piece& p = pieces[i];
        // A break or an overflow only counts when the piece is not already the first on its page.
        // Each piece therefore lands somewhere, and the loop always moves forward.
        const bool forced = p.breakBefore && i > pageStart;
        // The check counts the piece's before spacing but not its after spacing, so spacing below
        // the page's last piece may run past the bottom.
        const bool overflows = pos + p.before + p.height > textBottom() + kSlack && i > pageStart;
        if (forced || overflows) {
            size_t from = i;
            if (!forced) {
                // Back to the start of the chain of pieces kept with this one, unless the chain
                // fills the page from its top: then it breaks where it overflows.
                from = size_t(p.groupStart);
                // A piece whose predecessor keeps with next joins that predecessor's group, and
                // this repeats, so chained keepNext paragraphs move together.
                while (from > pageStart && pieces[from - 1].keepWithNext)
                    from = size_t(pieces[from - 1].groupStart);
                // If the chain reaches back to the first piece on this page, moving it would
                // overflow again, so only the overflowing piece moves.
                if (from <= pageStart || from > i)
                    from = i;
            }
            if (from < i) {
                // Take the moved pieces off this page.
                auto& current = pages.back();
                // A page holds its pieces in increasing index order, so popping from the back
                // removes exactly those from from onward.
                while (!current.empty() && size_t(current.back().piece) >= from)
                    current.pop_back();
            }
            pages.emplace_back();
            pos = textTop();
            pageStart = from;
            // Layout resumes at from, placing the moved pieces again from the top of the new page.
            i = from;
            continue;
        }
        const double top = pos + p.before;
        pages.back().push_back({int(i), top});
        // Taller than a page (a row of much text): it goes on over the next pages.
        double rest = top + p.height - textBottom();
        double shift = 0;
        while (rest > kSlack) {
            shift += textHeight();
            pages.emplace_back();
            pages.back().push_back({int(i), top - shift});
            rest -= textHeight();
        }
        // pos goes on from the piece's end on the last page it reaches.
        pos = top + p.height - shift + p.after;
        if (shift > 0)
            pageStart = i; // what follows is checked against the page it ends on
        ++i;
    }
    // A document with no pieces keeps its single empty page; otherwise an empty last page is
    // dropped.
    if (pages.size() > 1 && pages.back().empty())
        pages.pop_back();
}

std::vector<Para> PagedDocument::Data::headerAndFooter(int index, bool footerPart)
{
    // Page numbers count from 1 and the total is the page count, so paginate must already have
    // run. NUMPAGES and SECTIONPAGES both give this total.
    const Fields fields{index + 1, int(pages.size())};
    std::vector<Para> out;
    for (const Paragraph& p : footerPart ? footer : header) {
        if (p.kept.empty())
            out.push_back(layOut(p, textWidth(), &fields));
    }
    return out;
}

std::vector<PagedDocument::Data::PlacedPara> PagedDocument::Data::placedHeaderAndFooter(int index)
{
    std::vector<PlacedPara> out;
    for (bool footerPart : {false, true}) {
        std::vector<Para> parts = headerAndFooter(index, footerPart);
        double height = 0;
        for (const Para& p : parts)
            height += p.outerHeight();
        // The header stacks down from headerDistance. The footer starts high enough that its last
        // paragraph ends footerDistance above the page's bottom edge.
        double y = footerPart ? page.height - page.footerDistance - height : page.headerDistance;
        for (Para& p : parts) {
            y += p.before;
            // next is worked out before p is moved into out.
            const double next = y + p.contentHeight() + p.after;
            out.push_back({std::move(p), QPointF(textLeft(), y), footerPart});
            y = next;
        }
    }
    return out;
}

void PagedDocument::Data::paintParagraph(QPainter& painter, const Para& para, QPointF origin, int from, int to) const
{
    for (int i = from; i < to; ++i) {
        const Line& l = para.lines[size_t(i)];
        if (l.picture >= 0) {
            const Picture& pic = para.pictures[size_t(l.picture)];
            const QRectF target(origin.x() + l.x, origin.y() + l.top + l.inkTop, pic.size.width(), pic.size.height());
            if (!pic.image.isNull())
                painter.drawImage(target, pic.image);
            continue;
        }
        // Text lines were positioned relative to the paragraph during layout, so the origin alone
        // places them on the page.
        para.texts[size_t(l.text)]->lineAt(l.line).draw(&painter, origin);
    }
    // The border is drawn only when painting reaches the paragraph's last line, so a paragraph
    // split over pages draws it once, on its last page.
    if (to == int(para.lines.size()) && para.borderLines > 0) {
        // The first border line starts borderGap below the last line. The second line of a double
        // border starts two widths lower, leaving one width between them.
        const double bottom = origin.y() + para.contentHeight() - para.borderHeight() + para.borderGap;
        const double left = origin.x() + para.indentLeft;
        const double right = origin.x() + para.width - para.indentRight;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int k = 0; k < para.borderLines; ++k)
            painter.drawRect(QRectF(left, bottom + 2 * k * para.borderWidth, right - left, para.borderWidth));
        painter.restore();
    }
}

void PagedDocument::Data::paintRow(QPainter& painter, const TableBox& table, int index, double y) const
{
    const RowBox& row = table.rows[size_t(index)];
    for (const CellBox& c : row.cells) {
        const QRectF rect(table.x + c.x, y, c.width, row.height);
        if (!c.look.fill.isEmpty())
            painter.fillRect(rect, QColor(QStringLiteral("#") + c.look.fill));
        double top = y + c.marginTop;
        const double room = row.height - c.marginTop - c.marginBottom;
        // Vertical alignment works from contentHeight. When the content is taller than the room,
        // the offset goes negative and the content starts above the top margin.
        if (c.look.vAlign == CellLook::VAlign::Center)
            top += (room - c.contentHeight) / 2;
        else if (c.look.vAlign == CellLook::VAlign::Bottom)
            top += room - c.contentHeight;
        painter.save();
        // A row of exact height cuts what does not fit into it, as a word processor does.
        if (row.exact)
            painter.setClipRect(rect, Qt::IntersectClip);
        for (const Para& p : c.paragraphs) {
            top += p.before;
            paintParagraph(painter, p, QPointF(table.x + c.x + c.marginLeft, top), 0, int(p.lines.size()));
            top += p.contentHeight() + p.after;
        }
        painter.restore();
    }

    // Borders on the cells' edges.
    const TableLook& look = table.look;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    auto line = [&](QPointF a, QPointF b, int eighths) {
        if (eighths <= 0)
            return;
        QPen pen(Qt::black, borderWidth(eighths));
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(a, b);
    };
    const double left = table.x;
    const double right = table.x + table.width;
    const bool lastRow = index + 1 == int(table.rows.size());
    // The first row draws the table's top border; every other row draws the inside border, with
    // negative sizes counting as none.
    line({left, y}, {right, y}, index == 0 ? look.borderTop : std::max(look.borderInsideH, 0));
    line({left, y + row.height}, {right, y + row.height}, lastRow ? look.borderBottom : look.borderInsideH);
    for (size_t k = 0; k < row.cells.size(); ++k) {
        const CellBox& c = row.cells[k];
        const double x = table.x + c.x;
        // The left border comes before the first cell, the inside border before each later cell,
        // and the right border after the last cell.
        line({x, y}, {x, y + row.height}, k == 0 ? look.borderLeft : look.borderInsideV);
        if (k + 1 == row.cells.size())
            line({x + c.width, y}, {x + c.width, y + row.height}, look.borderRight);
    }
    painter.restore();
}

// Lists each line in the range as a text or picture rectangle in page twips. A QTextLine spans its
// whole room, so text rectangles are trimmed to the natural width and shifted for centre and right
// alignment.
void PagedDocument::Data::collect(std::vector<PagedDocument::Item>& out, const Para& para, QPointF origin, int from,
                                  int to, bool footerItem) const
{
    for (int i = from; i < to; ++i) {
        const Line& l = para.lines[size_t(i)];
        PagedDocument::Item item;
        item.footer = footerItem;
        if (l.picture >= 0) {
            const Picture& pic = para.pictures[size_t(l.picture)];
            item.picture = true;
            item.rect = QRectF(origin.x() + l.x, origin.y() + l.top + l.inkTop, pic.size.width(), pic.size.height());
        } else {
            const QTextLayout& layout = *para.texts[size_t(l.text)];
            const QTextLine line = layout.lineAt(l.line);
            item.text = layout.text().mid(line.textStart(), line.textLength());
            const double used = line.naturalTextWidth();
            double x = origin.x() + l.x;
            if (para.alignment == Alignment::Center)
                x += (l.width - used) / 2;
            else if (para.alignment == Alignment::Right)
                x += l.width - used;
            // The height is the natural ascent plus descent, placed at inkTop, so exact or
            // multiplied spacing does not make the rectangle taller.
            item.rect = QRectF(x, origin.y() + l.top + l.inkTop, used, l.natural);
        }
        out.push_back(item);
    }
}

PagedDocument::PagedDocument(const WordDocument& document)
    : d(std::make_unique<Data>(document))
{
    // The header and footer are kept as paragraphs and laid out per page, because their fields
    // depend on the page.
    d->header = document.header();
    d->footer = document.footer();
    // The body's paragraphs and tables, and the pieces they are placed as.
    const auto& body = document.body();
    for (const Block& b : body) {
        if (const auto* p = std::get_if<Paragraph>(&b)) {
            if (!p->kept.empty())
                continue;
            d->paragraphs.push_back(d->layOut(*p, d->textWidth(), nullptr));
            const int index = int(d->paragraphs.size()) - 1;
            const Para& para = d->paragraphs.back();
            const int start = int(d->pieces.size());
            const int n = int(para.lines.size());
            for (int k = 0; k < n; ++k) {
                Piece piece;
                piece.para = index;
                piece.line = k;
                piece.height = para.lines[size_t(k)].height;
                // The before spacing and the page break go on the piece of the first line, and the
                // after spacing, border and keepNext on the piece of the last line.
                if (k == 0) {
                    piece.before = para.before;
                    piece.breakBefore = para.pageBreakBefore;
                }
                if (k + 1 == n) {
                    piece.height += para.borderHeight();
                    piece.after = para.after;
                    piece.keepWithNext = para.keepNext;
                } else {
                    // Within a keepLines paragraph, each line keeps with the next.
                    piece.keepWithNext = para.keepLines;
                }
                // With keepLines or keepNext, all of the paragraph's lines share a group that
                // starts at its first line, so the whole paragraph moves together. Otherwise each
                // line is its own group.
                piece.groupStart = para.keepLines || para.keepNext ? start : int(d->pieces.size());
                d->pieces.push_back(piece);
            }
            continue;
        }
        d->layOutTable(std::get<Table>(b));
        if (d->tables.empty() || d->tables.back().rows.empty())
            continue;
        const int index = int(d->tables.size()) - 1;
        for (int r = 0; r < int(d->tables.back().rows.size()); ++r) {
            Piece piece;
            piece.table = index;
            piece.row = r;
            piece.height = d->tables.back().rows[size_t(r)].height;
            // Each table row is its own group and is never kept with the next, so a table may
            // break between any two rows.
            piece.groupStart = int(d->pieces.size());
            d->pieces.push_back(piece);
        }
    }
    d->paginate();
}

PagedDocument::~PagedDocument() = default;

int PagedDocument::pageCount() const
{
    return int(d->pages.size());
}

const PageLook& PagedDocument::page() const
{
    return d->page;
}

QPageLayout PagedDocument::pageLayout() const
{
    const PageLook& p = d->page;
    constexpr double pointsPerTwip = 1.0 / kTwipsPerPoint;
    // The size is given portrait, short side first, and the orientation comes from whichever side
    // is longer. FuzzyMatch lets a size close to a standard one map to it.
    QPageLayout layout(QPageSize(QSizeF(std::min(p.width, p.height) * pointsPerTwip,
                                        std::max(p.width, p.height) * pointsPerTwip),
                                 QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       p.width > p.height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(p.marginLeft * pointsPerTwip, p.marginTop * pointsPerTwip,
                                 p.marginRight * pointsPerTwip, p.marginBottom * pointsPerTwip),
                       QPageLayout::Point);
    // In full page mode, painting starts from the page's corner with the margins included, which
    // matches paintPage's use of the page's own margins.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

void PagedDocument::paintPage(QPainter& painter, int index) const
{
    // An index outside the pages paints nothing.
    if (index < 0 || index >= pageCount())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The body never leaves the text area; the borders of a table as wide as it keep their width.
    painter.setClipRect(QRectF(d->textLeft(), d->textTop(), d->textWidth(), d->textHeight())
                            .adjusted(-kBorderRoom, -kBorderRoom, kBorderRoom, kBorderRoom));
    const auto& placed = d->pages[size_t(index)];
    for (size_t k = 0; k < placed.size(); ++k) {
        const Piece& p = d->pieces[size_t(placed[k].piece)];
        if (p.table >= 0) {
            d->paintRow(painter, d->tables[size_t(p.table)], p.row, placed[k].y);
            continue;
        }
        // The paragraph's lines on this page, painted together.
        size_t last = k;
        // Consecutive placed pieces of the same paragraph are painted in one call, from the first
        // of those lines to the last.
        while (last + 1 < placed.size() && d->pieces[size_t(placed[last + 1].piece)].para == p.para)
            ++last;
        const Para& para = d->paragraphs[size_t(p.para)];
        const Line& first = para.lines[size_t(p.line)];
        // The paragraph's top lies above the placed y by its first line's top, so that line lands
        // at its placed position.
        const QPointF origin(d->textLeft(), placed[k].y - first.top);
        d->paintParagraph(painter, para, origin, p.line, d->pieces[size_t(placed[last].piece)].line + 1);
        k = last;
    }
    painter.setClipping(false);
    // The header and footer are laid out again for every page and painted without the body's clip.
    for (const Data::PlacedPara& p : d->placedHeaderAndFooter(index))
        d->paintParagraph(painter, p.para, p.origin, 0, int(p.para.lines.size()));
    painter.restore();
}

bool PagedDocument::print(QPagedPaintDevice& device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Twips to device units: at 600 dpi the scale is 600/1440.
    const double sx = device.logicalDpiX() / kTwipsPerInch;
    const double sy = device.logicalDpiY() / kTwipsPerInch;
    const QPageRanges ranges = device.pageRanges();
    bool first = true;
    for (int i = 0; i < pageCount(); ++i) {
        // Page ranges count from 1, and an empty range list means every page.
        if (!ranges.isEmpty() && !ranges.contains(i + 1))
            continue;
        // A new page is started only between printed pages; if starting one fails, printing stops.
        if (!first && !device.newPage())
            return false;
        first = false;
        painter.save();
        painter.scale(sx, sy);
        paintPage(painter, i);
        painter.restore();
    }
    return painter.end();
}

std::vector<PagedDocument::Item> PagedDocument::items(int index) const
{
    std::vector<Item> out;
    if (index < 0 || index >= pageCount())
        return out;
    for (const Placed& placed : d->pages[size_t(index)]) {
        const Piece& p = d->pieces[size_t(placed.piece)];
        if (p.table >= 0) {
            const TableBox& table = d->tables[size_t(p.table)];
            const RowBox& row = table.rows[size_t(p.row)];
            for (const CellBox& c : row.cells) {
                // Cells are placed here the same way paintRow places them.
                double top = placed.y + c.marginTop;
                const double room = row.height - c.marginTop - c.marginBottom;
                if (c.look.vAlign == CellLook::VAlign::Center)
                    top += (room - c.contentHeight) / 2;
                else if (c.look.vAlign == CellLook::VAlign::Bottom)
                    top += room - c.contentHeight;
                for (const Para& para : c.paragraphs) {
                    top += para.before;
                    d->collect(out, para, QPointF(table.x + c.x + c.marginLeft, top), 0, int(para.lines.size()), false);
                    top += para.contentHeight() + para.after;
                }
            }
            continue;
        }
        const Para& para = d->paragraphs[size_t(p.para)];
        // Each body piece is a single line, so each is collected on its own from its placed y.
        d->collect(out, para, QPointF(d->textLeft(), placed.y - para.lines[size_t(p.line)].top), p.line, p.line + 1,
                   false);
    }
    for (const Data::PlacedPara& p : d->placedHeaderAndFooter(index))
        d->collect(out, p.para, p.origin, 0, int(p.para.lines.size()), true);
    return out;
}

} // namespace wordexport
