#include "worddocument.h"

#include "wordpackage.h"

#include "core/questiontables.h"
#include "core/textfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <utility>

namespace wordexport {

namespace {

constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata_single;
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char* const kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kNsWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr int kEmuPerTwip = 635;

// The orders the schema gives the children of the property elements; Word refuses documents
// that break them.
constexpr const char* kPPrOrder[] = {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr",
    "w:widowControl", "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens",
    "w:kinsoku", "w:wordWrap", "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi",
    "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents",
    "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl",
    "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"};
constexpr const char* kRPrOrder[] = {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps",
    "w:smallCaps", "w:strike", "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof",
    "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz",
    "w:szCs", "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs",
    "w:em", "w:lang", "w:eastAsianLayout", "w:specVanish", "w:oMath"};
constexpr const char* kTblPrOrder[] = {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual",
    "w:tblStyleRowBandSize", "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd",
    "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook"};
constexpr const char* kTcPrOrder[] = {"w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders",
    "w:shd", "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

std::string xmlOf(pugi::xml_node node)
{
    StringWriter w;
    node.print(w, "", pugi::format_raw | pugi::format_no_declaration);
    return w.text;
}

std::string documentXml(const pugi::xml_document& doc)
{
    return kDeclaration + xmlOf(doc.document_element());
}

bool isName(pugi::xml_node node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// A property element (w:pPr, w:rPr, …) taken apart and put together again.
class Props {
public:
    Props(const std::string& xml, const char* name)
    {
        if (!xml.empty())
            m_doc.load_buffer(xml.data(), xml.size(), kParse);
        m_root = m_doc.child(name);
        if (!m_root)
            m_root = m_doc.append_child(name);
    }
    pugi::xml_node root() const { return m_root; }
    pugi::xml_node child(const char* name) const { return m_root.child(name); }
    // A new, empty child in schema order, in place of any child of that name.
    pugi::xml_node replace(const char* name, std::span<const char* const> order)
    {
        remove(name);
        const auto rank = [&](const char* n) {
            for (size_t i = 0; i < order.size(); ++i) {
                if (std::strcmp(order[i], n) == 0)
                    return int(i);
            }
            return -1;
        };
        const int mine = rank(name);
        for (pugi::xml_node c = m_root.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && rank(c.name()) > mine)
                return m_root.insert_child_before(name, c);
        }
        return m_root.append_child(name);
    }
    void remove(const char* name)
    {
        while (m_root.remove_child(name)) {
        }
    }
    // Replaces the child of that name by a copy of an element given as XML (nothing when empty).
    void replaceWithXml(const char* name, const std::string& xml, std::span<const char* const> order)
    {
        remove(name);
        if (xml.empty())
            return;
        pugi::xml_document part;
        part.load_buffer(xml.data(), xml.size(), kParse);
        pugi::xml_node target = replace(name, order);
        for (pugi::xml_attribute a : part.document_element().attributes())
            target.append_copy(a);
        for (pugi::xml_node c : part.document_element().children())
            target.append_copy(c);
    }
    std::string str() const
    {
        if (!m_root.first_child() && !m_root.first_attribute())
            return {};
        return xmlOf(m_root);
    }

private:
    pugi::xml_document m_doc;
    pugi::xml_node m_root;
};

std::string childXml(const std::string& xml, const char* parent, const char* name)
{
    if (xml.empty())
        return {};
    Props p(xml, parent);
    pugi::xml_node c = p.child(name);
    return c ? xmlOf(c) : std::string();
}

std::string withoutSection(const std::string& pPr)
{
    if (pPr.find("w:sectPr") == std::string::npos)
        return pPr;
    Props p(pPr, "w:pPr");
    p.remove("w:sectPr");
    return p.str();
}

std::string withBold(const std::string& rPr, bool bold)
{
    Props p(rPr, "w:rPr");
    pugi::xml_node b = p.replace("w:b", kRPrOrder);
    pugi::xml_node bcs = p.replace("w:bCs", kRPrOrder);
    if (!bold) {
        b.append_attribute("w:val") = "0";
        bcs.append_attribute("w:val") = "0";
    }
    return p.str();
}

bool onOff(pugi::xml_node n)
{
    if (!n)
        return false;
    const std::string v = n.attribute("w:val").as_string("1");
    return !(v == "0" || v == "false" || v == "off");
}

int twipsAttr(pugi::xml_node n, const char* a, const char* b, int fallback)
{
    if (pugi::xml_attribute x = n.attribute(a))
        return x.as_int(fallback);
    if (b) {
        if (pugi::xml_attribute y = n.attribute(b))
            return y.as_int(fallback);
    }
    return fallback;
}

// Characters that take a full em in a CJK font such as SimSun.
bool isWide(char16_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2010 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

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

QString cleanTyped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\v')
            out += u'\n';
        else if (c == u'\t' || c.unicode() >= 0x20)
            out += c;
    }
    return out;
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

pugi::xml_node findDescendant(pugi::xml_node node, const char* name)
{
    return node.find_node([name](pugi::xml_node n) { return isName(n, name); });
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

// The run index at which the paragraph's text is cut at offset; a text run across it is split.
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

QString listText(QString lvlText)
{
    for (int k = 1; k <= 9; ++k)
        lvlText.replace(QStringLiteral("%%1").arg(k), QStringLiteral("1"));
    return lvlText;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString DocumentError::message() const
{
    switch (kind) {
    case Kind::FileMissing:
        return QStringLiteral("找不到文件：%1").arg(file);
    case Kind::FileUnreadable:
        return QStringLiteral("无法读取文件：%1（%2）").arg(file, detail);
    case Kind::NotADocument:
        return QStringLiteral("文件不是可用的文档，或已损坏：%1（%2）").arg(file, detail);
    case Kind::PictureMissing:
        return QStringLiteral("找不到图片文件：%1").arg(file);
    case Kind::PictureUnreadable:
        return QStringLiteral("无法读取图片文件：%1（%2）").arg(file, detail);
    case Kind::CannotWrite:
        return QStringLiteral("无法写入文件：%1（%2）").arg(file, detail);
    case Kind::NotAvailable:
        return QStringLiteral("文档与导出步骤不符，无法%2：%1").arg(file, detail);
    }
    return file;
}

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

struct WordDocument::Package {
    WordPackage zip;
    QString documentPart;
    QString relsPart;
    std::string prefix; // document.xml before the body's content
    std::string suffix;
    pugi::xml_document rels;
    pugi::xml_document types;
    bool relsChanged = false;
    bool typesChanged = false;
    int nextDrawingId = 1;

    struct Style {
        std::string pPr;
        std::string rPr;
        std::string basedOn;
    };
    std::string defaultPPr;
    std::string defaultRPr;
    std::map<std::string, Style> styles;
    std::string defaultParagraphStyle;
    std::string defaultTablePr; // w:tblPr of the default table style
    std::map<std::string, std::map<int, QString>> lists; // numId → level → label text

    // The styles from the paragraph's own back to its first base, the base first.
    std::vector<const Style*> chain(std::string id) const
    {
        std::vector<const Style*> out;
        if (id.empty())
            id = defaultParagraphStyle;
        for (int depth = 0; depth < 16 && !id.empty(); ++depth) {
            auto it = styles.find(id);
            if (it == styles.end())
                break;
            out.insert(out.begin(), &it->second);
            id = it->second.basedOn;
        }
        return out;
    }
};

WordDocument::WordDocument()
    : m_package(std::make_unique<Package>())
{
}

WordDocument::~WordDocument() = default;

std::shared_ptr<WordDocument> WordDocument::open(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw DocumentError{DocumentError::Kind::FileMissing, path, {}};
    const core::ReadResult read = core::readWholeFile(path);
    if (!read.ok)
        throw DocumentError{DocumentError::Kind::FileUnreadable, path, read.error};
    return fromBytes(read.bytes, path);
}

std::shared_ptr<WordDocument> WordDocument::fromBytes(const QByteArray& package, const QString& path)
{
    std::shared_ptr<WordDocument> doc(new WordDocument());
    doc->m_path = path;
    try {
        doc->load(package);
    } catch (DocumentError& e) {
        e.file = path;
        throw;
    }
    return doc;
}

void WordDocument::load(const QByteArray& bytes)
{
    Package& pk = *m_package;
    QString why;
    if (!pk.zip.read(bytes, &why))
        throw DocumentError{DocumentError::Kind::NotADocument, {}, why};
    pk.documentPart = pk.zip.mainDocumentPart();
    pk.relsPart = WordPackage::relationshipsPartOf(pk.documentPart);
    const QByteArray main = pk.zip.part(pk.documentPart);
    pugi::xml_document doc;
    pugi::xml_node body;
    if (doc.load_buffer(main.constData(), main.size(), kParse))
        body = doc.document_element().child("w:body");
    if (!body)
        throw DocumentError{DocumentError::Kind::NotADocument, {}, QStringLiteral("缺少正文")};

    pugi::xml_node root = doc.document_element();
    if (!root.attribute("xmlns:r"))
        root.append_attribute("xmlns:r") = kNsR;
    if (!root.attribute("xmlns:wp"))
        root.append_attribute("xmlns:wp") = kNsWp;
    for (pugi::xpath_node n : doc.select_nodes("//wp:docPr"))
        pk.nextDrawingId = std::max(pk.nextDrawingId, n.node().attribute("id").as_int() + 1);

    for (pugi::xml_node c : body.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isName(c, "w:p"))
            m_body.emplace_back(readParagraph(c));
        else if (isName(c, "w:tbl"))
            m_body.emplace_back(readTable(c));
        else if (isName(c, "w:sectPr") && !c.next_sibling("w:p") && !c.next_sibling("w:tbl"))
            m_bodySection = xmlOf(c);
        else
            m_body.emplace_back(keptBlock(c));
    }
    bool hasParagraph = false;
    for (const Block& b : m_body) {
        if (const auto* p = std::get_if<Paragraph>(&b); p && p->kept.empty())
            hasParagraph = true;
    }
    if (!hasParagraph)
        m_body.emplace_back(Paragraph());

    while (body.first_child())
        body.remove_child(body.first_child());
    body.append_child("tolvane-body");
    const std::string whole = documentXml(doc);
    const size_t at = whole.find("<tolvane-body");
    const size_t end = whole.find("/>", at);
    pk.prefix = whole.substr(0, at);
    pk.suffix = whole.substr(end + 2);

    const QByteArray rels = pk.zip.part(pk.relsPart);
    if (rels.isEmpty() || !pk.rels.load_buffer(rels.constData(), rels.size(), kParse)) {
        pk.rels.reset();
        pk.rels.append_child("Relationships").append_attribute("xmlns")
            = "http://schemas.openxmlformats.org/package/2006/relationships";
        pk.relsChanged = true;
    }
    const QByteArray types = pk.zip.part(QStringLiteral("[Content_Types].xml"));
    if (!pk.types.load_buffer(types.constData(), types.size(), kParse) || !pk.types.child("Types"))
        throw DocumentError{DocumentError::Kind::NotADocument, {}, QStringLiteral("内容类型部件无法读取")};

    const QString folder = pk.documentPart.left(pk.documentPart.lastIndexOf(u'/') + 1);
    const QByteArray styles = pk.zip.part(folder + QStringLiteral("styles.xml"));
    pugi::xml_document st;
    if (!styles.isEmpty() && st.load_buffer(styles.constData(), styles.size(), kParse)) {
        pugi::xml_node s = st.child("w:styles");
        pugi::xml_node defaults = s.child("w:docDefaults");
        if (pugi::xml_node r = defaults.child("w:rPrDefault").child("w:rPr"))
            pk.defaultRPr = xmlOf(r);
        if (pugi::xml_node p = defaults.child("w:pPrDefault").child("w:pPr"))
            pk.defaultPPr = xmlOf(p);
        for (pugi::xml_node style : s.children("w:style")) {
            if (std::strcmp(style.attribute("w:type").as_string(), "table") == 0) {
                const std::string isDefault = style.attribute("w:default").as_string();
                if ((isDefault == "1" || isDefault == "true" || isDefault == "on") && style.child("w:tblPr"))
                    pk.defaultTablePr = xmlOf(style.child("w:tblPr"));
                continue;
            }
            if (std::strcmp(style.attribute("w:type").as_string(), "paragraph") != 0)
                continue;
            Package::Style one;
            if (pugi::xml_node p = style.child("w:pPr"))
                one.pPr = xmlOf(p);
            if (pugi::xml_node r = style.child("w:rPr"))
                one.rPr = xmlOf(r);
            one.basedOn = style.child("w:basedOn").attribute("w:val").as_string();
            const std::string id = style.attribute("w:styleId").as_string();
            const std::string isDefault = style.attribute("w:default").as_string();
            if (isDefault == "1" || isDefault == "true" || isDefault == "on")
                pk.defaultParagraphStyle = id;
            pk.styles[id] = std::move(one);
        }
    }
    const QByteArray numbering = pk.zip.part(folder + QStringLiteral("numbering.xml"));
    pugi::xml_document nd;
    if (!numbering.isEmpty() && nd.load_buffer(numbering.constData(), numbering.size(), kParse)) {
        std::map<std::string, std::map<int, QString>> abstract;
        pugi::xml_node n = nd.child("w:numbering");
        for (pugi::xml_node a : n.children("w:abstractNum")) {
            auto& levels = abstract[a.attribute("w:abstractNumId").as_string()];
            for (pugi::xml_node l : a.children("w:lvl"))
                levels[l.attribute("w:ilvl").as_int()]
                    = QString::fromUtf8(l.child("w:lvlText").attribute("w:val").as_string());
        }
        for (pugi::xml_node num : n.children("w:num")) {
            const std::string id = num.child("w:abstractNumId").attribute("w:val").as_string();
            pk.lists[num.attribute("w:numId").as_string()] = abstract[id];
        }
    }
    m_pos = startOfBlock(0, nullptr);
}

QByteArray WordDocument::toBytes() const
{
    Package& pk = *m_package;
    std::string xml = pk.prefix;
    xml.reserve(pk.prefix.size() + pk.suffix.size() + 64 * 1024);
    for (const Block& b : m_body) {
        if (const auto* p = std::get_if<Paragraph>(&b))
            writeParagraph(xml, *p);
        else
            writeTable(xml, std::get<Table>(b));
    }
    xml += m_bodySection;
    xml += pk.suffix;
    WordPackage out = pk.zip;
    out.setPart(pk.documentPart, QByteArray::fromStdString(xml));
    if (pk.relsChanged)
        out.setPart(pk.relsPart, QByteArray::fromStdString(documentXml(pk.rels)));
    if (pk.typesChanged)
        out.setPart(QStringLiteral("[Content_Types].xml"), QByteArray::fromStdString(documentXml(pk.types)));
    return out.write();
}

void WordDocument::save()
{
    const QByteArray bytes = toBytes();
    if (bytes.isEmpty())
        throw DocumentError{DocumentError::Kind::CannotWrite, m_path, QStringLiteral("无法生成文档内容")};
    const core::WriteResult written = core::writeFileAtomic(m_path, bytes);
    if (!written.ok)
        throw DocumentError{DocumentError::Kind::CannotWrite, m_path, written.error};
    m_saved = true;
    emit changed();
}

void WordDocument::setVisible(bool visible)
{
    const bool was = m_visible;
    m_visible = visible;
    if (visible && !was && m_visibleHook)
        m_visibleHook(shared_from_this());
}

void WordDocument::edited()
{
    m_saved = false;
    emit changed();
}

void WordDocument::moved()
{
    m_typingSet = false;
    emit changed();
}

// --- Positions --------------------------------------------------------------------------------

Paragraph* WordDocument::paragraphAt(const Position& p)
{
    return const_cast<Paragraph*>(std::as_const(*this).paragraphAt(p));
}

const Paragraph* WordDocument::paragraphAt(const Position& p) const
{
    if (p.block < 0 || p.block >= int(m_body.size()))
        return nullptr;
    if (p.row < 0)
        return std::get_if<Paragraph>(&m_body[p.block]);
    const Table& t = std::get<Table>(m_body[p.block]);
    const Row& row = t.rows[p.row];
    if (p.cell >= int(row.cells.size()))
        return nullptr;
    return &row.cells[p.cell].paragraphs[p.paragraph];
}

Paragraph& WordDocument::currentParagraph(const char* operation)
{
    Paragraph* p = paragraphAt(m_pos);
    if (!p)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QString::fromUtf8(operation)};
    return *p;
}

Table* WordDocument::tableAt(const Position& p)
{
    if (p.row < 0)
        return nullptr;
    return std::get_if<Table>(&m_body[p.block]);
}

bool WordDocument::atRowEnd(const Position& p) const
{
    if (p.row < 0)
        return false;
    const Table& t = std::get<Table>(m_body[p.block]);
    return p.cell >= int(t.rows[p.row].cells.size());
}

Position WordDocument::cellStart(int block, int row, int cell) const
{
    const Table& t = std::get<Table>(m_body[block]);
    return Position{block, row, cell, firstRealParagraph(t.rows[row].cells[cell]), 0};
}

Position WordDocument::cellEnd(int block, int row, int cell) const
{
    const Table& t = std::get<Table>(m_body[block]);
    const Cell& c = t.rows[row].cells[cell];
    const int k = lastRealParagraph(c);
    return Position{block, row, cell, k, c.paragraphs[k].length()};
}

Position WordDocument::startOfBlock(int block, bool* found) const
{
    for (int b = std::max(block, 0); b < int(m_body.size()); ++b) {
        if (const auto* p = std::get_if<Paragraph>(&m_body[b])) {
            if (!p->kept.empty())
                continue;
            if (found)
                *found = true;
            return Position{b, -1, -1, 0, 0};
        }
        const Table& t = std::get<Table>(m_body[b]);
        if (t.rows.empty() || t.rows[0].cells.empty())
            continue;
        if (found)
            *found = true;
        return cellStart(b, 0, 0);
    }
    if (found)
        *found = false;
    return m_pos;
}

Position WordDocument::endBeforeBlock(int block, bool* found) const
{
    for (int b = std::min(block, int(m_body.size()) - 1); b >= 0; --b) {
        if (const auto* p = std::get_if<Paragraph>(&m_body[b])) {
            if (!p->kept.empty())
                continue;
            if (found)
                *found = true;
            return Position{b, -1, -1, 0, p->length()};
        }
        const Table& t = std::get<Table>(m_body[b]);
        if (t.rows.empty())
            continue;
        if (found)
            *found = true;
        const int last = int(t.rows.size()) - 1;
        return Position{b, last, int(t.rows[last].cells.size()), 0, 0};
    }
    if (found)
        *found = false;
    return m_pos;
}

bool WordDocument::stepRight()
{
    Position& p = m_pos;
    bool found = false;
    if (p.row >= 0) {
        const Table& t = std::get<Table>(m_body[p.block]);
        const Row& row = t.rows[p.row];
        if (atRowEnd(p)) {
            if (p.row + 1 < int(t.rows.size()) && !t.rows[p.row + 1].cells.empty()) {
                p = cellStart(p.block, p.row + 1, 0);
                return true;
            }
            const Position next = startOfBlock(p.block + 1, &found);
            if (found)
                p = next;
            return found;
        }
        const Cell& cell = row.cells[p.cell];
        if (p.offset < cell.paragraphs[p.paragraph].length()) {
            ++p.offset;
            return true;
        }
        for (int k = p.paragraph + 1; k < int(cell.paragraphs.size()); ++k) {
            if (cell.paragraphs[k].kept.empty()) {
                p.paragraph = k;
                p.offset = 0;
                return true;
            }
        }
        if (p.cell + 1 < int(row.cells.size())) {
            p = cellStart(p.block, p.row, p.cell + 1);
            return true;
        }
        p = Position{p.block, p.row, int(row.cells.size()), 0, 0};
        return true;
    }
    const Paragraph& para = std::get<Paragraph>(m_body[p.block]);
    if (p.offset < para.length()) {
        ++p.offset;
        return true;
    }
    const Position next = startOfBlock(p.block + 1, &found);
    if (found)
        p = next;
    return found;
}

bool WordDocument::stepLeft()
{
    Position& p = m_pos;
    bool found = false;
    if (p.row >= 0) {
        const Table& t = std::get<Table>(m_body[p.block]);
        if (atRowEnd(p)) {
            if (t.rows[p.row].cells.empty())
                return false;
            p = cellEnd(p.block, p.row, int(t.rows[p.row].cells.size()) - 1);
            return true;
        }
        if (p.offset > 0) {
            --p.offset;
            return true;
        }
        const Cell& cell = t.rows[p.row].cells[p.cell];
        for (int k = p.paragraph - 1; k >= 0; --k) {
            if (cell.paragraphs[k].kept.empty()) {
                p.paragraph = k;
                p.offset = cell.paragraphs[k].length();
                return true;
            }
        }
        if (p.cell > 0) {
            p = cellEnd(p.block, p.row, p.cell - 1);
            return true;
        }
        if (p.row > 0) {
            p = Position{p.block, p.row - 1, int(t.rows[p.row - 1].cells.size()), 0, 0};
            return true;
        }
        const Position prev = endBeforeBlock(p.block - 1, &found);
        if (found)
            p = prev;
        return found;
    }
    if (p.offset > 0) {
        --p.offset;
        return true;
    }
    const Position prev = endBeforeBlock(p.block - 1, &found);
    if (found)
        p = prev;
    return found;
}

// --- Selection operations -----------------------------------------------------------------------

void WordDocument::homeKey(Unit unit)
{
    if (unit == Unit::Story)
        m_pos = startOfBlock(0, nullptr);
    else if (unit == Unit::Line && paragraphAt(m_pos))
        m_pos.offset = 0;
    else
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("移到开头")};
    moved();
}

void WordDocument::endKey(Unit unit)
{
    if (unit == Unit::Story)
        m_pos = endBeforeBlock(int(m_body.size()) - 1, nullptr);
    else if (unit == Unit::Line && paragraphAt(m_pos))
        m_pos.offset = paragraphAt(m_pos)->length();
    else
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("移到末尾")};
    moved();
}

void WordDocument::moveRight(Unit unit, int count)
{
    if (unit != Unit::Character)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("右移")};
    for (int i = 0; i < count && stepRight(); ++i) {
    }
    moved();
}

void WordDocument::moveLeft(Unit unit, int count)
{
    if (unit != Unit::Character)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("左移")};
    for (int i = 0; i < count && stepLeft(); ++i) {
    }
    moved();
}

void WordDocument::moveDown(Unit unit, int count)
{
    if (unit != Unit::Line)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("下移")};
    const Paragraph* here = paragraphAt(m_pos);
    const int column = here ? m_pos.offset : 0;
    int block = m_pos.block;
    int row = m_pos.row;
    for (int i = 0; i < count; ++i) {
        if (row >= 0 && row + 1 < int(std::get<Table>(m_body[block]).rows.size())) {
            ++row;
            continue;
        }
        bool found = false;
        const Position next = startOfBlock(block + 1, &found);
        if (!found) {
            m_pos = endBeforeBlock(int(m_body.size()) - 1, nullptr);
            moved();
            return;
        }
        block = next.block;
        row = next.row;
    }
    m_pos = row >= 0 ? cellStart(block, row, 0) : Position{block, -1, -1, 0, 0};
    m_pos.offset = std::min(column, paragraphAt(m_pos)->length());
    moved();
}

std::string WordDocument::typingProps()
{
    if (m_typingSet)
        return m_typing;
    const Paragraph* p = paragraphAt(m_pos);
    if (!p)
        return {};
    int pos = 0;
    const Run* before = nullptr;
    const Run* first = nullptr;
    for (const Run& r : p->runs) {
        const int len = r.length();
        if (len == 0)
            continue;
        if (!first)
            first = &r;
        if (pos < m_pos.offset && m_pos.offset <= pos + len)
            before = &r;
        pos += len;
    }
    if (before)
        return before->props;
    if (first)
        return first->props;
    return childXml(p->props, "w:pPr", "w:rPr");
}

void WordDocument::insertText(const QString& text)
{
    if (text.isEmpty())
        return;
    const std::string props = typingProps();
    Paragraph& p = currentParagraph("输入文字");
    const size_t at = cutRuns(p, m_pos.offset);
    Run run;
    run.props = props;
    run.text = text;
    p.runs.insert(p.runs.begin() + at, std::move(run));
    mergeRuns(p);
    m_pos.offset += int(text.size());
}

void WordDocument::insertParagraphBefore(const Position& at, Paragraph paragraph)
{
    if (at.row < 0) {
        m_body.insert(m_body.begin() + at.block, Block(std::move(paragraph)));
        if (m_pos.block >= at.block)
            ++m_pos.block;
        return;
    }
    Cell& cell = std::get<Table>(m_body[at.block]).rows[at.row].cells[at.cell];
    cell.paragraphs.insert(cell.paragraphs.begin() + at.paragraph, std::move(paragraph));
    if (m_pos.block == at.block && m_pos.row == at.row && m_pos.cell == at.cell && m_pos.paragraph >= at.paragraph)
        ++m_pos.paragraph;
}

void WordDocument::splitParagraph()
{
    Paragraph& p = currentParagraph("分段");
    Paragraph first;
    first.props = withoutSection(p.props);
    const size_t cut = cutRuns(p, m_pos.offset);
    first.runs.assign(std::make_move_iterator(p.runs.begin()), std::make_move_iterator(p.runs.begin() + cut));
    p.runs.erase(p.runs.begin(), p.runs.begin() + cut);
    mergeRuns(first);
    insertParagraphBefore(m_pos, std::move(first));
    m_pos.offset = 0;
}

void WordDocument::typeText(const QString& text)
{
    currentParagraph("输入文字");
    // CR LF, a lone CR or a lone LF each start a new paragraph.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != u'\r' && text[i] != u'\n')
            continue;
        insertText(cleanTyped(text.mid(start, i - start)));
        if (end)
            break;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        splitParagraph();
        start = i + 1;
    }
    edited();
}

void WordDocument::typeParagraph()
{
    splitParagraph();
    edited();
}

void WordDocument::typeBackspace()
{
    Paragraph& p = currentParagraph("退格");
    if (m_pos.offset > 0) {
        int pos = 0;
        for (size_t i = 0; i < p.runs.size(); ++i) {
            const int len = p.runs[i].length();
            if (len > 0 && pos < m_pos.offset && m_pos.offset <= pos + len) {
                if (p.runs[i].kind == Run::Kind::Text)
                    p.runs[i].text.remove(m_pos.offset - pos - 1, 1);
                else
                    p.runs.erase(p.runs.begin() + i);
                break;
            }
            pos += len;
        }
        mergeRuns(p);
        --m_pos.offset;
        edited();
        return;
    }
    // At a paragraph's start the paragraph mark before it goes, joining the two paragraphs.
    Paragraph* prev = nullptr;
    if (m_pos.row < 0) {
        if (m_pos.block > 0)
            prev = std::get_if<Paragraph>(&m_body[m_pos.block - 1]);
    } else if (m_pos.paragraph > 0 && !atRowEnd(m_pos)) {
        prev = &std::get<Table>(m_body[m_pos.block]).rows[m_pos.row].cells[m_pos.cell].paragraphs[m_pos.paragraph - 1];
    }
    if (!prev || !prev->kept.empty())
        return;
    const int joinAt = prev->length();
    const std::string section = childXml(p.props, "w:pPr", "w:sectPr");
    if (!section.empty()) {
        Props pp(prev->props, "w:pPr");
        pp.replaceWithXml("w:sectPr", section, kPPrOrder);
        prev->props = pp.str();
    }
    for (Run& r : p.runs)
        prev->runs.push_back(std::move(r));
    mergeRuns(*prev);
    if (m_pos.row < 0) {
        m_body.erase(m_body.begin() + m_pos.block);
        --m_pos.block;
    } else {
        auto& paragraphs = std::get<Table>(m_body[m_pos.block]).rows[m_pos.row].cells[m_pos.cell].paragraphs;
        paragraphs.erase(paragraphs.begin() + m_pos.paragraph);
        --m_pos.paragraph;
    }
    m_pos.offset = joinAt;
    edited();
}

void WordDocument::setAlignment(Alignment alignment)
{
    Paragraph& p = currentParagraph("设置对齐方式");
    static const char* const names[] = {"left", "center", "right", "both"};
    Props pp(p.props, "w:pPr");
    pp.replace("w:jc", kPPrOrder).append_attribute("w:val") = names[int(alignment) & 3];
    p.props = pp.str();
    edited();
}

void WordDocument::setBold(bool bold)
{
    Paragraph& p = currentParagraph("设置字形");
    m_typing = withBold(typingProps(), bold);
    m_typingSet = true;
    if (p.length() == 0) {
        Props pp(p.props, "w:pPr");
        pp.replaceWithXml("w:rPr", withBold(childXml(p.props, "w:pPr", "w:rPr"), bold), kPPrOrder);
        p.props = pp.str();
    }
    edited();
}

int WordDocument::textWidthTwips() const
{
    return std::max(pageLook().textWidth(), 1440);
}

void WordDocument::addTable(int rows, int columns)
{
    if (m_pos.row >= 0 || rows < 1 || columns < 1)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("插入表格")};
    currentParagraph("插入表格");
    if (m_pos.offset > 0)
        splitParagraph();
    const std::string cellParagraph = withoutSection(paragraphAt(m_pos)->props);
    const int width = textWidthTwips();
    const int column = width / columns;
    Table t;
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
    m_typingSet = false;
    edited();
}

void WordDocument::addPicture(const QString& file)
{
    currentParagraph("插入图片");
    if (!QFileInfo::exists(file))
        throw DocumentError{DocumentError::Kind::PictureMissing, file, {}};
    core::ReadResult read = core::readWholeFile(file);
    if (!read.ok)
        throw DocumentError{DocumentError::Kind::PictureUnreadable, file, read.error};
    QByteArray data = std::move(read.bytes);
    QBuffer source(&data);
    QImageReader reader(&source);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        throw DocumentError{DocumentError::Kind::PictureUnreadable, file, reader.errorString()};
    QString extension;
    QByteArray stored;
    if (format == "png") {
        extension = QStringLiteral("png");
        stored = data;
    } else if (format == "jpeg" || format == "jpg") {
        extension = QStringLiteral("jpeg");
        stored = data;
    } else {
        extension = QStringLiteral("png");
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            throw DocumentError{DocumentError::Kind::PictureUnreadable, file, QStringLiteral("无法转换为PNG")};
    }

    Package& pk = *m_package;
    const QString folder = pk.documentPart.left(pk.documentPart.lastIndexOf(u'/') + 1);
    int n = 1;
    while (pk.zip.contains(folder + QStringLiteral("media/image%1.%2").arg(n).arg(extension)))
        ++n;
    const QString target = QStringLiteral("media/image%1.%2").arg(n).arg(extension);
    pk.zip.setPart(folder + target, stored);

    pugi::xml_node rels = pk.rels.child("Relationships");
    int id = 1;
    for (;;) {
        const std::string candidate = "rId" + std::to_string(id);
        if (!rels.find_child_by_attribute("Relationship", "Id", candidate.c_str()))
            break;
        ++id;
    }
    const std::string relation = "rId" + std::to_string(id);
    pugi::xml_node rel = rels.append_child("Relationship");
    rel.append_attribute("Id") = relation.c_str();
    rel.append_attribute("Type") = kRelImage;
    rel.append_attribute("Target") = target.toUtf8().constData();
    pk.relsChanged = true;

    pugi::xml_node types = pk.types.child("Types");
    bool known = false;
    for (pugi::xml_node d : types.children("Default")) {
        if (QString::fromUtf8(d.attribute("Extension").as_string()).compare(extension, Qt::CaseInsensitive) == 0)
            known = true;
    }
    if (!known) {
        pugi::xml_node d = types.prepend_child("Default");
        d.append_attribute("Extension") = extension.toUtf8().constData();
        d.append_attribute("ContentType") = extension == u"png" ? "image/png" : "image/jpeg";
        pk.typesChanged = true;
    }

    // Printed at the size the main window shows it at (914400 EMU an inch, 96 pixels an inch).
    const QSizeF size96 = core::pictureLogicalSize(image);
    const qint64 cx = std::llround(size96.width() * 9525.0);
    const qint64 cy = std::llround(size96.height() * 9525.0);
    const int drawing = pk.nextDrawingId++;
    const std::string size = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    const std::string name = "图片 " + std::to_string(drawing);
    Run pic;
    pic.kind = Run::Kind::Picture;
    pic.props = typingProps();
    pic.relation = QString::fromStdString(relation);
    pic.cx = cx;
    pic.cy = cy;
    pic.xml = "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + size
        + "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + std::to_string(drawing)
        + "\" name=\"" + name
        + "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
          "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
          "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
          "name=\""
        + target.mid(6).toStdString() + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\""
        + relation
        + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
          "<a:ext "
        + size
        + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
          "</a:graphic></wp:inline></w:drawing>";
    Paragraph& p = currentParagraph("插入图片");
    const size_t at = cutRuns(p, m_pos.offset);
    p.runs.insert(p.runs.begin() + at, std::move(pic));
    ++m_pos.offset;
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
    const int padding = (margins ? twipsAttr(margins.child("w:left"), "w:w", nullptr, 108) : 108)
        + (margins ? twipsAttr(margins.child("w:right"), "w:w", nullptr, 108) : 108);
    std::vector<int> widths(t->grid.size(), 0);
    if (behavior == AutoFit::Content) {
        std::vector<bool> hasText(widths.size(), false);
        for (const Row& row : t->rows) {
            for (size_t c = 0; c < row.cells.size() && c < widths.size(); ++c) {
                int widest = 0;
                for (const Paragraph& p : row.cells[c].paragraphs) {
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
        tbl.replace("w:tblW", kTblPrOrder).append_attribute("w:w") = 0;
        tbl.child("w:tblW").append_attribute("w:type") = "auto";
        tbl.remove("w:tblLayout");
    } else {
        int total = 0;
        for (int w : t->grid)
            total += w;
        const bool window = behavior == AutoFit::Window && total > 0;
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = window ? int(qint64(t->grid[c]) * available / total) : t->grid[c];
        pugi::xml_node w = tbl.replace("w:tblW", kTblPrOrder);
        if (behavior == AutoFit::Window) {
            w.append_attribute("w:w") = 5000;
            w.append_attribute("w:type") = "pct";
            tbl.remove("w:tblLayout");
        } else {
            int sum = 0;
            for (int x : widths)
                sum += x;
            w.append_attribute("w:w") = sum;
            w.append_attribute("w:type") = "dxa";
            tbl.replace("w:tblLayout", kTblPrOrder).append_attribute("w:type") = "fixed";
        }
    }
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
    const int at = atRowEnd(m_pos) ? reference + 1 : reference;
    const Row& model = t->rows[reference];
    Row fresh;
    fresh.props = model.props;
    for (const Cell& c : model.cells) {
        Cell cell;
        Props tc(c.props, "w:tcPr");
        tc.remove("w:vMerge");
        cell.props = tc.str();
        Paragraph p;
        p.props = c.paragraphs[firstRealParagraph(c)].props;
        cell.paragraphs.push_back(std::move(p));
        fresh.cells.push_back(std::move(cell));
    }
    if (fresh.cells.empty())
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("插入行")};
    for (int k = 0; k < count; ++k)
        t->rows.insert(t->rows.begin() + at + k, fresh);
    m_pos = cellStart(m_pos.block, at, 0);
    m_typingSet = false;
    edited();
}

void WordDocument::collapse(CollapseDirection direction)
{
    (void)direction; // the selection is an insertion point already
    emit changed();
}

// --- Reading ---------------------------------------------------------------------------------

QByteArray WordDocument::partData(const QString& part) const
{
    return m_package->zip.part(part);
}

QString WordDocument::picturePart(const QString& relation) const
{
    const Package& pk = *m_package;
    const pugi::xml_node rel = pk.rels.child("Relationships")
                                   .find_child_by_attribute("Relationship", "Id", relation.toUtf8().constData());
    if (!rel)
        return {};
    QString target = QString::fromUtf8(rel.attribute("Target").as_string());
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = pk.documentPart.split(u'/');
    parts.removeLast();
    for (const QString& piece : target.split(u'/')) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

namespace {

void applyParagraph(ParagraphLook& look, const std::string& xml, std::string* numId, int* level)
{
    if (xml.empty())
        return;
    Props p(xml, "w:pPr");
    if (pugi::xml_node jc = p.child("w:jc")) {
        const std::string v = jc.attribute("w:val").as_string();
        look.alignment = v == "center" ? Alignment::Center
            : (v == "right" || v == "end") ? Alignment::Right
            : (v == "both" || v == "distribute") ? Alignment::Justify
                                               : Alignment::Left;
    }
    if (pugi::xml_node ind = p.child("w:ind")) {
        look.indentLeft = twipsAttr(ind, "w:left", "w:start", look.indentLeft);
        look.indentRight = twipsAttr(ind, "w:right", "w:end", look.indentRight);
        if (ind.attribute("w:hanging"))
            look.firstLine = -ind.attribute("w:hanging").as_int();
        else if (ind.attribute("w:firstLine"))
            look.firstLine = ind.attribute("w:firstLine").as_int();
    }
    if (pugi::xml_node sp = p.child("w:spacing")) {
        look.spaceBefore = twipsAttr(sp, "w:before", nullptr, look.spaceBefore);
        look.spaceAfter = twipsAttr(sp, "w:after", nullptr, look.spaceAfter);
        look.line = twipsAttr(sp, "w:line", nullptr, look.line);
        if (sp.attribute("w:lineRule"))
            look.lineRule = QString::fromUtf8(sp.attribute("w:lineRule").as_string());
    }
    if (pugi::xml_node tabs = p.child("w:tabs")) {
        for (pugi::xml_node tab : tabs.children("w:tab")) {
            const int pos = tab.attribute("w:pos").as_int();
            auto it = std::find(look.tabs.begin(), look.tabs.end(), pos);
            if (std::strcmp(tab.attribute("w:val").as_string(), "clear") == 0) {
                if (it != look.tabs.end())
                    look.tabs.erase(it);
            } else if (it == look.tabs.end()) {
                look.tabs.push_back(pos);
            }
        }
        std::sort(look.tabs.begin(), look.tabs.end());
    }
    if (pugi::xml_node bdr = p.child("w:pBdr")) {
        const pugi::xml_node line = bdr.child("w:bottom");
        const std::string bottom = line.attribute("w:val").as_string("none");
        look.bottomBorder = bottom != "none" && bottom != "nil";
        look.bottomBorderDouble = bottom == "double";
        look.bottomBorderSize = std::clamp(line.attribute("w:sz").as_int(4), 2, 96);
        look.bottomBorderSpace = std::clamp(line.attribute("w:space").as_int(1), 0, 31);
    }
    if (pugi::xml_node k = p.child("w:keepNext"))
        look.keepNext = onOff(k);
    if (pugi::xml_node k = p.child("w:keepLines"))
        look.keepLines = onOff(k);
    if (pugi::xml_node k = p.child("w:pageBreakBefore"))
        look.pageBreakBefore = onOff(k);
    if (pugi::xml_node num = p.child("w:numPr")) {
        if (num.child("w:numId"))
            *numId = num.child("w:numId").attribute("w:val").as_string();
        if (num.child("w:ilvl"))
            *level = num.child("w:ilvl").attribute("w:val").as_int();
    }
}

void applyRun(RunLook& look, const std::string& xml)
{
    if (xml.empty())
        return;
    Props r(xml, "w:rPr");
    if (pugi::xml_node b = r.child("w:b"))
        look.bold = onOff(b);
    if (pugi::xml_node i = r.child("w:i"))
        look.italic = onOff(i);
    if (pugi::xml_node u = r.child("w:u"))
        look.underline = std::strcmp(u.attribute("w:val").as_string("single"), "none") != 0;
    if (pugi::xml_node sz = r.child("w:sz"))
        look.halfPoints = sz.attribute("w:val").as_int(look.halfPoints);
    if (pugi::xml_node f = r.child("w:rFonts")) {
        if (f.attribute("w:eastAsia"))
            look.font = QString::fromUtf8(f.attribute("w:eastAsia").as_string());
        if (f.attribute("w:ascii"))
            look.latinFont = QString::fromUtf8(f.attribute("w:ascii").as_string());
    }
}

std::string styleOf(const std::string& pPr)
{
    if (pPr.find("w:pStyle") == std::string::npos)
        return {};
    Props p(pPr, "w:pPr");
    return p.child("w:pStyle").attribute("w:val").as_string();
}

} // namespace

ParagraphLook WordDocument::paragraphLook(const Paragraph& paragraph) const
{
    const Package& pk = *m_package;
    ParagraphLook look;
    std::string numId;
    int level = 0;
    applyParagraph(look, pk.defaultPPr, &numId, &level);
    for (const Package::Style* s : pk.chain(styleOf(paragraph.props)))
        applyParagraph(look, s->pPr, &numId, &level);
    applyParagraph(look, paragraph.props, &numId, &level);
    if (!numId.empty() && numId != "0") {
        auto it = pk.lists.find(numId);
        if (it != pk.lists.end() && it->second.count(level))
            look.listLabel = listText(it->second.at(level));
    }
    return look;
}

RunLook WordDocument::runLook(const Paragraph& paragraph, const Run& run) const
{
    const Package& pk = *m_package;
    RunLook look;
    applyRun(look, pk.defaultRPr);
    for (const Package::Style* s : pk.chain(styleOf(paragraph.props)))
        applyRun(look, s->rPr);
    applyRun(look, run.props);
    return look;
}

RunLook WordDocument::markLook(const Paragraph& paragraph) const
{
    Run mark;
    mark.props = childXml(paragraph.props, "w:pPr", "w:rPr");
    return runLook(paragraph, mark);
}

PageLook WordDocument::pageLook() const
{
    PageLook page;
    if (m_bodySection.empty())
        return page;
    Props s(m_bodySection, "w:sectPr");
    const pugi::xml_node size = s.child("w:pgSz");
    page.width = twipsAttr(size, "w:w", nullptr, page.width);
    page.height = twipsAttr(size, "w:h", nullptr, page.height);
    const pugi::xml_node m = s.child("w:pgMar");
    page.marginLeft = twipsAttr(m, "w:left", nullptr, page.marginLeft);
    page.marginRight = twipsAttr(m, "w:right", nullptr, page.marginRight);
    page.marginTop = std::abs(twipsAttr(m, "w:top", nullptr, page.marginTop));
    page.marginBottom = std::abs(twipsAttr(m, "w:bottom", nullptr, page.marginBottom));
    page.headerDistance = twipsAttr(m, "w:header", nullptr, page.headerDistance);
    page.footerDistance = twipsAttr(m, "w:footer", nullptr, page.footerDistance);
    return page;
}

namespace {

// Width of a border line in eighths of a point, 0 when it is none.
int borderSize(pugi::xml_node line, int fallback)
{
    if (!line)
        return fallback;
    const std::string v = line.attribute("w:val").as_string("none");
    if (v == "none" || v == "nil")
        return 0;
    return std::clamp(line.attribute("w:sz").as_int(4), 2, 96);
}

void applyTable(TableLook& look, const std::string& xml)
{
    if (xml.empty())
        return;
    Props t(xml, "w:tblPr");
    if (pugi::xml_node w = t.child("w:tblW")) {
        const std::string type = w.attribute("w:type").as_string("dxa");
        look.width = type == "dxa" ? std::max(0, w.attribute("w:w").as_int()) : 0;
    }
    if (pugi::xml_node jc = t.child("w:jc")) {
        const std::string v = jc.attribute("w:val").as_string();
        look.alignment = v == "center" ? Alignment::Center : (v == "right" || v == "end") ? Alignment::Right
                                                                                         : Alignment::Left;
    }
    if (pugi::xml_node ind = t.child("w:tblInd"))
        look.indent = ind.attribute("w:w").as_int(look.indent);
    if (pugi::xml_node mar = t.child("w:tblCellMar")) {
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
    if (row.props.find("w:trPr") == std::string::npos)
        return look;
    pugi::xml_document d;
    const std::string wrapped = "<r>" + row.props + "</r>";
    d.load_buffer(wrapped.data(), wrapped.size(), kParse);
    const pugi::xml_node trPr = d.child("r").child("w:trPr");
    if (pugi::xml_node h = trPr.child("w:trHeight")) {
        look.height = std::max(0, h.attribute("w:val").as_int());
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
        if (fill.size() == 6 && fill != u"AUTO" && fill != u"FFFFFF")
            look.fill = fill;
    }
    if (pugi::xml_node mar = c.child("w:tcMar")) {
        auto margin = [&](const char* a, const char* b) {
            pugi::xml_node m = mar.child(a) ? mar.child(a) : mar.child(b);
            return m ? m.attribute("w:w").as_int(-1) : -1;
        };
        look.marginLeft = margin("w:left", "w:start");
        look.marginRight = margin("w:right", "w:end");
        look.marginTop = margin("w:top", "w:top");
        look.marginBottom = margin("w:bottom", "w:bottom");
    }
    return look;
}

std::vector<Paragraph> WordDocument::footer() const
{
    return headerOrFooter("w:footerReference");
}

std::vector<Paragraph> WordDocument::header() const
{
    return headerOrFooter("w:headerReference");
}

std::vector<Paragraph> WordDocument::headerOrFooter(const char* reference) const
{
    std::vector<Paragraph> out;
    if (m_bodySection.empty())
        return out;
    pugi::xml_document d;
    d.load_buffer(m_bodySection.data(), m_bodySection.size(), kParse);
    QString relation;
    for (pugi::xml_node ref : d.child("w:sectPr").children(reference)) {
        if (std::strcmp(ref.attribute("w:type").as_string("default"), "default") == 0)
            relation = QString::fromUtf8(ref.attribute("r:id").as_string());
    }
    if (relation.isEmpty())
        return out;
    // The same relationship lookup as a picture's.
    const QString part = picturePart(relation);
    const QByteArray xml = part.isEmpty() ? QByteArray() : partData(part);
    pugi::xml_document hf;
    if (xml.isEmpty() || !hf.load_buffer(xml.constData(), xml.size(), kParse))
        return out;
    for (pugi::xml_node p : hf.document_element().children("w:p"))
        out.push_back(readParagraph(p));
    return out;
}

QString WordDocument::fieldInstruction(const Run& run, std::string* props)
{
    if (run.kind != Run::Kind::Kept || run.xml.find("w:fldSimple") == std::string::npos)
        return {};
    pugi::xml_document d;
    d.load_buffer(run.xml.data(), run.xml.size(), kParse);
    const pugi::xml_node field = d.child("w:fldSimple");
    if (!field)
        return {};
    if (props) {
        const pugi::xml_node rPr = field.child("w:r").child("w:rPr");
        *props = rPr ? xmlOf(rPr) : std::string();
    }
    return QString::fromUtf8(field.attribute("w:instr").as_string());
}

} // namespace wordexport
