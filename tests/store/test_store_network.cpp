// Stations sharing one application folder on a file server: many processes adding records through
// the store helper at one moment, over a real network file system, where the POSIX record lock
// travels to the server. TOLVANE_NETWORK_FOLDER names a network folder already mounted (a school's
// own file server) to run the check there. Without it, the test serves a folder of its own over
// SMB on the loopback, in mount and network namespaces of its own, mounts it and runs the same
// check in it; on a machine that cannot, it says what is missing and skips.
#include "storeconcurrent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int kProcesses = 20;
constexpr int kRounds = 5;

const char* const kFolderVariable = "TOLVANE_NETWORK_FOLDER";

QString tool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool kernelHasSmbClient()
{
    QFile filesystems(QStringLiteral("/proc/filesystems"));
    if (filesystems.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : filesystems.readAll().split('\n')) {
            const QByteArray name = line.split('\t').last().trimmed();
            if (name == "cifs" || name == "smb3")
                return true;
        }
    }
    // A module the mount would load.
    const QString modules = QStringLiteral("/lib/modules/") + QSysInfo::kernelVersion();
    for (const QString& dir : {QStringLiteral("/kernel/fs/smb/client"), QStringLiteral("/kernel/fs/cifs")}) {
        if (!QDir(modules + dir).entryList({QStringLiteral("cifs.ko*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// What this machine lacks to serve and mount an SMB share of the test's own; empty when nothing.
QStringList missingForOwnShare()
{
    QStringList missing;
    if (!kernelHasSmbClient())
        missing << QStringLiteral("the kernel has no SMB client (no cifs or smb3 in /proc/filesystems, no cifs module "
                                  "under /lib/modules/%1)")
                       .arg(QSysInfo::kernelVersion());
    if (::geteuid() != 0)
        missing << QStringLiteral("root, to mount");
    const struct {
        const char* program;
        const char* package;
    } tools[] = {{"unshare", "util-linux"}, {"ip", "iproute2"},       {"smbd", "samba"},
                 {"smbpasswd", "samba-common-bin"}, {"mount.cifs", "cifs-utils"}};
    for (const auto& t : tools) {
        if (tool(QString::fromLatin1(t.program)).isEmpty())
            missing << QStringLiteral("%1 (Debian package %2)").arg(QString::fromLatin1(t.program), QString::fromLatin1(t.package));
    }
    return missing;
}

// The share's server, its files all in the test's folder, reached only on the loopback.
QByteArray sambaConfig(const QString& work)
{
    return QStringLiteral("[global]\n"
                          "server role = standalone server\n"
                          "passdb backend = tdbsam:%1/private/passdb.tdb\n"
                          "private dir = %1/private\n"
                          "lock directory = %1/lock\n"
                          "state directory = %1/state\n"
                          "cache directory = %1/cache\n"
                          "pid directory = %1/run\n"
                          "ncalrpc dir = %1/run/ncalrpc\n"
                          "log file = %1/log/smbd.log\n"
                          "interfaces = lo\n"
                          "bind interfaces only = yes\n"
                          "smb ports = 445\n"
                          "disable netbios = yes\n"
                          "load printers = no\n"
                          "printcap name = /dev/null\n"
                          "server min protocol = SMB3\n"
                          "[room]\n"
                          "path = %1/share\n"
                          "read only = no\n"
                          "force user = root\n")
        .arg(work)
        .toUtf8();
}

// Runs inside the namespaces: the loopback up, the server started, the share mounted, and this
// test program started again on it with the folder named.
const char* const kInNamespaces = R"(set -u
work=$1; self=$2; filter=$3
ip link set lo up || exit 1
mkdir -p "$work/share" "$work/mnt" "$work/private" "$work/lock" "$work/state" "$work/cache" "$work/run" "$work/log"
printf 'room-secret\nroom-secret\n' | smbpasswd -c "$work/smb.conf" -s -a root >/dev/null || exit 1
smbd --foreground --no-process-group --configfile="$work/smb.conf" >"$work/log/smbd.out" 2>&1 &
server=$!
finish() { umount "$work/mnt" 2>/dev/null; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
trap finish EXIT
tries=0
until grep -q ':01BD 00000000:0000 0A' /proc/net/tcp /proc/net/tcp6 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ]; then echo "smbd did not listen:"; cat "$work/log/smbd.out"; exit 1; fi
  sleep 0.1
done
mount -t cifs //127.0.0.1/room "$work/mnt" -o username=root,password=room-secret,vers=3.0 || exit 1
TOLVANE_NETWORK_FOLDER="$work/mnt" "$self" --gtest_filter="$filter"
)";

TEST(StoreNetworkFolder, ManyStationsAddRecordsToOneFolderOnAFileServer)
{
    const QString named = qEnvironmentVariable(kFolderVariable);
    if (!named.isEmpty()) {
        // A folder of this run's own inside the shared one, so a school's folder keeps nothing of it.
        QTemporaryDir dir(named + QStringLiteral("/tolvane-network-check-XXXXXX"));
        ASSERT_TRUE(dir.isValid()) << "cannot make a folder in " << named.toStdString();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("docdata")));
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(storetest::addRecordsAtOnce(dir.path(), round, kProcesses));
        }
        storetest::expectEveryRecordOnce(dir.path(), kRounds, kProcesses);
        return;
    }

    const QStringList missing = missingForOwnShare();
    if (!missing.isEmpty())
        GTEST_SKIP() << "no network file system to mount here, missing: " << missing.join(QStringLiteral("; ")).toStdString()
                     << ". Set " << kFolderVariable << " to a mounted network folder to run this check there.";

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QFile config(work.filePath(QStringLiteral("smb.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly) && config.write(sambaConfig(work.path())) > 0);
    config.close();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(tool(QStringLiteral("unshare")),
              {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--fork"),
               QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
               QString::fromLatin1(kInNamespaces), QStringLiteral("sh"), work.path(),
               QCoreApplication::applicationFilePath(),
               QStringLiteral("%1.%2").arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    ASSERT_TRUE(run.waitForFinished(300000)) << "the check on the share did not end";
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
