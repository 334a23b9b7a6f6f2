#pragma once
// The room's server as both programs reach it: the connection file, the connection itself (Qt's
// PostgreSQL driver, handed the file's libpq connection string unchanged, so passwords come from
// libpq's own ~/.pgpass, PGPASSFILE or service files) and the versioned tables.

#include <QSqlDatabase>
#include <QString>

namespace room {

// The connection file, relative to the application folder.
extern const QString kConfigRelativePath; // "\docdata\Tolvane考场.conf"
// What a station does when it cannot take part: the end of each reason readRoomConfig gives.
extern const QString kStationAlone; // "本机将单独考试，成绩照常保存在本机。"
// The notification channel the tables' triggers announce every change on.
extern const QString kChannel; // "tolvane_room"
// The program's name in schema_version, and the version the script brings a server to.
extern const QString kProgramName;
int schemaVersion();

struct RoomConfig {
    bool present = false; // the file exists: the station takes part in a room
    QString conninfo; // the file's first line, trimmed
    QString error; // Chinese reason the file cannot be used; empty when it can
};

// Reads the connection file of the application folder (GBK or UTF-8, like the program's other
// files) and checks that libpq can read it and that it names a server (host, hostaddr or service).
RoomConfig readRoomConfig();
// The same checks on a connection string.
QString conninfoProblem(const QString& conninfo);

// A PostgreSQL connection under the given name, opened in the calling thread, which alone may use
// it. connect_timeout is added when the string sets none, so a vanished server costs seconds, not
// the operating system's minutes.
QSqlDatabase openRoomDatabase(const QString& connectionName, const QString& conninfo);

// Whether a server takes connections (libpq's ping): tells a server that is away, starting or
// recovering, worth trying again, from one that refuses us (a password, a database or a role that
// is wrong), which is not.
bool serverAnswers(const QString& conninfo);

// The connection is known to be broken (libpq saw its socket close); asks nothing of the server.
bool connectionBroken(const QSqlDatabase& db);

enum class SchemaState {
    Ready, // our tables at our version
    Missing, // no tables yet, and this role may not create them
    Foreign, // the database holds tables of another program
    Newer, // made by a later version of this program
    Failed, // the server failed meanwhile (error says how)
};
struct SchemaResult {
    SchemaState state = SchemaState::Failed;
    QString error;
};
// Reads the version the server holds; creates or upgrades the tables when they are missing or older
// (one transaction under an advisory lock, so two programs starting together do it once). A database
// with tables but none of our version rows is never touched.
SchemaResult ensureSchema(QSqlDatabase& db);

// The script's statements above version `from`, in order (each section's statements).
QStringList schemaStatements(int from);

// Chinese texts for what goes wrong, each ending with what the station does about it.
QString schemaProblemText(const SchemaResult& result);
QString loginProblemText(const QString& error);

} // namespace room
