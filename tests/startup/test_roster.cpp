// The roster workbook reader: spreadsheet files made by a real spreadsheet program, damaged and
// partial files, the helper program that reads Excel 97-2003 files failing in every way it can,
// and the cell texts numbers and dates become.
#include "core/gridtable.h"
#include "core/helperprocess.h"
#include "core/platform.h"
#include "startup/roster.h"
#include "startup/workbook.h"
#include "startup/xlsreader.h"
#include "support/helperstandin.h"
#include "xlsxwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using startup::readRoster;

// Fixtures sit in the folder named by TOLVANE_STARTUP_DATA. The macro must be a string literal,
// because the preprocessor joins it with "/" into one literal.
QString fixture(const QString& name)
{
    return QStringLiteral(TOLVANE_STARTUP_DATA "/") + name;
}

// Returns the first six columns of one grid row as texts. A row that was never filled compares
// equal to QStringList(6), which is six empty strings.
QStringList fgRow(const core::GridTable& fg, int row)
{
    QStringList cells;
    for (int c = 0; c < 6; ++c)
        cells << fg.textMatrix(row, c);
    return cells;
}

// Each test gets its own temporary folder and a grid prepared by setupFG. The tests expect that
// grid to hold a heading row and one blank row, two rows in all, until a read adds candidates.
class RosterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a temporary folder no workbook can be placed, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
        startup::setupFG(fg);
    }
    // The workbook under the roster's own name, whatever its real format.
    QString asRoster(const QString& source)
    {
        // The copy always takes the roster's fixed name with its upper-case .XLS ending, whatever
        // the source's real format. The reader therefore has to tell the formats apart by their
        // content.
        const QString path = m_dir.filePath(QStringLiteral("Tolvane备考档案.XLS"));
        // QFile::copy refuses to replace an existing file, so a copy left by an earlier call in
        // the same test is removed first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path));
        // Owner read and write are set on the copy whatever permissions the fixture carried, so
        // the reader can open it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    core::GridTable fg;

private:
    QTemporaryDir m_dir;
};

TEST_F(RosterTest, WorkbooksFromASpreadsheetProgramReadAlike)
{
    // The same sheet saved as Excel 97-2003 and as Office Open XML, both under the .XLS name.
    for (const char* name : {"roster.xls", "roster.xlsx"}) {
        SCOPED_TRACE(name);
        core::GridTable table;
        startup::setupFG(table);
        ASSERT_TRUE(readRoster(asRoster(fixture(QString::fromLatin1(name))), table));
        ASSERT_EQ(table.rows(), 5); // four candidates above the empty ID code
        // In both formats the date cell reads 2024-3-5, with month and day written without leading
        // zeros.
        EXPECT_EQ(fgRow(table, 1), (QStringList{"1", "123456", "110101199003070011", "张三", "C1车型", "2024-3-5"}));
        // A text of digits stays as typed; an 18-digit ID typed as a number keeps the 15 digits a
        // spreadsheet holds.
        EXPECT_EQ(fgRow(table, 2), (QStringList{"2", "000789", "320102198512120000", "李四", "A2车型", "12.5"}));
        // Grid rows 3 and 4 carry the same access and ID codes, and the reader keeps both. An
        // empty last cell stays an empty text.
        EXPECT_EQ(fgRow(table, 3), (QStringList{"3", "4321", "44030019991231003X", "王五", "B2车型", ""}));
        EXPECT_EQ(fgRow(table, 4), (QStringList{"4", "4321", "44030019991231003X", "赵六", "C2车型", "同号"}));
        EXPECT_EQ(table.textMatrix(0, 2), QStringLiteral("身份识别代码"));
    }
}

TEST_F(RosterTest, WorkbookOpensOnItsSelectedSheet)
{
    for (const char* name : {"twosheets.xls", "twosheets.xlsx"}) {
        SCOPED_TRACE(name);
        core::GridTable table;
        startup::setupFG(table);
        ASSERT_TRUE(readRoster(asRoster(fixture(QString::fromLatin1(name))), table));
        // Two rows: the heading and the one candidate found on the selected sheet.
        ASSERT_EQ(table.rows(), 2);
        EXPECT_EQ(fgRow(table, 1), (QStringList{"1", "2468", "220202200202020022", "钱九", "D 车型", ""}));
    }
}

TEST_F(RosterTest, NoWorkbookOrNoWorkbookFormat)
{
    // A path with no file behind it gives false.
    EXPECT_FALSE(readRoster(path(QStringLiteral("missing.XLS")), fg));
    QFile text(path(QStringLiteral("Tolvane备考档案.XLS")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // This is comma-separated text under the roster's name. The content decides, not the .XLS
    // ending, and this content is no workbook.
    text.write("序号,考试激活码,身份识别代码\r\n1,2,3\r\n");
    text.close();
    EXPECT_FALSE(readRoster(text.fileName(), fg));
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("folder.XLS")));
    EXPECT_FALSE(readRoster(path(QStringLiteral("folder.XLS")), fg)); // a folder of that name
    // None of the three failed reads touched the grid: it still has the heading and the blank row.
    ASSERT_EQ(fg.rows(), 2);
    EXPECT_EQ(fgRow(fg, 1), QStringList(6));
}

TEST_F(RosterTest, DamagedBiffWorkbookReadsNothing)
{
    QFile source(fixture(QStringLiteral("roster.xls")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // The first 512 bytes stay as written. From there every seventh byte is overwritten, so the
    // file still begins like the fixture but its later content is broken.
    for (qsizetype i = 512; i < bytes.size(); i += 7)
        bytes[i] = char(0xA5);
    QFile damaged(path(QStringLiteral("damaged.XLS")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    EXPECT_FALSE(readRoster(damaged.fileName(), fg));
    // A failed read adds nothing: the grid keeps the two rows setupFG made.
    EXPECT_EQ(fg.rows(), 2);

    QFile truncated(path(QStringLiteral("truncated.XLS")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Only the first 600 bytes are written, just past the untouched 512. The file now ends early
    // as well as being damaged.
    truncated.write(bytes.left(600));
    truncated.close();
    EXPECT_FALSE(readRoster(truncated.fileName(), fg));
}

TEST_F(RosterTest, ReadBrokenOffPartWayKeepsTheRowsBefore)
{
    // Sheet row 50 is damaged: rows 3 to 49 (47 candidates) stay, the read is not complete.
    ASSERT_TRUE(xlsxwriter::writeXlsx(path(QStringLiteral("partial.XLS")), xlsxwriter::rosterRows(100), 50));
    EXPECT_FALSE(readRoster(path(QStringLiteral("partial.XLS")), fg));
    ASSERT_EQ(fg.rows(), 48);
    // Grid row 47, the last one kept, holds sheet row 49: the candidate rosterRows names 考生47,
    // with class C1车型.
    EXPECT_EQ(fg.textMatrix(47, 3), QStringLiteral("考生47"));
    EXPECT_EQ(fg.textMatrix(47, 4), QStringLiteral("C1车型"));
}

// Text cells written as rich text (shared or inline): the runs' texts joined, phonetic guides left
// out, however deep a file nests its markup (a few kilobytes of it, compressed, nest deeper than
// any stack).
TEST_F(RosterTest, RichTextCellsAtAnyDepth)
{
    // Wraps inner in depth <r> elements. At 3 bytes for <r> and 4 for </r>, a depth of 400000 adds
    // 2800000 bytes of markup around the text.
    const auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray("<r>").repeated(depth) + inner + QByteArray("</r>").repeated(depth);
    };
    // Shared string 0 has two runs with a phonetic run between them, and its zhang must not
    // appear. String 1 has its first text 400000 elements deep and its second at the top.
    const QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<si><r><t>张</t></r><rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh><r><rPr><b/></rPr><t>三</t></r></si>"
                              "<si>" + nested(400000, "<t>深</t>") + "<t>处</t></si></sst>";
    // Row 1 points at both shared strings. Row 2 has a deeply nested inline string carrying a
    // phonetic guide, and a plain one.
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + nested(400000, "<t>内</t><rPh><t>x</t></rPh>")
                             + "</is></c><c r=\"B2\" t=\"inlineStr\"><is><t>联</t></is></c></row></sheetData></worksheet>";
    const QString rich = path(QStringLiteral("rich.xlsx"));
    ASSERT_TRUE(xlsxwriter::writeXlsxPackage(rich, shared, sheet, Z_DEFLATED, Z_BEST_COMPRESSION));
    // The two nests add about 5.6 MB of markup, which fits in under 40000 bytes once deflated at
    // the strongest level.
    EXPECT_LT(QFileInfo(rich).size(), 40000);

    // readWorkbook is called directly, without the roster's rules. Both rows come back although
    // neither has an ID code, and each holds just the two cells the sheet has.
    const startup::SheetCells sheetCells = startup::readWorkbook(rich, 6);
    // Both flags must be set: the deep nests neither stop the read nor cut it short.
    EXPECT_TRUE(sheetCells.opened && sheetCells.whole);
    ASSERT_EQ(sheetCells.rows.size(), 2u);
    EXPECT_EQ(sheetCells.rows[0], (QStringList{QStringLiteral("张三"), QStringLiteral("深处")}));
    EXPECT_EQ(sheetCells.rows[1], (QStringList{QStringLiteral("内"), QStringLiteral("联")}));
}

TEST_F(RosterTest, EmptyIdInRowThreeCompletesWithoutCandidates)
{
    // rosterRows(3) gives three sheet rows, and index 2 is the first candidate row. Clearing its
    // column 2, the ID code, ends the roster before any candidate.
    xlsxwriter::XlsxRows rows = xlsxwriter::rosterRows(3);
    rows[2][2].clear();
    ASSERT_TRUE(xlsxwriter::writeXlsx(path(QStringLiteral("r.XLS")), rows));
    // An empty ID code ends the roster normally, so the read counts as complete even with no
    // candidates.
    EXPECT_TRUE(readRoster(path(QStringLiteral("r.XLS")), fg));
    ASSERT_EQ(fg.rows(), 2);
    EXPECT_EQ(fgRow(fg, 1), QStringList(6));
}

TEST_F(RosterTest, RosterSavedUnderAnotherLetterCaseIsFound)
{
    // A folder from Windows: the roster saved as .xls in DocData is the program's
    // "\docdata\Tolvane备考档案.XLS".
    ASSERT_TRUE(QDir(path(QString())).mkpath(QStringLiteral("app/DocData")));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("roster.xls")), path(QStringLiteral("app/DocData/Tolvane备考档案.xls"))));
    // The application folder is process-wide state set through a testing hook. It is cleared right
    // after the read, before the checks, so later tests do not see this test's folder.
    platform::testing::setAppFolder(path(QStringLiteral("app")));
    const bool complete = readRoster(platform::appPath(startup::kRosterPath), fg);
    platform::testing::setAppFolder(QString());
    EXPECT_TRUE(complete);
    // Five rows, the same as the first test gets from this fixture.
    EXPECT_EQ(fg.rows(), 5);
}

// Stand-ins for the helper that reads Excel 97-2003 workbooks: a script that sends bytes the test
// wrote, then ends the way the case says.
class XlsHelperTest : public RosterTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it makes the temporary folder the workbook is
        // copied into.
        RosterTest::SetUp();
        // The workbook itself is a good one; only the helper misbehaves.
        m_workbook = asRoster(fixture(QStringLiteral("roster.xls")));
        core::testing::setHelperTimeoutMs(QStringLiteral("xlsread"), 1000);
    }
    // The helper path and timeout outlive the test. An empty path and 0 put both back for the
    // tests that follow.
    void TearDown() override
    {
        core::testing::setHelper(QStringLiteral("xlsread"), QString());
        core::testing::setHelperTimeoutMs(QStringLiteral("xlsread"), 0);
    }
    void useHelper(const QByteArray& output, const char* ending)
    {
        testsupport::standInForHelper(QStringLiteral("xlsread"), QFileInfo(m_workbook).absolutePath(), output, ending);
    }
    bool read() { return readRoster(m_workbook, fg); }
    QString m_workbook;

    // Builds one length-prefixed piece: the kind byte, the size in decimal, a colon, then the
    // bytes, so piece('s', "ab") is "s2:ab". The size counts bytes, so one Chinese character in
    // UTF-8 has size 3.
    static QByteArray piece(char kind, const QByteArray& bytes) { return kind + QByteArray::number(bytes.size()) + ':' + bytes; }
    // A frame is a piece ended by a newline, so frame('W') is "W0:\n".
    static QByteArray frame(char tag, const QByteArray& payload = {}) { return piece(tag, payload) + '\n'; }
    // Every cell goes as an 's' text piece. The row frame's size counts the inner pieces with
    // their own headers, so textRow({"1"}) is "R4:s1:1\n".
    static QByteArray textRow(const QStringList& cells)
    {
        QByteArray items;
        for (const QString& cell : cells)
            items += piece('s', cell.toUtf8());
        return frame('R', items);
    }
    // Two heading rows and two candidates, without the closing frame.
    static QByteArray openAndTwoCandidates()
    {
        // Sends the version line, an 'O' frame, then sheet rows 1 and 2 as headings before the
        // candidates. The lower-case c1 and c2 exercise the upper-casing of vehicle classes.
        return "XLSREAD 1\n" + frame('O') + textRow({"名单"}) + textRow({"序号", "考试激活码", "身份识别代码"})
            + textRow({"1", "111", "ID1", "甲", "c1车型", ""}) + textRow({"2", "222", "ID2", "乙", "c2车型", ""});
    }
};

TEST_F(XlsHelperTest, HelperThatEndsWellGivesEveryKindOfCell)
{
    // Covers the kinds of cell the helper can send: 'i' is an integer, 'n' a number shown to 15
    // significant digits, '-' an empty cell and 'd' a date. The lower-case b2 comes out
    // upper-case.
    const QByteArray numbers = piece('i', "7") + piece('n', "3.2010219851212e+17") + piece('s', "ID7") + piece('-', "")
        + piece('s', "b2车型") + piece('d', "2024-03-05");
    // 't' is a date with a time, and the hour is shown without a leading zero. The text 0888 keeps
    // its zero.
    const QByteArray dateTime = piece('s', "8") + piece('s', "0888") + piece('s', "ID8") + piece('s', "丁")
        + piece('s', "C1车型") + piece('t', "2024-03-05 08:30:00");
    // 'h' is a time of day alone, and it is kept as 18:00:00.
    const QByteArray time = piece('s', "9") + piece('s', "999") + piece('s', "ID9");
    // The W frame and exit status 0 together close this output, and the read counts as complete.
    useHelper(openAndTwoCandidates() + frame('R', numbers) + frame('R', dateTime)
                  + frame('R', time + piece('s', "戊") + piece('s', "C1车型") + piece('h', "18:00:00")) + frame('W'),
              "exit 0");
    ASSERT_TRUE(read());
    // Six rows: the heading, the two candidates from openAndTwoCandidates, and the three rows
    // built above.
    ASSERT_EQ(fg.rows(), 6);
    EXPECT_EQ(fgRow(fg, 1), (QStringList{"1", "111", "ID1", "甲", "C1车型", ""}));
    // 3.2010219851212e+17 becomes 320102198512120000, and the empty '-' cell becomes an empty
    // name.
    EXPECT_EQ(fgRow(fg, 3), (QStringList{"7", "320102198512120000", "ID7", "", "B2车型", "2024-3-5"}));
    EXPECT_EQ(fgRow(fg, 4), (QStringList{"8", "0888", "ID8", "丁", "C1车型", "2024-3-5 8:30:00"}));
    EXPECT_EQ(fgRow(fg, 5), (QStringList{"9", "999", "ID9", "戊", "C1车型", "18:00:00"}));
}

TEST_F(XlsHelperTest, HelperThatFailsBreaksTheReadOffAndKeepsTheRowsSentWhole)
{
    const QByteArray whole = openAndTwoCandidates() + frame('W');
    const struct {
        const char* name;
        QByteArray output;
        const char* ending;
        int candidates; // kept in FG
    } cases[] = {
        {"crashes after two rows", openAndTwoCandidates(), "kill -SEGV $$", 2},
        {"crashes after the last frame", whole, "kill -SEGV $$", 2},
        {"fails after the last frame", whole, "exit 1", 2},
        {"ends without the last frame", openAndTwoCandidates(), "exit 0", 2},
        {"hangs after the last frame", whole, "exec sleep 3600", 2},
        {"closes its output and hangs", whole, "exec >&-; exec sleep 3600", 2},
        {"sends no header", frame('O') + textRow({"1"}) + frame('W'), "exit 0", 0},
        {"speaks another version", "XLSREAD 2\n" + frame('O') + frame('W'), "exit 0", 0},
        {"sends plain text", "序号,考试激活码,身份识别代码\n", "exit 0", 0},
        {"sends rows before opening", QByteArray("XLSREAD 1\n") + textRow({"1"}) + frame('O') + frame('W'), "exit 0", 0},
        {"cuts a row short", openAndTwoCandidates() + "R40:s2:ab", "exit 0", 2},
        {"sends a row frame without its line end", openAndTwoCandidates() + textRow({"3", "333", "ID3"}).chopped(1) + frame('W'), "exit 0", 2},
        {"gives a size of ten digits", openAndTwoCandidates() + "R1000000000:" + frame('W'), "exit 0", 2},
        {"sends bytes after the last frame", whole + "x", "exit 0", 2},
        {"sends a text cell that is no UTF-8", openAndTwoCandidates() + frame('R', piece('s', "3") + piece('s', "\xff\xfe")) + frame('W'), "exit 0", 2},
        {"sends a number that is none", openAndTwoCandidates() + frame('R', piece('n', "1,5")) + frame('W'), "exit 0", 2},
        {"sends an unknown cell kind", openAndTwoCandidates() + frame('R', piece('x', "1")) + frame('W'), "exit 0", 2},
        {"sends an unknown frame", openAndTwoCandidates() + frame('Q') + frame('W'), "exit 0", 2},
        {"sends more cells than asked for", openAndTwoCandidates() + textRow({"3", "333", "ID3", "丙", "C1车型", "", "7"}) + frame('W'), "exit 0", 2},
    };
    // A fresh grid for each case, so rows from one case cannot count toward the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::GridTable table;
        startup::setupFG(table);
        useHelper(c.output, c.ending);
        // Every case reports an incomplete read. The two hanging cases end through the 1000 ms
        // limit set in SetUp.
        EXPECT_FALSE(readRoster(m_workbook, table));
        // With 0 candidates, max(2, 1) = 2: the heading and the blank row. With 2 candidates the
        // grid has 3 rows.
        ASSERT_EQ(table.rows(), std::max(2, c.candidates + 1)); // FG keeps its blank row
        // Kept rows are already normalised: the helper sent c2车型 and the grid holds C2车型.
        if (c.candidates > 0)
            EXPECT_EQ(fgRow(table, 2), (QStringList{"2", "222", "ID2", "乙", "C2车型", ""}));
        else
            EXPECT_EQ(fgRow(table, 1), QStringList(6));
    }
}

TEST_F(XlsHelperTest, MissingOrUnrunnableHelperReadsNothing)
{
    // A helper path with nothing behind it cannot be started.
    core::testing::setHelper(QStringLiteral("xlsread"), path(QStringLiteral("no-such-helper")));
    EXPECT_FALSE(read());
    QFile plain(path(QStringLiteral("not-a-program")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // A file written with QFile's default permissions has no execute bit, even though it is a
    // shell script.
    plain.write("#!/bin/sh\nexit 0\n");
    plain.close();
    core::testing::setHelper(QStringLiteral("xlsread"), plain.fileName()); // not executable
    EXPECT_FALSE(read());
    // Neither failed attempt touched the grid.
    ASSERT_EQ(fg.rows(), 2);
    EXPECT_EQ(fgRow(fg, 1), QStringList(6));
}

TEST(CellText, NumbersAndDatesAsTyped)
{
    // Numbers keep at most 15 significant digits and are shown here without an exponent.
    // 123456789012345678 rounds to 123456789012346000, 2/3 becomes 0.666666666666667, and 1e15 is
    // written out in full.
    const std::pair<double, const char*> numbers[] = {
        {0, "0"},         {123456, "123456"},       {12.5, "12.5"},      {0.1, "0.1"},
        {-3.25, "-3.25"}, {0.000123, "0.000123"},   {1e15, "1000000000000000"},
        {123456789012345000.0, "123456789012345000"}, {123456789012345678.0, "123456789012346000"}, {2.0 / 3.0, "0.666666666666667"},
    };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(startup::numberCellText(value), QString::fromLatin1(text)) << value;

    // Serial 1 is 1900-1-1, and the fraction is the time of day. So 45356.5 adds 12:00:00, 0.75
    // alone shows just 18:00:00, and a whole serial shows no time.
    const std::pair<double, const char*> dates[] = {
        {45356, "2024-3-5"},       {45356.5, "2024-3-5 12:00:00"}, {0.75, "18:00:00"},
        {1, "1900-1-1"},           {61, "1900-3-1"},               {45356.99999999, "2024-3-6"},
    };
    // Serial 61 is 1900-3-1, one day later than a plain count from 1900-1-1 gives, so serial 60
    // counts as a 29 February 1900. 45356.99999999 lies less than a millisecond before midnight
    // and rounds to the next day.
    for (const auto& [serial, text] : dates)
        EXPECT_EQ(startup::dateSerialText(serial), QString::fromLatin1(text)) << serial;
    // With the second argument true, serial 0 is 1904-1-1, the start of the 1904 date system.
    EXPECT_EQ(startup::dateSerialText(0, true), QStringLiteral("1904-1-1"));
}

} // namespace
