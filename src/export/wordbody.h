#pragma once
// The body of a document as paragraphs, runs and tables (worddocument.h), read from its XML and
// written back, and the run edits typing makes. Internal to the export library.

#include "worddocument.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>

namespace wordexport::body {

void writeParagraph(std::string& out, const Paragraph& p);
void writeTable(std::string& out, const Table& t);
Paragraph readParagraph(pugi::xml_node p);
// An element other than a paragraph, kept as read.
Paragraph keptBlock(pugi::xml_node node);
Table readTable(pugi::xml_node tbl);

// The run index at which the paragraph's text is cut at offset; a text run across it is split.
size_t cutRuns(Paragraph& p, int offset);
// Neighbouring text runs of the same formatting as one, empty text runs gone.
void mergeRuns(Paragraph& p);
// The cell's first and last paragraphs the insertion point can stand in.
int firstRealParagraph(const Cell& cell);
int lastRealParagraph(const Cell& cell);

} // namespace wordexport::body
