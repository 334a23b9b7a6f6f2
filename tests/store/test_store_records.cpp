// The store helper's records file: byte for byte the file the program has always written (the
// helper is now its only writer), older and hand-edited files taken as the program took them,
// deletions that remove exactly the chosen records, and links planted at the files' names.
#include "storerun.h"

#include "core/gridtable.h"
#include "core/textcodec.h"
#include "exam/records.h"
#include "recordsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using storetest::piece;
using storetest::runStore;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

exam::RecordValues values(const QString& id, const QString& name)
{
    return {QStringLiteral("2006-3-5 9:05:03"), id, name, QStringLiteral("C1车型"), QStringLiteral("92%"),
            QStringLiteral("92"), QStringLiteral("95"), QStringLiteral("100"), QStringLiteral("0:5:7")};
}

QByteArray addRequest(const core::GridTable& table, int row)
{
    QByteArray request;
    for (const QByteArray& f : exam::recordFieldBytes(table, row))
        request += piece('f', f);
    return request;
}

class StoreRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("app/docdata")));
    }
    QString app() const { return m_dir.filePath(QStringLiteral("app")); }
    QString records() const { return app() + QStringLiteral("/docdata/Tolvane考试记录.dat"); }
    QString outside(const QString& name) const { return m_dir.filePath(name); }

    storetest::Answer add(const core::GridTable& table, int row) { return runStore(QStringLiteral("add-record"), app(), addRequest(table, row)); }

private:
    QTemporaryDir m_dir;
};

// Names and IDs as users type them: quotes, line breaks, commas, blanks at the ends, characters
// GBK lacks (GB18030 four-byte sequences), an empty field.
TEST_F(StoreRecords, EachHandInAddedIsTheFileTheProgramWouldHaveSaved)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    const exam::RecordValues hand[] = {
        values(QStringLiteral("110101199001010011"), QStringLiteral("张三")),
        values(QStringLiteral("  320102\"1985\""), QStringLiteral("李\r\n四,五")),
        values(QStringLiteral("\t44030\n"), QStringLiteral("𠀋龘 ")),
        values(QString(), QStringLiteral("王五")),
    };
    for (const exam::RecordValues& v : hand) {
        const int row = exam::appendRecord(table, v);
        const storetest::Answer a = add(table, row);
        ASSERT_TRUE(a.done()) << a.raw.constData();
        EXPECT_EQ(bytesOf(records()), exam::recordsFileBytes(table)) << "after record " << row;
    }
}

// What the file held before, as the program loaded it and saved it again with one more record:
// renumbered, re-quoted, converted from UTF-8, a record cut short at the end dropped.
TEST_F(StoreRecords, AnOlderFileIsKeptAsTheProgramReadIt)
{
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"no file", QByteArray()},
        {"empty", QByteArray("")},
        {"header only", core::encodeGb18030(QStringLiteral("序号,日期\r\n"))},
        {"serials out of order, bare fields, blanks",
         core::encodeGb18030(QStringLiteral("x\r\n\"7\",\"2006-3-5 9:05:03\",  110101  ,张三,C1,92%,92,95,100,0:5:7\n"
                                            "5,2006-3-5,\"2\"tail,\"李\r\n四\",C1,1,2,3,4,5\r\n"))},
        {"UTF-8 with a byte-order mark",
         QByteArray("\xEF\xBB\xBF") + QStringLiteral("h\r\n1,2006-3-5,1,张𠀋,C1,1,2,3,4,5\r\n").toUtf8()},
        {"a record cut short", core::encodeGb18030(QStringLiteral("h\r\n1,2,3,4,5,6,7,8,9,10\r\n2,3,4,\"王"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(records());
        if (!c.file.isNull()) {
            ASSERT_TRUE(writeBytes(records(), c.file));
        }
        core::GridTable table;
        exam::setupRecordsTable(table);
        if (!c.file.isNull())
            exam::loadRecordsFromBytes(table, c.file);
        const int row = exam::appendRecord(table, values(QStringLiteral("77"), QStringLiteral("赵六")));
        const storetest::Answer a = add(table, row);
        ASSERT_TRUE(a.done()) << a.raw.constData();
        EXPECT_EQ(bytesOf(records()), exam::recordsFileBytes(table));
    }
}

QByteArray deleteRequest(const QList<QStringList>& records)
{
    QByteArray request;
    for (const QStringList& r : records) {
        QByteArray fields;
        for (const QString& f : r)
            fields += piece('f', core::encodeGb18030(exam::recordFieldText(f)));
        request += piece('r', fields);
    }
    return request;
}

QStringList fields19(const QString& id, const QString& name)
{
    const exam::RecordValues v = values(id, name);
    return {v.dateTime, v.idCode, v.name, v.vehicleClass, v.score, v.correct, v.answered, v.total, v.timeUsed};
}

// The records view showed A B A C; the user deleted B and one A. Meanwhile another hand-in added D
// and one more A. Exactly one B and one A go; D and the newer A stay.
TEST_F(StoreRecords, DeletionRemovesExactlyTheChosenRecordsAndNoneAddedMeanwhile)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    for (const char* who : {"A", "B", "A", "C", "D", "A"})
        exam::appendRecord(table, values(QStringLiteral("1"), QString::fromLatin1(who)));
    ASSERT_TRUE(writeBytes(records(), exam::recordsFileBytes(table)));

    storetest::Answer a = runStore(QStringLiteral("delete-records"), app(),
                                   deleteRequest({fields19(QStringLiteral("1"), QStringLiteral("B")),
                                                  fields19(QStringLiteral("1"), QStringLiteral("A"))}));
    ASSERT_TRUE(a.done()) << a.raw.constData();
    EXPECT_EQ(a.frame('G'), "2");
    core::GridTable expected;
    exam::setupRecordsTable(expected);
    for (const char* who : {"A", "C", "D", "A"})
        exam::appendRecord(expected, values(QStringLiteral("1"), QString::fromLatin1(who)));
    EXPECT_EQ(bytesOf(records()), exam::recordsFileBytes(expected));

    // A record that is no longer there (another administrator deleted it): nothing is touched.
    const QByteArray before = bytesOf(records());
    a = runStore(QStringLiteral("delete-records"), app(), deleteRequest({fields19(QStringLiteral("1"), QStringLiteral("B"))}));
    ASSERT_TRUE(a.done());
    EXPECT_EQ(a.frame('G'), "0");
    EXPECT_EQ(bytesOf(records()), before);
}

// A link planted at a file's name is replaced by the helper's new file; what it points to is never
// written, nor read back to the caller.
TEST_F(StoreRecords, APlantedLinkIsReplacedNeverWrittenThrough)
{
    const QString victim = outside(QStringLiteral("victim"));
    const QByteArray victimBytes = "export PATH=/usr/bin\n";
    ASSERT_TRUE(writeBytes(victim, victimBytes));
    core::GridTable table;
    exam::setupRecordsTable(table);
    exam::appendRecord(table, values(QStringLiteral("$(touch /tmp/owned)"), QStringLiteral("x")));

    const struct {
        const char* name;
        QString path;
        QString operation;
        QByteArray request;
    } writes[] = {
        {"records", records(), QStringLiteral("add-record"), addRequest(table, 1)},
        {"range settings", app() + QStringLiteral("/docdata/Tolvane考试范围设置.dat"), QStringLiteral("save-range"),
         piece('d', "T1,,\xA1\xCC\r\n")},
        {"administrator code", app() + QStringLiteral("/Tolvane考试系统.dat"), QStringLiteral("set-code"),
         piece('n', "boss")},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(QFile::link(victim, w.path));
        const storetest::Answer a = runStore(w.operation, app(), w.request);
        EXPECT_TRUE(a.done()) << a.raw.constData();
        EXPECT_EQ(bytesOf(victim), victimBytes);
        EXPECT_FALSE(QFileInfo(w.path).isSymLink());
        EXPECT_TRUE(QFileInfo(w.path).isFile());
    }

    // Reads refuse a link too: the records view never shows another file's contents.
    ASSERT_TRUE(QFile::remove(records()));
    ASSERT_TRUE(QFile::link(victim, records()));
    const storetest::Answer read = runStore(QStringLiteral("read-records"), app(), QByteArray());
    EXPECT_FALSE(read.done());
    EXPECT_FALSE(read.raw.contains("PATH"));
    EXPECT_FALSE(read.reason().isEmpty());

    // A link in the lock file's place is not followed either: the write is refused.
    ASSERT_TRUE(QFile::remove(records()));
    const QString lock = app() + QStringLiteral("/docdata/.Tolvane考试记录.dat.lock");
    QFile::remove(lock);
    ASSERT_TRUE(QFile::link(victim, lock));
    const storetest::Answer locked = add(table, 1);
    EXPECT_FALSE(locked.done());
    EXPECT_EQ(bytesOf(victim), victimBytes);
}

// A writer killed in the middle leaves its unfinished file; the next one to hold the lock clears
// it away.
TEST_F(StoreRecords, UnfinishedFilesOfAKilledWriterAreClearedAway)
{
    const QString stale = app() + QStringLiteral("/docdata/.Tolvane考试记录.dat.tmp-AbC123");
    ASSERT_TRUE(writeBytes(stale, "half a fil"));
    core::GridTable table;
    exam::setupRecordsTable(table);
    exam::appendRecord(table, values(QStringLiteral("1"), QStringLiteral("x")));
    ASSERT_TRUE(add(table, 1).done());
    EXPECT_FALSE(QFile::exists(stale));
}

// The helper finds the files of a folder copied from Windows whatever their letter case, and
// writes to the names it found.
TEST_F(StoreRecords, NamesInAnyLetterCase)
{
    ASSERT_TRUE(QDir(app()).rename(QStringLiteral("docdata"), QStringLiteral("DocData")));
    const QString upper = app() + QStringLiteral("/DocData/TOLVANE考试记录.DAT");
    ASSERT_TRUE(writeBytes(upper, "h\r\n"));
    core::GridTable table;
    exam::setupRecordsTable(table);
    exam::appendRecord(table, values(QStringLiteral("1"), QStringLiteral("x")));
    ASSERT_TRUE(add(table, 1).done());
    EXPECT_EQ(bytesOf(upper), exam::recordsFileBytes(table));
    EXPECT_EQ(QDir(app() + QStringLiteral("/DocData")).entryList(QDir::Files).size(), 1);
}

// The byte reader agrees with the program's reader on the fields of every record.
TEST(StoreRecordsFile, FieldsAsTheProgramReadsThem)
{
    const QByteArray file = core::encodeGb18030(
        QStringLiteral("h\r\n 1 , \"a,b\" x ,\"c\r\nd\",e\"f,,\t g \t,h,i,j,k\r\n\"2\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""));
    std::vector<store::Record> records;
    ASSERT_TRUE(store::parseRecords(std::string_view(file.constData(), size_t(file.size())), &records));
    core::GridTable table;
    exam::setupRecordsTable(table);
    ASSERT_EQ(exam::loadRecordsFromBytes(table, file), 2);
    ASSERT_EQ(records.size(), 2u);
    for (int r = 0; r < 2; ++r) {
        for (int c = 1; c < exam::kRecordColumns; ++c) {
            const QByteArray expected = core::encodeGb18030(exam::recordFieldText(table.textMatrix(r + 1, c)));
            EXPECT_EQ(QByteArray::fromStdString(records[size_t(r)][size_t(c)]), expected) << r << "," << c;
        }
    }
}

} // namespace
