#pragma once
// What a WordDocument keeps of its package besides the body: the parts, the relationships and
// content types it adds to, and the styles and lists its looks are worked out from. Internal to
// the export library.

#include "worddocument.h"
#include "wordpackage.h"

#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

namespace wordexport {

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

} // namespace wordexport
