// The store helper as a school's installation has it: installed setgid to a group no person
// belongs to, beside a configuration naming a state folder only that group may enter (2770), and
// used by a student's account. The student can add a hand-in's record and sign in against the
// roster, and nothing else: not read the administrator code's hash, the roster or the records, not
// change a file, not set the administrator code. (With the group-writable folder of earlier
// versions, every student could do all of these.)
//
// The installation is made in a temporary folder: the helper chowned to root and a group number no
// group has, mode 2755; the student is a user number no account has, the helper run through
// `setpriv --reuid N --regid N --clear-groups`. This needs root; elsewhere the tests are skipped.
#include "storerun.h"

#include "appfolder.h"
#include "core/helperprocess.h"
#include "ui/dialogs.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "exam/records.h"
#include "programrun.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"
#include "startup/admincode.h"
#include "startup/signinwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_STORE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_STORE_SANITIZED 1
#endif
#endif

namespace {

using storetest::piece;
using storetest::recordRequest;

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

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

// A number no account or group of this machine has.
unsigned unusedId(unsigned from)
{
    for (unsigned id = from; id < from + 10000; ++id) {
        if (!::getpwuid(id) && !::getgrgid(id))
            return id;
    }
    return 0;
}

class InstalledStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing the helper setgid needs root (chown to another group)";
#ifdef TOLVANE_STORE_SANITIZED
        // The leak checker stops a process's threads by tracing them, which the system refuses
        // in a setgid helper and an unreadable reader run by another user: every run would fail.
        GTEST_SKIP() << "the sanitizers' leak checker cannot run in a setgid process; the helper's code runs "
                        "under them unprivileged in test_store_records and test_store_concurrency";
#endif
        m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (m_setpriv.isEmpty())
            GTEST_SKIP() << "setpriv (util-linux) is not installed: no way to run the helper as another user";
        m_gid = unusedId(47000);
        m_student = unusedId(m_gid + 1);
        ASSERT_NE(m_gid, 0u);
        ASSERT_NE(m_student, 0u);
        ASSERT_TRUE(m_base.isValid());
        ASSERT_EQ(::chmod(name(m_base.path()).constData(), 0755), 0);
        ASSERT_TRUE(testsupport::makeAppFolder(app()));
        ASSERT_EQ(::chmod(name(app()).constData(), 0755), 0);
        for (const char* helper : {"tolvane-store", "tolvane-roster", "xlsread"}) {
            const QString to = app() + u'/' + QLatin1String(helper);
            ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_HELPER_FOLDER "/") + QLatin1String(helper), to)) << helper;
        }
        ASSERT_EQ(::chown(name(helper()).constData(), 0, m_gid), 0);
        ASSERT_EQ(::chmod(name(helper()).constData(), 02755), 0);
        // The roster reader runs as its caller but cannot be read (nor traced) by it.
        for (const char* reader : {"tolvane-roster", "xlsread"})
            ASSERT_EQ(::chmod(name(app() + u'/' + QLatin1String(reader)).constData(), 0711), 0);
        ASSERT_TRUE(QDir().mkdir(state()));
        ASSERT_EQ(::chown(name(state()).constData(), 0, m_gid), 0);
        ASSERT_EQ(::chmod(name(state()).constData(), 02770), 0);
        ASSERT_TRUE(writeBytes(conf(), name(state()) + "\n"));
        ASSERT_EQ(::chmod(name(conf()).constData(), 0644), 0);
    }

    QString app() const { return m_base.filePath(QStringLiteral("app")); }
    QString state() const { return m_base.filePath(QStringLiteral("state")); }
    QString conf() const { return app() + QStringLiteral("/tolvane-store.conf"); }
    QString helper() const { return app() + QStringLiteral("/tolvane-store"); }
    QString codeFile() const { return state() + QStringLiteral("/Tolvane考试系统.dat"); }
    QString recordsFile() const { return state() + QStringLiteral("/Tolvane考试记录.dat"); }
    QString rangeFile() const { return state() + QStringLiteral("/Tolvane考试范围设置.dat"); }
    QString rosterFile() const { return state() + QStringLiteral("/Tolvane备考档案.XLS"); }

    QStringList asStudentArgs() const
    {
        return {QStringLiteral("--reuid=%1").arg(m_student), QStringLiteral("--regid=%1").arg(m_student),
                QStringLiteral("--clear-groups")};
    }
    // The helper run by the student (extra: arguments after the operation).
    storetest::Answer student(const QString& op, const QByteArray& request = {}, const QStringList& extra = {}) const
    {
        const core::HelperRun run =
            core::runHelper(m_setpriv, asStudentArgs() << helper() << op << extra, request, 60000, qsizetype(1) << 30);
        return storetest::parseAnswer(run.output, run.endedWell);
    }
    // The helper run by root (sudo tolvane-admin-code, the package's maintainer scripts).
    storetest::Answer root(const QString& op, const QByteArray& request = {}) const
    {
        return storetest::runStore(op, QString(), request, helper());
    }
    // A shell command run by the student: true when it succeeded.
    bool studentShell(const QString& command) const
    {
        QProcess p;
        p.start(m_setpriv, asStudentArgs() << QStringLiteral("/bin/sh") << QStringLiteral("-c") << command);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // A roster put in place by root, as the README says: 0640 root:tolvane.
    void putRoster()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_STARTUP_DATA "/roster.xls"), rosterFile()));
        ASSERT_EQ(::chown(name(rosterFile()).constData(), 0, m_gid), 0);
        ASSERT_EQ(::chmod(name(rosterFile()).constData(), 0640), 0);
    }

    QString m_setpriv;
    unsigned m_gid = 0;
    unsigned m_student = 0;
    QTemporaryDir m_base;
};

TEST_F(InstalledStation, AStudentHandsInAndSignsInAndReadsNothing)
{
    ASSERT_TRUE(root(QStringLiteral("set-code"), piece('n', "boss")).done());
    putRoster();
    // A hand-in: the only thing a student's account may add.
    storetest::Answer a = student(QStringLiteral("add-record"), recordRequest(QStringLiteral("110101")));
    ASSERT_TRUE(a.done()) << a.raw.constData();
    struct stat st {};
    ASSERT_EQ(::stat(name(recordsFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, m_gid);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // The sign-in against the roster: the one row that matches, or none; never the list.
    a = student(QStringLiteral("roster-match"), piece('i', " 320102198512120000 ") + piece('a', "000789"));
    ASSERT_TRUE(a.done()) << a.raw.constData();
    EXPECT_TRUE(a.frame('M').contains("李四"));
    EXPECT_FALSE(a.raw.contains("张三"));
    a = student(QStringLiteral("roster-match"), piece('i', "320102198512120000") + piece('a', "000788"));
    ASSERT_TRUE(a.done());
    EXPECT_TRUE(a.has('N'));
    a = student(QStringLiteral("status"));
    ASSERT_TRUE(a.done());
    EXPECT_TRUE(a.frame('S').contains("p1:1"));
    EXPECT_TRUE(a.frame('S').contains("a3:set"));
    EXPECT_TRUE(a.frame('S').contains("R8:complete"));

    // No file of the state folder is readable by the student, directly or through the helper.
    for (const QString& file : {codeFile(), rosterFile(), recordsFile()})
        EXPECT_FALSE(studentShell(QStringLiteral("cat '%1' >/dev/null").arg(file))) << file.toStdString();
    EXPECT_FALSE(studentShell(QStringLiteral("ls '%1' >/dev/null").arg(state())));
    for (const QByteArray& code : {QByteArray(), QByteArray("wrong")}) {
        a = student(QStringLiteral("read-records"), code.isNull() ? QByteArray() : piece('c', code));
        EXPECT_FALSE(a.done());
        EXPECT_TRUE(a.denied()) << a.raw.constData();
        EXPECT_FALSE(a.raw.contains("110101"));
    }
    // The administrator (the code, typed on the same account) reads them.
    a = student(QStringLiteral("read-records"), piece('c', " boss "));
    ASSERT_TRUE(a.done()) << a.raw.constData();
    EXPECT_TRUE(a.frame('D').contains("110101"));

    // An installed helper takes no folder from its caller.
    a = student(QStringLiteral("status"), {}, {m_base.path()});
    EXPECT_FALSE(a.done());
}

TEST_F(InstalledStation, AStudentChangesNoFile)
{
    ASSERT_TRUE(root(QStringLiteral("set-code"), piece('n', "boss")).done());
    ASSERT_TRUE(student(QStringLiteral("add-record"), recordRequest(QStringLiteral("110101"))).done());
    ASSERT_TRUE(root(QStringLiteral("save-range"), piece('c', "boss") + piece('d', "T1,,1\r\n")).done());
    const QByteArray code = bytesOf(codeFile());
    const QByteArray records = bytesOf(recordsFile());
    const QByteArray range = bytesOf(rangeFile());

    // Directly: the folder cannot even be entered.
    for (const QString& command :
         {QStringLiteral("echo x >> '%1'").arg(recordsFile()), QStringLiteral("rm -f '%1'").arg(codeFile()),
          QStringLiteral("ln -s /etc/shadow '%1/a'").arg(state()), QStringLiteral("touch '%1/b'").arg(state()),
          QStringLiteral("mv '%1' '%1.old'").arg(rangeFile())})
        EXPECT_FALSE(studentShell(command)) << command.toStdString();

    // Through the helper, without the code.
    storetest::Answer a = student(QStringLiteral("delete-records"),
                                  piece('r', QByteArray()) /* any record */ + piece('c', "guess"));
    EXPECT_TRUE(a.denied()) << a.raw.constData();
    a = student(QStringLiteral("save-range"), piece('d', "T1,,\r\n"));
    EXPECT_TRUE(a.denied()) << a.raw.constData();
    a = student(QStringLiteral("set-code"), piece('n', "mine"));
    EXPECT_TRUE(a.denied()) << a.raw.constData();
    a = student(QStringLiteral("set-code"), piece('n', "mine") + piece('c', "guess"));
    EXPECT_TRUE(a.denied()) << a.raw.constData();

    EXPECT_EQ(bytesOf(codeFile()), code);
    EXPECT_EQ(bytesOf(recordsFile()), records);
    EXPECT_EQ(bytesOf(rangeFile()), range);
    EXPECT_EQ(QDir(state()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 6)
        << QDir(state()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();
}

// No code yet (or a file that cannot be read, or one holding a code as itself): administration is
// locked, and only root sets the code. The first student to ask no longer sets it.
TEST_F(InstalledStation, OnlyRootSetsTheAdministratorCode)
{
    storetest::Answer a = student(QStringLiteral("set-code"), piece('n', "mine"));
    EXPECT_TRUE(a.denied()) << a.raw.constData();
    EXPECT_FALSE(QFile::exists(codeFile()));
    a = student(QStringLiteral("check-code"), piece('c', QStringLiteral("请输入管理员代码").toUtf8()));
    EXPECT_TRUE(a.denied());
    a = student(QStringLiteral("status"));
    EXPECT_TRUE(a.frame('S').contains("a4:none"));

    ASSERT_TRUE(root(QStringLiteral("set-code"), piece('n', " boss ")).done());
    EXPECT_TRUE(student(QStringLiteral("check-code"), piece('c', "boss")).done());
    EXPECT_TRUE(student(QStringLiteral("check-code"), piece('c', "bos")).denied());
    // Root resets a forgotten code without the old one.
    ASSERT_TRUE(root(QStringLiteral("set-code"), piece('n', "new")).done());
    EXPECT_TRUE(student(QStringLiteral("check-code"), piece('c', "new")).done());

    // A code kept as itself is taken only from an older application folder, never from here.
    ASSERT_TRUE(writeBytes(codeFile(), "plain\r\n"));
    a = student(QStringLiteral("check-code"), piece('c', "plain"));
    EXPECT_FALSE(a.done());
    a = student(QStringLiteral("status"));
    EXPECT_TRUE(a.frame('S').contains("a10:unreadable"));
    EXPECT_EQ(bytesOf(codeFile()), QByteArray("plain\r\n"));
}

// The helper trusts only what root alone could have put beside it.
TEST_F(InstalledStation, ConfigurationAndFolderOfOthersAreRefused)
{
    ASSERT_TRUE(student(QStringLiteral("status")).done());
    ASSERT_EQ(::chown(name(conf()).constData(), m_student, 0), 0);
    storetest::Answer a = student(QStringLiteral("status"));
    EXPECT_FALSE(a.done());
    EXPECT_TRUE(a.reason().contains(QStringLiteral("tolvane-store.conf"))) << a.reason().toStdString();
    ASSERT_EQ(::chown(name(conf()).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(name(app()).constData(), 0775), 0);
    a = student(QStringLiteral("status"));
    EXPECT_FALSE(a.done());
    ASSERT_EQ(::chmod(name(app()).constData(), 0755), 0);
    EXPECT_TRUE(student(QStringLiteral("status")).done());
}

// The program on such an installation: administration locked while there is no code, with a
// message naming the command that sets it; study mode's range settings kept for the run only, said
// once; with the code, the administrator signs in and sees the records.
TEST_F(InstalledStation, TheProgramLocksAdministrationAndKeepsStudyRangesForTheRun)
{
    platform::testing::reset();
    platform::testing::setScripted(true);
    platform::testing::setAppFolder(app());
    core::testing::setHelperFolder(app());
    struct Restore {
        ~Restore()
        {
            core::testing::setHelperFolder(QStringLiteral(TOLVANE_HELPER_FOLDER));
            platform::testing::reset();
            platform::testing::setScripted(true);
        }
    } restore;
    testsupport::ProgramRun run;

    startup::SignInWindow& f = run.start();
    EXPECT_TRUE(f.administrationLocked());
    f.administrationOption()->setChecked(true);
    f.adminCodeBox()->setText(QStringLiteral("anything"));
    QTest::mouseClick(f.okButton(), Qt::LeftButton);
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_TRUE(platform::testing::shownMessages()[0].text.contains(QStringLiteral("sudo tolvane-admin-code")));
    EXPECT_FALSE(QFile::exists(codeFile()));

    // Study mode: OK in the range window keeps the choice for this run and says so once.
    f.studyOption()->setChecked(true);
    exam::MainWindow& w = run.signIn(f);
    platform::testing::clearShownMessages();
    range::RangeWindow& r = run.form2();
    for (int i = 0; i < 2; ++i) {
        r.show();
        r.selectNone();
        r.dctk()->setRow(3);
        QTest::keyClick(r.dctk(), Qt::Key_Space);
        QTest::mouseClick(r.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    }
    ASSERT_EQ(platform::testing::shownMessages().size(), 1);
    EXPECT_EQ(platform::testing::shownMessages()[0].text, range::kRangeKeptForThisRun);
    EXPECT_FALSE(QFile::exists(rangeFile()));
    EXPECT_EQ(r.selectedCount(), 1);
    (void)w;

    // With a code set by root, the administrator signs in and the records view holds the records.
    ASSERT_TRUE(student(QStringLiteral("add-record"), recordRequest(QStringLiteral("110101"))).done());
    ASSERT_TRUE(root(QStringLiteral("set-code"), piece('n', "boss")).done());
    startup::SignInWindow& g = run.start();
    EXPECT_FALSE(g.administrationLocked());
    g.administrationOption()->setChecked(true);
    g.adminCodeBox()->setText(QStringLiteral("boss"));
    platform::testing::clearShownMessages();
    exam::MainWindow& admin = run.signIn(g);
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    ASSERT_EQ(admin.recordsTable()->rows(), 2);
    EXPECT_EQ(admin.recordsTable()->textMatrix(1, 2), QStringLiteral("110101"));
    // And saves the range.
    range::RangeWindow& r2 = run.form2();
    r2.show();
    QTest::mouseClick(r2.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    EXPECT_TRUE(platform::testing::shownMessages().isEmpty());
    EXPECT_TRUE(QFile::exists(rangeFile()));
}

} // namespace
