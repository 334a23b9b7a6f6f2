#pragma once
// The question bank's sources read into structs, checked, and written out as the bank file the
// program reads.
//
// Sources (UTF-8): categories.txt lists chapters and categories in bank order, each category with
// its question count; questions/<code>.txt holds one category's questions as blocks of
// "key: value" lines headed by "[cccc-nn]"; pictures/<name>.svg are the drawings.
//
// Bank file (GBK, CR LF): a title line, a column line, one record per category, then one record
// per question, 10 comma-separated fields each, texts in double quotes.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace bankbuild {

constexpr int kCategoryRecords = 43;
constexpr int kQuestionRecords = 1102;
constexpr int kFieldsPerRecord = 10;
constexpr int kMaxQuestionLength = 100;
constexpr int kMaxOptionLength = 36;
constexpr int kMaxExplanationLength = 150;
constexpr int kPictureHeight = 200; // height a drawing is shown and printed at, in pixels of 1/96 inch
// Drawings are rendered at this many times their size and say so in the PNG (3 × 96 = 288 dpi):
// sharp on screens up to three times 96 dpi and on paper, where the export prints them 200/96 inch
// high. The program lays them out at their size through core::pictureLogicalSize.
constexpr int kPictureScale = 3;

// "Tolvane考试题库.dat", the bank file's name under docdata/.
QString bankFileName();

struct Diagnostic {
    enum Severity { Error, Warning };
    Severity severity = Error;
    QString file; // relative to the bank folder, e.g. "questions/1010.txt"
    int line = 0; // 1-based; 0 when the message is about the whole file
    QString message;

    // "file:line: error: message" (no line part when line is 0).
    QString toString() const;
};

class Diagnostics {
public:
    void error(const QString& file, int line, const QString& message);
    void warning(const QString& file, int line, const QString& message);
    bool hasErrors() const;
    int errorCount() const;
    int warningCount() const;
    const QList<Diagnostic>& items() const { return m_items; }
    QStringList lines() const;

private:
    QList<Diagnostic> m_items;
};

struct Category {
    QString code; // four digits; a chapter's ends in "000"
    QString title;
    int count = -1; // questions its file must hold; -1 for a chapter
    int line = 0; // in categories.txt
    bool isChapter() const { return count < 0; }
};

enum class QuestionType { Choice, TrueFalse };

struct Question {
    QString id; // "1010-01"
    QString file;
    int line = 0; // the id's line
    QHash<QString, int> keyLines; // line of each key given
    QuestionType type = QuestionType::Choice;
    QString text;
    // A true/false question gets "正确", "错误" and an empty third option.
    QString optionA, optionB, optionC;
    QString answer; // "A", "B" or "C"; true/false: "A" 正确, "B" 错误
    QString explanation;
    QString picture; // the drawing's name without ".svg"; empty for none
    QStringList confusable; // ids
    bool difficult = false;

    QString categoryCode() const { return id.left(4); }
    int lineOf(const QString& key) const { return keyLines.value(key, line); }
};

struct Bank {
    QList<Category> categories; // chapters and categories in bank order
    QList<Question> questions; // bank order
    QStringList pictures; // names of the drawings in pictures/, without ".svg", sorted
};

// Parses categories.txt. Every fault is reported with the file name given and its line.
QList<Category> parseCategories(const QByteArray& bytes, const QString& file, Diagnostics& diagnostics);

// Parses one category file; code is the category it belongs to (its file name). Format faults are
// errors; texts over their length are warnings.
QList<Question> parseQuestions(const QByteArray& bytes, const QString& file, const QString& code,
                               Diagnostics& diagnostics);

// How many category and question records the program reads.
struct BankShape {
    int categories = kCategoryRecords;
    int questions = kQuestionRecords;
};

// Checks across files: record totals against shape, ids unique, confusable ids inside the bank and
// not the question itself, drawings named exist. Category counts that differ from categories.txt
// and drawings no question uses are warnings.
void checkBank(const Bank& bank, Diagnostics& diagnostics, const BankShape& shape = {});

// Reads bankDir: categories.txt, the category files in categories.txt order, the drawings' names.
// A category file missing is a category without questions yet; a file under questions/ that is
// no category's is an error.
Bank loadBank(const QString& bankDir, Diagnostics& diagnostics);

// Category code, "0", the type (1 choice, 2 true/false) and the row number in four digits.
QString questionCode(const QString& categoryCode, QuestionType type, int row);

// True when GBK (code page 936) holds every character of text.
bool isGbkEncodable(QStringView text);
// The first character GBK cannot hold, or an empty string.
QString firstNonGbkCharacter(QStringView text);

// The bank file's text and its GBK bytes. Confusable ids name rows by their position in the bank
// (1-based); ids not in the bank are left out.
QString bankText(const Bank& bank);
QByteArray emitBank(const Bank& bank);

// Renders an SVG drawing kPictureHeight × kPictureScale pixels high, as wide as its view box's
// aspect ratio asks (a whole number of pixels at kPictureHeight, times kPictureScale), on a
// transparent background, recording kPictureScale × 96 dpi as its resolution. A null image when
// Qt SVG cannot read it. What Qt SVG warns about (parts it does not draw, references it cannot
// resolve) goes to messages when given, instead of the log. Needs a QGuiApplication.
QImage renderDrawing(const QByteArray& svg, QStringList* messages = nullptr);

// Parts of a drawing Qt SVG leaves out without a word (elements other than the shapes, text,
// groups and gradients; clipping, masks, filters, markers; outside references) and XML faults,
// one message each.
QStringList unsupportedDrawingParts(const QByteArray& svg);

} // namespace bankbuild
