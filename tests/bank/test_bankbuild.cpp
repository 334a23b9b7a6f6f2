// The bank builder: reading the sources, the faults it reports, the bank file it writes, and the
// bankbuild program's files.
#include "banksource.h"

#include "core/fieldreader.h"
#include "core/questiontables.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bankbuild;

namespace {

// Chapters are listed without a count and categories with their question count, here 2 for 1010
// and 1 for 2010. The comment and blank lines add no records, so the bank gets four category
// records, L001 to L004, in this order.
const char* const kIndex = "# 章节与分类\n"
                           "1000 章一\n"
                           "1010 分类甲 2\n"
                           "\n"
                           "2000 章二\n"
                           "2010 分类乙 1\n";

// CR LF, a byte-order mark, comments, a full-width colon and an ASCII comma inside a text.
const char* const k1010 = "\xEF\xBB\xBF# 分类甲\r\n"
                          "[1010-01]\r\n"
                          "类型: 选择\r\n"
                          "题目：路口遇到行人,应当怎样做？\r\n"
                          "A: 停车让行\r\n"
                          "B: 鸣喇叭催促\r\n"
                          "C: 加速通过\r\n"
                          "答案: A\r\n"
                          "解释: 《道路交通安全法》第四十七条：应当停车让行。\r\n"
                          "易混: 1010-02; 2010-01\r\n"
                          "\r\n"
                          "# 判断题\r\n"
                          "[1010-02]\r\n"
                          "类型: 判断\r\n"
                          "题目: 这个标志表示前方急弯。\r\n"
                          "答案: 错误\r\n"
                          "解释: 这是“注意行人”标志。\r\n"
                          "图片: warn_people\r\n";

// This file has LF line ends and no byte-order mark, unlike the CR LF and BOM of k1010. Its 难 mark
// puts "难" into this question's confusable field.
const char* const k2010 = "[2010-01]\n"
                          "类型: 选择\n"
                          "题目: 高速公路上小型载客汽车的最高车速是多少？\n"
                          "A: 100公里/小时\n"
                          "B: 120公里/小时\n"
                          "C: 140公里/小时\n"
                          "答案: B\n"
                          "解释: 《实施条例》第七十八条。\n"
                          "难: 是\n";

// Question records are numbered across both files in parse order. Each code is the category, then
// 01 or 02 for choice or true/false, then that running number, so the second question becomes 1010
// + 02 + 0002. The confusable ids 1010-02 and 2010-01 become their rows, 2 and 3. The true/false
// answer 错误 becomes B, with the C field left empty, and a drawing name gains .png.
const char* const kExpectedBank =
    "Tolvane考试题库\r\n"
    "序号,编号,题目,选项A,选项B,选项C,图片,解释,易混,答案\r\n"
    "L001,1000,\"章一\",,,,,,,\r\n"
    "L002,1010,\"分类甲\",,,,,,,\r\n"
    "L003,2000,\"章二\",,,,,,,\r\n"
    "L004,2010,\"分类乙\",,,,,,,\r\n"
    "T0001,1010010001,\"路口遇到行人,应当怎样做？\",\"A、停车让行\",\"B、鸣喇叭催促\",\"C、加速通过\",\"\","
    "\"《道路交通安全法》第四十七条：应当停车让行。\",\"2;3\",A\r\n"
    "T0002,1010020002,\"这个标志表示前方急弯。\",\"A、正确\",\"B、错误\",\"\",\"warn_people.png\",\"这是“注意行人”标志。\",\"\",B\r\n"
    "T0003,2010010003,\"高速公路上小型载客汽车的最高车速是多少？\",\"A、100公里/小时\",\"B、120公里/小时\",\"C、140公里/小时\",\"\","
    "\"《实施条例》第七十八条。\",\"难\",B\r\n";

// The 1010 file is parsed before the 2010 file, so the T numbers match kExpectedBank. The totals
// {4, 3} are the four category records and three questions. warn_people is given as the only
// drawing so that the picture check finds the one it names.
Bank fixtureBank(Diagnostics& d)
{
    Bank bank;
    bank.categories = parseCategories(kIndex, QStringLiteral("categories.txt"), d);
    bank.questions = parseQuestions(k1010, QStringLiteral("questions/1010.txt"), QStringLiteral("1010"), d);
    bank.questions += parseQuestions(k2010, QStringLiteral("questions/2010.txt"), QStringLiteral("2010"), d);
    bank.pictures = {QStringLiteral("warn_people")};
    checkBank(bank, d, {4, 3});
    return bank;
}

QStringList errorsOf(const Diagnostics& d)
{
    // Only errors are kept, so warnings that a case also raises, such as a listed count that no
    // question matches, do not change the count of faults.
    QStringList out;
    for (const Diagnostic& x : d.items())
        if (x.severity == Diagnostic::Error)
            out << x.toString();
    return out;
}

} // namespace

TEST(BankFile, WrittenFromTheSources)
{
    Diagnostics d;
    const Bank bank = fixtureBank(d);
    // Not even a warning is allowed here, so the fixture's counts, drawing and confusable links
    // must all agree.
    ASSERT_TRUE(d.items().isEmpty()) << d.lines().join(u'\n').toStdString();
    ASSERT_EQ(bank.questions.size(), 3);

    const QString expected = QString::fromUtf8(kExpectedBank);
    EXPECT_EQ(bankText(bank), expected);

    // GBK bytes, every line ended by CR LF
    const QByteArray bytes = emitBank(bank);
    // This is checked on the raw bytes, so a wrong encoding cannot be hidden by decodeGbk reading
    // back its own kind of output.
    EXPECT_TRUE(bytes.startsWith("Tolvane\xBF\xBC\xCA\xD4\xCC\xE2\xBF\xE2\r\n")) << bytes.left(20).toHex().toStdString();
    EXPECT_EQ(core::decodeGbk(bytes), expected);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Together these two checks prove that every LF comes only as part of CR LF and every CR only
    // before an LF, although k2010 had bare LF endings.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
}

TEST(BankFile, ProgramsFieldReaderGetsEveryTextBack)
{
    Diagnostics d;
    const Bank bank = fixtureBank(d);
    // The first two lines are the title and the field-name line. After them, each record is read
    // with kFieldsPerRecord fields, categories first and then questions, in the order they were
    // emitted.
    core::FieldReader reader(core::decodeGbk(emitBank(bank)));
    reader.readLine();
    reader.readLine();
    QStringList fields;
    for (const Category& c : bank.categories) {
        ASSERT_TRUE(reader.readRecord(kFieldsPerRecord, fields));
        // Fields 1 and 2 of a category record are its code and title; field 0 is its L number.
        EXPECT_EQ(fields.mid(1, 2), QStringList({c.code, c.title}));
    }
    for (const Question& q : bank.questions) {
        ASSERT_TRUE(reader.readRecord(kFieldsPerRecord, fields));
        // Each option comes back behind its letter; a true/false question's C stays empty.
        const QString c = q.optionC.isEmpty() ? QString() : QStringLiteral("C、") + q.optionC;
        EXPECT_EQ(fields.mid(2, 4), QStringList({q.text, QStringLiteral("A、") + q.optionA, QStringLiteral("B、") + q.optionB, c}))
            << q.id.toStdString();
        EXPECT_EQ(fields[7], q.explanation);
        EXPECT_EQ(fields[9], q.answer);
    }
    // No record may follow the last question.
    EXPECT_TRUE(reader.atEnd());
}

TEST(BankFile, QuestionCodes)
{
    // The last case shows the four-digit padding filled: row 1102 gives 6050 + 02 + 1102.
    const struct {
        const char* category;
        QuestionType type;
        int row;
        const char* code;
    } cases[] = {
        {"1010", QuestionType::Choice, 1, "1010010001"},
        {"1010", QuestionType::TrueFalse, 2, "1010020002"},
        {"3070", QuestionType::Choice, 731, "3070010731"},
        {"6050", QuestionType::TrueFalse, 1102, "6050021102"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(questionCode(QString::fromUtf8(c.category), c.type, c.row), QString::fromUtf8(c.code)) << c.code;
}

TEST(BankSources, TrueFalseAnswersBecomeLettersWithTheFixedOptions)
{
    Diagnostics d;
    // The second block uses full-width colons, so both colon forms must read as keys. Its answer
    // 错误 becomes B, while the first block's 正确 becomes A.
    const QList<Question> qs = parseQuestions("[1010-01]\n类型: 判断\n题目: 甲。\n答案: 正确\n解释: 乙。\n\n"
                                              "[1010-02]\n类型：判断\n题目：丙。\n答案：错误\n解释：丁。\n",
                                              QStringLiteral("q.txt"), QStringLiteral("1010"), d);
    ASSERT_TRUE(d.items().isEmpty()) << d.lines().join(u'\n').toStdString();
    ASSERT_EQ(qs.size(), 2);
    for (const Question& q : qs) {
        EXPECT_EQ(q.type, QuestionType::TrueFalse);
        EXPECT_EQ(QStringList({q.optionA, q.optionB, q.optionC}), QStringList({"正确", "错误", ""}));
    }
    EXPECT_EQ(qs[0].answer, QStringLiteral("A"));
    EXPECT_EQ(qs[1].answer, QStringLiteral("B"));
}

// Each source has one fault; it must be the only error, on the line given.
TEST(BankSources, FaultsReportedOnTheirLine)
{
    const QString tf = QStringLiteral("[1010-01]\n"
                                      "类型: 判断\n"
                                      "题目: 遇到行人应当停车让行。\n"
                                      "答案: 正确\n"
                                      "解释: 依法让行。\n");
    const QString choice = QStringLiteral("[1010-01]\n"
                                          "类型: 选择\n"
                                          "题目: 遇到行人应当怎样做？\n"
                                          "A: 停车让行\n"
                                          "B: 鸣喇叭\n"
                                          "C: 加速通过\n"
                                          "答案: A\n"
                                          "解释: 依法让行。\n");
    const auto with = [](QString text, const char* from, const char* to) {
        return text.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    };
    const struct {
        QString source;
        int line;
        const char* message;
    } cases[] = {
        {with(tf, "答案: 正确\n", ""), 1, "has no “答案”"},
        {with(choice, "C: 加速通过\n", ""), 1, "has no option C"},
        {tf + QStringLiteral("提示: 慢行\n"), 6, "unknown key “提示”"},
        {with(choice, "答案: A", "答案: D"), 7, "A, B or C, not “D”"},
        {with(tf, "答案: 正确", "答案: 对"), 4, "正确 or 错误"},
        {with(tf, "类型: 判断", "类型: 多选"), 2, "must be 选择 or 判断"},
        {with(tf, "题目: 遇到行人应当停车让行。", "题目:"), 3, "“题目” is empty"},
        {with(tf, "停车让行", "在\"停\"字前停车"), 3, "ASCII double quote"},
        {with(choice, "解释: 依法让行。", "解释: 依法让行\xF0\x9F\x98\x80"), 8, "GBK cannot encode"},
        {tf + QStringLiteral("A: 正确\n"), 6, "takes no option A"},
        {tf + QStringLiteral("答案: 错误\n"), 6, "given twice"},
        {tf + QStringLiteral("这一行没有冒号\n"), 6, "expected “key: value”"},
        {with(tf, "[1010-01]", "[1020-01]"), 1, "does not belong to category 1010"},
        {with(tf, "[1010-01]", "[1010-1]"), 1, "id line is [cccc-nn]"},
        {QStringLiteral("题目: 孤立的一行\n") + tf, 1, "outside a question block"},
        {tf + QStringLiteral("易混: 1010-09\n"), 6, "1010-09 is not in the bank"},
        {tf + QStringLiteral("易混: 1010-01\n"), 6, "lists itself"},
        {tf + QStringLiteral("易混: 1010-2\n"), 6, "no question id"},
        {tf + QStringLiteral("易混: 1010-02\n难: 是\n\n") + with(tf, "1010-01", "1010-02"), 7, "cannot be marked “难”"},
        {tf + QStringLiteral("难: 否\n"), 6, "takes only “是”"},
        {tf + QStringLiteral("图片: no_such_sign\n"), 6, "no drawing pictures/no_such_sign.svg"},
        {tf + QStringLiteral("图片: warn_people.svg\n"), 6, "without its file extension"},
        {tf + QStringLiteral("\n") + tf, 7, "1010-01 is used twice (first at questions/1010.txt:1)"},
    };
    for (const auto& c : cases) {
        Diagnostics d;
        Bank bank;
        // Category 1010 lists two questions, but most cases hold one; that raises only a warning,
        // which errorsOf drops. The totals {2, 2} match the index, so they raise no error.
        bank.categories = parseCategories("1000 章一\n1010 分类甲 2\n", QStringLiteral("categories.txt"), d);
        bank.questions = parseQuestions(c.source.toUtf8(), QStringLiteral("questions/1010.txt"), QStringLiteral("1010"), d);
        bank.pictures = {QStringLiteral("warn_people")};
        checkBank(bank, d, {2, 2});
        const QStringList errors = errorsOf(d);
        // Exactly one error must appear, so a fault that cascades into a second error fails the
        // case.
        ASSERT_EQ(errors.size(), 1) << c.source.toStdString() << "\n" << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("questions/1010.txt:%1: error: ").arg(c.line))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.message))) << errors[0].toStdString();
    }

    // A line that is no UTF-8 is reported and skipped.
    Diagnostics d;
    // The comment line's bytes are not valid UTF-8. That line is reported, and the block after it
    // is still read, which gives one question.
    EXPECT_EQ(parseQuestions("# \xC1\xFA\n" + tf.toUtf8(), QStringLiteral("q.txt"), QStringLiteral("1010"), d).size(), 1);
    EXPECT_EQ(errorsOf(d), QStringList({"q.txt:1: error: the line is not valid UTF-8"}));
}

TEST(BankSources, IndexFaultsReportedOnTheirLine)
{
    // A category must follow its chapter, chapters take no count while categories need one, codes
    // are four digits and unique, and titles must exist and hold no ASCII double quote.
    const struct {
        const char* source;
        int line;
        const char* message;
    } cases[] = {
        {"1010 分类甲 2\n", 1, "not under its chapter 1000"},
        {"1000 章一\n2010 分类乙 2\n", 2, "not under its chapter 2000"},
        {"1000 章一 5\n", 1, "takes no question count"},
        {"1000 章一\n1010 分类甲\n", 2, "needs its question count"},
        {"1000 章一\n\n1000 章二\n", 3, "listed twice"},
        {"# 注释\n10a0 章一\n", 2, "four-digit code"},
        {"1000\n", 1, "has no title"},
        {"1000 \"章一\"\n", 1, "ASCII double quote"},
    };
    for (const auto& c : cases) {
        Diagnostics d;
        parseCategories(c.source, QStringLiteral("categories.txt"), d);
        const QStringList errors = errorsOf(d);
        ASSERT_EQ(errors.size(), 1) << c.source << "\n" << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("categories.txt:%1: error: ").arg(c.line))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.message))) << errors[0].toStdString();
    }

    Diagnostics d;
    // A title may hold a space: 章 一 is kept whole for the chapter. For 1010, the 30 after 分类甲 is
    // read as the count, and the line number 2 is kept.
    const QList<Category> cats = parseCategories("1000 章 一\n1010 分类甲 30\n", QStringLiteral("c"), d);
    ASSERT_EQ(cats.size(), 2);
    EXPECT_TRUE(d.items().isEmpty());
    EXPECT_EQ(cats[0].title, QStringLiteral("章 一"));
    EXPECT_TRUE(cats[0].isChapter());
    EXPECT_EQ(cats[1].count, 30);
    EXPECT_EQ(cats[1].line, 2);
}

// While the authors write, missing questions, unused drawings and texts over their length are
// warnings; record totals that the program cannot read are errors.
TEST(BankSources, WarningsAndTotals)
{
    Diagnostics d;
    Bank bank;
    // Category 1010 lists 3 questions but gets one, and 1020 lists 2 but gets none. Options A and
    // B are both 一, and C is the ten characters repeated four times, 40 in all.
    bank.categories = parseCategories("1000 章一\n1010 分类甲 3\n1020 分类乙 2\n", QStringLiteral("categories.txt"), d);
    bank.questions = parseQuestions("[1010-01]\n类型: 选择\n题目: 甲？\nA: 一\nB: 一\nC: "
                                        + QByteArray("一二三四五六七八九十").repeated(4) + "\n答案: A\n解释: 乙。\n",
                                    QStringLiteral("questions/1010.txt"), QStringLiteral("1010"), d);
    bank.pictures = {QStringLiteral("spare")};
    checkBank(bank, d, {3, 5});
    EXPECT_TRUE(errorsOf(d).isEmpty()) << errorsOf(d).join(u'\n').toStdString();
    EXPECT_EQ(d.lines(), QStringList({
                             "questions/1010.txt:1: warning: options A and B are alike",
                             "questions/1010.txt:6: warning: “C” has 40 characters, more than 36",
                             "categories.txt:2: warning: category 1010 has 1 questions; 3 are listed",
                             "categories.txt:3: warning: category 1020 has 0 questions; 2 are listed",
                             "pictures/spare.svg: warning: no question uses this drawing",
                         }));

    Diagnostics totals;
    // With totals {4, 1}, neither the record count (3) nor the sum of listed counts (5) matches,
    // and both mismatches are errors.
    checkBank(bank, totals, {4, 1});
    EXPECT_EQ(errorsOf(totals), QStringList({
                                    "categories.txt: error: 3 chapters and categories listed; the bank file holds 4",
                                    "categories.txt: error: the category counts add up to 5; the bank holds 1 questions",
                                }));
}

TEST(BankSources, GbkEncodable)
{
    const struct {
        const char16_t* text;
        bool ok;
    } cases[] = {
        {u"驾驶人应当“减速慢行”，100公里/小时。", true}, {u"①②③ ℃ ‰ ×÷", true}, {u"€", false}, {u"😀", false},
        {u"\u00E9", true}, {u"\u20A9", false}, {u"\u30FB", false}, {u"鿿", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isGbkEncodable(QStringView(c.text)), c.ok) << QString::fromUtf16(c.text).toStdString();
    // firstNonGbkCharacter returns the whole first character that GBK cannot hold, both UTF-16
    // units of the emoji, not only its first unit.
    EXPECT_EQ(firstNonGbkCharacter(u"减速😀慢行€"), QStringLiteral("😀"));
}

TEST(Drawings, WhatQtSvgLeavesOutIsReported)
{
    const auto svg = [](const char* body) {
        return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "viewBox=\"0 0 100 100\">\n")
            + body + "\n</svg>";
    };
    const struct {
        const char* body;
        QStringList messages;
    } cases[] = {
        {"<g transform=\"rotate(45 50 50)\"><rect width=\"50\" height=\"50\" fill=\"url(#g)\"/></g>"
         "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs>"
         "<text x=\"5\" y=\"90\" font-family=\"AR PL UMing CN, sans-serif\">停</text>",
         {}},
        {"<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>\n<rect width=\"9\" height=\"9\" clip-path=\"url(#c)\"/>",
         {"line 2: <clipPath> is no shape, text, group or gradient", "line 3: clip-path is left out by Qt SVG"}},
        {"<style>rect { fill: red }</style>", {"line 2: <style> is no shape, text, group or gradient"}},
        {"<image xlink:href=\"sign.png\" width=\"9\" height=\"9\"/>",
         {"line 2: <image> is no shape, text, group or gradient", "line 2: an outside reference"}},
        {"<rect width=\"9\" height=\"9\" filter=\"url(#f)\" mask=\"url(#m)\"/>",
         {"line 2: filter is left out by Qt SVG", "line 2: mask is left out by Qt SVG"}},
    };
    // The first case uses transforms, gradients and text, which Qt SVG draws, so it expects no
    // message. Each other case names the element or attribute on its line.
    for (const auto& c : cases)
        EXPECT_EQ(unsupportedDrawingParts(svg(c.body)).join(u'\n').toStdString(), c.messages.join(u'\n').toStdString()) << c.body;
    // A mismatched closing tag makes the XML unreadable, which gives one message carrying the line
    // where reading failed.
    const QStringList broken = unsupportedDrawingParts(svg("<rect width=\"9\" height=\"9\"></g>"));
    ASSERT_EQ(broken.size(), 1);
    EXPECT_TRUE(broken[0].startsWith(QStringLiteral("line 2: "))) << broken[0].toStdString();

    // Qt SVG's own warnings are handed over instead of logged.
    QStringList messages;
    // A square viewBox renders 600 pixels high and so 600 wide. The unresolved #nothing fill gives
    // one Qt SVG warning, which is collected into messages.
    const QImage image = renderDrawing(svg("<rect width=\"50\" height=\"50\" fill=\"url(#nothing)\"/>"), &messages);
    EXPECT_EQ(image.size(), QSize(600, 600));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("#nothing"))) << messages[0].toStdString();
    // Input that cannot be parsed renders to a null image.
    EXPECT_TRUE(renderDrawing("<svg").isNull());

    // 200.5 pixels wide at its size: 201 as before, and three times that, so it keeps its place.
    const QImage odd = renderDrawing("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 401 400\">"
                                     "<rect width=\"401\" height=\"400\"/></svg>");
    // The height sets the scale: 400 viewBox units become 200 logical pixels, at three image
    // pixels each.
    EXPECT_EQ(odd.size(), QSize(603, 600));
    EXPECT_EQ(core::pictureLogicalSize(odd), QSizeF(201, 200));
}

// ---- The program ------------------------------------------------------------------------------

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString errors;
};

ProgramRun runBankbuild(const QStringList& args)
{
    // The process is given up to 60 seconds. A crash gives exit code -1, and standard error
    // carries the diagnostics the checks look for.
    QProcess p;
    p.start(QStringLiteral(BANKBUILD_PROGRAM), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent directories are created first, and the call succeeds only when every byte was
    // written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives empty bytes, which compare unequal to any bank that was written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A full index (43 records, 1,102 questions) with one category written.
QByteArray fullIndex()
{
    // The index holds chapter 1000, then categories 1001 to 1042: 41 of them list 26 questions and
    // 1042 lists 36, so 41 × 26 + 36 = 1,102. Only the file for 1001 is written, so the other
    // categories warn of 0 questions but raise no error.
    QByteArray out = "1000 章一\n";
    for (int k = 1; k <= 42; ++k)
        out += QByteArray::number(1000 + k) + " 分类" + QByteArray::number(k) + ' ' + (k == 42 ? "36" : "26") + '\n';
    return out;
}

} // namespace

TEST(BankbuildProgram, WritesTheBankAndPicturesOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("bank"));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/categories.txt"), fullIndex()));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/questions/1001.txt"),
                          "[1001-01]\n类型: 判断\n题目: 这个标志表示注意行人。\n答案: 正确\n解释: 注意行人。\n图片: half\n"));
    // Twice as wide as high, red on the left half only.
    ASSERT_TRUE(writeFile(src + QStringLiteral("/pictures/half.svg"),
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\" width=\"100\" height=\"50\">"
                          "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/></svg>"));

    ProgramRun run = runBankbuild({src, out});
    // Warnings alone leave the exit code at 0.
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("warning: category 1002 has 0 questions; 26 are listed")));

    Diagnostics d;
    // The program's output must equal emitBank applied to the same sources, loaded here.
    const Bank bank = loadBank(src, d);
    const QString bankPath = out + QStringLiteral("/docdata/Tolvane考试题库.dat");
    const QByteArray written = readFile(bankPath);
    EXPECT_EQ(written, emitBank(bank));
    EXPECT_TRUE(written.contains("\"half.png\""));

    // Rendered at three times its size and laid out at 400 × 200, the place it always took.
    const QImage png(out + QStringLiteral("/picdata/half.png"));
    ASSERT_FALSE(png.isNull());
    // The 100 by 50 viewBox becomes 400 by 200 logical pixels at height 200, and at three image
    // pixels each that is 1200 by 600.
    EXPECT_EQ(png.size(), QSize(1200, 600));
    // 11340 dots per metre is three times 3780, the density of 96 dots per inch, so the file is
    // marked three times as dense.
    EXPECT_EQ(png.dotsPerMeterX(), 11340);
    EXPECT_EQ(png.dotsPerMeterY(), 11340);
    EXPECT_EQ(core::pictureLogicalSize(png), QSizeF(400, 200));
    // Pixel column 300 lies in the red left half, and column 900 in the transparent right half.
    EXPECT_EQ(png.pixelColor(300, 300), QColor(255, 0, 0));
    EXPECT_EQ(png.pixelColor(900, 300).alpha(), 0);

    // A fault anywhere: every fault printed, the files written before left as they were.
    ASSERT_TRUE(writeFile(src + QStringLiteral("/questions/1001.txt"),
                          "[1001-01]\n类型: 判断\n题目: 注意行人。\n答案: 是\n解释: 注意行人。\n图片: half\n"));
    // 答案: 是 is not a true/false answer, 9999 has no category in the index, and broken.svg cannot
    // render. All three faults must be printed by one run.
    ASSERT_TRUE(writeFile(src + QStringLiteral("/questions/9999.txt"), ""));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/pictures/broken.svg"), "<svg"));
    run = runBankbuild({src, out});
    // Exit code 1 marks faults in the sources.
    EXPECT_EQ(run.exitCode, 1);
    for (const QString& message : {QStringLiteral("questions/1001.txt:4: error:"),
                                   QStringLiteral("questions/9999.txt: error: no category"),
                                   QStringLiteral("pictures/broken.svg: error: Qt SVG cannot render")})
        EXPECT_TRUE(run.errors.contains(message)) << run.errors.toStdString();
    // The bank file from the first run is left as it was, byte for byte.
    EXPECT_EQ(readFile(bankPath), written);

    // Without the output directory argument, the program exits with 2, which is distinct from the
    // 1 returned for faults in the sources.
    EXPECT_EQ(runBankbuild({src}).exitCode, 2);
}
