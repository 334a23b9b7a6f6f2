#pragma once
// A word-processing document opened from a copy of a template and edited the way the export
// procedures drive a word processor: one insertion point that types text and paragraphs, adds
// tables and pictures, and moves by characters and lines. The body is held as paragraphs and
// tables whose paragraph, run, table and cell properties stay the XML they were read as; every
// part the edits do not touch (styles, headers and footers, section properties, fonts,
// numbering, pictures already there) is written back unchanged.
//
// A line, for moveDown, is a paragraph outside a table and a table row inside one: the insertion
// point keeps its character offset as far as the new line reaches, and in a row it goes into the
// row's first cell.
//
// Inside a table the insertion point stands in a cell's paragraph, or at a row's end, just after
// its last cell: a move right from the end of the last cell's text reaches the row's end, and the
// next move the first cell of the next row (after the last row, the paragraph behind the table).
// Rows inserted at a row's end follow that row; rows inserted from inside a cell take the place
// of the cell's row, which moves down. The selection is always an insertion point, so collapse
// changes nothing.
//
// Operations that cannot be done where the insertion point stands (typing at a row's end, table
// operations outside a table) and every file failure throw DocumentError.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace wordexport {

// The word processor's own numbers for units, alignments and directions.
enum class Unit { Character = 1, Line = 5, Story = 6 };
enum class Alignment { Left = 0, Center = 1, Right = 2, Justify = 3 };
enum class CollapseDirection { End = 0, Start = 1 };
enum class AutoFit { Fixed = 0, Content = 1, Window = 2 };

struct DocumentError {
    enum class Kind {
        FileMissing, // the document file is not there
        FileUnreadable,
        NotADocument, // not a word-processing package, or a damaged one
        PictureMissing,
        PictureUnreadable,
        CannotWrite,
        NotAvailable, // the operation cannot be done at the insertion point
    };
    Kind kind;
    QString file;
    QString detail;
    // What failed and which file, for the user.
    QString message() const;
};

struct Run {
    enum class Kind { Text, Picture, Kept };
    Kind kind = Kind::Text;
    std::string props; // the run's w:rPr as XML, empty for none
    QString text; // Text: its characters; '\t' a tab, '\n' a line break
    std::string xml; // Picture: the w:drawing element; Kept: an element passed through as read
    QString relation; // Picture: id of the picture's relationship
    qint64 cx = 0; // Picture: size in EMU (914400 an inch)
    qint64 cy = 0;
    int length() const; // characters it takes: the text, 1 for a picture, 0 for a kept element
};

struct Paragraph {
    std::string props; // w:pPr as XML; its w:rPr formats the paragraph mark
    std::vector<Run> runs;
    // Non-empty: an element of the body or a cell other than a paragraph (a content control, a
    // table inside a cell), kept as read and passed over by the insertion point.
    std::string kept;
    int length() const;
    QString text() const; // a picture shows as U+FFFC
};

struct Cell {
    std::string props; // w:tcPr
    std::vector<Paragraph> paragraphs;
};

struct Row {
    std::string props; // w:tblPrEx and w:trPr
    std::vector<Cell> cells;
};

struct Table {
    std::string props; // w:tblPr
    std::vector<int> grid; // column widths in twips
    std::vector<Row> rows;
    std::string tail; // other elements between rows, written after them
};

using Block = std::variant<Paragraph, Table>;

struct Position {
    int block = 0; // in the body
    int row = -1; // -1 outside a table
    int cell = -1; // the row's cell count at the row's end
    int paragraph = 0; // in the cell
    int offset = 0; // characters before the insertion point in its paragraph
    bool operator==(const Position&) const = default;
};

// Formatting in effect for a paragraph or a run, after document defaults and styles.
struct ParagraphLook {
    Alignment alignment = Alignment::Left;
    int indentLeft = 0; // twips
    int indentRight = 0;
    int firstLine = 0; // negative for a hanging indent
    int spaceBefore = 0;
    int spaceAfter = 0;
    int line = 240; // 240ths of a line when lineRule is "auto", else twips
    QString lineRule = QStringLiteral("auto");
    std::vector<int> tabs; // tab stops, twips from the text's left margin
    bool bottomBorder = false;
    bool bottomBorderDouble = false; // two lines
    int bottomBorderSize = 4; // eighths of a point, each line
    int bottomBorderSpace = 1; // points between the text and the line
    QString listLabel; // the text of its list label ("姓　名：")
    bool keepNext = false; // on the page of the paragraph or table row that follows
    bool keepLines = false; // its lines on one page
    bool pageBreakBefore = false;
};

struct RunLook {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 21;
    QString font; // East Asian font
    QString latinFont;
};

struct PageLook {
    int width = 11906; // twips
    int height = 16838;
    int marginLeft = 1800;
    int marginRight = 1800;
    int marginTop = 1440;
    int marginBottom = 1440;
    int headerDistance = 851; // from the page's top edge to the header's top
    int footerDistance = 992; // from the page's bottom edge to the footer's bottom
    int textWidth() const { return width - marginLeft - marginRight; }
    int textHeight() const { return height - marginTop - marginBottom; }
};

// A table's formatting after the document's default table style. Widths are twips, border
// lines eighths of a point (0: none).
struct TableLook {
    int width = 0; // w:tblW given in twips, 0 when automatic
    Alignment alignment = Alignment::Left;
    int indent = 0;
    int cellMarginLeft = 108;
    int cellMarginRight = 108;
    int cellMarginTop = 0;
    int cellMarginBottom = 0;
    int borderTop = 0;
    int borderLeft = 0;
    int borderBottom = 0;
    int borderRight = 0;
    int borderInsideH = 0;
    int borderInsideV = 0;
};

struct RowLook {
    int height = 0; // twips, 0 for as high as its content
    bool exactHeight = false; // else at least that high
    bool cantSplit = false;
};

struct CellLook {
    enum class VAlign { Top, Center, Bottom };
    int span = 1; // grid columns
    VAlign vAlign = VAlign::Top;
    QString fill; // background as "RRGGBB", empty for none
    // Margins of its own, -1 for the table's.
    int marginLeft = -1;
    int marginRight = -1;
    int marginTop = -1;
    int marginBottom = -1;
};

class WordDocument : public QObject, public std::enable_shared_from_this<WordDocument> {
    Q_OBJECT
public:
    // Documents.Open: the file becomes the document, the insertion point at its start.
    static std::shared_ptr<WordDocument> open(const QString& path);
    // The same from a package's bytes; path is where save writes.
    static std::shared_ptr<WordDocument> fromBytes(const QByteArray& package, const QString& path = {});
    ~WordDocument() override;

    // The package as it would be saved.
    QByteArray toBytes() const;
    // Documents.Save: written in place, replacing the file at once or not at all.
    void save();
    QString path() const { return m_path; }
    // Documents.SaveAs without saving yet: where the next save writes.
    void setPath(const QString& path) { m_path = path; }
    // Saved by save() and not changed since.
    bool isSaved() const { return m_saved; }

    // Visible: calls the hook the first time the document becomes visible.
    using VisibleHook = std::function<void(const std::shared_ptr<WordDocument>&)>;
    void setVisibleHook(VisibleHook hook) { m_visibleHook = std::move(hook); }
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // Selection operations.
    void homeKey(Unit unit);
    void endKey(Unit unit);
    void typeText(const QString& text); // CR LF (or a lone CR or LF) starts a new paragraph
    void typeParagraph();
    void typeBackspace();
    void moveDown(Unit unit, int count);
    void moveRight(Unit unit, int count);
    void moveLeft(Unit unit, int count);
    void setAlignment(Alignment alignment); // the paragraph of the insertion point
    void setBold(bool bold); // text typed from here on; an empty paragraph's mark too
    // Tables.Add with fixed column widths sharing the text width; the insertion point moves into
    // its first cell. A paragraph with text is split at the insertion point first.
    void addTable(int rows, int columns);
    // InlineShapes.AddPicture, embedded: PNG and JPEG as they are, other pictures as PNG; its size
    // comes from the picture's pixels and resolution (96 dpi when it has none).
    void addPicture(const QString& file);
    // The table of the insertion point. Content: each column as wide as its widest line, with a
    // tenth and 240 twips to spare for text (fonts a system puts in place of the named one are
    // often wider), text columns narrowed when the table would be wider than the page.
    void autoFitTable(AutoFit behavior);
    void insertRows(int count);
    void collapse(CollapseDirection direction);

    // Reading, for the document window and for checks.
    const std::vector<Block>& body() const { return m_body; }
    Position insertionPoint() const { return m_pos; }
    QByteArray partData(const QString& part) const;
    // The package part of a picture run ("word/media/image1.png").
    QString picturePart(const QString& relation) const;
    ParagraphLook paragraphLook(const Paragraph& paragraph) const;
    RunLook runLook(const Paragraph& paragraph, const Run& run) const;
    RunLook markLook(const Paragraph& paragraph) const; // the paragraph mark's
    PageLook pageLook() const;
    TableLook tableLook(const Table& table) const;
    static RowLook rowLook(const Row& row);
    static CellLook cellLook(const Cell& cell);
    // The paragraphs of the section's default footer or header, empty without one.
    std::vector<Paragraph> footer() const;
    std::vector<Paragraph> header() const;
    // The instruction of a simple field the paragraph keeps as read (" PAGE ", " NUMPAGES "), empty
    // for any other run; props receives the formatting of the field's result.
    static QString fieldInstruction(const Run& run, std::string* props = nullptr);

signals:
    // After every operation, moves included.
    void changed();

private:
    WordDocument();
    void load(const QByteArray& package);
    void edited();
    void moved();

    Paragraph* paragraphAt(const Position& p);
    const Paragraph* paragraphAt(const Position& p) const;
    Paragraph& currentParagraph(const char* operation);
    Table* tableAt(const Position& p);
    bool atRowEnd(const Position& p) const;
    Position startOfBlock(int block, bool* found) const;
    Position endBeforeBlock(int block, bool* found) const;
    Position cellStart(int block, int row, int cell) const;
    Position cellEnd(int block, int row, int cell) const;
    bool stepRight();
    bool stepLeft();
    std::string typingProps();
    void insertParagraphBefore(const Position& at, Paragraph paragraph);
    void insertText(const QString& text);
    void splitParagraph();
    int textWidthTwips() const;
    std::vector<Paragraph> headerOrFooter(const char* reference) const;

    struct Package;
    std::unique_ptr<Package> m_package;
    QString m_path;
    std::vector<Block> m_body;
    std::string m_bodySection; // the body's last w:sectPr
    Position m_pos;
    std::string m_typing; // formatting for the next typed text
    bool m_typingSet = false;
    bool m_saved = false;
    bool m_visible = false;
    VisibleHook m_visibleHook;
};

} // namespace wordexport
