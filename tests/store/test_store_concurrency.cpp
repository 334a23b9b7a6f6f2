// Forty hand-ins at the same moment, as forty exam stations sharing one records file would make
// them: each process is held at a barrier and all are let go at once, twenty rounds on one file.
// Every record must be in the file exactly once and the file whole. (Each program rewriting the
// table it had loaded kept one record of each round.)
#include "storerun.h"

#include "core/gridtable.h"
#include "exam/records.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kProcesses = 40;
constexpr int kRounds = 20;

QByteArray requestFor(int round, int process)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    const QString id = QStringLiteral("R%1-P%2").arg(round, 2, 10, QChar(u'0')).arg(process, 2, 10, QChar(u'0'));
    const int row = exam::appendRecord(table, {QStringLiteral("2006-3-5 9:05:03"), id, QStringLiteral("考生"),
                                               QStringLiteral("C1车型"), QStringLiteral("90%"), QStringLiteral("90"),
                                               QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:30:1")});
    QByteArray request;
    for (const QByteArray& f : exam::recordFieldBytes(table, row))
        request += storetest::piece('f', f);
    return request;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

TEST(StoreConcurrency, FortyHandInsAtOnceKeepEveryRecordExactlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("docdata")));
    const QByteArray helper = QFile::encodeName(storetest::helperPath());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString recordsPath = dir.filePath(QStringLiteral("docdata/Tolvane考试记录.dat"));

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int barrier[2];
        ASSERT_EQ(::pipe(barrier), 0);
        std::vector<Child> children;
        for (int p = 0; p < kProcesses; ++p) {
            const QByteArray request = requestFor(round, p);
            int in[2];
            int out[2];
            ASSERT_EQ(::pipe(in), 0);
            ASSERT_EQ(::pipe(out), 0);
            ASSERT_EQ(::write(in[1], request.constData(), size_t(request.size())), request.size());
            ::close(in[1]);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::dup2(in[0], STDIN_FILENO);
                ::dup2(out[1], STDOUT_FILENO);
                ::close(barrier[1]);
                char c;
                while (::read(barrier[0], &c, 1) < 0 && errno == EINTR) {
                }
                ::execl(helper.constData(), "tolvane-store", "add-record", folder.constData(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(in[0]);
            ::close(out[1]);
            children.push_back({pid, out[0]});
        }
        ::close(barrier[0]);
        ::close(barrier[1]); // every child's read ends at once
        for (const Child& c : children) {
            QByteArray answer;
            char buffer[256];
            ssize_t n;
            while ((n = ::read(c.out, buffer, sizeof buffer)) > 0)
                answer.append(buffer, n);
            ::close(c.out);
            int status = 0;
            ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << answer.constData();
            EXPECT_EQ(answer, QByteArray("TOLVANE-STORE 1\nK0:\n"));
        }
    }

    QFile f(recordsPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_TRUE(file.endsWith("\r\n")) << "the file is cut short";
    core::GridTable table;
    exam::setupRecordsTable(table);
    ASSERT_EQ(exam::loadRecordsFromBytes(table, file), kProcesses * kRounds);
    QSet<QString> seen;
    for (int r = 1; r < table.rows(); ++r) {
        const QString id = table.textMatrix(r, 2);
        EXPECT_FALSE(seen.contains(id)) << id.toStdString() << " twice";
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), kProcesses * kRounds);
    // Whole: exactly what the program would write for these records.
    EXPECT_EQ(file, exam::recordsFileBytes(table));
}

} // namespace
