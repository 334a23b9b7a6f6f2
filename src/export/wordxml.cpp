#include "wordxml.h"

namespace wordexport::xml {

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

} // namespace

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

pugi::xml_node findDescendant(pugi::xml_node node, const char* name)
{
    return node.find_node([name](pugi::xml_node n) { return isName(n, name); });
}

} // namespace wordexport::xml
