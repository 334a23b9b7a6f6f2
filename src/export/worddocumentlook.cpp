// The formatting in effect for the document window and the pages: paragraphs, runs and the page
// after defaults and styles, the header and footer, and the fields they keep.
#include "worddocument.h"
#include "wordbody.h"
#include "worddocumentpackage.h"
#include "wordxml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wordexport {

using namespace body;
using namespace xml;

namespace {

// Each level placeholder %1 to %9 becomes "1", so "%1.%2" reads "1.1" whatever the paragraph's
// place in the list.
QString listText(QString lvlText)
{
    for (int k = 1; k <= 9; ++k)
        lvlText.replace(QStringLiteral("%%1").arg(k), QStringLiteral("1"));
    return lvlText;
}

// Overlays one w:pPr onto look: only the properties present change it. Applying defaults, then
// styles, then direct formatting therefore lets the later layer win. numId and level change only
// when numPr names them, and empty XML changes nothing.
void applyParagraph(ParagraphLook& look, const std::string& xml, std::string* numId, int* level)
{
    if (xml.empty())
        return;
    Props p(xml, "w:pPr");
    if (pugi::xml_node jc = p.child("w:jc")) {
        const std::string v = jc.attribute("w:val").as_string();
        // "end" counts as right and "distribute" as justify; every other value, "start" included,
        // gives Left.
        look.alignment = v == "center" ? Alignment::Center
            : (v == "right" || v == "end") ? Alignment::Right
            : (v == "both" || v == "distribute") ? Alignment::Justify
                                               : Alignment::Left;
    }
    if (pugi::xml_node ind = p.child("w:ind")) {
        // Each side comes from its left or right attribute, or the start or end one, with the
        // current value passed as fallback.
        look.indentLeft = twipsAttr(ind, "w:left", "w:start", look.indentLeft);
        look.indentRight = twipsAttr(ind, "w:right", "w:end", look.indentRight);
        // A hanging indent takes precedence over firstLine and is stored negative: hanging 420
        // gives firstLine -420.
        if (ind.attribute("w:hanging"))
            look.firstLine = -ind.attribute("w:hanging").as_int();
        else if (ind.attribute("w:firstLine"))
            look.firstLine = ind.attribute("w:firstLine").as_int();
    }
    if (pugi::xml_node sp = p.child("w:spacing")) {
        look.spaceBefore = twipsAttr(sp, "w:before", nullptr, look.spaceBefore);
        look.spaceAfter = twipsAttr(sp, "w:after", nullptr, look.spaceAfter);
        // line keeps its unit from lineRule: 360 with "auto" is one and a half lines, 360 with
        // "exact" is 360 twips.
        look.line = twipsAttr(sp, "w:line", nullptr, look.line);
        if (sp.attribute("w:lineRule"))
            look.lineRule = QString::fromUtf8(sp.attribute("w:lineRule").as_string());
    }
    // A "clear" tab removes a stop inherited from an earlier layer, and other stops are added once
    // each. A style stop at 2000 cleared by the paragraph, which sets 4000, leaves {4000}. Only
    // positions are kept.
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
    // A w:pBdr without w:bottom reads as "none" with size 4 and space 1, so it turns off an
    // inherited bottom border.
    if (pugi::xml_node bdr = p.child("w:pBdr")) {
        const pugi::xml_node line = bdr.child("w:bottom");
        const std::string bottom = line.attribute("w:val").as_string("none");
        look.bottomBorder = bottom != "none" && bottom != "nil";
        look.bottomBorderDouble = bottom == "double";
        // Sizes are clamped to 2 to 96 eighths of a point and the space to 0 to 31 points.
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

// Same overlay for w:rPr. A w:u without a value counts as underlined, and only "none" turns
// underlining off. Of the fonts, only eastAsia and ascii are read.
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

// The substring test spares a parse for paragraphs without a style; the result is empty then.
std::string styleOf(const std::string& pPr)
{
    if (pPr.find("w:pStyle") == std::string::npos)
        return {};
    Props p(pPr, "w:pPr");
    return p.child("w:pStyle").attribute("w:val").as_string();
}

} // namespace

// Layers the document defaults, then the paragraph style's chain in the order chain returns it,
// then the paragraph's own properties.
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
    // numId "0" turns numbering off even if a style set it; a label needs a list that has text for
    // the level.
    if (!numId.empty() && numId != "0") {
        auto it = pk.lists.find(numId);
        if (it != pk.lists.end() && it->second.count(level))
            look.listLabel = listText(it->second.at(level));
    }
    return look;
}

// Layers the run defaults, the paragraph style chain's w:rPr, then the run's own properties.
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
    // The mark's formatting is the w:rPr inside w:pPr; a temporary run carries it through the same
    // layering.
    mark.props = childXml(paragraph.props, "w:pPr", "w:rPr");
    return runLook(paragraph, mark);
}

// Without section properties the PageLook defaults stand, and each missing attribute keeps its
// default.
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
    // Top and bottom margins are taken as absolute values: -1440 counts as 1440.
    page.marginTop = std::abs(twipsAttr(m, "w:top", nullptr, page.marginTop));
    page.marginBottom = std::abs(twipsAttr(m, "w:bottom", nullptr, page.marginBottom));
    page.headerDistance = twipsAttr(m, "w:header", nullptr, page.headerDistance);
    page.footerDistance = twipsAttr(m, "w:footer", nullptr, page.footerDistance);
    return page;
}

std::vector<Paragraph> WordDocument::footer() const
{
    return headerOrFooter("w:footerReference");
}

std::vector<Paragraph> WordDocument::header() const
{
    return headerOrFooter("w:headerReference");
}

// Picks the reference of type default, where a missing type counts as default; with several, the
// last one wins. The part is found through the relationship, read and parsed, and any failure
// gives an empty result.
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
    // Only paragraphs directly under the part's root are read.
    for (pugi::xml_node p : hf.document_element().children("w:p"))
        out.push_back(readParagraph(p));
    return out;
}

// Only kept runs whose XML contains w:fldSimple are parsed, and the instruction comes back with
// its spaces, as " PAGE ". props receives the w:rPr of the field's first w:r, or an empty string.
QString WordDocument::fieldInstruction(const Run& run, std::string* props)
{
    if (run.kind != Run::Kind::Kept || run.xml.find("w:fldSimple") == std::string::npos)
        return {};
    pugi::xml_document d;
    d.load_buffer(run.xml.data(), run.xml.size(), kParse);
    // The field must be the kept element's root; a w:fldSimple nested deeper gives an empty
    // instruction.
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
