// The help files' helper program and the program's side of it: the framing both helpers share,
// the reader of chmread's output, and the help reader against helpers that are missing, crash,
// hang or send garbage.
#include "helpviewer/chmfile.h"

#include "core/helperprocess.h"
#include "helperframe.h"
#include "support/helperstandin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using help::ChmFile;

namespace {

const QString kManual = QStringLiteral(TOLVANE_HELP_DIR "/Tolvane考试系统说明.chm");

QByteArray piece(char kind, const QByteArray& bytes)
{
    return kind + QByteArray::number(bytes.size()) + ':' + bytes;
}

QByteArray frame(char tag, const QByteArray& payload = {})
{
    return piece(tag, payload) + '\n';
}

QByteArray entry(const QByteArray& path, const QByteArray& bytes)
{
    return frame('E', piece('p', path) + piece('b', bytes));
}

// A small help file's entries as chmread sends them, without the closing frame.
QByteArray twoEntries()
{
    return "CHMREAD 1\n" + entry("/index.html", "<title>首页</title>") + entry("/#SYSTEM", QByteArray("\0\0\0\0", 4));
}

QString cannotRead(const QString& name)
{
    return QStringLiteral("无法读取帮助文件“%1”：文件已损坏，或不是帮助文件。").arg(name);
}

} // namespace

TEST(HelperFrame, PiecesReadBackAsWrittenAndStopAtTheFirstOneOutOfForm)
{
    std::string stream = "HEAD 1\n";
    ASSERT_TRUE(helperframe::appendFrame(stream, 'A', std::string("x\n9:\0y", 6)));
    ASSERT_TRUE(helperframe::appendFrame(stream, 'B'));
    helperframe::Reader in(stream);
    char tag = 0;
    std::string_view bytes;
    ASSERT_TRUE(in.expect("HEAD 1\n"));
    ASSERT_TRUE(in.frame(&tag, &bytes));
    EXPECT_EQ(tag, 'A');
    EXPECT_EQ(bytes, std::string_view("x\n9:\0y", 6)); // framing inside the bytes stays bytes
    ASSERT_TRUE(in.frame(&tag, &bytes));
    EXPECT_EQ(tag, 'B');
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(in.atEnd());

    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"nothing", ""},
        {"a tag alone", "A"},
        {"no size", "A:x\n"},
        {"a sign before the size", "A-1:x\n"},
        {"ten digits of size", "A0000000001:x\n"},
        {"no colon", "A1x\n"},
        {"a size past the end", "A5:abc\n"},
        {"no line end", "A1:x"},
        {"another byte for the line end", "A1:xy"},
    };
    for (const auto& d : damaged) {
        helperframe::Reader r(d.bytes);
        EXPECT_FALSE(r.frame(&tag, &bytes)) << d.name;
    }
    std::string tooLong;
    EXPECT_FALSE(helperframe::appendPiece(tooLong, 'b', std::string_view(stream.data(), helperframe::kMaxSize + 1)));
    EXPECT_TRUE(tooLong.empty());
}

TEST(ChmReadStream, OnlyAWholeStreamFromAHelperThatEndedWellGivesTheEntries)
{
    QHash<QString, QByteArray> entries;
    ASSERT_TRUE(help::decodeChmReadStream(twoEntries() + frame('W'), true, &entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value(QStringLiteral("/index.html")), QByteArray("<title>首页</title>"));
    EXPECT_EQ(entries.value(QStringLiteral("/#SYSTEM")), QByteArray("\0\0\0\0", 4));
    ASSERT_TRUE(help::decodeChmReadStream("CHMREAD 1\n" + entry("/empty.css", "") + frame('W'), true, &entries));
    EXPECT_EQ(entries.size(), 1);

    const QByteArray whole = twoEntries() + frame('W');
    const struct {
        const char* name;
        QByteArray output;
        bool endedWell;
    } broken[] = {
        {"the helper failed after a whole stream", whole, false},
        {"nothing", QByteArray(), true},
        {"no header", entry("/a.htm", "a") + frame('W'), true},
        {"another version", "CHMREAD 2\n" + frame('W'), true},
        {"the roster helper's header", "XLSREAD 1\n" + frame('W'), true},
        {"no closing frame", twoEntries(), true},
        {"cut inside an entry", twoEntries() + "E40:p7:/a.html", true},
        {"bytes after the closing frame", whole + "E", true},
        {"a closing frame with bytes", twoEntries() + frame('W', "x"), true},
        {"an unknown frame", twoEntries() + frame('Q') + frame('W'), true},
        {"an entry without its bytes", "CHMREAD 1\n" + frame('E', piece('p', "/a.htm")) + frame('W'), true},
        {"an entry with the pieces swapped", "CHMREAD 1\n" + frame('E', piece('b', "a") + piece('p', "/a.htm")) + frame('W'), true},
        {"an entry with a third piece", "CHMREAD 1\n" + frame('E', piece('p', "/a.htm") + piece('b', "a") + piece('b', "b")) + frame('W'), true},
        {"an entry without a path", "CHMREAD 1\n" + entry("", "a") + frame('W'), true},
        {"a path longer than any in a help file", "CHMREAD 1\n" + entry(QByteArray(1025, 'a'), "a") + frame('W'), true},
        {"an entry longer than its frame", "CHMREAD 1\nE15:p6:/a.htmb9:abc\n" + frame('W'), true},
        {"plain text", "这不是帮助文件\n", true},
    };
    for (const auto& b : broken) {
        entries.insert(QStringLiteral("/left.htm"), "from before");
        EXPECT_FALSE(help::decodeChmReadStream(b.output, b.endedWell, &entries)) << b.name;
        EXPECT_TRUE(entries.isEmpty()) << b.name;
    }
}

// Stand-ins for chmread: a script that sends bytes the test wrote, then ends the way the case says.
class ChmHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        core::testing::setHelperTimeoutMs(QStringLiteral("chmread"), 1000);
    }
    void TearDown() override
    {
        core::testing::setHelper(QStringLiteral("chmread"), QString());
        core::testing::setHelperTimeoutMs(QStringLiteral("chmread"), 0);
        core::testing::setHelperFolder(QStringLiteral(TOLVANE_HELPER_FOLDER));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void useHelper(const QByteArray& output, const char* ending)
    {
        testsupport::standInForHelper(QStringLiteral("chmread"), m_dir.path(), output, ending);
    }
    void expectUnreadable(const char* name)
    {
        ChmFile file;
        EXPECT_FALSE(file.open(kManual)) << name;
        EXPECT_FALSE(file.isOpen()) << name;
        EXPECT_TRUE(file.entries().isEmpty()) << name;
        EXPECT_EQ(file.errorString(), cannotRead(QStringLiteral("Tolvane考试系统说明.chm"))) << name;
    }
    QTemporaryDir m_dir;
};

TEST_F(ChmHelperTest, AHelperThatSendsAWholeStreamAndEndsWellOpensTheFile)
{
    useHelper(twoEntries() + frame('W'), "exit 0");
    ChmFile file;
    ASSERT_TRUE(file.open(kManual)) << file.errorString().toStdString();
    EXPECT_EQ(file.entries(), (QStringList{"/#SYSTEM", "/index.html"}));
    EXPECT_EQ(file.defaultTopic(), QStringLiteral("/index.html"));
}

TEST_F(ChmHelperTest, AHelperThatFailsLeavesTheFileUnreadableWithTheUsualMessage)
{
    const QByteArray whole = twoEntries() + frame('W');
    const struct {
        const char* name;
        QByteArray output;
        const char* ending;
    } cases[] = {
        {"crashes after two entries", twoEntries(), "kill -SEGV $$"},
        {"crashes after the last frame", whole, "kill -SEGV $$"},
        {"fails after the last frame", whole, "exit 1"},
        {"ends without the last frame", twoEntries(), "exit 0"},
        {"hangs after the last frame", whole, "exec sleep 3600"},
        {"closes its output and hangs", whole, "exec >&-; exec sleep 3600"},
        {"sends garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "exit 0"},
        {"sends the roster helper's stream", "XLSREAD 1\n" + frame('O') + frame('W'), "exit 0"},
        {"sends no entry", "CHMREAD 1\n" + frame('W'), "exit 0"},
        {"sends bytes after the last frame", whole + "x", "exit 0"},
    };
    for (const auto& c : cases) {
        useHelper(c.output, c.ending);
        QElapsedTimer clock;
        clock.start();
        expectUnreadable(c.name);
        EXPECT_LT(clock.elapsed(), 10000) << c.name; // a hanging helper is stopped at the time limit
    }
}

TEST_F(ChmHelperTest, AMissingOrUnrunnableHelperLeavesTheFileUnreadable)
{
    core::testing::setHelper(QStringLiteral("chmread"), path(QStringLiteral("no-such-helper")));
    expectUnreadable("missing");
    QFile plain(path(QStringLiteral("not-a-program")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\nexit 0\n");
    plain.close();
    core::testing::setHelper(QStringLiteral("chmread"), plain.fileName()); // not executable
    expectUnreadable("not executable");
}

// The program looks for its helpers beside its own executable and nowhere else: run from a folder
// without them (here the test's own, away from the build's folder of helpers), help files cannot
// be read even in the build tree.
TEST_F(ChmHelperTest, TheHelperIsLookedForBesideTheExecutableOnly)
{
    core::testing::setHelperFolder(QString());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("chmread"));
    EXPECT_EQ(core::helperProgram(QStringLiteral("chmread")), beside);
    EXPECT_EQ(core::helperProgram(QStringLiteral("xlsread")),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("xlsread")));
    if (!QFileInfo::exists(beside))
        expectUnreadable("no helper beside the executable");
    core::testing::setHelperFolder(QStringLiteral(TOLVANE_HELPER_FOLDER));
    ChmFile file;
    EXPECT_TRUE(file.open(kManual)) << file.errorString().toStdString();
}

// The real helper: its exit status says what became of the file.
TEST_F(ChmHelperTest, TheHelperSaysByItsStatusWhetherItReadTheFile)
{
    const QString helper = core::helperProgram(QStringLiteral("chmread"));
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    QFile text(path(QStringLiteral("text.chm")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("这不是帮助文件\r\n");
    text.close();
    const struct {
        const char* name;
        QStringList arguments;
        int status;
    } cases[] = {
        {"a help file", {kManual}, 0},
        {"a text file", {text.fileName()}, 1},
        {"a missing file", {path(QStringLiteral("none.chm"))}, 1},
        {"a folder", {m_dir.path()}, 1},
        {"no file named", {}, 2},
        {"two files named", {kManual, kManual}, 2},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(helper, c.arguments);
        ASSERT_TRUE(p.waitForFinished(30000)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), c.status) << c.name;
        const QByteArray out = p.readAllStandardOutput();
        QHash<QString, QByteArray> entries;
        EXPECT_EQ(help::decodeChmReadStream(out, p.exitCode() == 0, &entries), c.status == 0) << c.name;
    }
}
