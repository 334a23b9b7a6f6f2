#pragma once
// The layouts of the four question tables: the category table, the question table, the paper
// table and the answer sheet. Column indexes, header texts, the row-height rule, the category keys
// and the numbering of the answer sheet; how the tables are shown is ui/questionviews.h.

#include <QSizeF>
#include <QString>

#include <cstdint>

class QImage;

namespace core {

class GridTable;

// Column indexes of the question and paper tables.
enum QuestionColumn {
    QNumber = 0,
    QCode = 1,
    QText = 2,
    QOptionA = 3,
    QOptionB = 4,
    QOptionC = 5,
    QPicture = 6,
    QExplain = 7,
    QDifficult = 8,
    QAnswer = 9,
    QSelect = 10,
    QBackup = 11,
    QuestionColumnCount = 12
};

// Column indexes of the category table.
enum CategoryColumn { CNumber = 0, CCode = 1, CTitle = 2, CSelect = 3, CCount = 4, CBackup = 5, CategoryColumnCount = 6 };

constexpr int kCategoryCount = 43;
constexpr int kQuestionCount = 1102;
constexpr int kFieldsPerRecord = 10;
constexpr std::uint32_t kFixedYellow = 0xC0FFFF;

extern const QString kBankPath; // relative to the application folder
extern const QString kTatilFormat;
extern const QString kDctkFormat;
extern const QString kOktkFormat;
extern const QString kSelectMark; // "√"
extern const QString kDifficultMark; // "难"

// The paper table: 12 columns, 101 rows, its header.
void setupPaperTable(GridTable& oktk);

// The number kept from a record key: the digits after its first character, leading zeros
// dropped; "0" when no digit follows.
QString recordKeyNumber(const QString& key);

// Row height in twips of a question row: 200 + 200·x, x the largest of 1, len(question)/14 and
// len(option)/9, in single precision, rounded halves to even.
int questionRowHeight(const QString& question, const QString& a, const QString& b, const QString& c);

// The count key of a category: its first four characters with every "00" removed, left to right.
QString categoryKey(const QString& code);

// Clears the answer sheet and numbers its cells 1, 2, … up to the paper's question count.
void numbersheet(GridTable& dtk, const GridTable& oktk);

// A picture named by the bank is only a file name inside picdata; anything with a path in it
// gives an empty path (no picture).
QString picturePath(const QString& name);

// The dots a metre of a picture at 96 dpi, rounded, as picture files record it.
constexpr int kDotsPerMeterAt96Dpi = 3780;

// The size a picture of picdata takes on the screen and on paper, in pixels of 1/96 inch: the
// window shows it at this size and the Word export prints it at this size. A picture that records
// a resolution finer than 96 dpi (the bank's drawings are rendered at several times their size) is
// laid out at that resolution; one that records none, 96 dpi or a coarser one, one pixel a pixel.
// A whole multiple of 3780 dots a metre, give or take the rounding, is that multiple of 96 dpi.
QSizeF pictureLogicalSize(const QImage& picture);

} // namespace core
