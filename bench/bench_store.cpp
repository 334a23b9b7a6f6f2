// The store helper's costs, each a whole run of tolvane-store as the program starts it: a hand-in
// added to an empty records file and to one of 100,000 records (read, lock, rewrite, rename),
// the 100,000 records read for the administration view, an administrator code checked (Argon2id),
// and a sign-in matched against a roster of 5,000 candidates (the helper, then tolvane-roster).
#include "core/gridtable.h"
#include "core/platform.h"
#include "core/store.h"
#include "exam/records.h"
#include "xlsxwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QList<QByteArray> recordFields(int i)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    const int row = exam::appendRecord(
        table, {QStringLiteral("2006-3-5 9:05:03"), QStringLiteral("11010119800101%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                QStringLiteral("考生%1").arg(i), QStringLiteral("C1车型"), QStringLiteral("93.8%"), QStringLiteral("92"),
                QStringLiteral("98"), QStringLiteral("100"), QStringLiteral("0:41:7")});
    return exam::recordFieldBytes(table, row);
}

// An application folder holding a records file of n records.
void folderWithRecords(QTemporaryDir& dir, int n)
{
    QDir(dir.path()).mkdir(QStringLiteral("docdata"));
    core::GridTable table;
    exam::setupRecordsTable(table);
    for (int i = 0; i < n; ++i) {
        exam::appendRecord(table, {QStringLiteral("2006-3-5 9:05:03"), QStringLiteral("1101011980010100"),
                                   QStringLiteral("考生%1").arg(i), QStringLiteral("C1车型"), QStringLiteral("93.8%"),
                                   QStringLiteral("92"), QStringLiteral("98"), QStringLiteral("100"), QStringLiteral("0:41:7")});
    }
    QFile file(dir.filePath(QStringLiteral("docdata/Tolvane考试记录.dat")));
    if (file.open(QIODevice::WriteOnly))
        file.write(exam::recordsFileBytes(table));
    platform::testing::setAppFolder(dir.path());
}

void BM_StoreAddRecord(benchmark::State& state)
{
    QTemporaryDir dir;
    folderWithRecords(dir, int(state.range(0)));
    const QList<QByteArray> fields = recordFields(1);
    for (auto _ : state) {
        if (!core::store::addRecord(fields).ok)
            state.SkipWithError("the hand-in was not added");
    }
}
BENCHMARK(BM_StoreAddRecord)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StoreReadRecords100k(benchmark::State& state)
{
    QTemporaryDir dir;
    folderWithRecords(dir, 100000);
    core::GridTable table;
    exam::setupRecordsTable(table);
    for (auto _ : state) {
        if (!exam::loadRecordsThroughStore(table).ok || table.rows() != 100001)
            state.SkipWithError("the records were not read");
    }
}
BENCHMARK(BM_StoreReadRecords100k)->Unit(benchmark::kMillisecond);

void BM_StoreCheckCode(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::testing::setAppFolder(dir.path());
    if (!core::store::setCode(QStringLiteral("boss")).ok) {
        state.SkipWithError("no code set");
        return;
    }
    for (auto _ : state) {
        if (!core::store::checkCode(QStringLiteral("boss")).ok)
            state.SkipWithError("the code was refused");
    }
}
BENCHMARK(BM_StoreCheckCode)->Unit(benchmark::kMillisecond);

void BM_StoreRosterMatch(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("docdata"));
    const int candidates = int(state.range(0));
    if (!xlsxwriter::writeXlsx(dir.filePath(QStringLiteral("docdata/Tolvane备考档案.XLS")), xlsxwriter::rosterRows(candidates))) {
        state.SkipWithError("no roster written");
        return;
    }
    platform::testing::setAppFolder(dir.path());
    const QString last = QStringLiteral("1101011990%1").arg(candidates, 8, 10, QLatin1Char('0'));
    for (auto _ : state) {
        const core::store::Match m = core::store::rosterMatch(last, QString::number(100000 + candidates));
        if (!m.ok || !m.matched)
            state.SkipWithError("the last candidate was not matched");
    }
}
BENCHMARK(BM_StoreRosterMatch)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
