// Typing at the insertion point: text, paragraphs, backspace, alignment and bold.
#include "worddocument.h"
#include "wordbody.h"
#include "wordxml.h"

namespace wordexport {

using namespace body;
using namespace xml;

namespace {

// A vertical tab becomes a line break inside the run. Tabs stay. Every other character below 0x20
// is dropped, so "a\x01\vb" becomes "a\nb".
QString cleanTyped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\v')
            out += u'\n';
        else if (c == u'\t' || c.unicode() >= 0x20)
            out += c;
    }
    return out;
}

} // namespace

std::string WordDocument::typingProps()
{
    // A look set through setBold wins until m_typingSet is cleared.
    if (m_typingSet)
        return m_typing;
    const Paragraph* p = paragraphAt(m_pos);
    if (!p)
        return {};
    int pos = 0;
    const Run* before = nullptr;
    const Run* first = nullptr;
    for (const Run& r : p->runs) {
        const int len = r.length();
        if (len == 0)
            continue;
        if (!first)
            first = &r;
        // The run holding the character just before the cursor gives the look. With runs "ab" then
        // "cd", offset 2 picks the first run and offset 3 the second. At offset 0 no run matches,
        // so the first non-empty run is used. An empty paragraph falls back to its mark's w:rPr.
        if (pos < m_pos.offset && m_pos.offset <= pos + len)
            before = &r;
        pos += len;
    }
    if (before)
        return before->props;
    if (first)
        return first->props;
    return childXml(p->props, "w:pPr", "w:rPr");
}

void WordDocument::insertText(const QString& text)
{
    if (text.isEmpty())
        return;
    const std::string props = typingProps();
    Paragraph& p = currentParagraph("输入文字");
    const size_t at = cutRuns(p, m_pos.offset);
    Run run;
    run.props = props;
    run.text = text;
    p.runs.insert(p.runs.begin() + at, std::move(run));
    mergeRuns(p);
    // The offset moves by the inserted text's length in UTF-16 units, the unit that run lengths
    // and offsets use here.
    m_pos.offset += int(text.size());
}

// Keeps m_pos on the same paragraph. In the body, an insert at or before the cursor's block moves
// it down one block. In a cell, it moves the paragraph index, but only when the insert is in the
// cursor's own cell.
void WordDocument::insertParagraphBefore(const Position& at, Paragraph paragraph)
{
    if (at.row < 0) {
        m_body.insert(m_body.begin() + at.block, Block(std::move(paragraph)));
        if (m_pos.block >= at.block)
            ++m_pos.block;
        return;
    }
    Cell& cell = std::get<Table>(m_body[at.block]).rows[at.row].cells[at.cell];
    cell.paragraphs.insert(cell.paragraphs.begin() + at.paragraph, std::move(paragraph));
    if (m_pos.block == at.block && m_pos.row == at.row && m_pos.cell == at.cell && m_pos.paragraph >= at.paragraph)
        ++m_pos.paragraph;
}

void WordDocument::splitParagraph()
{
    Paragraph& p = currentParagraph("分段");
    Paragraph first;
    // The new first paragraph gets the current properties without their section part. The section
    // stays with the paragraph that goes on after the cursor, so a section break stays at the end
    // of the text.
    first.props = withoutSection(p.props);
    const size_t cut = cutRuns(p, m_pos.offset);
    first.runs.assign(std::make_move_iterator(p.runs.begin()), std::make_move_iterator(p.runs.begin() + cut));
    p.runs.erase(p.runs.begin(), p.runs.begin() + cut);
    mergeRuns(first);
    insertParagraphBefore(m_pos, std::move(first));
    m_pos.offset = 0;
}

void WordDocument::typeText(const QString& text)
{
    currentParagraph("输入文字");
    // CR LF, a lone CR or a lone LF each start a new paragraph.
    qsizetype start = 0;
    // The loop runs one step past the end so the last piece, which has no line end after it, is
    // inserted too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != u'\r' && text[i] != u'\n')
            continue;
        insertText(cleanTyped(text.mid(start, i - start)));
        if (end)
            break;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        splitParagraph();
        start = i + 1;
    }
    // edited is called once for the whole text, not once per piece.
    edited();
}

void WordDocument::typeParagraph()
{
    splitParagraph();
    edited();
}

void WordDocument::typeBackspace()
{
    Paragraph& p = currentParagraph("退格");
    if (m_pos.offset > 0) {
        int pos = 0;
        for (size_t i = 0; i < p.runs.size(); ++i) {
            const int len = p.runs[i].length();
            if (len > 0 && pos < m_pos.offset && m_pos.offset <= pos + len) {
                // A text run loses the one character before the cursor. Any other run with length
                // is removed whole, so a picture goes in one backspace.
                if (p.runs[i].kind == Run::Kind::Text)
                    p.runs[i].text.remove(m_pos.offset - pos - 1, 1);
                else
                    p.runs.erase(p.runs.begin() + i);
                break;
            }
            pos += len;
        }
        mergeRuns(p);
        --m_pos.offset;
        edited();
        return;
    }
    // At a paragraph's start the paragraph mark before it goes, joining the two paragraphs.
    Paragraph* prev = nullptr;
    if (m_pos.row < 0) {
        // In the body, only a paragraph block joins; when the previous block is a table, get_if
        // gives null and nothing happens. In a cell, the first paragraph and the row-end position
        // do not join.
        if (m_pos.block > 0)
            prev = std::get_if<Paragraph>(&m_body[m_pos.block - 1]);
    } else if (m_pos.paragraph > 0 && !atRowEnd(m_pos)) {
        prev = &std::get<Table>(m_body[m_pos.block]).rows[m_pos.row].cells[m_pos.cell].paragraphs[m_pos.paragraph - 1];
    }
    if (!prev || !prev->kept.empty())
        return;
    const int joinAt = prev->length();
    // The removed paragraph's section properties move onto the previous paragraph, so the section
    // break it carried survives the join.
    const std::string section = childXml(p.props, "w:pPr", "w:sectPr");
    if (!section.empty()) {
        Props pp(prev->props, "w:pPr");
        pp.replaceWithXml("w:sectPr", section, kPPrOrder);
        prev->props = pp.str();
    }
    for (Run& r : p.runs)
        prev->runs.push_back(std::move(r));
    mergeRuns(*prev);
    if (m_pos.row < 0) {
        m_body.erase(m_body.begin() + m_pos.block);
        --m_pos.block;
    } else {
        auto& paragraphs = std::get<Table>(m_body[m_pos.block]).rows[m_pos.row].cells[m_pos.cell].paragraphs;
        paragraphs.erase(paragraphs.begin() + m_pos.paragraph);
        --m_pos.paragraph;
    }
    // The cursor lands where the two texts meet, at the previous paragraph's old length.
    m_pos.offset = joinAt;
    edited();
}

void WordDocument::setAlignment(Alignment alignment)
{
    Paragraph& p = currentParagraph("设置对齐方式");
    static const char* const names[] = {"left", "center", "right", "both"};
    Props pp(p.props, "w:pPr");
    // "& 3" keeps the index within the four names whatever value the enum holds.
    pp.replace("w:jc", kPPrOrder).append_attribute("w:val") = names[int(alignment) & 3];
    p.props = pp.str();
    edited();
}

void WordDocument::setBold(bool bold)
{
    Paragraph& p = currentParagraph("设置字形");
    // Only text typed from now on is affected; runs already in the paragraph keep their look.
    m_typing = withBold(typingProps(), bold);
    m_typingSet = true;
    // In an empty paragraph the mark's w:rPr is updated too. typingProps falls back to that w:rPr
    // once m_typingSet is cleared, so the choice survives it.
    if (p.length() == 0) {
        Props pp(p.props, "w:pPr");
        pp.replaceWithXml("w:rPr", withBold(childXml(p.props, "w:pPr", "w:rPr"), bold), kPPrOrder);
        p.props = pp.str();
    }
    edited();
}

} // namespace wordexport
