#pragma once
// The document laid out on its pages the way a word processor prints it, for the document
// window's printing and PDF: the section's page size and margins; paragraphs broken into lines
// with their indents, tab stops, spacing and line rules; tables at their column widths and
// alignment with their cell margins, row heights, shading and borders, each row whole on one
// page; pictures at their size, made smaller only where they would leave the text area;
// paragraphs kept with the next one or on one page where they say so; and the default header and
// footer on every page with their page fields (PAGE, NUMPAGES) filled in. Nothing of the body is
// drawn outside the text area.
//
// Lengths are twips (1440 an inch), measured from the page's top-left corner.

#include "worddocument.h"

#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace wordexport {

class PagedDocument {
public:
    explicit PagedDocument(const WordDocument& document);
    ~PagedDocument();
    PagedDocument(const PagedDocument&) = delete;
    PagedDocument& operator=(const PagedDocument&) = delete;

    int pageCount() const;
    const PageLook& page() const;
    // The paper with the document's margins, in full-page mode: painting starts at the corner.
    QPageLayout pageLayout() const;

    // Paints page index (from 0); the painter's unit is a twip from the page's top-left corner.
    void paintPage(QPainter& painter, int index) const;
    // Every page on a printer or PDF writer whose painting starts at the paper's corner. False
    // when the device could not be painted on.
    bool print(QPagedPaintDevice& device) const;

    // What lies where on a page: each line of text and each picture, the body's and the header's
    // and footer's.
    struct Item {
        QString text; // a line's characters, empty for a picture
        QRectF rect;
        bool picture = false;
        bool footer = false; // of the header or the footer
    };
    std::vector<Item> items(int index) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace wordexport
