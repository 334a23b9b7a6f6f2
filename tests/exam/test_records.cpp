// The exam records table and its file: load, append, delete, save, export.
#include "core/textcodec.h"
#include "core/textfile.h"
#include "ui/textgrid.h"
#include "exam/records.h"

#include "appfolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace exam;

namespace {

QString q(const QString& s)
{
    return u'"' + s + u'"';
}

// One file line of ten quoted fields.
QString line(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& f : fields)
        quoted << q(f);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

QString headerLine()
{
    return line(kRecordsFormat.split(u'|'));
}

QStringList record(const QString& serial, const QString& name)
{
    return {serial, QStringLiteral("2006-3-5 9:05:03"), QStringLiteral("110101"), name, QStringLiteral("C1车型"),
            QStringLiteral("92%"), QStringLiteral("92"), QStringLiteral("95"), QStringLiteral("100"),
            QStringLiteral("0:5:7")};
}

QStringList rowTexts(const core::GridTable& g, int row)
{
    QStringList out;
    for (int c = 0; c < g.cols(); ++c)
        out << g.textMatrix(row, c);
    return out;
}

QStringList serials(const core::GridTable& g)
{
    QStringList out;
    for (int r = 1; r < g.rows(); ++r)
        out << g.textMatrix(r, 0);
    return out;
}

RecordValues values(const QString& name)
{
    RecordValues v;
    v.dateTime = QStringLiteral("2006-3-5 9:05:03");
    v.idCode = QStringLiteral("110101");
    v.name = name;
    v.vehicleClass = QStringLiteral("综合");
    v.score = QStringLiteral("81.2%");
    v.correct = QStringLiteral("13");
    v.answered = QStringLiteral("15");
    v.total = QStringLiteral("16");
    v.timeUsed = QStringLiteral("0:13:20");
    return v;
}

class RecordsTest : public testsupport::AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        setupRecordsTable(ckjl);
    }
    void writeRecordsFile(const QString& text)
    {
        ASSERT_TRUE(core::writeFileAtomic(recordsFilePath(), core::encodeGbk(text)).ok);
    }
    QByteArray recordsFile() const
    {
        return core::readWholeFile(recordsFilePath()).bytes;
    }
    core::GridTable ckjl;
};

} // namespace

TEST_F(RecordsTest, TableStartsWithHeaderAndOneEmptyRow)
{
    EXPECT_EQ(recordsFilePath(), QDir(folder()).filePath(QStringLiteral("docdata/Tolvane考试记录.dat")));
    EXPECT_EQ(ckjl.rows(), 2);
    EXPECT_EQ(ckjl.cols(), 10);
    core::TextGrid view;
    view.setTable(&ckjl);
    setupRecordsView(view);
    EXPECT_EQ(view.fixedCols(), 1);
    EXPECT_EQ(view.backColorFixed(), 0xC0FFFFu);
    EXPECT_EQ(ckjl.textMatrix(0, 1), QStringLiteral("日期及时间          "));
    EXPECT_EQ(ckjl.textMatrix(0, 5), QStringLiteral("成绩　"));
    EXPECT_EQ(ckjl.textMatrix(0, 9), QStringLiteral("所用时间"));
    EXPECT_EQ(rowTexts(ckjl, 1), QStringList(10, QString()));
}

TEST_F(RecordsTest, LoadRenumbersKeepsFieldsAndDropsAPartRecord)
{
    // Any first line is skipped; serials 5, 9, 12 become 1, 2, 3; the fourth record is cut short.
    const QString text = QStringLiteral("whatever, \"x\r\n") + line(record("5", QStringLiteral("张三")))
        + line(record("9", QStringLiteral("李,四"))) + line(record("12", QStringLiteral("王五")))
        + QStringLiteral("\"13\",\"2006-3-6 10:00:00\",\"1\",\"赵六\"\r\n");
    writeRecordsFile(text);
    ASSERT_TRUE(loadRecords(ckjl));
    EXPECT_EQ(ckjl.rows(), 4);
    EXPECT_EQ(serials(ckjl), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(rowTexts(ckjl, 2), record("2", QStringLiteral("李,四")));
    EXPECT_EQ(ckjl.textMatrix(0, 3), QStringLiteral("姓名    ")); // the header is the table's own

    // The same bytes in UTF-8 load the same.
    core::GridTable other;
    setupRecordsTable(other);
    EXPECT_EQ(loadRecordsFromBytes(other, text.toUtf8()), 3);
    EXPECT_EQ(rowTexts(other, 3), rowTexts(ckjl, 3));
}

TEST_F(RecordsTest, FilesWithoutRecords)
{
    const struct {
        const char* what;
        QString text;
    } cases[] = {{"empty", QString()}, {"header only", headerLine()}, {"header without line end", QStringLiteral("abc")}};
    for (const auto& c : cases) {
        core::GridTable g;
        setupRecordsTable(g);
        EXPECT_EQ(loadRecordsFromBytes(g, core::encodeGbk(c.text)), 0) << c.what;
        EXPECT_EQ(g.rows(), 1) << c.what;
    }
}

TEST_F(RecordsTest, NoFileThenFirstAppendFillsTheEmptyRow)
{
    ASSERT_FALSE(QFile::exists(recordsFilePath()));
    EXPECT_FALSE(loadRecords(ckjl));
    EXPECT_EQ(ckjl.rows(), 2);
    EXPECT_EQ(appendRecord(ckjl, values(QStringLiteral("张三"))), 1);
    EXPECT_EQ(ckjl.rows(), 2);
    EXPECT_EQ(ckjl.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(ckjl.textMatrix(1, 5), QStringLiteral("81.2%"));
    EXPECT_EQ(appendRecord(ckjl, values(QStringLiteral("李四"))), 2);
    EXPECT_EQ(serials(ckjl), (QStringList{"1", "2"}));
}

TEST_F(RecordsTest, DeleteThenAppendRepeatsTheSerial)
{
    writeRecordsFile(headerLine() + line(record("1", "a")) + line(record("2", "b")) + line(record("3", "c")));
    ASSERT_TRUE(loadRecords(ckjl));
    EXPECT_EQ(appendRecord(ckjl, values("d")), 4);
    EXPECT_EQ(serials(ckjl), (QStringList{"1", "2", "3", "4"}));

    deleteCurrentRecord(ckjl, 2);
    EXPECT_EQ(serials(ckjl), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(appendRecord(ckjl, values("e")), 4);
    EXPECT_EQ(serials(ckjl), (QStringList{"1", "3", "4", "4"}));
    EXPECT_EQ(ckjl.textMatrix(4, 3), QStringLiteral("e"));
}

TEST_F(RecordsTest, DeletingTheLastRecordsNeverTouchesTheHeader)
{
    writeRecordsFile(headerLine() + line(record("1", "a")));
    ASSERT_TRUE(loadRecords(ckjl));
    deleteCurrentRecord(ckjl, 1);
    EXPECT_EQ(ckjl.rows(), 1);
    deleteCurrentRecord(ckjl, 1);
    EXPECT_EQ(ckjl.rows(), 1);
    EXPECT_EQ(rowTexts(ckjl, 0), kRecordsFormat.split(u'|'));
}

TEST_F(RecordsTest, SaveWritesEveryRowQuotedInGbkAndReloads)
{
    appendRecord(ckjl, values(QStringLiteral("李,四")));
    appendRecord(ckjl, values(QStringLiteral("王五")));
    ASSERT_TRUE(saveRecords(ckjl).ok);
    const QStringList rec1 = {"1", "2006-3-5 9:05:03", "110101", QStringLiteral("李,四"), QStringLiteral("综合"),
                              "81.2%", "13", "15", "16", "0:13:20"};
    QStringList rec2 = rec1;
    rec2[0] = QStringLiteral("2");
    rec2[3] = QStringLiteral("王五");
    const QStringList expected[] = {kRecordsFormat.split(u'|'), rec1, rec2};
    EXPECT_EQ(recordsFile(), core::encodeGbk(line(expected[0]) + line(expected[1]) + line(expected[2])));
    EXPECT_EQ(core::detectEncoding(recordsFile()), core::TextEncoding::Gbk);

    // The file is not held: loading it and saving over it again works.
    core::GridTable reloaded;
    setupRecordsTable(reloaded);
    ASSERT_TRUE(loadRecords(reloaded));
    EXPECT_EQ(rowTexts(reloaded, 1), expected[1]);
    EXPECT_EQ(rowTexts(reloaded, 2), expected[2]);
    EXPECT_TRUE(saveRecords(reloaded).ok);
}

TEST_F(RecordsTest, ANameCharacterGbkLacksIsKept)
{
    // A roster from a Unicode workbook may hold a character outside GBK (here U+20BB7 and
    // U+4DB5 are only in GB18030); it is stored, not turned into "?". GBK texts keep GBK bytes.
    const QString rare = QStringLiteral("吉\U00020BB7䶵");
    appendRecord(ckjl, values(rare));
    ASSERT_TRUE(saveRecords(ckjl).ok);
    const QByteArray bytes = recordsFile();
    EXPECT_FALSE(bytes.contains('?'));
    EXPECT_TRUE(bytes.contains(core::encodeGbk(u"\"序号\"")));
    core::GridTable reloaded;
    setupRecordsTable(reloaded);
    ASSERT_TRUE(loadRecords(reloaded));
    EXPECT_EQ(reloaded.textMatrix(1, 3), rare);
}

TEST_F(RecordsTest, EmptyTablesSaveAndReload)
{
    // The untouched initial row: ten empty quoted fields, reloaded as record 1.
    ASSERT_TRUE(saveRecords(ckjl).ok);
    EXPECT_EQ(recordsFile(), core::encodeGbk(headerLine()) + QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
    core::GridTable g;
    setupRecordsTable(g);
    ASSERT_TRUE(loadRecords(g));
    EXPECT_EQ(g.rows(), 2);
    QStringList one(10, QString());
    one[0] = QStringLiteral("1");
    EXPECT_EQ(rowTexts(g, 1), one);

    // Delete all: one line, no records on reload.
    clearRecords(g);
    EXPECT_EQ(g.rows(), 1);
    EXPECT_EQ(rowTexts(g, 0), kRecordsFormat.split(u'|'));
    ASSERT_TRUE(saveRecords(g).ok);
    EXPECT_EQ(recordsFile(), core::encodeGbk(headerLine()));
    ASSERT_TRUE(loadRecords(ckjl));
    EXPECT_EQ(ckjl.rows(), 1);
}

TEST_F(RecordsTest, QuotesAndLineBreaksAreReplacedSoTheFileReloads)
{
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {QStringLiteral("张\"三\""), QStringLiteral("张＂三＂")},
        {QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("a b c d")},
        {QStringLiteral("x,y"), QStringLiteral("x,y")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordFieldText(c.typed), c.stored);

    RecordValues v = values(QStringLiteral("张\"三\""));
    v.idCode = QStringLiteral("11\r\n01");
    appendRecord(ckjl, v);
    appendRecord(ckjl, values("next"));
    EXPECT_EQ(ckjl.textMatrix(1, 3), QStringLiteral("张＂三＂"));
    EXPECT_EQ(ckjl.textMatrix(1, 2), QStringLiteral("11 01"));
    // A cell that got a quote some other way is written safely as well.
    ckjl.setTextMatrix(2, 4, QStringLiteral("C\"1"));
    ASSERT_TRUE(saveRecords(ckjl).ok);

    core::GridTable g;
    setupRecordsTable(g);
    ASSERT_TRUE(loadRecords(g));
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(rowTexts(g, 1), rowTexts(ckjl, 1));
    EXPECT_EQ(g.textMatrix(2, 4), QStringLiteral("C＂1"));
    EXPECT_EQ(g.textMatrix(2, 9), QStringLiteral("0:13:20"));
}

TEST_F(RecordsTest, UnwritableFileLeavesTableAndOldFileWhole)
{
    writeRecordsFile(headerLine());
    appendRecord(ckjl, values("a"));
    const QStringList before = rowTexts(ckjl, 1);
    // A folder that is a regular file cannot hold anything, whoever runs the test.
    const QString blocked = QDir(folder()).filePath(QStringLiteral("docdata/Tolvane考试记录.dat/x.dat"));
    const core::WriteResult r = saveRecords(ckjl, blocked);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(rowTexts(ckjl, 1), before);
    EXPECT_EQ(recordsFile(), core::encodeGbk(headerLine()));
    const QString message = recordsSaveFailureText(blocked, r);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(blocked)));
    EXPECT_TRUE(message.contains(r.error));
}

TEST_F(RecordsTest, ExportCopiesTheSavedFile)
{
    EXPECT_EQ(proposedExportName(QDate(2006, 3, 5)), QStringLiteral("Tolvane考试记录2006-3-5"));
    EXPECT_EQ(proposedExportName(QDate(2026, 12, 13)), QStringLiteral("Tolvane考试记录2026-12-13"));
    EXPECT_EQ(recordDateTimeText(QDateTime(QDate(2006, 3, 5), QTime(9, 5, 3))), QStringLiteral("2006-3-5 9:05:03"));
    EXPECT_EQ(recordDateTimeText(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 0))), QStringLiteral("2026-12-13 23:59:00"));
    const std::pair<QString, bool> names[] = {{"", false}, {"  a.csv  ", false}, {"ab.csv", true}, {"  ab.csv ", true}};
    for (const auto& [name, ok] : names)
        EXPECT_EQ(exportNameAccepted(name), ok) << name.toStdString();
    EXPECT_EQ(exportDoneText("/tmp/r.csv"), QStringLiteral("记录已经导出至：/tmp/r.csv"));

    const QString target = QDir(folder()).filePath(QStringLiteral("导出.CSV"));
    // Nothing saved yet: the export fails and creates nothing.
    EXPECT_FALSE(exportRecords(target).ok);
    EXPECT_FALSE(QFile::exists(target));

    appendRecord(ckjl, values(QStringLiteral("张三")));
    ASSERT_TRUE(saveRecords(ckjl).ok);
    ASSERT_TRUE(core::writeFileAtomic(target, "old").ok);
    ASSERT_TRUE(exportRecords(target).ok);
    EXPECT_EQ(core::readWholeFile(target).bytes, recordsFile());

    // A target that cannot be written fails and leaves the records file alone.
    EXPECT_FALSE(exportRecords(target + QStringLiteral("/x.CSV")).ok);
}

// A field a spreadsheet would take for a formula leaves the export as text; the rest of the file,
// GBK bytes and line ends included, is the records file byte for byte.
TEST(RecordsCsv, FormulaFieldsAreGuardedAndNothingElseChanges)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"1\",\"=HYPERLINK(\"\"x\"\")\",\"a\"\r\n", "\"1\",\"'=HYPERLINK(\"\"x\"\")\",\"a\"\r\n"},
        {"\"+1\",\"-2\",\"@A1\",\"\tx\",\"\rx\"\r\n", "\"'+1\",\"'-2\",\"'@A1\",\"'\tx\",\"'\rx\"\r\n"},
        {"=1,+2, -3,@4\r\n", "'=1,'+2, '-3,'@4\r\n"}, // unquoted fields, a blank before one
        {"\"a=b\",\"2006-3-5 9:05:03\",\"\",,\"90\"\r\n", "\"a=b\",\"2006-3-5 9:05:03\",\"\",,\"90\"\r\n"},
        {"\"\xD5\xC5\xC8\xFD\",\"-\"\r\n\"=\",x\r\n", "\"\xD5\xC5\xC8\xFD\",\"'-\"\r\n\"'=\",x\r\n"}, // GBK 张三
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guardedCsv(QByteArray(c.in)), QByteArray(c.out)) << c.in;
}
