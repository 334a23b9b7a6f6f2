#pragma once
// The XML under the document component: parsing and printing pugixml nodes as the package's parts
// keep them, and the property elements (w:pPr, w:rPr, w:tblPr, w:tcPr) taken apart and put
// together again in the order the schema gives their children. Internal to the export library.

#include <pugixml.hpp>

#include <cstring>
#include <span>
#include <string>

namespace wordexport::xml {

inline constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The orders the schema gives the children of the property elements; Word refuses documents
// that break them.
inline constexpr const char* kPPrOrder[] = {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr",
    "w:widowControl", "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens",
    "w:kinsoku", "w:wordWrap", "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi",
    "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents",
    "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl",
    "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"};
inline constexpr const char* kRPrOrder[] = {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps",
    "w:smallCaps", "w:strike", "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof",
    "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz",
    "w:szCs", "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs",
    "w:em", "w:lang", "w:eastAsianLayout", "w:specVanish", "w:oMath"};
inline constexpr const char* kTblPrOrder[] = {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual",
    "w:tblStyleRowBandSize", "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd",
    "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar", "w:tblLook"};
inline constexpr const char* kTcPrOrder[] = {"w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders",
    "w:shd", "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};

// The element as XML text, without a declaration or formatting.
std::string xmlOf(pugi::xml_node node);
// A whole part: the declaration Word writes, then the document element.
std::string documentXml(const pugi::xml_document& doc);
bool isName(pugi::xml_node node, const char* name);
pugi::xml_node findDescendant(pugi::xml_node node, const char* name);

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

// The child element name of the property element parent given as XML, as XML; empty without one.
std::string childXml(const std::string& xml, const char* parent, const char* name);
// Paragraph properties without a section break.
std::string withoutSection(const std::string& pPr);
// Run properties bold or not bold.
std::string withBold(const std::string& rPr, bool bold);
// An on/off property: on when present, unless its value says off.
bool onOff(pugi::xml_node n);
// The first of the attributes a and b present, as a number; fallback without either.
int twipsAttr(pugi::xml_node n, const char* a, const char* b, int fallback);

} // namespace wordexport::xml
