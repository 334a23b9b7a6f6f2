// Number rules, the field reader, encodings and atomic writes.
#include "core/fieldreader.h"
#include "core/numbers.h"
#include "core/textcodec.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace core;

TEST(Numbers, LeadingNumericPart)
{
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"0012", 12}, {u"abc", 0}, {u"", 0}, {u"  42x", 42}, {u"-3.5", -3.5}, {u"7;8", 7},
        {u"1e3", 1000}, {u"2e", 2}, {u"难", 0}, {u".5", 0.5}, {u"12 3", 12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(Numbers, HalvesToEven)
{
    const std::pair<double, long long> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (auto [in, out] : cases)
        EXPECT_EQ(roundHalfEven(in), out) << in;
    EXPECT_EQ(numberText(92.0), QStringLiteral("92"));
    EXPECT_EQ(numberText(93.8), QStringLiteral("93.8"));
    EXPECT_EQ(numberText(93.8f), QStringLiteral("93.8"));
    EXPECT_EQ(numberText(92.0f), QStringLiteral("92"));
    EXPECT_EQ(numberText(81.25f), QStringLiteral("81.25"));
    EXPECT_EQ(numberText(1102LL), QStringLiteral("1102"));
}

namespace {
QStringList readAll(const QString& text)
{
    FieldReader r(text);
    QStringList out;
    while (!r.atEnd())
        out << r.readField();
    return out;
}
} // namespace

TEST(FieldReader, FieldRules)
{
    const struct {
        QString text;
        QStringList fields;
    } cases[] = {
        // a field ends at a comma or a line end, CR LF or LF alike
        {QStringLiteral("a,b\r\nc,d\ne"), {"a", "b", "c", "d", "e"}},
        // a quoted field keeps its commas and line breaks; what follows the closing quote is skipped
        {QStringLiteral("\"x,y\",\"p\r\nq\"junk,z"), {"x,y", "p\r\nq", "z"}},
        // blanks at the start are skipped; blanks at the end of an unquoted field too
        {QStringLiteral("  a  ,\t\"  b \",c"), {"a", "  b ", "c"}},
        // empty fields, and a comma that promises one more (empty) field at the very end
        {QStringLiteral(",,x,"), {"", "", "x", ""}},
        {QStringLiteral("T40,难,\r\n"), {"T40", "难", ""}},
        // an unterminated quote runs to the end
        {QStringLiteral("\"open, never closed"), {"open, never closed"}},
        // trailing blank lines are no fields
        {QStringLiteral("a\r\n\r\n  \r\n"), {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.text), c.fields) << c.text.toStdString();
}

TEST(FieldReader, RecordsAreCountedInFieldsNotLines)
{
    FieldReader r(QStringLiteral("head 1\r\nhead, 2\r\n1,2,3\r\n4\r\n5,6\r\n7,8"));
    EXPECT_EQ(r.readLine(), QStringLiteral("head 1"));
    EXPECT_EQ(r.readLine(), QStringLiteral("head, 2"));
    QStringList rec;
    ASSERT_TRUE(r.readRecord(3, rec));
    EXPECT_EQ(rec, QStringList({"1", "2", "3"}));
    ASSERT_TRUE(r.readRecord(3, rec));
    EXPECT_EQ(rec, QStringList({"4", "5", "6"}));
    EXPECT_FALSE(r.readRecord(3, rec)); // only two fields left: a partial record
    EXPECT_EQ(rec, QStringList({"7", "8"}));
    EXPECT_TRUE(r.atEnd());
}

TEST(TextCodec, DetectsAndConverts)
{
    const QString text = QStringLiteral("√难　●，题库");
    const QByteArray gbk = encodeGbk(text);
    EXPECT_TRUE(gbk.startsWith(QByteArray("\xA1\xCC\xC4\xD1\xA1\xA1", 6)));
    EXPECT_EQ(detectEncoding(gbk), TextEncoding::Gbk);
    EXPECT_EQ(decodeText(gbk), text);

    EXPECT_EQ(detectEncoding(text.toUtf8()), TextEncoding::Utf8);
    EXPECT_EQ(decodeText(text.toUtf8()), text);
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text);
    EXPECT_EQ(decodeText("plain ascii"), QStringLiteral("plain ascii"));

    // a broken GBK byte becomes one replacement character and the rest still decodes
    EXPECT_EQ(decodeGbk(QByteArray("a\x81 ") + encodeGbk(u"题")), QStringLiteral("a\uFFFD 题"));
    // what GBK cannot hold becomes "?"
    EXPECT_EQ(encodeGbk(u"a😀b"), QByteArray("a?b"));
}

TEST(TextFile, AtomicWriteReplacesWholeOrReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("记录.dat"));
    LineWriter w;
    w.addLine(u"第一行");
    w.addLine(u"2");
    ASSERT_TRUE(writeFileAtomic(path, w.bytes()).ok);
    const ReadResult r = readWholeFile(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, encodeGbk(u"第一行") + "\r\n2\r\n");

    // a folder that cannot exist (its parent is a file): failure with a reason, nothing created
    const QString bad = path + QStringLiteral("/x.dat");
    const WriteResult fail = writeFileAtomic(bad, "x");
    EXPECT_FALSE(fail.ok);
    EXPECT_FALSE(fail.error.isEmpty());
    EXPECT_EQ(readWholeFile(path).bytes, r.bytes);

    const ReadResult missing = readWholeFile(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("文件不存在"));
}

// Wherever inside the write the program could die (the points the kill-during-save test kills it
// at), the target is still the old file, whole; the new one takes its place only at the end.
TEST(TextFile, AtomicWriteKeepsTheOldFileUntilTheNewOneIsComplete)
{
    using core::testing::WritePoint;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("记录.dat"));
    const QByteArray old = "old and whole\r\n";
    ASSERT_TRUE(writeFileAtomic(path, old).ok);
    std::vector<std::pair<WritePoint, QByteArray>> seen;
    core::testing::setWriteHook([&](WritePoint point, const QString& target) {
        EXPECT_EQ(target, path);
        seen.emplace_back(point, readWholeFile(target).bytes);
    });
    const QByteArray next = QByteArray(100000, 'n') + "\r\n";
    const bool written = writeFileAtomic(path, next).ok;
    core::testing::setWriteHook({});
    ASSERT_TRUE(written);
    const std::vector<WritePoint> points{WritePoint::Opened, WritePoint::PartWritten, WritePoint::BeforeRename};
    ASSERT_EQ(seen.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(seen[i].first, points[i]);
        EXPECT_TRUE(seen[i].second == old) << "at point " << i << " the target holds " << seen[i].second.size() << " bytes";
    }
    EXPECT_EQ(readWholeFile(path).bytes, next);
}

TEST(TextFile, ReadsOnlyPlainFiles)
{
    // A folder, a pipe nobody writes to or an endless device where a file should be: refused at
    // once with a reason, without blocking or reading for ever.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.dat"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {dir.path(), fifo, zero}) {
        const ReadResult r = readWholeFile(path);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_EQ(r.error, QStringLiteral("不是普通文件"));
    }
}

// A link planted where the file goes is replaced by the new file; what it pointed to is never
// written. An existing file keeps its permissions.
TEST(TextFile, AtomicWriteReplacesALinkNeverWritesThroughIt)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeFileAtomic(victim, "untouched").ok);
    const QString path = dir.filePath(QStringLiteral("记录.dat"));
    ASSERT_TRUE(QFile::link(victim, path));
    ASSERT_TRUE(writeFileAtomic(path, "new").ok);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readWholeFile(path).bytes, QByteArray("new"));
    EXPECT_EQ(readWholeFile(victim).bytes, QByteArray("untouched"));

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomic(path, "newer").ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no save file left behind";
}

// The reasons a failed write or read gives are the user's language, never the system's English.
TEST(TextFile, FailureReasonsAreChinese)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.dat"));
    ASSERT_TRUE(writeFileAtomic(file, "x").ok);
    const QString errors[] = {
        writeFileAtomic(file + QStringLiteral("/x.dat"), "x").error, // a file where a folder should be
        writeFileAtomic(dir.filePath(QStringLiteral("none/x.dat")), "x").error, // no such folder
        writeFileAtomic(dir.path(), "x").error, // a folder where the file should be
        readWholeFile(file + QStringLiteral("/x.dat")).error,
    };
    for (const QString& error : errors) {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << error.toStdString();
    }
}
