// The program in a hostile application folder, driven through its real windows: a folder nothing
// can be written to, a full disk, a records file another process holds locked, and pictures that
// are folders, endless devices or pipes. Wherever a save fails the user is told in Chinese, naming
// the file; the tables keep their rows; the files on disk stay the old ones, whole; nothing hangs.
//
// The hostile conditions are made the first way this machine allows. The whole test program runs
// in a mount namespace of its own (entered before main, while it has one thread), so a read-only
// bind mount or a small tmpfs vanishes with the process however it ends. Where no namespace can be
// had, a folder is made read-only by its permissions (binding for a user other than root, or for
// root acting as "nobody"), and a disk is "full" through a file-size limit. Set
// TOLVANE_HOSTILE_NO_MOUNT=1 to try those fallbacks on a machine that allows namespaces.
#include "bankgen.h"
#include "programrun.h"
#include "ui/dialogs.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "exam/records.h"
#include "range/rangewindow.h"
#include "startup/signinwindow.h"
#include "startup/startup.h"

#include "core/gridtable.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_HOSTILE_SANITIZED 1
#endif
#endif

namespace {

using platform::testing::shownMessages;

// ---- The test program's own mount namespace ---------------------------------------------------

enum class Namespace { None, Mount, UserAndMount };

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Root enters a mount namespace; another user a user namespace with one, where it is root over
// its own files. Mounts must not reach the rest of the machine: without private propagation no
// mount is made at all.
Namespace enterOwnMountNamespace()
{
    if (!qEnvironmentVariableIsEmpty("TOLVANE_HOSTILE_NO_MOUNT"))
        return Namespace::None;
    if (::unshare(CLONE_NEWNS) == 0)
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? Namespace::Mount : Namespace::None;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return Namespace::None;
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
        || !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return Namespace::None;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? Namespace::UserAndMount : Namespace::None;
}

const Namespace g_namespace = enterOwnMountNamespace();

bool mountingAllowed()
{
    return g_namespace != Namespace::None;
}

QString namespaceName()
{
    return g_namespace == Namespace::Mount ? QStringLiteral("mount namespace") : QStringLiteral("user and mount namespace");
}

// ---- A hang ends the run with the test's name instead of holding it -------------------------------

char g_watchedTest[256];

void onHang(int)
{
    static const char lead[] = "\n*** hung in ";
    (void)!::write(2, lead, sizeof lead - 1);
    (void)!::write(2, g_watchedTest, ::strlen(g_watchedTest));
    (void)!::write(2, "\n", 1);
    ::_exit(3);
}

struct Watchdog {
    explicit Watchdog(unsigned seconds)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::snprintf(g_watchedTest, sizeof g_watchedTest, "%s.%s", info->test_suite_name(), info->name());
        ::signal(SIGALRM, onHang);
        ::alarm(seconds);
    }
    ~Watchdog() { ::alarm(0); }
};

// ---- Hostile conditions ----------------------------------------------------------------------------

// True when a file of 4 KiB can be written into folder.
bool canWriteInto(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.probe"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string block(4096, 'x');
    const bool wrote = ::write(fd, block.data(), block.size()) == ssize_t(block.size());
    ::close(fd);
    ::unlink(path.constData());
    return wrote;
}

// The flags a remount must keep: in a user namespace the kernel refuses to drop them.
unsigned long lockedMountFlags(const QByteArray& path)
{
    struct statvfs s {};
    if (::statvfs(path.constData(), &s) != 0)
        return 0;
    unsigned long flags = 0;
    const std::pair<unsigned long, unsigned long> map[] = {{ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV},
                                                           {ST_NOEXEC, MS_NOEXEC}, {ST_NOATIME, MS_NOATIME},
                                                           {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [st, ms] : map)
        if (s.f_flag & st)
            flags |= ms;
    return flags;
}

void setModes(const QString& folder, mode_t dirs, mode_t files)
{
    ::chmod(QFile::encodeName(folder).constData(), dirs);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink())
            ::chmod(QFile::encodeName(info.filePath()).constData(), info.isDir() ? dirs : files);
    }
}

// Makes folder read-only the first way this machine allows: a read-only bind mount, permissions,
// or permissions with the process acting as "nobody". Undone when it goes.
class ReadOnlyFolder {
public:
    // outer: the folder holding folder, opened to others for the "nobody" way.
    ReadOnlyFolder(const QString& folder, const QString& outer)
        : m_folder(folder)
        , m_outer(outer)
    {
        const QByteArray path = QFile::encodeName(folder);
        if (mountingAllowed()) {
            if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0) {
                m_mounted = true;
                if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | lockedMountFlags(path),
                            nullptr)
                        == 0
                    && !canWriteInto(folder)) {
                    m_how = QStringLiteral("read-only bind mount in a ") + namespaceName();
                    return;
                }
                m_why += QStringLiteral("read-only remount: %1; ").arg(QString::fromLocal8Bit(::strerror(errno)));
                ::umount2(path.constData(), MNT_DETACH);
                m_mounted = false;
            } else {
                m_why += QStringLiteral("bind mount: %1; ").arg(QString::fromLocal8Bit(::strerror(errno)));
            }
        } else {
            m_why += QStringLiteral("no mount namespace; ");
        }
        setModes(folder, 0555, 0444);
        m_modesSet = true;
        if (!canWriteInto(folder)) {
            m_how = QStringLiteral("permissions");
            return;
        }
        m_why += QStringLiteral("permissions do not bind this user; ");
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() == 0 && nobody) {
            ::chmod(QFile::encodeName(outer).constData(), 0755);
            m_gid = ::getegid();
            if (::setegid(nobody->pw_gid) == 0 && ::seteuid(nobody->pw_uid) == 0) {
                m_actingAsNobody = true;
                if (!canWriteInto(folder)) {
                    m_how = QStringLiteral("permissions, acting as the user nobody");
                    return;
                }
            }
            m_why += QStringLiteral("acting as nobody did not bind either");
        }
        undo();
    }
    ~ReadOnlyFolder() { undo(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool engaged() const { return !m_how.isEmpty(); }
    QString how() const { return m_how; }
    QString whyNot() const { return m_why; }

private:
    void undo()
    {
        if (m_actingAsNobody) {
            (void)!::seteuid(0);
            (void)!::setegid(m_gid);
            m_actingAsNobody = false;
        }
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
            m_mounted = false;
        }
        if (m_modesSet) {
            setModes(m_folder, 0755, 0644);
            ::chmod(QFile::encodeName(m_outer).constData(), 0700);
            m_modesSet = false;
        }
    }

    QString m_folder;
    QString m_outer;
    QString m_how;
    QString m_why;
    bool m_mounted = false;
    bool m_modesSet = false;
    bool m_actingAsNobody = false;
    gid_t m_gid = 0;
};

// A disk with no room left: a small tmpfs mounted on folder before the application folder is made
// in it, then filled to the last block. Without mounting, a file-size limit (with SIGXFSZ ignored,
// so a write fails instead of killing the process) stands in.
class FullDisk {
public:
    explicit FullDisk(const QString& folder)
        : m_folder(folder)
        , m_filler(QFile::encodeName(folder + QStringLiteral("/filler")))
    {
        if (!mountingAllowed()) {
            m_why = QStringLiteral("no mount namespace; ");
            return;
        }
        if (::mount("tolvane-full", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m")
            == 0)
            m_mounted = true;
        else
            m_why = QStringLiteral("tmpfs: %1; ").arg(QString::fromLocal8Bit(::strerror(errno)));
    }
    ~FullDisk()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            ::signal(SIGXFSZ, m_oldHandler);
        }
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Once the application folder is in place: not one block more.
    bool fill()
    {
        m_how.clear();
        if (m_mounted) {
            const int fd = ::open(m_filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            const std::string chunk(1 << 16, '\0');
            for (size_t size = chunk.size(); fd >= 0 && size > 0; size /= 2)
                while (::write(fd, chunk.data(), size) == ssize_t(size)) {
                }
            if (fd >= 0)
                ::close(fd);
            if (!canWriteInto(m_folder)) {
                m_how = QStringLiteral("8 MiB tmpfs in a ") + namespaceName() + QStringLiteral(", filled");
                return true;
            }
            m_why += QStringLiteral("the filled tmpfs still took a block; ");
            empty();
        }
        if (!m_limited) {
            ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            m_limited = true;
        }
        rlimit small = m_oldLimit;
        small.rlim_cur = 16;
        if (::setrlimit(RLIMIT_FSIZE, &small) == 0 && !canWriteInto(m_folder)) {
            m_how = QStringLiteral("file-size limit of %1 bytes").arg(small.rlim_cur);
            return true;
        }
        m_why += QStringLiteral("file-size limit did not bind");
        return false;
    }
    // Room again.
    void empty()
    {
        if (m_mounted)
            ::truncate(m_filler.constData(), 0);
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
    }

    QString how() const { return m_how; }
    QString whyNot() const { return m_why; }

private:
    QString m_folder;
    QByteArray m_filler;
    QString m_how;
    QString m_why;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit {};
    sighandler_t m_oldHandler = SIG_DFL;
};

// Another process that holds the file open with an exclusive flock and a POSIX write lock over all
// of it, until this object goes (or this process ends).
class LockHolder {
public:
    explicit LockHolder(const QString& file)
    {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        const QByteArray path = QFile::encodeName(file);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe after a fork in a process with threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_SETLK, &whole) == 0;
            (void)!::write(ready[1], locked ? "1" : "0", 1);
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char c = '0';
        m_locked = m_pid > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// An address-space ceiling of 1 GiB above what the process has: reading an endless file fails for
// want of memory instead of taking the machine's. Not under AddressSanitizer, which reserves far
// more address space than it uses.
class MemoryCeiling {
public:
    MemoryCeiling()
    {
#ifndef TOLVANE_HOSTILE_SANITIZED
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        if (pages <= 0 || ::getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        rlimit ceiling = m_old;
        ceiling.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        m_set = ::setrlimit(RLIMIT_AS, &ceiling) == 0;
#endif
    }
    ~MemoryCeiling()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_old);
    }
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

private:
    rlimit m_old {};
    bool m_set = false;
};

// ---- Files ---------------------------------------------------------------------------------------

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file of the application folder but the pictures, the filler and the store helper's empty
// lock files (made once beside each file it writes, and kept), by relative path.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        const bool lock = it.fileName().startsWith(u'.') && it.fileName().endsWith(QStringLiteral(".lock"))
            && it.fileInfo().size() == 0;
        if (!relative.startsWith(QStringLiteral("picdata/")) && relative != QStringLiteral("filler") && !lock)
            files.insert(relative, fileBytes(path));
    }
    return files;
}

// Two records, as the program writes them.
QByteArray twoRecords()
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    exam::appendRecord(table, {QStringLiteral("2006-3-1 9:00:00"), QStringLiteral("110101199001010011"),
                               QStringLiteral("张三"), QStringLiteral("C1车型"), QStringLiteral("90%"),
                               QStringLiteral("90"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:30:0")});
    exam::appendRecord(table, {QStringLiteral("2006-3-2 10:00:00"), QStringLiteral("110101199202020022"),
                               QStringLiteral("王五"), QStringLiteral("A1车型"), QStringLiteral("85%"),
                               QStringLiteral("85"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:40:0")});
    return exam::recordsFileBytes(table);
}

// The first 60 questions selected.
QByteArray sixtySelected()
{
    core::LineWriter out;
    for (int i = 1; i <= 1102; ++i)
        out.addLine(QStringLiteral("T%1,,%2").arg(i).arg(i <= 60 ? core::kSelectMark : QString()));
    return out.bytes();
}

// The document windows the Word export opened.
QList<QWidget*> documentWindows()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("DocumentWindow") && w->isVisible())
            found.append(w);
    return found;
}

// ---- The fixture: whole runs of the program in one application folder --------------------------

class HostileFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::testing::reset();
        platform::testing::setScripted(true);
        platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(9, 0, 0)));
        ASSERT_TRUE(m_base.isValid());
        ASSERT_TRUE(QDir(m_base.path()).mkdir(QStringLiteral("app")));
        platform::testing::setAppFolder(folder());
    }
    void TearDown() override
    {
        for (QWidget* window : documentWindows())
            window->close();
        m_run.stop();
        platform::testing::reset();
        platform::testing::setScripted(true);
    }

    QString outer() const { return m_base.path(); }
    QString folder() const { return m_base.filePath(QStringLiteral("app")); }
    QString path(const QString& relative) const { return folder() + u'/' + relative; }
    QString recordsPath() const { return path(QStringLiteral("docdata/Tolvane考试记录.dat")); }
    QString rangePath() const { return path(QStringLiteral("docdata/Tolvane考试范围设置.dat")); }
    QString adminCodePath() const { return path(QStringLiteral("Tolvane考试系统.dat")); }

    // The bank, its pictures, the Word templates, two records and a range of 60 questions; no
    // administrator code yet.
    void makeFolder()
    {
        ASSERT_TRUE(testsupport::makeAppFolder(folder()));
        for (const char* name : {"Tolvane考试题模板.doc", "Tolvane考试答题卡.doc"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_TEMPLATE_DIR "/") + QString::fromUtf8(name),
                                    path(QStringLiteral("docdata/") + QString::fromUtf8(name))));
        ASSERT_TRUE(writeFile(recordsPath(), twoRecords()));
        ASSERT_TRUE(writeFile(rangePath(), sixtySelected()));
    }

    startup::SignInWindow& start() { return m_run.start(); }
    // The clock's timer is stopped: the tests move the clock themselves.
    exam::MainWindow& signIn(startup::SignInWindow& f)
    {
        exam::MainWindow& w = m_run.signIn(f);
        w.clockTimer()->stop();
        return w;
    }
    exam::MainWindow& signInAs(core::OperatingMode mode)
    {
        startup::SignInWindow& f = start();
        if (mode == core::OperatingMode::Administration) {
            f.administrationOption()->setChecked(true);
            f.adminCodeBox()->setText(QStringLiteral("boss"));
        } else if (mode == core::OperatingMode::Exam) {
            f.examOption()->setChecked(true);
        }
        return signIn(f);
    }
    exam::MainWindow& form1() const { return m_run.form1(); }
    range::RangeWindow& form2() const { return m_run.form2(); }
    // Keys typed while the answer sheet has the focus.
    void keys(const QString& typed)
    {
        form1().answerSheet()->setFocus();
        for (QChar c : typed)
            QTest::keyClick(form1().answerSheet(), c.toLatin1());
    }
    // Question 1 answered, then handed in.
    void answerAndHandIn()
    {
        keys(form1().paperTable()->textMatrix(1, core::QAnswer).toLower());
        platform::testing::advanceFakeClock(65);
        form1().tick();
        platform::testing::pushAnswer(QMessageBox::Yes);
        keys(QStringLiteral("e"));
    }

    // Every save a user can make, each refused by the folder: the user is told, naming the file;
    // the tables keep their rows; the files on disk stay as they were.
    void saveEverythingAndExpectRefusals();

    testsupport::ProgramRun m_run;

private:
    QTemporaryDir m_base;
};

// Says, in the run's output and its XML report, which way made the condition.
void announce(const char* condition, const QString& how)
{
    ::testing::Test::RecordProperty(condition, how.toStdString());
    std::printf("[   WAY    ] %s by %s\n", condition, qPrintable(how));
}

// The message the user was just shown tells of this file.
void expectToldOf(const QString& lead, const QString& file)
{
    ASSERT_FALSE(shownMessages().isEmpty()) << "no message at all";
    const QString text = shownMessages().last().text;
    EXPECT_TRUE(text.contains(lead)) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
}

void HostileFolderTest::saveEverythingAndExpectRefusals()
{
    const QMap<QString, QByteArray> before = snapshot(folder());

    // The administrator's first sign-in creates a code: it cannot be stored, but holds for this run.
    exam::MainWindow& w = signInAs(core::OperatingMode::Administration);
    expectToldOf(QStringLiteral("管理员代码未能保存"), adminCodePath());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tolvane考试系统 管理模式"));
    ASSERT_EQ(w.recordsTable()->rows(), 3) << "the two records were read";

    const QString csv = path(QStringLiteral("考试记录导出.csv"));
    const QString doc = path(QStringLiteral("试卷导出一.doc"));
    struct Save {
        const char* name;
        std::function<void()> act;
        QString lead; // what the message says
        QString file; // the file it names
    };
    const Save saves[] = {
        {"range OK",
         [&] {
             keys(QStringLiteral("f"));
             range::RangeWindow& r = form2();
             r.selectNone();
             for (int row : {3, 5, 8}) {
                 r.dctk()->setRow(row);
                 QTest::keyClick(r.dctk(), Qt::Key_Space);
             }
             QTest::mouseClick(r.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
         },
         QStringLiteral("无法保存考试范围设置文件"), rangePath()},
        {"records view closed after a deletion",
         [&] {
             keys(QStringLiteral("v"));
             w.recordsTable()->setRow(1);
             w.recordsPopup()->findChild<QAction*>(QStringLiteral("mnu_delcur"))->trigger();
             keys(QStringLiteral("v"));
         },
         QStringLiteral("考试记录无法保存到文件"), recordsPath()},
        {"records exported",
         [&] {
             platform::testing::pushSaveFileName(csv);
             w.recordsPopup()->findChild<QAction*>(QStringLiteral("mnu_output"))->trigger();
         },
         QStringLiteral("记录未能导出"), csv},
        {"paper exported to Word",
         [&] {
             platform::testing::pushSaveFileName(doc);
             keys(QStringLiteral("o"));
         },
         QStringLiteral("试题导出失败"), doc},
    };
    for (const Save& s : saves) {
        SCOPED_TRACE(s.name);
        platform::testing::clearShownMessages();
        s.act();
        expectToldOf(s.lead, s.file);
    }
    // The range holds for this run, and the table stays as the user left it.
    EXPECT_EQ(form2().selectedCount(), 3);
    EXPECT_EQ(w.paperTable()->rows(), 4);
    EXPECT_EQ(w.recordsTable()->rows(), 2);
    EXPECT_FALSE(w.exportRunning());
    EXPECT_FALSE(w.paperExportRunning());

    // A candidate's hand-in in exam mode: the record is kept in the table though not on disk. (Exam
    // mode holds no other records.)
    exam::MainWindow& e = signInAs(core::OperatingMode::Exam);
    ASSERT_EQ(e.windowTitle(), QStringLiteral("Tolvane考试系统 考试模式"));
    platform::testing::clearShownMessages();
    answerAndHandIn();
    expectToldOf(QStringLiteral("考试记录无法保存到文件"), recordsPath());
    EXPECT_EQ(e.recordsTable()->rows(), 2);
    EXPECT_EQ(e.recordsTable()->textMatrix(1, 9), QStringLiteral("0:1:5"));

    // Not a byte changed, nothing left behind (no temporary file, no half export).
    const QMap<QString, QByteArray> after = snapshot(folder());
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before) << "a file changed";
}

TEST_F(HostileFolderTest, ReadOnlyFolderRefusesEverySaveAndTellsTheUser)
{
    Watchdog watchdog(120);
    makeFolder();
    ReadOnlyFolder readOnly(folder(), outer());
    if (!readOnly.engaged())
        GTEST_SKIP() << "no way to make a folder read-only here: " << readOnly.whyNot().toStdString();
    announce("read-only", readOnly.how());
    saveEverythingAndExpectRefusals();
}

TEST_F(HostileFolderTest, FullDiskRefusesEverySaveAndTellsTheUser)
{
    Watchdog watchdog(120);
    FullDisk disk(folder());
    makeFolder();
    if (!disk.fill())
        GTEST_SKIP() << "no way to fill a disk here: " << disk.whyNot().toStdString();
    announce("full", disk.how());
    saveEverythingAndExpectRefusals();
}

// The Word export onto a full disk: the paper it cannot save leaves the older paper of that name
// whole, and the user is told; with room again it goes through, and then a PDF of it that does not
// fit is refused with a message too.
TEST_F(HostileFolderTest, WordExportOntoAFullDiskKeepsTheOlderFileWhole)
{
    Watchdog watchdog(120);
    FullDisk disk(folder());
    makeFolder();
    const QString paper = path(QStringLiteral("试卷导出.doc"));
    const QByteArray older = "an older paper";
    ASSERT_TRUE(writeFile(paper, older));
    exam::MainWindow& w = signInAs(core::OperatingMode::Study);
    if (!disk.fill())
        GTEST_SKIP() << "no way to fill a disk here: " << disk.whyNot().toStdString();
    announce("full", disk.how());

    platform::testing::clearShownMessages();
    platform::testing::pushSaveFileName(paper);
    keys(QStringLiteral("o")); // over the older paper: yes
    ASSERT_EQ(shownMessages().size(), 2) << "nothing asked about the answers: " << shownMessages().last().text.toStdString();
    expectToldOf(QStringLiteral("试题导出失败"), paper);
    EXPECT_EQ(fileBytes(paper), older);
    EXPECT_TRUE(documentWindows().isEmpty());
    EXPECT_FALSE(w.exportRunning());

    disk.empty();
    platform::testing::pushSaveFileName(paper);
    keys(QStringLiteral("o"));
    const QList<QWidget*> shown = documentWindows();
    ASSERT_EQ(shown.size(), 2) << "the paper and the answers";

    ASSERT_TRUE(disk.fill());
    const QString pdf = path(QStringLiteral("试卷导出.pdf"));
    platform::testing::clearShownMessages();
    platform::testing::pushSaveFileName(pdf);
    QTest::mouseClick(shown.first()->findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    expectToldOf(QStringLiteral("无法写入PDF文件"), pdf);
    EXPECT_FALSE(QFile::exists(pdf));
}

// Locks on Linux are advisory: another process holding the records file itself locked does not stop
// a hand-in (the store helper locks a lock file beside it), and no record is lost.
TEST_F(HostileFolderTest, RecordsLockedByAnotherProcessAreReadAndWritten)
{
    Watchdog watchdog(120);
    makeFolder();
    const QByteArray old = fileBytes(recordsPath());
    LockHolder holder(recordsPath());
    ASSERT_TRUE(holder.locked()) << "the other process could not lock the records file";
    {
        // The locks stand against this process too.
        const int fd = ::open(QFile::encodeName(recordsPath()).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_GETLK, &probe), 0);
        EXPECT_EQ(probe.l_pid, holder.pid());
        ::close(fd);
    }

    exam::MainWindow& w = signInAs(core::OperatingMode::Exam);
    platform::testing::clearShownMessages();
    answerAndHandIn();
    ASSERT_EQ(shownMessages().size(), 1) << shownMessages().last().text.toStdString();
    EXPECT_EQ(w.recordsTable()->rows(), 2);
    const QByteArray now = fileBytes(recordsPath());
    EXPECT_TRUE(now.startsWith(old)) << "the old records stay as they were";
    EXPECT_EQ(now.count("\r\n"), 4);
    EXPECT_TRUE(now.endsWith("\"0:1:5\"\r\n"));
}

// ---- Pictures that are no files ------------------------------------------------------------------

enum class Hostile { Folder, EndlessDevice, Pipe };

const char* hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Folder:
        return "a folder";
    case Hostile::EndlessDevice:
        return "a link to /dev/zero";
    case Hostile::Pipe:
        return "a link to a FIFO";
    }
    return "";
}

// Puts kind where the picture file was.
bool makeHostile(const QString& picture, Hostile kind, const QString& fifo)
{
    QFileInfo info(picture);
    if (info.isSymLink() || info.isFile())
        QFile::remove(picture);
    else if (info.isDir())
        QDir(picture).removeRecursively();
    switch (kind) {
    case Hostile::Folder:
        return QDir().mkpath(picture + QStringLiteral("/inner"));
    case Hostile::EndlessDevice:
        return QFile::link(QStringLiteral("/dev/zero"), picture);
    case Hostile::Pipe:
        return QFile::link(fifo, picture);
    }
    return false;
}

class HostilePictures : public HostileFolderTest {
protected:
    void SetUp() override
    {
        HostileFolderTest::SetUp();
        makeFolder();
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo()).constData(), 0644), 0);
    }
    QString fifo() const { return outer() + QStringLiteral("/fifo"); }
    QString picture(const char* name) const { return path(QStringLiteral("picdata/") + QLatin1String(name)); }

    MemoryCeiling m_ceiling;
};

// The paper holds pictures p2, p3, p4 and p1 at questions 10, 20, 30 and 40 of the first paper.
TEST_F(HostilePictures, QuestionsShowWithoutThemAsTheSheetIsWalked)
{
    Watchdog watchdog(120);
    ASSERT_TRUE(makeHostile(picture("p2.png"), Hostile::Folder, fifo()));
    ASSERT_TRUE(makeHostile(picture("p3.png"), Hostile::EndlessDevice, fifo()));
    ASSERT_TRUE(makeHostile(picture("p4.png"), Hostile::Pipe, fifo()));

    exam::MainWindow& w = signInAs(core::OperatingMode::Study);
    QLabel* pic = w.findChild<QLabel*>(QStringLiteral("Pic2"));
    ASSERT_TRUE(pic);
    int shown = 0;
    int withoutPicture = 0;
    for (int q = 1; q <= 40; ++q) {
        const int current = (w.answerSheet()->row() - 1) * 10 + w.answerSheet()->col() + 1;
        ASSERT_EQ(current, q);
        const QString name = w.paperTable()->textMatrix(q, core::QPicture);
        if (name == QStringLiteral("p1.png")) {
            EXPECT_TRUE(pic->isVisible()) << "question " << q << ": a plain picture is shown";
            ++shown;
        } else if (!name.isEmpty()) {
            EXPECT_FALSE(pic->isVisible()) << "question " << q << " (" << name.toStdString() << ")";
            ++withoutPicture;
        }
        EXPECT_TRUE(w.displayText().contains(QStringLiteral("第%1题").arg(q))) << "question " << q << " is on display";
        keys(QStringLiteral("d"));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(withoutPicture, 3);
}

// The Word export stops at such a picture with a message naming it.
TEST_F(HostilePictures, WordExportStopsAtThemAndNamesThePicture)
{
    Watchdog watchdog(120);
    exam::MainWindow& w = signInAs(core::OperatingMode::Study);
    for (Hostile kind : {Hostile::Folder, Hostile::EndlessDevice, Hostile::Pipe}) {
        SCOPED_TRACE(hostileName(kind));
        ASSERT_TRUE(makeHostile(picture("p2.png"), kind, fifo())); // question 10, the first picture
        platform::testing::clearShownMessages();
        platform::testing::pushSaveFileName(path(QStringLiteral("试卷导出%1.doc").arg(int(kind))));
        keys(QStringLiteral("o"));
        expectToldOf(QStringLiteral("试题导出失败"), picture("p2.png"));
        EXPECT_TRUE(shownMessages().last().text.contains(QStringLiteral("无法读取图片文件")))
            << shownMessages().last().text.toStdString();
        EXPECT_FALSE(w.exportRunning());
        EXPECT_FALSE(w.paperExportRunning());
    }
}

} // namespace
