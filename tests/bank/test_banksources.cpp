// The shipped question bank's sources (bank/) as a whole, and the bank file built from them read
// back with the program's own field reader. Each check lists every question it finds at fault.
#include "banksource.h"

#include "core/fieldreader.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace bankbuild;

namespace {

struct Loaded {
    Diagnostics diagnostics;
    Bank bank;
};

const Loaded& loaded()
{
    // The shipped sources are loaded and checked once, on first use, against the default totals.
    // The object is never freed, so every test shares it until the process ends.
    static const Loaded* l = [] {
        auto* out = new Loaded;
        out->bank = loadBank(QStringLiteral(TOLVANE_BANK_DIR), out->diagnostics);
        checkBank(out->bank, out->diagnostics);
        return out;
    }();
    return *l;
}

const QList<Question>& questions()
{
    return loaded().bank.questions;
}

QString where(const Question& q)
{
    // Gives each fault its source file, line and question id.
    return QStringLiteral("%1:%2 [%3]").arg(q.file).arg(q.line).arg(q.id);
}

std::string report(const QStringList& faults)
{
    // Puts the number of faults first, then one fault per line.
    return QStringLiteral("%1 at fault:\n").arg(faults.size()).toStdString() + faults.join(u'\n').toStdString();
}

bool isTrueFalse(const Question& q)
{
    return q.type == QuestionType::TrueFalse;
}

} // namespace

TEST(ShippedBank, SourcesReadWithoutFaultsOrWarnings)
{
    // This is stricter than the builder, which lets warnings pass: the shipped bank may not raise
    // even a warning.
    EXPECT_TRUE(loaded().diagnostics.items().isEmpty()) << loaded().diagnostics.lines().join(u'\n').toStdString();
}

TEST(ShippedBank, CountsAsTheIndexLists)
{
    const Bank& bank = loaded().bank;
    EXPECT_EQ(bank.categories.size(), kCategoryRecords);
    EXPECT_EQ(bank.questions.size(), kQuestionRecords);
    QHash<QString, int> perCategory;
    for (const Question& q : bank.questions)
        ++perCategory[q.categoryCode()];
    int listed = 0;
    QStringList faults;
    for (const Category& c : bank.categories) {
        // Chapters carry no count, so only categories add to the total.
        if (c.isChapter())
            continue;
        listed += c.count;
        if (perCategory.value(c.code) != c.count)
            faults << QStringLiteral("%1: %2 questions, %3 listed").arg(c.code).arg(perCategory.value(c.code)).arg(c.count);
    }
    // The listed counts must add up to the record total the program expects, and each category
    // must hold exactly what it lists.
    EXPECT_EQ(listed, kQuestionRecords);
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
}

TEST(ShippedBank, AnswersAndOptions)
{
    QStringList faults;
    for (const Question& q : questions()) {
        // A true/false question has no option C, so C cannot be its answer.
        const QStringList answers = isTrueFalse(q) ? QStringList{"A", "B"} : QStringList{"A", "B", "C"};
        if (!answers.contains(q.answer))
            faults << where(q) + QStringLiteral(" answer “%1”").arg(q.answer);
        if (isTrueFalse(q)) {
            if (QStringList({q.optionA, q.optionB, q.optionC}) != QStringList({"正确", "错误", ""}))
                faults << where(q) + QStringLiteral(" true/false options");
        } else {
            // Three distinct, non-empty options give a set of three; any two alike shrink it.
            const QSet<QString> distinct{q.optionA, q.optionB, q.optionC};
            if (q.optionA.isEmpty() || q.optionB.isEmpty() || q.optionC.isEmpty() || distinct.size() != 3)
                faults << where(q) + QStringLiteral(" options “%1” “%2” “%3”").arg(q.optionA, q.optionB, q.optionC);
        }
        // The builder writes the letters; one typed by hand would come out twice.
        static const QRegularExpression typedLetter(QStringLiteral("^\\s*[A-Ca-cＡ-Ｃ]\\s*[、.．:：)）]"));
        // The pattern matches A to C in upper-case, lower-case or full-width form, followed by a
        // separator such as 、, ., ： or ). So "A、停车" typed by hand would read back as "A、A、停车".
        for (const QString* o : {&q.optionA, &q.optionB, &q.optionC})
            if (typedLetter.match(*o).hasMatch())
                faults << where(q) + QStringLiteral(" option with a typed letter “%1”").arg(*o);
    }
    EXPECT_TRUE(faults.isEmpty()) << report(faults);

    const auto trueFalse = std::count_if(questions().begin(), questions().end(), isTrueFalse);
    // An empty bank counts as a share of 0 and so fails the lower bound.
    const double share = questions().isEmpty() ? 0 : double(trueFalse) / double(questions().size());
    EXPECT_GE(share, 0.30) << trueFalse << " true/false of " << questions().size();
    EXPECT_LE(share, 0.50) << trueFalse << " true/false of " << questions().size();
}

// Texts must survive the bank file and fit the program's tables.
TEST(ShippedBank, TextsFitTheBankFile)
{
    QStringList faults;
    for (const Question& q : questions()) {
        const struct {
            const char* what;
            const QString& text;
            int limit;
        } texts[] = {
            {"题目", q.text, kMaxQuestionLength},          {"A", q.optionA, kMaxOptionLength},
            {"B", q.optionB, kMaxOptionLength},            {"C", q.optionC, kMaxOptionLength},
            {"解释", q.explanation, kMaxExplanationLength},
        };
        for (const auto& t : texts) {
            const QString what = where(q) + u' ' + QString::fromUtf8(t.what);
            if (t.text.size() > t.limit)
                faults << what + QStringLiteral(" has %1 characters, more than %2").arg(t.text.size()).arg(t.limit);
            // The bank file wraps texts in ASCII double quotes, as kExpectedBank shows, so a quote
            // inside a text would end its field early.
            if (t.text.contains(u'"'))
                faults << what + QStringLiteral(" holds an ASCII double quote");
            if (!isGbkEncodable(t.text))
                faults << what + QStringLiteral(" holds “%1”, not in GBK").arg(firstNonGbkCharacter(t.text));
        }
        if (q.text.isEmpty() || q.explanation.isEmpty())
            faults << where(q) + QStringLiteral(" has an empty question or explanation");
        // The question table's row height: 200 + 200·x twips, x the largest of 1, len(题目)/14 and
        // len(option)/9, in single precision, halves to even.
        float x = 1.0f;
        // For example, a 28-character question with short options gives x = 2 and a 600-twip row.
        // 105 characters give x = 7.5, exactly 1700, which is still allowed, while 106 give 1714.
        x = std::max(x, float(q.text.size()) / 14.0f);
        for (const QString* o : {&q.optionA, &q.optionB, &q.optionC})
            x = std::max(x, float(o->size()) / 9.0f);
        // std::nearbyint rounds in the current rounding mode, which by default rounds to nearest
        // with halves going to even.
        const int height = int(std::nearbyint(200.0f + 200.0f * x));
        if (height > 1700)
            faults << where(q) + QStringLiteral(" gets a row %1 twips high").arg(height);
    }
    // Category titles are also written as quoted GBK fields, but their length is not checked here.
    for (const Category& c : loaded().bank.categories)
        if (c.title.contains(u'"') || !isGbkEncodable(c.title))
            faults << QStringLiteral("categories.txt:%1 title").arg(c.line);
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
}

// Every drawing named exists, every drawing is used, and Qt SVG draws all of it.
TEST(ShippedBank, PicturesNamedExistAndEveryDrawingIsUsedAndRenders)
{
    const QStringList& drawings = loaded().bank.pictures;
    const QSet<QString> available(drawings.begin(), drawings.end());
    QSet<QString> used;
    QStringList faults;
    int withPicture = 0;
    for (const Question& q : questions()) {
        if (q.picture.isEmpty())
            continue;
        ++withPicture;
        used.insert(q.picture);
        if (!available.contains(q.picture))
            faults << where(q) + QStringLiteral(" names the missing drawing %1").arg(q.picture);
    }
    // Drawings are read from the sources' pictures folder. A file that cannot be read gives empty
    // bytes, which render to a null image and fail the height check below.
    const QDir dir(QStringLiteral(TOLVANE_BANK_DIR "/pictures"));
    for (const QString& name : drawings) {
        if (!used.contains(name))
            faults << QStringLiteral("pictures/%1.svg is used by no question").arg(name);
        QFile f(dir.filePath(name + QStringLiteral(".svg")));
        const QByteArray svg = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QStringList messages = unsupportedDrawingParts(svg);
        const QImage image = renderDrawing(svg, &messages);
        for (const QString& message : messages)
            faults << QStringLiteral("pictures/%1.svg: %2").arg(name, message);
        bool drawn = false;
        // Every second pixel in each direction is sampled, and any pixel with non-zero alpha
        // counts as drawn, so a fully transparent drawing fails.
        for (int y = 0; y < image.height() && !drawn; y += 2)
            for (int x = 0; x < image.width() && !drawn; x += 2)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        // Only the height is fixed, at the picture height times the scale; the width follows the
        // drawing's aspect ratio.
        if (image.height() != kPictureHeight * kPictureScale || !drawn)
            faults << QStringLiteral("pictures/%1.svg does not render").arg(name);
    }
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
    EXPECT_GE(withPicture, 150);
}

TEST(ShippedBank, ConfusableQuestionsInsideTheBankAndNotItself)
{
    QSet<QString> ids;
    for (const Question& q : questions())
        ids.insert(q.id);
    QStringList faults;
    for (const Question& q : questions()) {
        for (const QString& id : q.confusable) {
            if (id == q.id)
                faults << where(q) + QStringLiteral(" lists itself");
            else if (!ids.contains(id))
                faults << where(q) + QStringLiteral(" lists %1, which is not in the bank").arg(id);
        }
        // Difficulty and confusable ids share one field in the bank file, where 难 is written in
        // place of the list, so a question may have only one of them.
        if (q.difficult && !q.confusable.isEmpty())
            faults << where(q) + QStringLiteral(" is both difficult and confusable");
    }
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
}

// Two questions alike: the same options and drawing, and question texts whose sets of character
// pairs overlap by 85 % or more (Jaccard). With the same answer they ask the same thing twice;
// with different answers they are a pair meant to be told apart, which the bank must then link as
// confusable (else one of them likely says the opposite of the other by mistake).
TEST(ShippedBank, NoQuestionTwice)
{
    const auto linked = [](const Question& a, const Question& b) {
        return a.confusable.contains(b.id) || b.confusable.contains(a.id);
    };
    // An empty text gives an empty set, and two empty sets count as identical below. A
    // one-character text stands for itself.
    const auto bigrams = [](const QString& text) {
        QSet<QString> out;
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            out.insert(text.mid(i, 2));
        if (text.size() == 1)
            out.insert(text);
        return out;
    };
    QHash<QString, QList<int>> groups; // options and drawing → questions
    // Only questions with the same sorted options and the same drawing are compared, so option
    // order does not matter. The separator characters keep different option lists from joining
    // into the same key.
    for (int i = 0; i < questions().size(); ++i) {
        const Question& q = questions()[i];
        QStringList options{q.optionA, q.optionB, q.optionC};
        options.sort();
        groups[options.join(u'\x1F') + u'\x1E' + q.picture].append(i);
    }
    QStringList faults;
    for (const QList<int>& group : groups) {
        QList<QSet<QString>> sets;
        for (int i : group)
            sets.append(bigrams(questions()[i].text));
        for (int a = 0; a < group.size(); ++a) {
            for (int b = a + 1; b < group.size(); ++b) {
                // This is the Jaccard similarity. For example, two texts of 20 pairs each that
                // share 18 give 18 / 22 = 0.82, which is below 0.85 and not reported.
                const qsizetype common = QSet<QString>(sets[a]).intersect(sets[b]).size();
                const qsizetype all = sets[a].size() + sets[b].size() - common;
                const double similarity = all == 0 ? 1.0 : double(common) / double(all);
                const Question& qa = questions()[group[a]];
                const Question& qb = questions()[group[b]];
                // A linked pair is excused only when its answers differ; the same answer is a
                // fault even when the pair is linked.
                if (similarity < 0.85 || (qa.answer != qb.answer && linked(qa, qb)))
                    continue;
                faults << QStringLiteral("%1 and %2 (%3, %4)")
                              .arg(where(qa), where(qb))
                              .arg(similarity, 0, 'f', 2)
                              .arg(qa.answer == qb.answer ? QStringLiteral("same answer")
                                                          : QStringLiteral("different answers, not linked as confusable"));
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
}

// The bank file built from the sources, read back the way the program reads it, gives every
// record and text back.
TEST(ShippedBank, BankFileReadsBack)
{
    const Bank& bank = loaded().bank;
    const QByteArray bytes = emitBank(bank);
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));

    QHash<QString, int> rows;
    // Each id maps to its 1-based question row, which is the number written for it in a confusable
    // list.
    for (int i = 0; i < bank.questions.size(); ++i)
        rows.insert(bank.questions[i].id, i + 1);

    core::FieldReader reader(core::decodeGbk(bytes));
    EXPECT_EQ(reader.readLine(), QStringLiteral("Tolvane考试题库"));
    // Skips the field-name line that follows the title.
    reader.readLine();
    QStringList fields;
    QStringList faults;
    int n = 0;
    for (const Category& c : bank.categories) {
        ++n;
        ASSERT_TRUE(reader.readRecord(kFieldsPerRecord, fields)) << "category record " << n;
        // Category records are numbered from L001, with only their code and title filled.
        const QStringList expected = {QStringLiteral("L%1").arg(n, 3, 10, QLatin1Char('0')), c.code, c.title, "", "", "", "", "", "", ""};
        if (fields != expected)
            faults << QStringLiteral("category record %1: %2").arg(n).arg(fields.join(u','));
    }
    n = 0;
    for (const Question& q : bank.questions) {
        ++n;
        ASSERT_TRUE(reader.readRecord(kFieldsPerRecord, fields)) << "question record " << n;
        QStringList marks;
        for (const QString& id : q.confusable)
            marks << QString::number(rows.value(id));
        // Question records are numbered from T0001, and the same running number ends the code,
        // after the category and 01 or 02.
        const QStringList expected = {
            QStringLiteral("T%1").arg(n, 4, 10, QLatin1Char('0')),
            q.categoryCode() + (isTrueFalse(q) ? QStringLiteral("02") : QStringLiteral("01")) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')),
            q.text,
            QStringLiteral("A、") + q.optionA,
            QStringLiteral("B、") + q.optionB,
            isTrueFalse(q) ? QString() : QStringLiteral("C、") + q.optionC,
            q.picture.isEmpty() ? QString() : q.picture + QStringLiteral(".png"),
            q.explanation,
            q.difficult ? QStringLiteral("难") : marks.join(u';'),
            q.answer,
        };
        if (fields != expected)
            faults << where(q) + QStringLiteral(" reads back as: ") + fields.join(u'|');
    }
    // No bytes may follow the last question record.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_TRUE(faults.isEmpty()) << report(faults);
}
