// Opening, saving and the package: the body read from the main part and written back into it.
#include "worddocument.h"
#include "wordbody.h"
#include "worddocumentpackage.h"
#include "wordxml.h"

#include "core/textfile.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace wordexport {

using namespace body;
using namespace xml;

namespace {

const char* const kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kNsWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";

} // namespace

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

QByteArray WordDocument::partData(const QString& part) const
{
    return m_package->zip.part(part);
}

} // namespace wordexport
