/*
 * Builds a QTextDocument from a WordDocument. renderDocument sets the text width from the page and
 * runs a Renderer, which walks the body once, turning paragraphs into blocks and tables into
 * QTextTables, with formats cached per property string. Pictures are registered in
 * RenderedDocument by name and decoded only when the layout asks loadResource for them. The
 * insertion point becomes a character position in the result, which is handed back as the caret.
 */
#include "documentrender.h"

#include "worddocument.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <map>
#include <string>

namespace wordexport {

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch
constexpr double kEmuPerPixel = 9525.0;

// Indents, first-line indent and spacing go from twips to pixels, so an indent of 720 twips
// becomes a 48-pixel margin.
QTextBlockFormat blockFormat(const ParagraphLook& look)
{
    QTextBlockFormat f;
    switch (look.alignment) {
    case Alignment::Center: f.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Right: f.setAlignment(Qt::AlignRight); break;
    case Alignment::Justify: f.setAlignment(Qt::AlignJustify); break;
    case Alignment::Left: f.setAlignment(Qt::AlignLeft); break;
    }
    f.setLeftMargin(look.indentLeft / kTwipsPerPixel);
    f.setRightMargin(look.indentRight / kTwipsPerPixel);
    f.setTextIndent(look.firstLine / kTwipsPerPixel);
    f.setTopMargin(look.spaceBefore / kTwipsPerPixel);
    f.setBottomMargin(look.spaceAfter / kTwipsPerPixel);
    // Exact and atLeast take line as a height in twips. Any other rule takes it as a share of 240,
    // so 360 gives 150 percent, and 240 itself leaves Qt's normal spacing alone.
    if (look.lineRule == u"exact")
        f.setLineHeight(look.line / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
    else if (look.lineRule == u"atLeast")
        f.setLineHeight(look.line / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
    else if (look.line != 240)
        f.setLineHeight(look.line * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    // Stops are given relative to the left indent, so a stop at 2160 with a 720 indent lands (2160
    // - 720) / 15 = 96 pixels in. Every stop becomes a left tab.
    QList<QTextOption::Tab> tabs;
    for (int pos : look.tabs)
        tabs << QTextOption::Tab((pos - look.indentLeft) / kTwipsPerPixel, QTextOption::LeftTab);
    f.setTabPositions(tabs);
    if (look.bottomBorder)
        f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    return f;
}

// The run's own font wins and latinFont is the fallback. Half-points become points, so 21 gives
// 10.5, and documentFont supplies a default size when this is 0.
QTextCharFormat charFormat(const RunLook& look)
{
    QTextCharFormat f;
    f.setFont(documentFont(look.font.isEmpty() ? look.latinFont : look.font, look.halfPoints / 2.0));
    f.setFontWeight(look.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(look.italic);
    f.setFontUnderline(look.underline);
    return f;
}

// Pictures are decoded when they are first drawn: a view shows a few of them at a time, and the
// layout takes their size from the document.
class RenderedDocument : public QTextDocument {
public:
    bool hasPicture(const QString& name) const { return m_pictures.count(name) > 0; }
    // pixels, when not empty, is the size on the screen in its own pixels (ratio): the view draws
    // pictures unsmoothed, so each is brought to them when it is decoded.
    void addPicture(const QString& name, const QByteArray& data, QSize pixels = {}, qreal ratio = 0)
    {
        m_pictures.emplace(name, Picture{data, {}, pixels, ratio});
    }

protected:
    // The first request for a known name decodes the bytes. With a target pixel size, the image is
    // scaled to it and given the ratio so it keeps its layout size. The result is kept for later
    // requests. A picture that fails to decode stays null and is tried again on the next request.
    // Unknown names and other resource types go to QTextDocument.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource) {
            auto it = m_pictures.find(name.toString());
            if (it != m_pictures.end()) {
                Picture& p = it->second;
                if (p.image.isNull()) {
                    p.image = QImage::fromData(p.data);
                    if (!p.pixels.isEmpty() && !p.image.isNull()) {
                        if (p.image.size() != p.pixels)
                            p.image = p.image.scaled(p.pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                        p.image.setDevicePixelRatio(p.ratio);
                    }
                }
                return p.image;
            }
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    struct Picture {
        QByteArray data;
        QImage image;
        QSize pixels;
        qreal ratio;
    };
    std::map<QString, Picture> m_pictures;
};

class Renderer {
public:
    Renderer(const WordDocument& doc, RenderedDocument& out, qreal screenRatio)
        : m_doc(doc)
        , m_out(out)
        , m_screenRatio(screenRatio)
    {
    }

    // Stays 0 when the insertion point is never met, for example when it is in a kept paragraph or
    // an empty table.
    int caret = 0;

    void render()
    {
        QTextCursor cursor(&m_out);
        bool blockFree = true; // the cursor stands in an empty block nobody has used yet
        const Position at = m_doc.insertionPoint();
        const auto& body = m_doc.body();
        for (int b = 0; b < int(body.size()); ++b) {
            if (const auto* p = std::get_if<Paragraph>(&body[b])) {
                if (!p->kept.empty())
                    continue;
                // Paragraphs with a non-empty kept are left out. The caret offset is passed only
                // when the insertion point lies in this body paragraph, not in a table (row below
                // 0).
                paragraph(cursor, *p, blockFree, at.block == b && at.row < 0 ? at.offset : -1);
                blockFree = false;
                continue;
            }
            const Table& t = std::get<Table>(body[b]);
            table(cursor, t, at.block == b ? &at : nullptr);
            // The block Qt keeps behind a table takes no room of its own; the paragraph that
            // follows the table gets a block of its own, so an empty one still shows.
            blockFree = false;
        }
    }

private:
    // Paragraphs and runs repeat a handful of property sets: each is worked out once.
    struct Look {
        QTextBlockFormat block;
        QTextCharFormat mark;
        QString listLabel;
    };
    // Cached by the paragraph's props string, so paragraphs with equal props share one block
    // format, mark format and list label.
    const Look& lookOf(const Paragraph& p)
    {
        auto it = m_paragraphs.find(p.props);
        if (it == m_paragraphs.end()) {
            const ParagraphLook look = m_doc.paragraphLook(p);
            Look made{blockFormat(look), charFormat(m_doc.markLook(p)), look.listLabel};
            it = m_paragraphs.emplace(p.props, std::move(made)).first;
        }
        return it->second;
    }
    const QTextCharFormat& formatOf(const Paragraph& p, const Run& r)
    {
        // The separator keeps props pairs such as a+bc and ab+c from sharing a key.
        const std::string key = p.props + '\x01' + r.props;
        auto it = m_runs.find(key);
        if (it == m_runs.end())
            it = m_runs.emplace(key, charFormat(m_doc.runLook(p, r))).first;
        return it->second;
    }

    // reuseBlock fills the block the cursor already stands in, so the document's first block and
    // each cell's first block carry text instead of staying empty ahead of it. The list label is
    // written before start, so caretOffset counts from the first run after the label.
    void paragraph(QTextCursor& cursor, const Paragraph& p, bool reuseBlock, int caretOffset)
    {
        const Look& look = lookOf(p);
        if (reuseBlock) {
            cursor.setBlockFormat(look.block);
            cursor.setBlockCharFormat(look.mark);
        } else {
            cursor.insertBlock(look.block, look.mark);
        }
        if (!look.listLabel.isEmpty())
            cursor.insertText(look.listLabel, look.mark);
        const int start = cursor.position();
        for (const Run& r : p.runs) {
            if (r.kind == Run::Kind::Text) {
                QString text = r.text;
                // A line break becomes a line separator instead of starting a new block, so all
                // runs share one block format and the caret offset stays within the paragraph.
                text.replace(u'\n', QChar::LineSeparator);
                cursor.insertText(text, formatOf(p, r));
            } else if (r.kind == Run::Kind::Picture) {
                picture(cursor, r);
            }
        }
        if (caretOffset >= 0)
            caret = start + caretOffset;
    }

    // Extents are divided by 9525 to get pixels. The resource name carries the screen pixel size
    // as a fragment, so one part shown at two ratios gets two entries: cx 952500 and cy 476250 at
    // ratio 2 give a size of 100 by 50, pixels of 200 by 100, and a name ending in #200x100. At
    // ratio 0 pixels is empty, so there is no fragment and the picture keeps its own size.
    void picture(QTextCursor& cursor, const Run& r)
    {
        const QString part = m_doc.picturePart(r.relation);
        const QSizeF size(r.cx / kEmuPerPixel, r.cy / kEmuPerPixel);
        const QSize pixels = (size * m_screenRatio).toSize();
        QUrl name(QStringLiteral("docpart:") + part);
        if (!pixels.isEmpty())
            name.setFragment(QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height()));
        if (!m_out.hasPicture(name.toString()))
            m_out.addPicture(name.toString(), m_doc.partData(part), pixels, m_screenRatio);
        QTextImageFormat f;
        f.setName(name.toString());
        f.setWidth(size.width());
        f.setHeight(size.height());
        cursor.insertImage(f);
    }

    // The column count is the larger of the grid and the widest row, so rows with fewer cells
    // leave the rest empty. A table without rows or columns inserts nothing.
    void table(QTextCursor& cursor, const Table& t, const Position* at)
    {
        int columns = int(t.grid.size());
        for (const Row& row : t.rows)
            columns = std::max(columns, int(row.cells.size()));
        if (t.rows.empty() || columns == 0)
            return;
        QTextTableFormat f;
        f.setBorder(1);
        f.setBorderBrush(Qt::black);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBorderCollapse(true);
        f.setCellSpacing(0);
        f.setCellPadding(108 / kTwipsPerPixel);
        QList<QTextLength> widths;
        // A column with a positive grid width is fixed at that width; a missing or zero width is
        // left to Qt.
        for (int c = 0; c < columns; ++c) {
            const int w = c < int(t.grid.size()) ? t.grid[c] : 0;
            widths << (w > 0 ? QTextLength(QTextLength::FixedLength, w / kTwipsPerPixel) : QTextLength());
        }
        f.setColumnWidthConstraints(widths);
        f.setAlignment(Qt::AlignLeft);
        QTextTable* table = cursor.insertTable(int(t.rows.size()), columns, f);
        for (int r = 0; r < int(t.rows.size()); ++r) {
            const Row& row = t.rows[r];
            for (int c = 0; c < int(row.cells.size()); ++c) {
                QTextCursor cc = table->cellAt(r, c).firstCursorPosition();
                bool first = true;
                const auto& paragraphs = row.cells[c].paragraphs;
                for (int k = 0; k < int(paragraphs.size()); ++k) {
                    if (!paragraphs[k].kept.empty())
                        continue;
                    const bool here = at && at->row == r && at->cell == c && at->paragraph == k;
                    paragraph(cc, paragraphs[k], first, here ? at->offset : -1);
                    first = false;
                }
            }
            // An insertion point past the row's last cell is put at the end of that last cell.
            if (at && at->row == r && at->cell >= int(row.cells.size()) && !row.cells.empty())
                caret = table->cellAt(r, int(row.cells.size()) - 1).lastCursorPosition().position();
        }
        // The cursor moves past the table into the block Qt keeps after it. Because blockFree is
        // false, the next paragraph inserts its own block there.
        cursor = table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }

    const WordDocument& m_doc;
    RenderedDocument& m_out;
    qreal m_screenRatio;
    std::map<std::string, Look> m_paragraphs;
    std::map<std::string, QTextCharFormat> m_runs;
};

} // namespace

// The named face comes first, then Song faces a system may have. A size of 0 or below falls back
// to 10.5 points.
QFont documentFont(const QString& named, double points)
{
    QFont font;
    QStringList families;
    if (!named.isEmpty())
        families << named;
    families << QStringLiteral("SimSun") << QStringLiteral("宋体") << QStringLiteral("AR PL UMing CN")
             << QStringLiteral("Noto Serif CJK SC") << QStringLiteral("Noto Sans CJK SC");
    font.setFamilies(families);
    font.setPointSizeF(points > 0 ? points : 10.5);
    return font;
}

// The margin is 0 here, and callers add their own. Undo is off so building the text records no
// history. The text width is the page's text width in pixels, so 9000 twips give 600.
std::unique_ptr<QTextDocument> renderDocument(const WordDocument& document, int* caret, qreal screenRatio)
{
    auto out = std::make_unique<RenderedDocument>();
    out->setDocumentMargin(0);
    out->setDefaultFont(documentFont({}, 10.5));
    out->setUndoRedoEnabled(false);
    const PageLook page = document.pageLook();
    out->setTextWidth(page.textWidth() / kTwipsPerPixel);
    Renderer r(document, *out, screenRatio);
    r.render();
    if (caret)
        *caret = r.caret;
    return out;
}

} // namespace wordexport
