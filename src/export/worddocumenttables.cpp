// Tables: adding one, its rows and its column widths, and the look of tables, rows and cells.
#include "worddocument.h"
#include "wordbody.h"
#include "worddocumentpackage.h"
#include "wordxml.h"

#include <algorithm>
#include <cstring>

namespace wordexport {

using namespace body;
using namespace xml;

namespace {

// 914400 EMU an inch divided by 1440 twips an inch gives 635.
constexpr int kEmuPerTwip = 635;

// Characters that take a full em in a CJK font such as SimSun.
bool isWide(char16_t c)
{
    // Only single UTF-16 units are tested. Characters outside these ranges, including each half of
    // a surrogate pair, count as half an em in autoFitTable.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2010 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

// Width of a border line in eighths of a point, 0 when it is none.
int borderSize(pugi::xml_node line, int fallback)
{
    // A side the XML leaves out keeps the fallback, which is the width already inherited. A side
    // with no w:val counts as none. Otherwise w:sz defaults to 4 and is clamped to 2..96, so a
    // w:sz of 120 gives 96.
    if (!line)
        return fallback;
    const std::string v = line.attribute("w:val").as_string("none");
    if (v == "none" || v == "nil")
        return 0;
    return std::clamp(line.attribute("w:sz").as_int(4), 2, 96);
}

// Overlays only the elements present in the XML and leaves every other field of look as it was.
// tableLook relies on this to layer the default table style first and the table's own properties
// on top.
void applyTable(TableLook& look, const std::string& xml)
{
    if (xml.empty())
        return;
    Props t(xml, "w:tblPr");
    if (pugi::xml_node w = t.child("w:tblW")) {
        const std::string type = w.attribute("w:type").as_string("dxa");
        // Only a dxa width is kept. pct and auto widths give 0, as does a negative value.
        look.width = type == "dxa" ? std::max(0, w.attribute("w:w").as_int()) : 0;
    }
    if (pugi::xml_node jc = t.child("w:jc")) {
        const std::string v = jc.attribute("w:val").as_string();
        // Any w:jc value other than center, right or end, including both, counts as left.
        look.alignment = v == "center" ? Alignment::Center : (v == "right" || v == "end") ? Alignment::Right
                                                                                         : Alignment::Left;
    }
    if (pugi::xml_node ind = t.child("w:tblInd"))
        look.indent = ind.attribute("w:w").as_int(look.indent);
    if (pugi::xml_node mar = t.child("w:tblCellMar")) {
        // The physical side is read first and the logical side only when the physical one is
        // absent; a side that is missing keeps the inherited margin.
        look.cellMarginLeft = twipsAttr(mar.child("w:left") ? mar.child("w:left") : mar.child("w:start"), "w:w",
                                        nullptr, look.cellMarginLeft);
        look.cellMarginRight = twipsAttr(mar.child("w:right") ? mar.child("w:right") : mar.child("w:end"), "w:w",
                                         nullptr, look.cellMarginRight);
        look.cellMarginTop = twipsAttr(mar.child("w:top"), "w:w", nullptr, look.cellMarginTop);
        look.cellMarginBottom = twipsAttr(mar.child("w:bottom"), "w:w", nullptr, look.cellMarginBottom);
    }
    if (pugi::xml_node b = t.child("w:tblBorders")) {
        look.borderTop = borderSize(b.child("w:top"), look.borderTop);
        look.borderLeft = borderSize(b.child("w:left") ? b.child("w:left") : b.child("w:start"), look.borderLeft);
        look.borderBottom = borderSize(b.child("w:bottom"), look.borderBottom);
        look.borderRight = borderSize(b.child("w:right") ? b.child("w:right") : b.child("w:end"), look.borderRight);
        look.borderInsideH = borderSize(b.child("w:insideH"), look.borderInsideH);
        look.borderInsideV = borderSize(b.child("w:insideV"), look.borderInsideV);
    }
}

} // namespace

int WordDocument::textWidthTwips() const
{
    // The floor of 1440 twips (one inch) keeps column widths positive when the page look gives a
    // tiny or zero text width.
    return std::max(pageLook().textWidth(), 1440);
}

void WordDocument::addTable(int rows, int columns)
{
    // Tables are never nested: the insertion point must be outside any table.
    if (m_pos.row >= 0 || rows < 1 || columns < 1)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("插入表格")};
    currentParagraph("插入表格");
    // The split moves the text before the cursor into its own paragraph ahead of the current one.
    // The table then goes between the two, and the text after the cursor stays below it.
    if (m_pos.offset > 0)
        splitParagraph();
    // Every new cell paragraph starts from the properties of the paragraph the cursor was in.
    const std::string cellParagraph = withoutSection(paragraphAt(m_pos)->props);
    const int width = textWidthTwips();
    // Integer division drops the remainder: 9638 twips over 4 columns gives 2409 each, and tblW is
    // 9636 so that it equals the grid's sum.
    const int column = width / columns;
    Table t;
    // The string ends with "/>", so each "<w:top " + border below forms a complete empty element.
    const std::string border = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    t.props = "<w:tblPr><w:tblW w:w=\"" + std::to_string(column * columns) + "\" w:type=\"dxa\"/><w:tblBorders>"
        + "<w:top " + border + "<w:left " + border + "<w:bottom " + border + "<w:right " + border
        + "<w:insideH " + border + "<w:insideV " + border
        + "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" "
          "w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr>";
    t.grid.assign(columns, column);
    for (int r = 0; r < rows; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c) {
            Cell cell;
            cell.props = "<w:tcPr><w:tcW w:w=\"" + std::to_string(column) + "\" w:type=\"dxa\"/></w:tcPr>";
            Paragraph p;
            p.props = cellParagraph;
            cell.paragraphs.push_back(std::move(p));
            row.cells.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
    }
    const int block = m_pos.block;
    m_body.insert(m_body.begin() + block, Block(std::move(t)));
    m_pos = cellStart(block, 0, 0);
    // Clearing the typing flag makes the next typed text take its look from the new cell rather
    // than from a bold choice made elsewhere.
    m_typingSet = false;
    edited();
}

void WordDocument::autoFitTable(AutoFit behavior)
{
    Table* t = tableAt(m_pos);
    if (!t)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("调整表格")};
    const int available = textWidthTwips();
    Props tbl(t->props, "w:tblPr");
    const pugi::xml_node margins = tbl.child("w:tblCellMar");
    // Padding is the left plus the right cell margin, each 108 twips when the table sets none, so
    // 216 by default. Only w:left and w:right are read here, not w:start and w:end.
    const int padding = (margins ? twipsAttr(margins.child("w:left"), "w:w", nullptr, 108) : 108)
        + (margins ? twipsAttr(margins.child("w:right"), "w:w", nullptr, 108) : 108);
    std::vector<int> widths(t->grid.size(), 0);
    // Content mode measures every line of every cell. A line's width is its text width plus a
    // tenth of it plus 240, then its pictures, then its indents. At 12 pt, em = 24 × 10 = 240
    // twips: ten wide characters give 2400 + 240 + 240 = 2880, and with padding the column is
    // 3096.
    if (behavior == AutoFit::Content) {
        std::vector<bool> hasText(widths.size(), false);
        for (const Row& row : t->rows) {
            for (size_t c = 0; c < row.cells.size() && c < widths.size(); ++c) {
                int widest = 0;
                for (const Paragraph& p : row.cells[c].paragraphs) {
                    // Paragraphs whose kept list is not empty are left out of the measurement.
                    if (!p.kept.empty())
                        continue;
                    const ParagraphLook look = paragraphLook(p);
                    int text = 0;
                    int pictures = 0;
                    // Text gets room to spare for fonts wider than the document names.
                    auto endLine = [&] {
                        const int line = (text > 0 ? text + text / 10 + 240 : 0) + pictures;
                        const int indents = look.indentLeft + look.indentRight + std::max(look.firstLine, 0);
                        widest = std::max(widest, line + indents);
                        text = 0;
                        pictures = 0;
                    };
                    for (const Run& r : p.runs) {
                        if (r.kind == Run::Kind::Picture) {
                            // Picture widths are converted from EMU to twips. Pictures do not mark
                            // the column as text, so a column holding only a picture keeps its
                            // width when the table is shrunk.
                            pictures += int(r.cx / kEmuPerTwip);
                            continue;
                        }
                        if (r.kind != Run::Kind::Text)
                            continue;
                        hasText[c] = true;
                        const int em = runLook(p, r).halfPoints * 10;
                        for (QChar ch : r.text) {
                            if (ch == u'\n')
                                endLine();
                            else
                                text += ch == u'\t' ? 2 * em : isWide(ch.unicode()) ? em : em / 2;
                        }
                    }
                    endLine();
                }
                widths[c] = std::max(widths[c], widest + padding);
            }
        }
        // Every column is at least the padding plus 240 twips wide, including an empty one.
        for (int& w : widths)
            w = std::max(w, padding + 240);
        int total = 0;
        int textTotal = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            total += widths[c];
            if (hasText[c])
                textTotal += widths[c];
        }
        // Too wide for the page: the text columns give way and their text wraps.
        if (total > available && textTotal > 0) {
            const int keep = total - textTotal;
            const double scale = std::max(0.0, double(available - keep)) / textTotal;
            for (size_t c = 0; c < widths.size(); ++c) {
                if (hasText[c])
                    widths[c] = std::max(padding + 240, int(widths[c] * scale));
            }
        }
        // The table width becomes auto and w:tblLayout is removed, which leaves the layout free to
        // follow the content.
        tbl.replace("w:tblW", kTblPrOrder).append_attribute("w:w") = 0;
        tbl.child("w:tblW").append_attribute("w:type") = "auto";
        tbl.remove("w:tblLayout");
    } else {
        int total = 0;
        for (int w : t->grid)
            total += w;
        // Window mode scales the grid to the available width, with a 64-bit product so large
        // widths cannot overflow. A grid of 2000 and 4000 with 9000 available becomes 3000 and
        // 6000. If the grid sums to 0, it is kept as it is.
        const bool window = behavior == AutoFit::Window && total > 0;
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = window ? int(qint64(t->grid[c]) * available / total) : t->grid[c];
        pugi::xml_node w = tbl.replace("w:tblW", kTblPrOrder);
        if (behavior == AutoFit::Window) {
            // In w:type pct the value is in fiftieths of a percent, so 5000 makes the table the
            // full text width.
            w.append_attribute("w:w") = 5000;
            w.append_attribute("w:type") = "pct";
            tbl.remove("w:tblLayout");
        } else {
            // Any mode other than Content or Window keeps the grid widths and fixes the layout at
            // their sum.
            int sum = 0;
            for (int x : widths)
                sum += x;
            w.append_attribute("w:w") = sum;
            w.append_attribute("w:type") = "dxa";
            tbl.replace("w:tblLayout", kTblPrOrder).append_attribute("w:type") = "fixed";
        }
    }
    // Every mode writes the new grid and sets each cell's w:tcW in twips. Cells past the grid's
    // column count are left unchanged.
    t->props = tbl.str();
    t->grid = widths;
    for (Row& row : t->rows) {
        for (size_t c = 0; c < row.cells.size() && c < widths.size(); ++c) {
            Props tc(row.cells[c].props, "w:tcPr");
            pugi::xml_node w = tc.replace("w:tcW", kTcPrOrder);
            w.append_attribute("w:w") = widths[c];
            w.append_attribute("w:type") = "dxa";
            row.cells[c].props = tc.str();
        }
    }
    edited();
}

void WordDocument::insertRows(int count)
{
    Table* t = tableAt(m_pos);
    if (!t || count < 1)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("在表格外插入行")};
    const int reference = m_pos.row;
    // The new rows go after the cursor's row when the cursor is at the row's end, and in place of
    // that row (pushing it down) otherwise.
    const int at = atRowEnd(m_pos) ? reference + 1 : reference;
    const Row& model = t->rows[reference];
    Row fresh;
    fresh.props = model.props;
    for (const Cell& c : model.cells) {
        Cell cell;
        Props tc(c.props, "w:tcPr");
        // w:vMerge is dropped so the new cells do not join a vertical merge that runs through the
        // model row.
        tc.remove("w:vMerge");
        cell.props = tc.str();
        Paragraph p;
        // Each new cell gets one empty paragraph shaped like the model cell's paragraph at
        // firstRealParagraph.
        p.props = c.paragraphs[firstRealParagraph(c)].props;
        cell.paragraphs.push_back(std::move(p));
        fresh.cells.push_back(std::move(cell));
    }
    if (fresh.cells.empty())
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("插入行")};
    for (int k = 0; k < count; ++k)
        t->rows.insert(t->rows.begin() + at + k, fresh);
    // The cursor goes to the first cell of the first inserted row. Every one of the count rows is
    // a copy of the same fresh row.
    m_pos = cellStart(m_pos.block, at, 0);
    m_typingSet = false;
    edited();
}

TableLook WordDocument::tableLook(const Table& table) const
{
    TableLook look;
    applyTable(look, m_package->defaultTablePr);
    applyTable(look, table.props);
    return look;
}

RowLook WordDocument::rowLook(const Row& row)
{
    RowLook look;
    // A row with no w:trPr in its properties returns the default look without parsing.
    if (row.props.find("w:trPr") == std::string::npos)
        return look;
    pugi::xml_document d;
    // The fragment is wrapped in one root element so it parses as a single document.
    const std::string wrapped = "<r>" + row.props + "</r>";
    d.load_buffer(wrapped.data(), wrapped.size(), kParse);
    const pugi::xml_node trPr = d.child("r").child("w:trPr");
    if (pugi::xml_node h = trPr.child("w:trHeight")) {
        look.height = std::max(0, h.attribute("w:val").as_int());
        // w:hRule defaults to atLeast, so the height is exact only when the rule says "exact".
        look.exactHeight = std::strcmp(h.attribute("w:hRule").as_string("atLeast"), "exact") == 0;
    }
    if (pugi::xml_node c = trPr.child("w:cantSplit"))
        look.cantSplit = onOff(c);
    return look;
}

CellLook WordDocument::cellLook(const Cell& cell)
{
    CellLook look;
    if (cell.props.empty())
        return look;
    Props c(cell.props, "w:tcPr");
    if (pugi::xml_node span = c.child("w:gridSpan"))
        look.span = std::clamp(span.attribute("w:val").as_int(1), 1, 63);
    if (pugi::xml_node v = c.child("w:vAlign")) {
        const std::string a = v.attribute("w:val").as_string();
        look.vAlign = a == "center" ? CellLook::VAlign::Center : a == "bottom" ? CellLook::VAlign::Bottom
                                                                              : CellLook::VAlign::Top;
    }
    if (pugi::xml_node shd = c.child("w:shd")) {
        const QString fill = QString::fromUtf8(shd.attribute("w:fill").as_string()).toUpper();
        // Only a six-character fill other than white is kept, so a cell with no w:shd, or one
        // filled white or auto, reports no fill.
        if (fill.size() == 6 && fill != u"AUTO" && fill != u"FFFFFF")
            look.fill = fill;
    }
    if (pugi::xml_node mar = c.child("w:tcMar")) {
        auto margin = [&](const char* a, const char* b) {
            pugi::xml_node m = mar.child(a) ? mar.child(a) : mar.child(b);
            // A margin the cell does not set is -1, so callers can tell it apart from a margin of
            // 0.
            return m ? m.attribute("w:w").as_int(-1) : -1;
        };
        look.marginLeft = margin("w:left", "w:start");
        look.marginRight = margin("w:right", "w:end");
        // Top and bottom have no logical alternative, so the same name is passed twice.
        look.marginTop = margin("w:top", "w:top");
        look.marginBottom = margin("w:bottom", "w:bottom");
    }
    return look;
}

} // namespace wordexport
