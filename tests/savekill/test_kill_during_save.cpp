// The program killed (SIGKILL) at random moments while it saves: the range settings at 确定, the
// records when their view closes, the records at an exam-mode hand-in, a new administrator code,
// and the Word export. After every kill each file is the old one or a new one, whole, and the
// program starts on it again. The saves run in savekill_driver, the program's own start-up and
// windows driven by their controls, in a process of its own.
#include "appfolder.h"
#include "core/gridtable.h"
#include "exam/records.h"
#include "export/exportrules.h"
#include "packagereader.h"
#include "startup/admincode.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <random>

namespace {

const int kKillsPerKind = qEnvironmentVariableIsSet("TOLVANE_KILLS") ? qEnvironmentVariableIntValue("TOLVANE_KILLS") : 50;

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

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(copy);
        } else if (!QFile::copy(path, copy)) {
            return false;
        }
    }
    return true;
}

// One run of the driver.
class Driver {
public:
    Driver(const QString& folder, const char* kind, int count = 0)
    {
        m_process.setProgram(QStringLiteral(TOLVANE_SAVEKILL_DRIVER));
        m_process.setArguments({folder, QString::fromLatin1(kind), QString::number(count)});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_clock.start();
        m_process.start();
    }
    ~Driver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits for a line the driver prints; false when it ends or falls silent first.
    bool waitFor(const QByteArray& line, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_output.contains(line + '\n')) {
            if (m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable())
                return false;
            const int left = timeoutMs - int(t.elapsed());
            if (left <= 0)
                return false;
            m_process.waitForReadyRead(std::min(left, 200));
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    // Lets it run for ms, then SIGKILL. True when it was still running when killed.
    bool killAfter(int ms)
    {
        if (m_process.waitForFinished(ms))
            return false;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
        return true;
    }
    bool finishedCleanly(int timeoutMs = 60000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // What it printed, its warnings included.
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
    QElapsedTimer m_clock;
};

QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class KillDuringSave : public testsupport::AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        const char* seed = std::getenv("TOLVANE_KILL_SEED");
        m_seed = seed ? unsigned(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
        m_random.seed(m_seed);
        RecordProperty("seed", int(m_seed));
        std::printf("seed %u (TOLVANE_KILL_SEED repeats a run)\n", m_seed);
    }

    void setAdminCode(const QString& code)
    {
        startup::AdminCode admin;
        ASSERT_TRUE(admin.create(code, adminCodePath()));
    }
    QString adminCodePath() const { return platform::appPath(startup::kAdminCodePath); }

    // A records file of n records, written as the program writes it.
    QByteArray makeRecords(int n)
    {
        core::GridTable ckjl;
        exam::setupRecordsTable(ckjl);
        for (int i = 1; i <= n; ++i) {
            exam::appendRecord(ckjl, {QStringLiteral("2006-3-%1 9:05:03").arg(i % 28 + 1), QStringLiteral("3201021985%1").arg(i, 8, 10, QChar(u'0')),
                                      QStringLiteral("考生%1").arg(i), QStringLiteral("C1车型"), QStringLiteral("90%"),
                                      QStringLiteral("90"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:30:1")});
        }
        const QByteArray bytes = exam::recordsFileBytes(ckjl);
        EXPECT_TRUE(writeBytes(recordsPath(), bytes));
        return bytes;
    }
    QString recordsPath() const { return docdata(QStringLiteral("Tolvane考试记录.dat")); }

    // A copy of the application folder, for a run whose result is only looked at.
    QString scratchCopy()
    {
        m_scratch.emplace();
        const QString copy = m_scratch->filePath(QStringLiteral("app"));
        EXPECT_TRUE(copyFolder(folder(), copy));
        return copy;
    }

    // Milliseconds a save of kind takes from "ready" on, measured over count saves on a copy of the
    // folder (scratch() afterwards).
    qint64 timeToSave(const char* kind, int count = 1)
    {
        Driver d(scratchCopy(), kind, count);
        EXPECT_TRUE(d.waitFor("ready")) << d.output().constData();
        const qint64 ready = d.elapsedMs();
        EXPECT_TRUE(d.finishedCleanly()) << d.output().constData();
        return std::max<qint64>(1, (d.elapsedMs() - ready) / count);
    }
    QString scratch() const { return m_scratch->filePath(QStringLiteral("app")); }

    int randomBelow(int bound) { return std::uniform_int_distribution<int>(0, std::max(0, bound - 1))(m_random); }

    // Files a save began and a kill left unfinished, beside the real ones.
    int leftovers() const
    {
        int n = 0;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            if (!name.endsWith(QLatin1String(".dat")) && !name.endsWith(QLatin1String(".doc"))
                && !name.endsWith(QLatin1String(".XLS")) && !name.contains(QLatin1String("/picdata/"))) {
                std::printf("left beside the real files: %s\n", qPrintable(name));
                ++n;
            }
        }
        return n;
    }

    // Kills repeated runs of kind at random moments, checking the files after each.
    //   ready: the line after which the kill moment is drawn
    //   window: the kill moment is drawn from [0, window) ms after that
    //   check: the files after a kill (true when they are one whole version)
    //   after: called after each run (to put the old file back, say)
    void killRepeatedly(const char* kind, const QByteArray& ready, int windowMs, const std::function<void()>& check,
                        const std::function<void()>& after = {})
    {
        int killed = 0;
        for (int i = 0; i < kKillsPerKind; ++i) {
            SCOPED_TRACE(::testing::Message() << kind << " run " << i);
            Driver d(folder(), kind);
            ASSERT_TRUE(d.waitFor(ready)) << "the program did not start on the files the last kill left:\n"
                                          << d.output().constData();
            if (d.killAfter(randomBelow(windowMs)))
                ++killed;
            check();
            if (::testing::Test::HasFatalFailure())
                return;
            if (after)
                after();
        }
        std::printf("%s: %d runs, %d killed while running, %d unfinished save files left beside the real ones\n", kind,
                    kKillsPerKind, killed, leftovers());
        m_killed = killed;
    }

    unsigned m_seed = 0;
    std::mt19937 m_random;
    std::optional<QTemporaryDir> m_scratch;
    int m_killed = 0;
};

TEST_F(KillDuringSave, RangeSettingsAtOk)
{
    setAdminCode(QStringLiteral("boss"));
    const QString rangePath = docdata(QStringLiteral("Tolvane考试范围设置.dat"));
    // The two versions the runs save in turn: every question, then only the choice questions.
    QByteArray all, choice;
    qint64 perSave = 0;
    for (int count : {1, 2}) {
        perSave = timeToSave("range", count);
        (count == 1 ? all : choice) = bytesOf(scratch() + rangePath.mid(folder().size()));
    }
    ASSERT_FALSE(all.isEmpty());
    ASSERT_NE(all, choice);
    const QByteArray old = bytesOf(rangePath);

    killRepeatedly("range", "ready", int(3 * perSave), [&] {
        const QByteArray now = bytesOf(rangePath);
        EXPECT_TRUE(now == old || now == all || now == choice) << "a range file of " << now.size() << " bytes";
    });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    Driver last(folder(), "range", 1);
    EXPECT_TRUE(last.finishedCleanly());
}

TEST_F(KillDuringSave, RecordsWhenTheirViewCloses)
{
    setAdminCode(QStringLiteral("boss"));
    const QList<QByteArray> original = linesOf(makeRecords(20000));
    const qint64 perSave = timeToSave("records", 2);
    qsizetype left = original.size() - 1;
    killRepeatedly("records", "ready", int(3 * perSave), [&] {
        // Each save drops the first record: the file is the header and the last m records.
        const QByteArray now = bytesOf(recordsPath());
        ASSERT_TRUE(now.endsWith("\r\n")) << "a records file cut short";
        const QList<QByteArray> lines = linesOf(now);
        ASSERT_GE(lines.size(), 2);
        const qsizetype m = lines.size() - 1;
        EXPECT_EQ(lines.front(), original.front());
        EXPECT_LE(m, left) << "records came back";
        // A start numbers the records by their place, so the serial field is left out.
        const auto withoutSerial = [](const QByteArray& a, const QByteArray& b) {
            return a.mid(a.indexOf(',')) == b.mid(b.indexOf(','));
        };
        EXPECT_TRUE(std::equal(lines.begin() + 1, lines.end(), original.end() - m, withoutSerial)) << "records changed";
        left = m;
    });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    EXPECT_LT(left, original.size() - 1) << "no save was ever completed";
}

TEST_F(KillDuringSave, RecordsAtAnExamHandIn)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_STARTUP_DATA "/roster.xls"), docdata(QStringLiteral("Tolvane备考档案.XLS"))));
    QByteArray before = makeRecords(20000);
    const qint64 save = timeToSave("handin");
    int handedIn = 0;
    killRepeatedly("handin", "ready", int(save * 3 / 2), [&] {
        // The file as it was, or with one more record, whole.
        const QByteArray now = bytesOf(recordsPath());
        if (now != before) {
            ASSERT_TRUE(now.startsWith(before)) << "earlier records changed";
            const QByteArray added = now.mid(before.size());
            ASSERT_TRUE(added.endsWith("\r\n")) << "a record cut short";
            EXPECT_EQ(added.count("\r\n"), 1);
            EXPECT_EQ(added.count("\",\""), exam::kRecordColumns - 1);
            EXPECT_TRUE(added.contains("\"320102198512120000\""));
            ++handedIn;
        }
        before = now;
    });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    EXPECT_GT(handedIn, 0) << "no hand-in was ever saved";
    Driver last(folder(), "handin", 1);
    EXPECT_TRUE(last.finishedCleanly());
}

TEST_F(KillDuringSave, ANewAdministratorCode)
{
    const QString path = adminCodePath();
    const QByteArray none = "\r\n";
    ASSERT_TRUE(writeBytes(path, none));
    const qint64 save = timeToSave("admincode");
    int created = 0;
    killRepeatedly(
        "admincode", "ready", int(save * 3 / 2),
        [&] {
            const QByteArray now = bytesOf(path);
            if (now == none)
                return;
            ASSERT_TRUE(now.endsWith("\r\n")) << "a code file cut short";
            startup::AdminCode code;
            code.read(path);
            EXPECT_TRUE(code.matches(QStringLiteral("k1"))) << now.constData();
            ++created;
        },
        [&] { writeBytes(path, none); });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    EXPECT_GT(created, 0) << "no code was ever saved";
}

TEST_F(KillDuringSave, TheWordExport)
{
    for (const char* name : {"Tolvane考试题模板.doc", "Tolvane考试答题卡.doc"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_TEMPLATE_DIR "/") + QString::fromUtf8(name), docdata(QString::fromUtf8(name))));
    const QString paper = QDir(folder()).filePath(QStringLiteral("export.doc"));
    const QString answers = wordexport::answerDocumentPath(paper);
    const qint64 perExport = timeToSave("export");
    const QByteArray answerTemplate = bytesOf(docdata(QStringLiteral("Tolvane考试答题卡.doc")));
    killRepeatedly("export", "ready", int(5 * perExport / 2), [&] {
        // Absent before the first export, else a whole document with every question.
        if (QFile::exists(paper)) {
            const exporttest::ReadPackage doc = exporttest::readPackageFile(paper);
            ASSERT_TRUE(doc.ok) << "the paper is not a whole document";
            const QStringList texts = doc.texts();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(QLatin1String("100.")); }))
                << "the paper lacks its last question";
        }
        if (QFile::exists(answers)) {
            EXPECT_TRUE(exporttest::readPackageFile(answers).ok) << "the answers are not a whole document";
            EXPECT_NE(bytesOf(answers), answerTemplate) << "the answers are the bare template";
        }
    });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    EXPECT_TRUE(QFile::exists(paper)) << "no export was ever saved";
}

} // namespace
