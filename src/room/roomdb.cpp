/*
 * Reads the room connection file and checks its libpq connection string, opens Qt PostgreSQL
 * connections to the room server, and brings the server's tables to the version of the schema
 * script built into the resources. The script is parsed once into numbered sections; schemaVersion
 * and schemaStatements read that cache. ensureSchema compares the server's row in schema_version
 * against the script and runs the missing sections inside one transaction guarded by an advisory
 * lock. The text functions turn the resulting states and login errors into Chinese messages for
 * the user.
 */
#include "roomdb.h"

#include "core/platform.h"
#include "core/textcodec.h"
#include "core/textfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

namespace room {

// Kept relative and handed to platform::appPath by readRoomConfig.
const QString kConfigRelativePath = QStringLiteral("\\docdata\\Tolvane考场.conf");
const QString kChannel = QStringLiteral("tolvane_room");
// The key of this program's row in schema_version; ensureSchema reads and upserts only that row.
const QString kProgramName = QStringLiteral("Tolvane考场");

// Appended to most reasons given in this file; schemaProblemText leaves it off for Missing and
// Failed.
const QString kStationAlone = QStringLiteral("本机将单独考试，成绩照常保存在本机。");

namespace {

// One numbered block of the script: the statements collected after its version line until the next
// version line.
struct Section {
    int version = 0;
    QStringList statements;
};

// The script's sections: "-- version N" opens one; a statement ends with ";" at the end of a line
// outside a $$ body.
QList<Section> readScript()
{
    // A missing resource aborts instead of yielding an empty script, which would make
    // schemaVersion 0.
    QFile file(QStringLiteral(":/room/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("room schema script missing from the resources");
    const QString text = QString::fromUtf8(file.readAll());
    // Only tried outside a $$ body, so a line inside a function body can never open a section.
    static const QRegularExpression versionLine(QStringLiteral("^--\\s*version\\s+(\\d+)\\s*$"));
    QList<Section> sections;
    QString statement;
    bool inBody = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!inBody) {
            const auto m = versionLine.match(line);
            if (m.hasMatch()) {
                sections.append(Section{m.captured(1).toInt(), {}});
                continue;
            }
            // Comment and blank lines are dropped only outside bodies; inside a $$ body every line
            // is kept.
            if (line.startsWith(QLatin1String("--")) || line.isEmpty())
                continue;
        }
        // Text before the first version line belongs to no section and is discarded.
        if (sections.isEmpty())
            continue;
        // The untrimmed line is kept, so indentation inside function bodies survives.
        statement += rawLine + QLatin1Char('\n');
        // An odd count of $$ on a line opens or closes a body; a line like "AS $$ SELECT 1; $$;"
        // has two, leaves the state unchanged, and its final ';' ends the statement.
        if (line.count(QLatin1String("$$")) % 2 == 1)
            inBody = !inBody;
        // A trailing ';' counts only outside a body, so statements inside a function body do not
        // split it.
        if (!inBody && line.endsWith(QLatin1Char(';'))) {
            sections.last().statements.append(statement.trimmed());
            statement.clear();
        }
    }
    return sections;
}

const QList<Section>& script()
{
    // Parsed on first use and kept for the life of the process; C++ initialises a static local
    // once, even across threads.
    static const QList<Section> sections = readScript();
    return sections;
}

// Prefers the server's message and falls back to the driver's when the server gave none.
QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

} // namespace

int schemaVersion()
{
    // The last section's number is taken as the script's newest version; an empty script gives 0.
    return script().isEmpty() ? 0 : script().last().version;
}

// Collects every section numbered above from, in script order: with sections 1, 2, 3 and from = 1
// it returns the statements of 2 then 3; from = 0 returns the whole script.
QStringList schemaStatements(int from)
{
    QStringList out;
    for (const Section& s : script()) {
        if (s.version > from)
            out += s.statements;
    }
    return out;
}

QString conninfoProblem(const QString& conninfo)
{
    const QString where = QStringLiteral("考场连接文件 docdata\\Tolvane考场.conf ");
    // Blank or whitespace-only strings are refused before libpq sees them.
    if (conninfo.trimmed().isEmpty())
        return where + QStringLiteral("是空的，没有写明考场服务器。") + kStationAlone;
    char* err = nullptr;
    // libpq parses the string without connecting; on failure it returns null and may set err to a
    // message that libpq allocated, released with PQfreemem.
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!options) {
        const QString reason = err ? QString::fromUtf8(err).trimmed() : QString();
        PQfreemem(err);
        return where + QStringLiteral("无法读取（") + reason + QStringLiteral("）。") + kStationAlone;
    }
    bool server = false;
    // The option array ends at an entry with a null keyword; only a non-empty host, hostaddr or
    // service counts, so a string with just dbname=x is refused.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QByteArray key(o->keyword);
        if ((key == "host" || key == "hostaddr" || key == "service") && o->val && *o->val)
            server = true;
    }
    PQconninfoFree(options);
    if (!server)
        return where + QStringLiteral("没有写明考场服务器（host=服务器地址）。") + kStationAlone;
    // An empty result means the string is usable.
    return {};
}

RoomConfig readRoomConfig()
{
    RoomConfig config;
    const QString path = platform::appPath(kConfigRelativePath);
    // No file means the station is not in a room: present stays false and error stays empty.
    if (!QFile::exists(path))
        return config;
    config.present = true;
    const core::ReadResult read = core::readWholeFile(path);
    // A file that exists but cannot be read is present with an error, so the caller knows the
    // station was meant to join.
    if (!read.ok) {
        config.error = QStringLiteral("无法读取考场连接文件 docdata\\Tolvane考场.conf：") + read.error + kStationAlone;
        return config;
    }
    const QString text = core::decodeText(read.bytes);
    // Splitting on runs of CR and LF with empty parts skipped drops leading empty lines whatever
    // the line endings; only the first remaining line is used and the rest ignored.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    config.conninfo = lines.isEmpty() ? QString() : lines.first().trimmed();
    // Even a present, readable file can carry an error here, from conninfoProblem.
    config.error = conninfoProblem(config.conninfo);
    return config;
}

QSqlDatabase openRoomDatabase(const QString& connectionName, const QString& conninfo)
{
    // The caller keeps the connection name so it can later close and remove this entry.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    QString options = conninfo;
    // A plain substring test: any mention of connect_timeout leaves the string as written.
    if (!options.contains(QLatin1String("connect_timeout")))
        options += QStringLiteral(" connect_timeout=5");
    db.setConnectOptions(options);
    // The result of open is not returned; callers test isOpen and lastError on the returned
    // handle.
    db.open();
    return db;
}

bool serverAnswers(const QString& conninfo)
{
    QString options = conninfo;
    // The same timeout rule as openRoomDatabase, so a ping gives up after the same five seconds
    // unless the string sets its own.
    if (!options.contains(QLatin1String("connect_timeout")))
        options += QStringLiteral(" connect_timeout=5");
    // PQPING_REJECT is a server starting, recovering from a crash or shutting down: away for now.
    return PQping(options.toUtf8().constData()) == PQPING_OK;
}

bool connectionBroken(const QSqlDatabase& db)
{
    // A closed handle counts as broken.
    if (!db.isOpen())
        return true;
    const QVariant handle = db.driver()->handle();
    // When the driver handle is not a libpq connection nothing more can be learned, and the
    // connection is taken as sound.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    // A null PGconn or CONNECTION_BAD means libpq has given the link up.
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

namespace {

// The version our row in schema_version holds: -1 without a version table, 0 with a table that has
// no row of ours or is not ours at all (other columns).
int serverVersion(QSqlDatabase& db, bool* failed, QString* error)
{
    // Returns -1 with *failed set when the catalogue cannot be read; callers must test failed
    // before using the version.
    QSqlQuery q(db);
    // The catalogue itself, read afresh by each statement (a name lookup may answer from a cache
    // that does not yet know a table another program just made).
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE c.relname = 'schema_version' AND n.nspname = current_schema())"))
        || !q.next()) {
        *failed = true;
        *error = errorText(q.lastError());
        return -1;
    }
    // No table named schema_version in the current schema.
    if (!q.value(0).toBool())
        return -1;
    q.prepare(QStringLiteral("SELECT version FROM schema_version WHERE program = ?"));
    q.addBindValue(kProgramName);
    // A failing lookup, as when schema_version lacks these columns, reads as a table that is not
    // ours (0) rather than as a failure.
    if (!q.exec())
        return 0;
    return q.next() ? q.value(0).toInt() : 0;
}

bool hasOtherTables(QSqlDatabase& db, bool* failed, QString* error)
{
    QSqlQuery q(db);
    // Counts ordinary, partitioned and foreign tables, views and materialized views in the current
    // schema; sequences and indexes are not counted.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'm', 'p', 'f')"))
        || !q.next()) {
        *failed = true;
        *error = errorText(q.lastError());
        return false;
    }
    return q.value(0).toLongLong() > 0;
}

} // namespace

SchemaResult ensureSchema(QSqlDatabase& db)
{
    bool failed = false;
    QString error;
    // A first reading without transaction or lock, so the usual case of a server already at our
    // version ends at once.
    int version = serverVersion(db, &failed, &error);
    if (failed)
        return {SchemaState::Failed, error};
    // With a script ending at version 3: a server at 3 is Ready, at 4 Newer, at 0 Foreign; -1, 1
    // and 2 go on to the locked upgrade.
    if (version == schemaVersion())
        return {SchemaState::Ready, {}};
    if (version > schemaVersion())
        return {SchemaState::Newer, {}};
    if (version == 0)
        return {SchemaState::Foreign, {}};

    // Missing or older: brought up to date in one transaction; whoever takes the lock second finds
    // the work done.
    if (!db.transaction())
        return {SchemaState::Failed, errorText(db.lastError())};
    QSqlQuery q(db);
    // Reads the failing statement's error before rolling back, so the report names what failed and
    // not the rollback.
    auto fail = [&](SchemaState state) {
        const QSqlError e = q.lastError();
        db.rollback();
        // 42501: insufficient privilege, the station's role meeting an empty database.
        if (e.nativeErrorCode() == QLatin1String("42501"))
            return SchemaResult{SchemaState::Missing, errorText(e)};
        return SchemaResult{state, errorText(e)};
    };
    // A transaction-scoped advisory lock, held until commit or rollback, so a second program
    // blocks here and then rereads the version below.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(74616)")))
        return fail(SchemaState::Failed);
    // Read again under the lock, since another program may have finished the upgrade while this
    // one waited.
    version = serverVersion(db, &failed, &error);
    if (failed) {
        db.rollback();
        return {SchemaState::Failed, error};
    }
    if (version == 0) {
        db.rollback();
        return {SchemaState::Foreign, {}};
    }
    if (version == schemaVersion()) {
        db.rollback();
        return {SchemaState::Ready, {}};
    }
    // Checked under the lock: a program making the tables meanwhile has committed them by now.
    if (version < 0) {
        const bool others = hasOtherTables(db, &failed, &error);
        if (failed || others) {
            db.rollback();
            return {failed ? SchemaState::Failed : SchemaState::Foreign, error};
        }
    }
    // max maps -1 (no version table) to 0, so a fresh database gets every section, while a server
    // at 2 gets only the sections above 2.
    for (const QString& statement : schemaStatements(std::max(version, 0))) {
        if (!q.exec(statement))
            return fail(SchemaState::Failed);
    }
    // The upsert records the script's final version whether our row existed or not.
    q.prepare(QStringLiteral("INSERT INTO schema_version (program, version) VALUES (?, ?) "
                             "ON CONFLICT (program) DO UPDATE SET version = EXCLUDED.version"));
    q.addBindValue(kProgramName);
    q.addBindValue(schemaVersion());
    if (!q.exec())
        return fail(SchemaState::Failed);
    // Commit also releases the advisory lock.
    if (!db.commit())
        return {SchemaState::Failed, errorText(db.lastError())};
    return {SchemaState::Ready, {}};
}

QString schemaProblemText(const SchemaResult& result)
{
    // Ready, like any state not listed, gives an empty string.
    switch (result.state) {
    case SchemaState::Foreign:
        return QStringLiteral("考场服务器上的数据库存有其他程序的数据表，不能用作考场数据库。") + kStationAlone;
    case SchemaState::Newer:
        return QStringLiteral("考场服务器上的考场数据表由更新版本的程序建立，请升级本程序。") + kStationAlone;
    case SchemaState::Missing:
        return QStringLiteral("考场服务器上还没有考场数据表，请先启动考场监控程序。");
    case SchemaState::Failed:
        return QStringLiteral("考场数据表无法建立：") + result.error;
    case SchemaState::Ready:
        break;
    }
    return {};
}

QString loginProblemText(const QString& error)
{
    // The trimmed driver error goes inside the brackets, followed by a hint about user name,
    // database name and password file.
    return QStringLiteral("无法登录考场服务器（") + error.trimmed()
        + QStringLiteral("）。请检查用户名、数据库名和密码文件（~/.pgpass）。") + kStationAlone;
}

} // namespace room
