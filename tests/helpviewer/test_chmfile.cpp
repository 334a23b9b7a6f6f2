// The help file reader without widgets: the two shipped files as another reader would see them,
// sitemap parsing, page decoding, and files that are missing, not help files or damaged.
#include "helpviewer/chmfile.h"
#include "helpviewer/chmlayout.h"

#include "chmentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using help::ChmFile;
using help::ChmTopic;

namespace {

const QString kManual = QStringLiteral(TOLVANE_HELP_DIR "/Tolvane考试系统说明.chm");
const QString kReference = QStringLiteral(TOLVANE_HELP_DIR "/Tolvane学习参考.chm");

void walk(const std::vector<ChmTopic>& topics, const std::function<void(const ChmTopic&, int)>& visit, int depth = 0)
{
    for (const ChmTopic& t : topics) {
        visit(t, depth);
        walk(t.children, visit, depth + 1);
    }
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

struct ShippedCase {
    QString path;
    QString title;
    QStringList topLevel; // some of the first level of the contents, in this order
    QString indexEntry; // a keyword the index must have
};

class ShippedFile : public ::testing::TestWithParam<ShippedCase> {};

} // namespace

TEST_P(ShippedFile, ReadsAsAChineseHelpFileWithWholeContentsAndIndex)
{
    const ShippedCase& c = GetParam();
    ChmFile file;
    ASSERT_TRUE(file.open(c.path)) << file.errorString().toStdString();
    EXPECT_EQ(file.title(), c.title);
    EXPECT_EQ(file.lcid() & 0xFFFF, 0x0804u);
    EXPECT_EQ(file.codePage(), 936);
    EXPECT_EQ(file.defaultTopic(), QStringLiteral("/index.html"));
    EXPECT_FALSE(file.read(QStringLiteral("/help.css")).isEmpty());

    // The contents show the titles in Chinese (not mojibake) and every entry opens a page of the file.
    const std::vector<ChmTopic> toc = file.contents();
    QStringList names;
    for (const ChmTopic& t : toc)
        names.append(t.name);
    qsizetype from = 0;
    for (const QString& wanted : c.topLevel) {
        const qsizetype at = names.indexOf(wanted, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << wanted.toStdString() << " in " << names.join(u'|').toStdString();
        from = at < 0 ? from : at + 1;
    }
    int entries = 0;
    walk(toc, [&](const ChmTopic& t, int) {
        ++entries;
        EXPECT_FALSE(t.name.isEmpty());
        EXPECT_TRUE(file.contains(t.local)) << t.name.toStdString() << " -> " << t.local.toStdString();
    });
    EXPECT_GT(entries, 10);

    bool keyword = false;
    walk(file.index(), [&](const ChmTopic& t, int) {
        keyword = keyword || t.name == c.indexEntry;
        EXPECT_TRUE(file.contains(t.local)) << t.name.toStdString() << " -> " << t.local.toStdString();
    });
    EXPECT_TRUE(keyword) << c.indexEntry.toStdString();

    // Every page is read in the right code page: its title is the Chinese one it was written with.
    for (const QString& p : file.entries()) {
        if (!p.endsWith(QLatin1String(".html")))
            continue;
        const QString text = file.decodePage(file.read(p));
        EXPECT_TRUE(text.contains(QStringLiteral("charset=gb2312"))) << p.toStdString();
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << p.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, ShippedFile,
    ::testing::Values(ShippedCase{kManual, QStringLiteral("Tolvane考试系统说明"),
                                  {QStringLiteral("Tolvane考试系统说明"), QStringLiteral("开始使用"), QStringLiteral("主窗口与答题"),
                                   QStringLiteral("出题范围设置"), QStringLiteral("考试记录"), QStringLiteral("考务与管理")},
                                  QStringLiteral("管理员代码")},
                      ShippedCase{kReference, QStringLiteral("Tolvane学习参考"),
                                  {QStringLiteral("Tolvane学习参考"), QStringLiteral("道路交通安全法律、法规和规章"),
                                   QStringLiteral("道路通行规定"), QStringLiteral("道路交通信号"), QStringLiteral("紧急情况处置与事故处理"),
                                   QStringLiteral("机动车基础知识")},
                                  QStringLiteral("记分周期")}));

// The study reference's dashboard page shows every dashboard and control drawing of the bank, each
// with its name, in pictures the file holds.
TEST(ChmFileShippedReference, TheDashboardPageShowsEveryDashboardAndControlDrawing)
{
    ChmFile file;
    ASSERT_TRUE(file.open(kReference)) << file.errorString().toStdString();
    const QString page = file.decodePage(file.read(QStringLiteral("/dashboard.html")));
    ASSERT_FALSE(page.isEmpty());
    const QStringList drawings = QDir(QStringLiteral(TOLVANE_BANK_DIR "/pictures"))
                                     .entryList({QStringLiteral("dash_*.svg"), QStringLiteral("ctl_*.svg")}, QDir::Files);
    EXPECT_GE(drawings.size(), 36);
    for (const QString& svg : drawings) {
        const QString png = QStringLiteral("images/signs/") + QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
        const qsizetype at = page.indexOf(QStringLiteral("<img src=\"%1\" alt=\"").arg(png));
        EXPECT_GE(at, 0) << png.toStdString();
        EXPECT_NE(page.mid(at).section(u'"', 3, 3), QString()) << png.toStdString() << " has no name";
        EXPECT_FALSE(QImage::fromData(file.read(u'/' + png)).isNull()) << png.toStdString();
    }
}

// Readers list a file's directory from the listing chunks its header names (chmlib from the
// first, libmspack from the first to the last); the build mends the header chmcmd writes, so
// such readers see every entry of both files.
TEST(ChmFileShippedListing, TheHeaderNamesTheListingChunksAndTheReaderListsEveryEntry)
{
    for (const QString& path : {kManual, kReference}) {
        help::ChmDirectory directory;
        QString why;
        ASSERT_TRUE(help::readChmDirectory(readBytes(path), &directory, &why)) << why.toStdString();
        // Every listing chunk, walked straight from the file.
        QStringList walked;
        qint32 first = -1, last = -1;
        for (const help::ChmListingChunk& chunk : directory.listings) {
            if (chunk.previous == -1)
                first = chunk.number;
            if (chunk.next == -1)
                last = chunk.number;
            for (const QString& name : chunk.names) {
                if (!name.endsWith(u'/') && !name.startsWith(QLatin1String("::")))
                    walked.append(name);
            }
        }
        EXPECT_EQ(directory.firstListing, first) << path.toStdString();
        EXPECT_EQ(directory.lastListing, last) << path.toStdString();

        std::vector<chmread::Entry> entries;
        ASSERT_TRUE(chmread::readEntries(QFile::encodeName(path).constData(), &entries)) << path.toStdString();
        QStringList listed;
        for (const chmread::Entry& e : entries)
            listed.append(QString::fromStdString(e.path));
        listed.sort();
        walked.sort();
        EXPECT_EQ(listed, walked) << path.toStdString();
        EXPECT_TRUE(listed.contains(QStringLiteral("/index.html")));
        EXPECT_TRUE(listed.contains(QStringLiteral("/#SYSTEM")));
    }
}

TEST(ChmFileSitemap, BuildsTheTreeFromListsAndObjects)
{
    struct Case {
        const char* name;
        QString text;
        QString shape; // name(children) ...
    };
    const QString item = QStringLiteral("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"%1\">"
                                        "<param name=\"Local\" value=\"%1.htm\"></OBJECT>");
    auto li = [&](const QString& n) { return item.arg(n); };
    const Case cases[] = {
        {"flat", QStringLiteral("<UL>") + li(QStringLiteral("a")) + li(QStringLiteral("b")) + QStringLiteral("</UL>"), QStringLiteral("a b")},
        {"nested", QStringLiteral("<UL>") + li(QStringLiteral("a")) + QStringLiteral("<UL>") + li(QStringLiteral("a1")) + li(QStringLiteral("a2"))
                       + QStringLiteral("</UL>") + li(QStringLiteral("b")) + QStringLiteral("</UL>"),
         QStringLiteral("a(a1 a2) b")},
        {"closing lists missing", QStringLiteral("<UL>") + li(QStringLiteral("a")) + QStringLiteral("<UL>") + li(QStringLiteral("a1")),
         QStringLiteral("a(a1)")},
        {"more closing lists than opened", QStringLiteral("</UL></UL>") + li(QStringLiteral("a")) + QStringLiteral("</UL>") + li(QStringLiteral("b")),
         QStringLiteral("a b")},
        {"list before any entry", QStringLiteral("<UL><UL>") + li(QStringLiteral("a")) + QStringLiteral("</UL>") + li(QStringLiteral("b")),
         QStringLiteral("a b")},
        {"lower case, single quotes, entities",
         QStringLiteral("<ul><li><object type='text/sitemap'><param name='name' value='A &amp; B &#x4E2D;'>"
                        "<param name='local' value='x.htm'></object></ul>"),
         QStringLiteral("A & B 中")},
        {"second name and local of an index entry ignored",
         QStringLiteral("<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"kw\"><param name=\"Name\" value=\"t\">"
                        "<param name=\"Local\" value=\"p.htm\"><param name=\"Local\" value=\"q.htm\"></OBJECT></UL>"),
         QStringLiteral("kw")},
        {"object without name or page dropped, comment skipped",
         QStringLiteral("<UL><!-- <LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"hidden\"></OBJECT> -->"
                        "<LI><OBJECT type=\"text/sitemap\"></OBJECT>")
             + li(QStringLiteral("a")) + QStringLiteral("</UL>"),
         QStringLiteral("a")},
        {"unterminated tag", QStringLiteral("<UL>") + li(QStringLiteral("a")) + QStringLiteral("<OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"b"),
         QStringLiteral("a")},
    };
    std::function<QString(const std::vector<ChmTopic>&)> shape = [&](const std::vector<ChmTopic>& topics) {
        QStringList parts;
        for (const ChmTopic& t : topics)
            parts.append(t.children.empty() ? t.name : t.name + u'(' + shape(t.children) + u')');
        return parts.join(u' ');
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(help::parseSitemap(c.text)), c.shape) << c.name;

    const auto tree = help::parseSitemap(QStringLiteral("<UL>") + li(QStringLiteral("a")) + QStringLiteral("</UL>"));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].local, QStringLiteral("a.htm"));
}

TEST(ChmFileSitemap, DeepNestingStopsAtTheLimit)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"n%1\"></OBJECT>").arg(i);
    int deepest = 0;
    int count = 0;
    walk(help::parseSitemap(text), [&](const ChmTopic&, int depth) {
        deepest = std::max(deepest, depth);
        ++count;
    });
    EXPECT_EQ(count, 5000);
    EXPECT_LT(deepest, 64);
}

TEST(ChmFilePages, DecodeByMarkThenDeclaredCharsetThenTheFilesCodePage)
{
    ChmFile file;
    file.load({{QStringLiteral("/x.htm"), QByteArray()}}); // no #SYSTEM: code page 936
    const QString text = QStringLiteral("驾驶");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray gbk = "\xbc\xdd\xca\xbb"; // 驾驶 in GBK
    const Case cases[] = {
        {"utf-8 byte-order mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"declared utf-8", QByteArray("<meta charset=\"UTF-8\">") + text.toUtf8()},
        {"declared gb2312", QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">") + gbk},
        {"nothing declared", QByteArray("<p>") + gbk},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(file.decodePage(c.bytes).contains(text)) << c.name;
    EXPECT_EQ(help::codePageOfLcid(0x0804), 936);
    EXPECT_EQ(help::codePageOfLcid(0x0404), 950);
    EXPECT_EQ(help::codePageOfLcid(0x0409), 1252);
    EXPECT_EQ(help::codePageOfLcid(0x0419), 1251);
}

TEST(ChmFilePaths, CompareWithoutCaseAndResolveDots)
{
    ChmFile file;
    file.load({{QStringLiteral("/Images/Sign.PNG"), QByteArray("png")}, {QStringLiteral("/a/b.htm"), QByteArray("b")}});
    EXPECT_EQ(file.read(QStringLiteral("images/sign.png")), QByteArray("png"));
    EXPECT_EQ(file.read(QStringLiteral("/a/c/../b.htm")), QByteArray("b"));
    EXPECT_EQ(file.read(QStringLiteral("/a/./b.htm")), QByteArray("b"));
    EXPECT_FALSE(file.contains(QStringLiteral("/b.htm")));
    EXPECT_EQ(file.defaultTopic(), QStringLiteral("/a/b.htm")); // no default topic, no contents: the first page
}

TEST(ChmFileDamaged, MissingOrDamagedFilesAreRefusedWithAChineseReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = readBytes(kManual);
    ASSERT_GT(good.size(), 4096);

    QByteArray headerBroken = good;
    headerBroken.replace(0, 4, "XXXX");
    QByteArray directoryBroken = good;
    for (int i = 0x60; i < 0x400 && i < directoryBroken.size(); i += 7)
        directoryBroken[i] = char(0xFF);
    QByteArray noise(20000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& b : noise)
        b = char(rng.bounded(256));
    QByteArray bigClaims = good.left(0x60);
    bigClaims.append(QByteArray(4096, char(0xFF)));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text file", QByteArray("这不是帮助文件\r\n")},
        {"noise", noise},
        {"header signature", headerBroken},
        {"directory overwritten", directoryBroken},
        {"cut after the header", good.left(0x60)},
        {"header followed by huge sizes", bigClaims},
        {"cut in half", good.left(good.size() / 2)},
    };
    for (const Case& c : cases) {
        const QString path = writeTemp(dir, QString::fromLatin1(c.name) + QStringLiteral(".chm"), c.bytes);
        ChmFile file;
        const bool opened = file.open(path);
        if (opened) {
            // A file cut late may still hold whole entries; what it gives must hang together.
            EXPECT_FALSE(file.entries().isEmpty()) << c.name;
            continue;
        }
        EXPECT_FALSE(file.isOpen()) << c.name;
        EXPECT_TRUE(file.errorString().contains(QStringLiteral("无法读取帮助文件"))) << c.name;
        EXPECT_TRUE(file.errorString().contains(QString::fromLatin1(c.name))) << c.name;
    }
    // The first five can never be read.
    for (int i = 0; i < 5; ++i) {
        ChmFile file;
        EXPECT_FALSE(file.open(dir.filePath(QString::fromLatin1(cases[i].name) + QStringLiteral(".chm")))) << cases[i].name;
    }

    // A pipe in the help file's place is refused without waiting for a writer.
    const QString pipe = dir.filePath(QStringLiteral("pipe.chm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ChmFile piped;
    EXPECT_FALSE(piped.open(pipe));
    EXPECT_TRUE(piped.errorString().contains(QStringLiteral("pipe.chm")));

    ChmFile missing;
    EXPECT_FALSE(missing.open(dir.filePath(QStringLiteral("没有这个文件.chm"))));
    EXPECT_TRUE(missing.errorString().contains(QStringLiteral("找不到")));
}

// Files the fuzzer made that sent chmlib, which the helper read with before libmspack, into
// gigabyte allocations, a division by zero, reads past its buffers or endless walks of the
// directory; libmspack refuses each of them without a check of ours. Read in this process too
// (the helper's own code), so a fault shows here rather than in the helper.
TEST(ChmFileDamaged, FilesThatMisledChmlibAreRefused)
{
    const QDir data(QStringLiteral(TOLVANE_HELP_TEST_DATA));
    const QStringList files = data.entryList({QStringLiteral("*.chm")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 7);
    for (const QString& name : files) {
        const QString path = data.filePath(name);
        std::vector<chmread::Entry> entries;
        EXPECT_FALSE(chmread::readEntries(QFile::encodeName(path).constData(), &entries)) << name.toStdString();
        EXPECT_TRUE(entries.empty()) << name.toStdString();
        ChmFile file;
        EXPECT_FALSE(file.open(path)) << name.toStdString();
        EXPECT_TRUE(file.errorString().contains(QStringLiteral("无法读取帮助文件"))) << name.toStdString();
    }
}

TEST(ChmFileDamaged, TheHelperAndTheDirectReadAgree)
{
    ChmFile isolated;
    ASSERT_TRUE(isolated.open(kReference)) << isolated.errorString().toStdString();
    std::vector<chmread::Entry> direct;
    ASSERT_TRUE(chmread::readEntries(QFile::encodeName(kReference).constData(), &direct));
    QStringList directPaths;
    for (const chmread::Entry& e : direct) {
        directPaths.append(ChmFile::normalizePath(QString::fromStdString(e.path)));
        EXPECT_EQ(isolated.read(directPaths.last()), QByteArray::fromStdString(e.bytes)) << e.path;
    }
    directPaths.sort();
    EXPECT_EQ(isolated.entries(), directPaths);
}
