/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor picks an installed bin folder.
 * start() creates the cluster in a fresh temporary folder, rewrites its authentication file,
 * exports a private password file and then calls startAgain(), which launches the server through
 * pg_ctl on a Unix socket in that folder. After stop() or kill(), startAgain() brings the same
 * data back. superuser() and number() each open a one-off QPSQL connection as postgres. m_failure
 * keeps the last error, and a non-empty m_skip makes start() refuse.
 */
#include "pgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <unistd.h>

namespace testsupport {

namespace {
// Numeric user and group passed to setpriv and chown when the tests run as root.
constexpr uid_t kNobody = 65534;
constexpr int kPort = 5432;

// A failing signal-0 probe counts as gone. Otherwise the state letter two bytes after the last ')'
// in /proc/PID/stat decides. The last ')' is used because the command name inside the parentheses
// may itself contain one.
bool processGone(long pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A dead server nobody reaps stays a zombie; it holds nothing.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray s = stat.readAll();
    const int close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s[close + 2] == 'Z';
}
} // namespace

PgServer::PgServer()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    // Descending name order, so the first folder holding both initdb and pg_ctl wins.
    for (const QString& v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
            m_bin = bin;
            break;
        }
    }
    if (m_bin.isEmpty())
        m_skip = QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): "
                                "apt-get install postgresql");
}

PgServer::~PgServer()
{
    stop();
}

QStringList PgServer::asServerUser(const QStringList& command) const
{
    if (!m_asNobody)
        return command;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                       QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"), QStringLiteral("--")}
        + command;
}

// Runs synchronously with both output channels merged. A process still running after 120 s is
// killed. That case, a crash or a non-zero exit stores the command line in m_failure, together
// with the output in the last two cases. output is filled even when the exit fails.
bool PgServer::run(const QStringList& command, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(120000)) {
        m_failure = command.join(QLatin1Char(' ')) + QStringLiteral(": did not finish");
        p.kill();
        p.waitForFinished();
        return false;
    }
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_failure = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
        return false;
    }
    return true;
}

bool PgServer::start()
{
    if (!m_skip.isEmpty())
        return false;
    m_asNobody = ::geteuid() == 0;
    if (m_asNobody && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        m_skip = QStringLiteral("running as root without setpriv to start PostgreSQL as another user");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvane-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return false;
    }
    m_socketFolder = m_dir->path();
    m_data = m_socketFolder + QStringLiteral("/data");
    // The server user must be able to create the data folder and its socket inside the temporary
    // folder.
    if (m_asNobody && ::chown(QFile::encodeName(m_socketFolder).constData(), kNobody, kNobody) != 0) {
        m_failure = QStringLiteral("cannot give the temporary folder to nobody");
        return false;
    }
    if (!run(asServerUser({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), m_data, QStringLiteral("-U"),
                           QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
                           QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                           QStringLiteral("--no-sync")})))
        return false;
    // The superuser alone is trusted; every other role signs in with its password.
    QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
    // Lines are matched top to bottom, so the postgres line must come first for the superuser to
    // escape the password rule.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || hba.write("local all postgres trust\nlocal all all scram-sha-256\n") < 0) {
        m_failure = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.close();
    // The test's password file, as a station's ~/.pgpass would be (libpq wants it private).
    const QString pgpass = m_socketFolder + QStringLiteral("/pgpass");
    QFile pass(pgpass);
    if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || pass.write("*:*:*:station:station-secret\n*:*:*:examiner:examiner-secret\n") < 0) {
        m_failure = QStringLiteral("cannot write the password file");
        return false;
    }
    pass.close();
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    return startAgain();
}

bool PgServer::startAgain()
{
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off -c max_connections=150")
                                .arg(m_socketFolder)
                                .arg(kPort);
    if (!run(asServerUser({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-l"),
                           m_socketFolder + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                           QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")}))) {
        // run() has already stored the pg_ctl output; up to 2000 bytes from the end of the server
        // log are appended after it.
        QFile log(m_socketFolder + QStringLiteral("/server.log"));
        if (log.open(QIODevice::ReadOnly))
            m_failure += QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }
    m_running = true;
    return true;
}

void PgServer::stop()
{
    // Does nothing unless a start succeeded and neither stop nor kill has run since, which also
    // covers the destructor's call. A failed stop only leaves its text in m_failure; m_running is
    // cleared anyway.
    if (!m_running)
        return;
    run(asServerUser({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_data, QStringLiteral("-m"),
                      QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")}));
    m_running = false;
}

void PgServer::kill()
{
    QFile pidFile(m_data + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    // The first line of postmaster.pid holds the server's pid; a missing file or an unparsable
    // line means there is nothing to kill.
    const long pid = QString::fromLatin1(pidFile.readLine()).trimmed().toLong();
    pidFile.close();
    if (pid <= 0)
        return;
    // The server and every backend at the same moment: a backend left behind would keep the
    // listening socket open, and a client's connection would hang there instead of being refused.
    ::kill(pid_t(pid), SIGSTOP); // no new backend meanwhile
    QList<long> victims{pid};
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // After ") " come the state and then the parent pid, so after[1] picks out the server's
        // direct children.
        const QList<QByteArray> after = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLong() == pid)
            victims.append(entry.toLong());
    }
    for (long v : victims)
        ::kill(pid_t(v), SIGKILL);
    // Waits up to 500 × 10 ms, five seconds, per victim for it to vanish or become a zombie before
    // the files are removed.
    for (long v : victims) {
        for (int i = 0; i < 500 && !processGone(v); ++i)
            QThread::msleep(10);
    }
    // A server nobody reaps stays a zombie, which the next start would take for a running server;
    // after a real crash the machine starts again and the files name no process. The socket's
    // lock file names the server too.
    QFile::remove(m_data + QStringLiteral("/postmaster.pid"));
    QFile::remove(QStringLiteral("%1/.s.PGSQL.%2.lock").arg(m_socketFolder).arg(kPort));
    QFile::remove(QStringLiteral("%1/.s.PGSQL.%2").arg(m_socketFolder).arg(kPort));
    m_running = false;
}

QString PgServer::conninfo(const QString& user, const QString& database) const
{
    // libpq treats a host starting with '/' as a socket folder. The two-argument arg fills %3 with
    // database and %4 with user.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(m_socketFolder).arg(kPort).arg(database, user);
}

bool PgServer::superuser(const QString& sql, const QString& database)
{
    const QString name = QStringLiteral("pgserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The inner block destroys db and q before removeDatabase, so the connection is no longer
        // in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo(QStringLiteral("postgres"), database));
        if (!db.open()) {
            m_failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                m_failure = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

long long PgServer::number(const QString& sql, const QString& database)
{
    const QString name = QStringLiteral("pgserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // -1 comes back both on an error and when the query yields no row.
    long long value = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo(QStringLiteral("postgres"), database));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0).toLongLong();
            else
                m_failure = q.lastError().text();
        } else {
            m_failure = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

bool PgServer::createRoom(const QString& database)
{
    for (const QString& sql :
         {QStringLiteral("CREATE ROLE tolvane_station NOLOGIN"), QStringLiteral("CREATE ROLE tolvane_examiner NOLOGIN"),
          QStringLiteral("CREATE ROLE station LOGIN PASSWORD 'station-secret' IN ROLE tolvane_station"),
          QStringLiteral("CREATE ROLE examiner LOGIN PASSWORD 'examiner-secret' IN ROLE tolvane_examiner"),
          QStringLiteral("CREATE DATABASE %1 OWNER examiner").arg(database)}) {
        // An "already exists" error is tolerated, so createRoom succeeds when called again on the
        // same cluster, though m_failure then keeps that message.
        if (!superuser(sql, QStringLiteral("postgres")) && !m_failure.contains(QLatin1String("already exists")))
            return false;
    }
    return true;
}

} // namespace testsupport
