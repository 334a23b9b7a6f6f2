#pragma once
// Hand-ins at one moment through the store helper, as exam stations sharing one application folder
// make them: each process held at a barrier and all let go at once; then the records file must hold
// every record exactly once and be whole.
#include "storerun.h"


#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace storetest {

inline QByteArray addRecordRequest(int round, int process)
{
    return recordRequest(QStringLiteral("R%1-P%2").arg(round, 2, 10, QChar(u'0')).arg(process, 2, 10, QChar(u'0')));
}

// One round: `processes` helpers, each adding its own record to the folder's records file.
inline void addRecordsAtOnce(const QString& appFolder, int round, int processes)
{
    struct Child {
        pid_t pid = -1;
        int out = -1;
    };
    const QByteArray helper = QFile::encodeName(helperPath());
    const QByteArray folder = QFile::encodeName(appFolder);
    int barrier[2];
    ASSERT_EQ(::pipe(barrier), 0);
    std::vector<Child> children;
    for (int p = 0; p < processes; ++p) {
        const QByteArray request = addRecordRequest(round, p);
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

// The folder's records file after `rounds` rounds of `processes`: each record once, the file whole.
inline void expectEveryRecordOnce(const QString& appFolder, int rounds, int processes)
{
    QFile f(appFolder + QStringLiteral("/docdata/Tolvane考试记录.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    ASSERT_TRUE(file.endsWith("\r\n")) << "the file is cut short";
    core::GridTable table;
    exam::setupRecordsTable(table);
    ASSERT_EQ(exam::loadRecordsFromBytes(table, file), processes * rounds);
    QSet<QString> seen;
    for (int r = 1; r < table.rows(); ++r) {
        const QString id = table.textMatrix(r, 2);
        EXPECT_FALSE(seen.contains(id)) << id.toStdString() << " twice";
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), processes * rounds);
    // Whole: exactly what the program would write for these records.
    EXPECT_EQ(file, exam::recordsFileBytes(table));
}

} // namespace storetest
