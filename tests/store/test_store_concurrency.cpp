// Forty hand-ins at the same moment, as forty exam stations sharing one records file would make
// them: each process is held at a barrier and all are let go at once, twenty rounds on one file.
// Every record must be in the file exactly once and the file whole. (Each program rewriting the
// table it had loaded kept one record of each round.)
#include "storeconcurrent.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kProcesses = 40;
constexpr int kRounds = 20;

TEST(StoreConcurrency, FortyHandInsAtOnceKeepEveryRecordExactlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("docdata")));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(storetest::addRecordsAtOnce(dir.path(), round, kProcesses));
    }
    storetest::expectEveryRecordOnce(dir.path(), kRounds, kProcesses);
}

} // namespace
