// The insertion point: where it can stand, and its moves by characters, lines and the whole story.
#include "worddocument.h"
#include "wordbody.h"

#include <algorithm>
#include <utility>

namespace wordexport {

using namespace body;

// Shares the lookup with the const overload and removes const from its result, since the document
// itself is not const here.
Paragraph* WordDocument::paragraphAt(const Position& p)
{
    return const_cast<Paragraph*>(std::as_const(*this).paragraphAt(p));
}

// Returns null for a block outside the body, for a table block when row is -1 (the get_if fails),
// and at a row's end. Inside a cell the row and paragraph indexes are not checked, so callers must
// keep them in range.
const Paragraph* WordDocument::paragraphAt(const Position& p) const
{
    if (p.block < 0 || p.block >= int(m_body.size()))
        return nullptr;
    if (p.row < 0)
        return std::get_if<Paragraph>(&m_body[p.block]);
    const Table& t = std::get<Table>(m_body[p.block]);
    const Row& row = t.rows[p.row];
    // A row's end has cell equal to the cell count: in a row of 3 cells, cell 3 stands after the
    // last cell and has no paragraph.
    if (p.cell >= int(row.cells.size()))
        return nullptr;
    return &row.cells[p.cell].paragraphs[p.paragraph];
}

// The operation's name becomes the error's detail, so a failure at a row's end reports which
// operation could not be done.
Paragraph& WordDocument::currentParagraph(const char* operation)
{
    Paragraph* p = paragraphAt(m_pos);
    if (!p)
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QString::fromUtf8(operation)};
    return *p;
}

Table* WordDocument::tableAt(const Position& p)
{
    // With row at or above 0, the block is taken to be a table; get_if still gives null if it is
    // not.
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

// The start of a cell is offset 0 of the paragraph that firstRealParagraph picks for it.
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

// Scans forward from block, negative values clamped to 0, for the first place the insertion point
// can stand: the start of a paragraph that is not kept, or a table's first cell. Kept elements,
// tables without rows and tables whose first row has no cells are passed over. With nothing found,
// found is set false (when given) and the current position comes back unchanged.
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

// Scans backward from block, clamped to the last block, for the last place to stand: the end of a
// paragraph that is not kept, or the end of a table's last row rather than its last cell. A table
// of 2 rows with 3 cells each gives Position{b, 1, 3, 0, 0}. Fallback as in startOfBlock.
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

// Moves one character right and returns false, leaving the position unchanged, when nothing lies
// further. In a cell the order is its characters, its next paragraph that is not kept, the next
// cell's start and then the row's end. From the row's end it goes to the next row's first cell or
// the following block.
bool WordDocument::stepRight()
{
    Position& p = m_pos;
    bool found = false;
    if (p.row >= 0) {
        const Table& t = std::get<Table>(m_body[p.block]);
        const Row& row = t.rows[p.row];
        if (atRowEnd(p)) {
            // Only the next row is checked: when it has no cells, the move goes to the block after
            // the table.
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
        // The offset may equal the length: with 3 characters, offset 3 stands after the last one.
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
        // After the last cell's text comes the row's end, where cell is the cell count and
        // paragraph and offset are 0.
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

// Mirrors stepRight. From a row's end it goes to the end of the last cell, and from a cell's first
// paragraph to the end of the previous cell. From a row's first cell it goes to the previous row's
// end, and from the first row to the block before the table.
bool WordDocument::stepLeft()
{
    Position& p = m_pos;
    bool found = false;
    if (p.row >= 0) {
        const Table& t = std::get<Table>(m_body[p.block]);
        if (atRowEnd(p)) {
            // The end of a row with no cells has nowhere to go left inside the row.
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
            // The previous row's end, not its last cell, so one further step left enters that
            // cell.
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

// Story goes to the first standing place and keeps the position when the body has none. Line
// treats the whole paragraph as one line, so it goes to offset 0. At a row's end there is no
// paragraph, so Line throws.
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
    // When the body ends with a table, the end of the story is that table's last row end, not
    // inside its last cell.
    if (unit == Unit::Story)
        m_pos = endBeforeBlock(int(m_body.size()) - 1, nullptr);
    else if (unit == Unit::Line && paragraphAt(m_pos))
        m_pos.offset = paragraphAt(m_pos)->length();
    else
        throw DocumentError{DocumentError::Kind::NotAvailable, m_path, QStringLiteral("移到末尾")};
    moved();
}

// Stops early once stepRight reports no further place; a count of 0 or less moves nothing but
// still reaches moved().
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

// The column is the current offset, or 0 at a row's end. Each step goes to the next row of the
// same table, otherwise to the next block where the insertion point can stand. A table is entered
// at its first row. The insertion point lands in the row's first cell, at the column clamped to
// the line's length.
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
            // When the body runs out before count steps, the insertion point goes to the end of
            // the story and the column is dropped.
            m_pos = endBeforeBlock(int(m_body.size()) - 1, nullptr);
            moved();
            return;
        }
        block = next.block;
        // next.row is -1 for a paragraph and 0 for a table's first row, so later steps walk that
        // table's rows.
        row = next.row;
    }
    m_pos = row >= 0 ? cellStart(block, row, 0) : Position{block, -1, -1, 0, 0};
    // Offset 7 on a new line of 4 characters becomes 4.
    m_pos.offset = std::min(column, paragraphAt(m_pos)->length());
    moved();
}

void WordDocument::collapse(CollapseDirection direction)
{
    (void)direction; // the selection is an insertion point already
    // Nothing moves, but changed is still signalled, as after every operation.
    emit changed();
}

} // namespace wordexport
