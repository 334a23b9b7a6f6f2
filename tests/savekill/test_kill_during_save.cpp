// The program killed (SIGKILL) while it saves: the range settings at 确定, the records when their
// view closes, the records at an exam-mode hand-in, a new administrator code, and the Word export.
// Each kind starts from an older file of its own and is killed at random moments and at fixed
// points inside a file write (the new file just made, half written, written but not yet renamed
// into place). After every kill each file is the old one or a new one, whole, and the program
// starts on it again. The saves run in savekill_driver, the program's own start-up and windows
// driven by their controls, in a process group of its own with the store helper that writes most of
// the files: a kill takes both, as a power cut would, and a fixed point in a helper's write kills
// the helper and the program together. TOLVANE_KILL_SEED repeats a run's plan: the
// same points in the same writes, the same moments as shares of the measured save time.
#include "appfolder.h"
#include "core/gridtable.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "exam/records.h"
#include "export/exportrules.h"
#include "packagereader.h"
#include "range/rangesettings.h"
#include "startup/admincode.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

// Runs at random moments, for each kind.
const int kKillsPerKind = qEnvironmentVariableIsSet("TOLVANE_KILLS") ? qEnvironmentVariableIntValue("TOLVANE_KILLS") : 50;

using core::testing::WritePoint;

using posixfile::writePointName;

// How one run is killed: inside its n-th file write at a point, or at a moment drawn as a share of
// the kind's window.
struct KillPlan {
    std::optional<WritePoint> point;
    int write = 0;
    double share = 0;
};

std::string describe(const KillPlan& plan, int windowMs)
{
    if (plan.point)
        return std::string("killed at ") + writePointName(*plan.point) + " of write " + std::to_string(plan.write);
    return "killed " + std::to_string(int(plan.share * windowMs)) + " ms after ready";
}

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

// True while a process of the group pgid is alive (a zombie is dead: its parent may never reap it).
bool groupAlive(pid_t pgid)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool alive = false;
    while (dirent* e = ::readdir(proc)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(e->d_name)));
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...: the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toInt() == pgid) {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

// One run of the driver, in a process group of its own with the store helper it starts.
class Driver {
public:
    Driver(const QString& folder, const char* kind, int count = 0, const QStringList& more = {})
    {
        m_process.setProgram(QStringLiteral(TOLVANE_SAVEKILL_DRIVER));
        m_process.setArguments(QStringList{folder, QString::fromLatin1(kind), QString::number(count)} + more);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_clock.start();
        m_process.start();
        m_group = pid_t(m_process.processId());
    }
    ~Driver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(-m_group, SIGKILL);
            m_process.waitForFinished(5000);
        }
        waitForGroup();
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
    // Lets it run for ms, then SIGKILL to the program and any helper it runs, as a power cut
    // would, and waits until all of them are gone. True when it was still running when killed.
    bool killAfter(int ms)
    {
        if (m_process.waitForFinished(ms))
            return false;
        ::kill(-m_group, SIGKILL);
        m_process.waitForFinished(10000);
        waitForGroup();
        return true;
    }
    // True when it ended by SIGKILL within the time, its helper with it.
    bool killedItself(int timeoutMs = 10000)
    {
        const bool killed = m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::CrashExit
            && m_process.exitCode() == SIGKILL;
        waitForGroup();
        return killed;
    }
    bool finishedCleanly(int timeoutMs = 60000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // What it printed, its warnings included.
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    void waitForGroup()
    {
        for (int i = 0; i < 1000 && m_group > 0 && groupAlive(m_group); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    QProcess m_process;
    pid_t m_group = 0;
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
        // Each kind draws its own plan from the seed, the same whether it runs alone or with the
        // others.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::seed_seq sequence{m_seed, unsigned(std::hash<std::string>{}(name))};
        m_random.seed(sequence);
        RecordProperty("seed", int(m_seed));
        std::printf("seed %u (TOLVANE_KILL_SEED=%u repeats this run)\n", m_seed, m_seed);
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
    // folder (scratch() afterwards). With tries, the middle one of that many measurements: one run
    // slowed or sped by the machine's other work does not set the window alone.
    qint64 timeToSave(const char* kind, int count = 1, int tries = 1)
    {
        std::vector<qint64> times;
        for (int t = 0; t < tries; ++t) {
            Driver d(scratchCopy(), kind, count);
            EXPECT_TRUE(d.waitFor("ready")) << d.output().constData();
            const qint64 ready = d.elapsedMs();
            EXPECT_TRUE(d.finishedCleanly()) << d.output().constData();
            times.push_back(std::max<qint64>(1, (d.elapsedMs() - ready) / count));
        }
        std::nth_element(times.begin(), times.begin() + tries / 2, times.end());
        return times[size_t(tries / 2)];
    }
    QString scratch() const { return m_scratch->filePath(QStringLiteral("app")); }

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

    // The runs of a kind: kKillsPerKind at random moments, and one at each point inside each of
    // the kind's first file writes, in an order drawn from the seed. Nothing timed goes into the
    // draw, so the seed alone decides it.
    std::vector<KillPlan> plan(int writes)
    {
        std::vector<KillPlan> runs;
        std::uniform_real_distribution<double> share(0.0, 1.0);
        for (int i = 0; i < kKillsPerKind; ++i)
            runs.push_back({std::nullopt, 0, share(m_random)});
        for (int n = 1; n <= writes; ++n) {
            for (WritePoint p : {WritePoint::Opened, WritePoint::PartWritten, WritePoint::BeforeRename})
                runs.push_back({p, n, 0});
        }
        std::shuffle(runs.begin(), runs.end(), m_random);
        return runs;
    }

    // Kills repeated runs of kind, checking the files after each.
    //   ready: the line after which the kill moment is counted
    //   window: a random moment is drawn from [0, window) ms after that
    //   writes: how many file writes, counted from ready, get the fixed points (a run killed at a
    //           point must reach its write)
    //   check: the files after a kill (true when they are one whole version)
    //   after: called after each run (to put the old file back, say)
    void killRepeatedly(const char* kind, const QByteArray& ready, int windowMs, int writes,
                        const std::function<void()>& check, const std::function<void()>& after = {})
    {
        const std::vector<KillPlan> runs = plan(writes);
        std::string order;
        for (const KillPlan& run : runs) {
            char share[16];
            std::snprintf(share, sizeof share, " %.3f", run.share);
            order += run.point ? std::string(" ") + writePointName(*run.point) + "@" + std::to_string(run.write) : share;
        }
        std::printf("%s plan (a point in a write, or a share of the window):%s\n", kind, order.c_str());
        int killed = 0;
        int atPoints = 0;
        int saved = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            const KillPlan& run = runs[i];
            SCOPED_TRACE(::testing::Message() << kind << " run " << i << ", " << describe(run, windowMs));
            QStringList more;
            const QString log = m_scratch->filePath(QStringLiteral("kill-log"));
            QFile::remove(log);
            if (run.point)
                more << QStringLiteral("--kill-at=%1:%2").arg(QLatin1String(writePointName(*run.point))).arg(run.write)
                     << QStringLiteral("--kill-log=") + log;
            Driver d(folder(), kind, 0, more);
            ASSERT_TRUE(d.waitFor(ready)) << "the program did not start on the files the last kill left:\n"
                                          << d.output().constData();
            if (run.point) {
                const QByteArray line = QByteArray("killed at ") + writePointName(*run.point) + " of write "
                    + QByteArray::number(run.write);
                // Well past the time the writes take: a run that never gets there has not saved.
                ASSERT_TRUE(d.killedItself(60000 + 4 * windowMs) && bytesOf(log).contains(line + '\n'))
                    << "the save never reached that point:\n"
                    << d.output().constData() << bytesOf(log).constData();
                ++atPoints;
            } else if (d.killAfter(int(run.share * windowMs))) {
                ++killed;
            }
            if (d.output().contains("\nsaved 1\n"))
                ++saved;
            check();
            if (::testing::Test::HasFatalFailure())
                return;
            if (after)
                after();
        }
        std::printf("%s: %d runs at random moments in %d ms (%d killed while running), %d killed at points inside "
                    "its writes, %d finished a save first; %d unfinished save files left beside the real ones\n",
                    kind, kKillsPerKind, windowMs, killed, atPoints, saved, leftovers());
        m_killed = killed;
        m_saved = saved;
    }

    unsigned m_seed = 0;
    std::mt19937 m_random;
    std::optional<QTemporaryDir> m_scratch;
    int m_killed = 0;
    int m_saved = 0;
};

TEST_F(KillDuringSave, RangeSettingsAtOk)
{
    setAdminCode(QStringLiteral("boss"));
    const QString rangePath = docdata(QStringLiteral("Tolvane考试范围设置.dat"));
    // The older file, a selection the runs never save: every third question left out.
    core::QuestionBank bank;
    ASSERT_TRUE(core::loadQuestionBank(bank, nullptr).ok);
    range::selectEverything(bank);
    int selected = 0;
    for (int r = 1; r < bank.dctk().rows(); ++r) {
        if (r % 3 == 0)
            bank.dctk().setTextMatrix(r, core::QSelect, QString());
        else
            ++selected;
    }
    bank.setSelectedCount(selected);
    const QByteArray old = range::rangeSettingsBytes(bank);
    ASSERT_TRUE(writeBytes(rangePath, old));
    // The two versions the runs save in turn: every question, then only the choice questions.
    QByteArray all, choice;
    qint64 perSave = 0;
    for (int count : {1, 2}) {
        perSave = timeToSave("range", count);
        (count == 1 ? all : choice) = bytesOf(scratch() + rangePath.mid(folder().size()));
    }
    ASSERT_FALSE(all.isEmpty());
    ASSERT_NE(all, choice);
    ASSERT_NE(old, all);
    ASSERT_NE(old, choice);

    // The points go into both versions' saves.
    killRepeatedly("range", "ready", int(3 * perSave), 2, [&] {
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
    // The points go into the first save and into one after it in the same run.
    killRepeatedly("records", "ready", int(3 * perSave), 2, [&] {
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
    // The driver ends after its one save: the window decides how many runs it outlives.
    const qint64 save = timeToSave("handin", 1, 3);
    int handedIn = 0;
    killRepeatedly("handin", "ready", int(save * 3 / 2), 1, [&] {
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
    // The file as it comes before the first sign-in: the placeholder that stands for no code.
    const QByteArray none = core::encodeGb18030(startup::kAdminPlaceholder) + "\r\n";
    ASSERT_TRUE(writeBytes(path, none));
    // The driver ends after its one save: the window decides how many runs it outlives.
    const qint64 save = timeToSave("admincode", 1, 3);
    int created = 0;
    killRepeatedly(
        "admincode", "ready", int(save * 3 / 2), 1,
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
    // The older paper and answers: the ones that export made in the copy.
    const QString relative = paper.mid(folder().size());
    ASSERT_TRUE(QFile::copy(scratch() + relative, paper));
    ASSERT_TRUE(QFile::copy(scratch() + answers.mid(folder().size()), answers));
    // An export writes the paper, then the answers.
    killRepeatedly("export", "ready", int(5 * perExport / 2), 2, [&] {
        // Whole documents with every question, the older ones or new.
        const QByteArray now = bytesOf(paper);
        const exporttest::ReadPackage doc = exporttest::readPackageFile(paper);
        ASSERT_TRUE(doc.ok) << "the paper is not a whole document (" << now.size() << " bytes)";
        const QStringList texts = doc.texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(QLatin1String("100.")); }))
            << "the paper lacks its last question";
        EXPECT_TRUE(exporttest::readPackageFile(answers).ok) << "the answers are not a whole document";
        EXPECT_NE(bytesOf(answers), answerTemplate) << "the answers are the bare template";
    });
    EXPECT_GT(m_killed, kKillsPerKind / 3) << "too few runs were killed before they ended";
    EXPECT_GT(m_saved, 0) << "no export was ever saved";
}

} // namespace
