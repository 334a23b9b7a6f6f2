#pragma once
// The document laid out for the screen, the printer and PDF: its paragraphs (alignment, indents,
// spacing, tab stops, list labels, bold, underline, size, font), its tables with their column
// widths and its pictures at their size. Lengths are pixels at 96 per inch, fonts are in points.

#include <QFont>

#include <memory>

class QTextDocument;

namespace wordexport {

class WordDocument;

// caret, when given, receives the text position of the document's insertion point. screenRatio,
// when above 0, is the device pixel ratio of the screen the document is shown on: the view draws
// pictures unsmoothed, so each is brought to the screen's pixels here (a bank drawing has three
// times as many); at 0 (printer, PDF) pictures keep every pixel they have.
std::unique_ptr<QTextDocument> renderDocument(const WordDocument& document, int* caret = nullptr,
                                              qreal screenRatio = 0);

// SimSun as the documents name it, with the Song faces a system may have in its place.
QFont documentFont(const QString& named, double points);

} // namespace wordexport
