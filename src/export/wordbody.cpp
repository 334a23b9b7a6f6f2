#include "wordbody.h"

#include "wordxml.h"

namespace wordexport {

int Run::length() const
{
    switch (kind) {
    case Kind::Text:
        return int(text.size());
    case Kind::Picture:
        return 1;
    case Kind::Kept:
        return 0;
    }
    return 0;
}

int Paragraph::length() const
{
    int n = 0;
    for (const Run& r : runs)
        n += r.length();
    return n;
}

QString Paragraph::text() const
{
    QString t;
    for (const Run& r : runs) {
        if (r.kind == Run::Kind::Text)
            t += r.text;
        else if (r.kind == Run::Kind::Picture)
            t += QChar(0xFFFC);
    }
    return t;
}

namespace body {

using namespace xml;

namespace {

void appendEscaped(std::string& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (static_cast<unsigned char>(ch) >= 0x20)
                out += ch;
        }
    }
}

void writeRun(std::string& out, const Run& run)
{
    switch (run.kind) {
    case Run::Kind::Kept:
        out += run.xml;
        return;
    case Run::Kind::Picture:
        out += "<w:r>";
        out += run.props;
        out += run.xml;
        out += "</w:r>";
        return;
    case Run::Kind::Text:
        break;
    }
    out += "<w:r>";
    out += run.props;
    QString pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        out += "<w:t xml:space=\"preserve\">";
        appendEscaped(out, pending);
        out += "</w:t>";
        pending.clear();
    };
    for (QChar c : run.text) {
        if (c == u'\t') {
            flush();
            out += "<w:tab/>";
        } else if (c == u'\n') {
            flush();
            out += "<w:br/>";
        } else {
            pending += c;
        }
    }
    flush();
    out += "</w:r>";
}

void readRun(pugi::xml_node r, std::vector<Run>& runs)
{
    const pugi::xml_node rPr = r.child("w:rPr");
    const std::string props = rPr ? xmlOf(rPr) : std::string();
    Run text;
    text.props = props;
    auto flush = [&] {
        if (!text.text.isEmpty()) {
            runs.push_back(text);
            text.text.clear();
        }
    };
    auto keep = [&](pugi::xml_node child) {
        flush();
        Run k;
        k.kind = Run::Kind::Kept;
        k.props = props;
        k.xml = "<w:r>" + props + xmlOf(child) + "</w:r>";
        runs.push_back(std::move(k));
    };
    for (pugi::xml_node c : r.children()) {
        if (c.type() != pugi::node_element || isName(c, "w:rPr") || isName(c, "w:lastRenderedPageBreak"))
            continue;
        if (isName(c, "w:t")) {
            text.text += QString::fromUtf8(c.child_value());
        } else if (isName(c, "w:tab")) {
            text.text += u'\t';
        } else if (isName(c, "w:cr")) {
            text.text += u'\n';
        } else if (isName(c, "w:br")) {
            const std::string type = c.attribute("w:type").as_string();
            if (type.empty() || type == "textWrapping")
                text.text += u'\n';
            else
                keep(c);
        } else if (isName(c, "w:drawing")) {
            const pugi::xml_node inl = c.child("wp:inline");
            const pugi::xml_node blip = findDescendant(c, "a:blip");
            if (inl && blip && blip.attribute("r:embed")) {
                flush();
                Run pic;
                pic.kind = Run::Kind::Picture;
                pic.props = props;
                pic.xml = xmlOf(c);
                pic.relation = QString::fromUtf8(blip.attribute("r:embed").as_string());
                pic.cx = inl.child("wp:extent").attribute("cx").as_llong();
                pic.cy = inl.child("wp:extent").attribute("cy").as_llong();
                runs.push_back(std::move(pic));
            } else {
                keep(c);
            }
        } else {
            keep(c);
        }
    }
    flush();
}

} // namespace

void writeParagraph(std::string& out, const Paragraph& p)
{
    if (!p.kept.empty()) {
        out += p.kept;
        return;
    }
    out += "<w:p>";
    out += p.props;
    for (const Run& r : p.runs)
        writeRun(out, r);
    out += "</w:p>";
}

void writeTable(std::string& out, const Table& t)
{
    out += "<w:tbl>";
    out += t.props;
    out += "<w:tblGrid>";
    for (int w : t.grid)
        out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    out += "</w:tblGrid>";
    for (const Row& row : t.rows) {
        out += "<w:tr>";
        out += row.props;
        for (const Cell& cell : row.cells) {
            out += "<w:tc>";
            out += cell.props;
            for (const Paragraph& p : cell.paragraphs)
                writeParagraph(out, p);
            out += "</w:tc>";
        }
        out += "</w:tr>";
    }
    out += t.tail;
    out += "</w:tbl>";
}

Paragraph readParagraph(pugi::xml_node p)
{
    Paragraph para;
    for (pugi::xml_node c : p.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isName(c, "w:pPr")) {
            para.props = xmlOf(c);
        } else if (isName(c, "w:r")) {
            readRun(c, para.runs);
        } else {
            Run k;
            k.kind = Run::Kind::Kept;
            k.xml = xmlOf(c);
            para.runs.push_back(std::move(k));
        }
    }
    return para;
}

Paragraph keptBlock(pugi::xml_node node)
{
    Paragraph p;
    p.kept = xmlOf(node);
    return p;
}

Table readTable(pugi::xml_node tbl)
{
    Table t;
    for (pugi::xml_node c : tbl.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isName(c, "w:tblPr")) {
            t.props = xmlOf(c);
        } else if (isName(c, "w:tblGrid")) {
            for (pugi::xml_node g : c.children("w:gridCol"))
                t.grid.push_back(g.attribute("w:w").as_int());
        } else if (isName(c, "w:tr")) {
            Row row;
            for (pugi::xml_node rc : c.children()) {
                if (rc.type() != pugi::node_element)
                    continue;
                if (isName(rc, "w:tc")) {
                    Cell cell;
                    for (pugi::xml_node cc : rc.children()) {
                        if (cc.type() != pugi::node_element)
                            continue;
                        if (isName(cc, "w:tcPr"))
                            cell.props = xmlOf(cc);
                        else if (isName(cc, "w:p"))
                            cell.paragraphs.push_back(readParagraph(cc));
                        else
                            cell.paragraphs.push_back(keptBlock(cc));
                    }
                    if (cell.paragraphs.empty() || !cell.paragraphs.back().kept.empty())
                        cell.paragraphs.push_back(Paragraph());
                    row.cells.push_back(std::move(cell));
                } else {
                    row.props += xmlOf(rc);
                }
            }
            t.rows.push_back(std::move(row));
        } else {
            t.tail += xmlOf(c);
        }
    }
    return t;
}

size_t cutRuns(Paragraph& p, int offset)
{
    int pos = 0;
    for (size_t i = 0; i < p.runs.size(); ++i) {
        if (pos == offset)
            return i;
        const int len = p.runs[i].length();
        if (offset < pos + len) {
            Run tail = p.runs[i];
            tail.text = p.runs[i].text.mid(offset - pos);
            p.runs[i].text.truncate(offset - pos);
            p.runs.insert(p.runs.begin() + i + 1, std::move(tail));
            return i + 1;
        }
        pos += len;
    }
    return p.runs.size();
}

void mergeRuns(Paragraph& p)
{
    std::vector<Run> merged;
    for (Run& r : p.runs) {
        if (r.kind == Run::Kind::Text && r.text.isEmpty())
            continue;
        if (!merged.empty() && r.kind == Run::Kind::Text && merged.back().kind == Run::Kind::Text
            && merged.back().props == r.props) {
            merged.back().text += r.text;
            continue;
        }
        merged.push_back(std::move(r));
    }
    p.runs = std::move(merged);
}

int firstRealParagraph(const Cell& cell)
{
    for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
        if (cell.paragraphs[i].kept.empty())
            return int(i);
    }
    return 0;
}

int lastRealParagraph(const Cell& cell)
{
    for (size_t i = cell.paragraphs.size(); i-- > 0;) {
        if (cell.paragraphs[i].kept.empty())
            return int(i);
    }
    return 0;
}

} // namespace body
} // namespace wordexport
