#pragma once
// A PostgreSQL server of the test's own: initdb and pg_ctl from Debian's postgresql package in a
// temporary folder, reached only on a Unix socket in that folder (listen_addresses=''). As root it
// runs as the unprivileged user nobody (the server refuses root), through setpriv. Local
// connections of the superuser postgres are trusted; every other role signs in with a password
// taken from the test's own PGPASSFILE, as a station's would be.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class PgServer {
public:
    PgServer();
    ~PgServer();

    // Creates the cluster and starts it; false with skipReason() when PostgreSQL is not installed,
    // failure() when it is and would not start.
    bool start();
    bool startAgain();
    void stop();
    // SIGKILL to the server and every backend at once, as a machine that loses its power.
    void kill();

    const QString& skipReason() const { return m_skip; }
    const QString& failure() const { return m_failure; }
    const QString& socketFolder() const { return m_socketFolder; }

    // The room's roles and an empty database "tolvane" owned by examiner: tolvane_station and
    // tolvane_examiner (no login), station and examiner (with passwords in PGPASSFILE).
    bool createRoom(const QString& database = QStringLiteral("tolvane"));
    // Runs SQL as the superuser on a database; false with failure() on an error.
    bool superuser(const QString& sql, const QString& database = QStringLiteral("tolvane"));
    // A single number from a query run as the superuser, -1 on failure.
    long long number(const QString& sql, const QString& database = QStringLiteral("tolvane"));

    QString conninfo(const QString& user, const QString& database = QStringLiteral("tolvane")) const;

private:
    bool run(const QStringList& command, QString* output = nullptr);
    QStringList asServerUser(const QStringList& command) const;
    QString m_bin;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    QString m_socketFolder;
    QString m_skip;
    QString m_failure;
    bool m_running = false;
    bool m_asNobody = false;
};

} // namespace testsupport
