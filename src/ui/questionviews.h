#pragma once
// How the question tables are shown (core/questiontables.h holds their layouts).

namespace core {

class TextGrid;

// How the category and question tables are shown (fixed columns, colours, wrapping, resizing,
// column widths from the headers, question row heights from their texts).
void setupTatilView(TextGrid& tatil);
void setupDctkView(TextGrid& dctk);
// The answer sheet: 10 columns, 11 rows, no fixed column, no wrapping, no block selection.
void setupDtk(TextGrid& dtk);

} // namespace core
