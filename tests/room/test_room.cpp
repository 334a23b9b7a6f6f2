// The exam room against a real PostgreSQL server of the test's own (tests/support/pgserver.h):
// the tables and the roles' rights, bad connection files and servers, forty stations handing in at
// once, and the server killed in the middle of a room's hand-ins.
#include "appfolder.h"
#include "serverfoldertest.h"
#include "roomsim.h"

#include "core/platform.h"
#include "core/questionbank.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "range/rangeoperations.h"
#include "room/roomdb.h"
#include "room/roommodel.h"
#include "room/station.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QMutex>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using testsupport::PgServer;

namespace {

// ---- Without a server ----------------------------------------------------------------------------

class RoomConfigTest : public testsupport::AppFolderTest {
protected:
    // Fifty questions in the bank suffice here, since these tests never draw a paper.
    testsupport::BankOptions bankOptions() const override { return {50}; }
};

// Each case writes the connection file anew and reads it back, so the cases run in order and share
// the one file.
TEST_F(RoomConfigTest, ConnectionFileIsReadAndChecked)
{
    // The absent file is checked before any case writes it, so the first case also proves that
    // writing the file makes `present` true.
    EXPECT_FALSE(room::readRoomConfig().present) << "without the file the station takes no part in a room";
    EXPECT_EQ(room::Station::fromAppFolder(), nullptr);

    struct Case {
        QString content;
        QString conninfo; // expected, when the file is usable
        QString problem; // a fragment of the message, when it is not
    };
    // The second case shows that leading blank lines and surrounding spaces are trimmed and that
    // only the first non-blank line counts. The next two show that `service=` or `hostaddr=` stand
    // in for `host=`. The failing cases are: no host, an empty host, an empty file, an unclosed
    // quote and a misspelled keyword.
    const Case cases[] = {
        {QStringLiteral("host=192.168.1.10 dbname=tolvane user=station\r\n"),
         QStringLiteral("host=192.168.1.10 dbname=tolvane user=station"), {}},
        {QStringLiteral("\r\n  host=考场服务器 dbname=考场 user=station  \r\nsecond line ignored"),
         QStringLiteral("host=考场服务器 dbname=考场 user=station"), {}},
        {QStringLiteral("service=room"), QStringLiteral("service=room"), {}},
        {QStringLiteral("hostaddr=10.0.0.2 user=station"), QStringLiteral("hostaddr=10.0.0.2 user=station"), {}},
        {QStringLiteral("dbname=tolvane user=station"), {}, QStringLiteral("没有写明考场服务器")},
        {QStringLiteral("host='' dbname=tolvane"), {}, QStringLiteral("没有写明考场服务器")},
        {QStringLiteral(""), {}, QStringLiteral("是空的")},
        {QStringLiteral("host=10.0.0.2 dbname='tolvane"), {}, QStringLiteral("无法读取")},
        {QStringLiteral("hots=10.0.0.2"), {}, QStringLiteral("无法读取")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // GBK, as the program's other files.
        ASSERT_TRUE(core::writeFileAtomic(docdata(QStringLiteral("Tolvane考场.conf")), core::encodeGbk(c.content)).ok);
        const room::RoomConfig config = room::readRoomConfig();
        EXPECT_TRUE(config.present);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(config.error, QString());
            EXPECT_EQ(config.conninfo, c.conninfo);
        } else {
            // A bad file still reports `present`, so the station can say why it works alone rather
            // than stay silent.
            EXPECT_TRUE(config.error.contains(c.problem)) << config.error.toStdString();
            EXPECT_TRUE(config.error.contains(QStringLiteral("单独考试"))) << "the message says what the station does";
        }
    }
}

// The outbox must give back each field as written, except line breaks and double quotes, which the
// one-line-a-record format cannot hold as they are.
TEST(RoomOutbox, KeepsEveryFieldAcrossARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("outbox.dat"));
    // The fields hold a spreadsheet-like formula with quotes and commas, a name with CRLF inside
    // it, and a time without padding, each one a case the line format must survive.
    room::OutboxEntry a{QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("考场-07"),
                        QStringLiteral("2024-05-01T01:02:03.004Z"),
                        {QStringLiteral("3"), QStringLiteral("2024-5-1 9:02:03"), QStringLiteral("=1+1,\"x\""),
                         QStringLiteral("张三\r\n李四"), QStringLiteral("C1"), QStringLiteral("92%"), QStringLiteral("92"),
                         QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:41:5")},
                        true};
    // `b` differs from `a` only in key and pass flag, so telling them apart after loading proves
    // each record keeps its own values.
    room::OutboxEntry b = a;
    b.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    b.passed = false;
    {
        // The outbox is scoped so it is destroyed before the file is read; the test then reads
        // only what `add` wrote to disk.
        room::Outbox outbox(path);
        outbox.add(a);
        outbox.add(b);
    }
    const core::ReadResult file = core::readWholeFile(path);
    ASSERT_TRUE(file.ok);
    EXPECT_TRUE(file.bytes.endsWith("\r\n"));
    // Two records give exactly two newlines. The CRLF inside the name would make a third if it
    // were kept.
    EXPECT_EQ(file.bytes.count('\n'), 2) << "one line a record: line breaks inside fields are gone";
    EXPECT_TRUE(file.bytes.contains(core::encodeGbk(QStringLiteral("张三 李四")))) << "GBK like the other files";

    room::Outbox again(path);
    again.load();
    const QList<room::OutboxEntry> entries = again.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].uid, a.uid);
    EXPECT_EQ(entries[0].station, a.station);
    EXPECT_EQ(entries[0].moment, a.moment);
    EXPECT_TRUE(entries[0].passed);
    EXPECT_FALSE(entries[1].passed);
    // The ASCII double quotes come back as fullwidth ones, and the comma and equals sign come back
    // unchanged.
    EXPECT_EQ(entries[0].fields[2], QStringLiteral("=1+1,＂x＂"));
    EXPECT_EQ(entries[0].fields[3], QStringLiteral("张三 李四"));
    EXPECT_EQ(entries[0].fields[9], QStringLiteral("0:41:5"));

    // `remove` by key writes through to the file, as a fresh `Outbox` on the same path sees only
    // `b`.
    again.remove(a.uid);
    room::Outbox third(path);
    third.load();
    ASSERT_EQ(third.entries().size(), 1);
    EXPECT_EQ(third.entries()[0].uid, b.uid);

    // A line cut short or not of ours is left out; the rest still goes.
    QByteArray damaged = room::Outbox::bytes({a, b});
    // Cutting 20 bytes falls inside the second record's line, so parsing keeps the whole first
    // record and drops only the broken one.
    damaged.truncate(damaged.size() - 20);
    EXPECT_EQ(room::Outbox::parse(damaged).size(), 1);
    EXPECT_EQ(room::Outbox::parse("\"not\",\"ours\"\r\n").size(), 0);
}

// ---- With a server -------------------------------------------------------------------------------

class RoomServerTest : public testsupport::ServerFolderTest {
protected:
    // Three hundred questions give the stations enough to draw a hundred-question paper.
    testsupport::BankOptions bankOptions() const override { return {300}; }

    void SetUp() override
    {
        testsupport::ServerFolderTest::SetUp();
        // When the base class skipped the test (no server) or failed, no database is made and the
        // test body sees the skip or failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The static counter gives every test its own database, room_1, room_2 and so on, so
        // tables and rows never carry over between tests on the shared server.
        m_database = QStringLiteral("room_%1").arg(++s_databases);
        ASSERT_TRUE(s_server->createRoom(m_database)) << s_server->failure().toStdString();
    }

    PgServer& server() { return *s_server; }
    QString conninfo(const QString& user) const { return s_server->conninfo(user, m_database); }
    long long number(const QString& sql) { return s_server->number(sql, m_database); }

    room::Station::Options stationOptions(int i) const
    {
        room::Station::Options o;
        o.conninfo = conninfo(QStringLiteral("station"));
        // Station 3 is named with a zero-padded index: 3 becomes "03" after the prefix. Later
        // tests look the station up by that name.
        o.stationName = QStringLiteral("考位%1").arg(i, 2, 10, QLatin1Char('0'));
        o.outboxPath = docdata(QStringLiteral("outbox-%1.dat").arg(i));
        // Stations retry every 200 ms, so a failed send is tried again well within the tests'
        // waits.
        o.retryMs = 200;
        return o;
    }

    // The console that makes the tables, connected.
    std::unique_ptr<room::Console> startConsole()
    {
        auto console = std::make_unique<room::Console>(conninfo(QStringLiteral("examiner")));
        console->start();
        // `EXPECT` rather than `ASSERT`, so the console is returned either way and each caller
        // decides whether to go on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return console->connected(); }, 10000));
        return console;
    }

    void loadBank(core::QuestionBank& bank)
    {
        core::GridTable paper;
        ASSERT_TRUE(core::loadQuestionBank(bank, &paper).ok);
        // `loadQuestionBank` fills both the bank and the grid; only the bank is kept, with all of
        // it selected for drawing papers.
        range::selectAll(bank);
    }

    QString m_database;
    static inline int s_databases = 0;
};

// Runs a statement as a role; the error's SQLSTATE, empty when it ran.
QString runAs(const QString& conninfo, const QString& sql)
{
    // A fresh UUID names the Qt connection, so repeated calls never collide in Qt's connection
    // registry.
    const QString name = QUuid::createUuid().toString();
    QString state;
    {
        QSqlDatabase db = room::openRoomDatabase(name, conninfo);
        if (!db.isOpen())
            return QStringLiteral("no connection: ") + db.lastError().text();
        QSqlQuery q(db);
        // `nativeErrorCode` on the PostgreSQL driver is the SQLSTATE, so the caller compares codes
        // such as 42501 rather than message text.
        if (!q.exec(sql))
            state = q.lastError().nativeErrorCode();
    }
    // The `QSqlDatabase` and `QSqlQuery` go out of scope in the block above first; removing a
    // connection that still has handles open makes Qt warn.
    QSqlDatabase::removeDatabase(name);
    return state;
}

TEST_F(RoomServerTest, ConsoleMakesTheTablesAndEachRoleHasItsRights)
{
    auto console = startConsole();
    ASSERT_TRUE(console->connected());
    // The console records the schema version under the program's own name; later starts compare
    // against that row.
    EXPECT_EQ(number(QStringLiteral("SELECT version FROM schema_version WHERE program = 'Tolvane考场'")),
              room::schemaVersion());

    const QString station = conninfo(QStringLiteral("station"));
    const QString examiner = conninfo(QStringLiteral("examiner"));
    // The key is drawn once, so both runs of this statement insert the same uid. With ON CONFLICT
    // DO NOTHING, the second run adds no row and raises no error.
    const QString insert = QStringLiteral(
        "INSERT INTO room_record (uid, station, moment, serial, date_time, id_code, name, vehicle_class, score, "
        "correct, answered, total, time_used, passed) VALUES ('%1', 's', now(), '1', 'd', 'i', 'n', 'C1', '90%', "
        "'90', '100', '100', '0:1:2', true) ON CONFLICT DO NOTHING")
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString addRow = QStringLiteral(
        "INSERT INTO room_progress (station, name, id_code, vehicle_class, answered, time_used, handed_in, score, "
        "passed) VALUES ('s', 'n', 'i', 'C1', 2, '0:0:3', false, '', false) ON CONFLICT DO NOTHING");
    const QString updateRow = QStringLiteral("UPDATE room_progress SET answered = 3, updated = now() WHERE station = 's'");
    struct Case {
        QString conninfo;
        QString sql;
        bool allowed;
    };
    // 42501 is PostgreSQL's insufficient_privilege SQLSTATE. A station may add and update its rows
    // but may not read, delete or change anything else.
    const QString denied = QStringLiteral("42501");
    const Case cases[] = {
        {station, insert, true},
        {station, insert, true}, // the same record again adds nothing and is no error
        {station, addRow, true},
        {station, addRow, true},
        {station, updateRow, true},
        {station, QStringLiteral("SELECT name FROM room_progress"), false},
        {station, QStringLiteral("SELECT * FROM room_record"), false},
        {station, QStringLiteral("SELECT * FROM room_progress"), false},
        {station, QStringLiteral("DELETE FROM room_record"), false},
        {station, QStringLiteral("UPDATE room_record SET score = '100%'"), false},
        {station, QStringLiteral("DELETE FROM room_progress"), false},
        {station, QStringLiteral("DROP TABLE room_record"), false},
        {station, QStringLiteral("UPDATE schema_version SET version = 99"), false},
        {examiner, QStringLiteral("SELECT * FROM room_record"), true},
        {examiner, QStringLiteral("DELETE FROM room_record WHERE false"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.conninfo + QStringLiteral(": ") + c.sql).toStdString());
        const QString state = runAs(c.conninfo, c.sql);
        if (c.allowed)
            EXPECT_EQ(state, QString());
        else
            EXPECT_TRUE(state == denied || state == QStringLiteral("42501")) << state.toStdString();
    }
    // One row from two inserts with the same uid, and `answered` at 3 from the station's own
    // UPDATE, show that the allowed statements really took effect.
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM room_record")), 1);
    EXPECT_EQ(number(QStringLiteral("SELECT answered FROM room_progress")), 3);

    // A second start finds the tables as they are.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = room::openRoomDatabase(name, examiner);
        // Run on existing tables, `ensureSchema` reports Ready. The row count that follows is
        // unchanged, so nothing was dropped or remade.
        EXPECT_EQ(room::ensureSchema(db).state, room::SchemaState::Ready);
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM room_record")), 1);
}

TEST_F(RoomServerTest, BadConnectionFilesAndServersAreReportedOnceAndTheStationWorksAlone)
{
    struct Case {
        const char* what;
        QString conf;
        QString prepare; // SQL run as the superuser first
        QString message; // fragment
    };
    // The host is the test server's socket folder, so libpq connects over the Unix socket there,
    // with 5432 naming the socket file.
    const QString host = QStringLiteral("host=%1 port=5432 dbname=%2 ").arg(server().socketFolder(), m_database);
    // The prepare statements accumulate in the one database. The last case drops the first foreign
    // table and adds a foreign `schema_version`, so each case tests one kind of foreign content.
    const Case cases[] = {
        {"no server named", QStringLiteral("dbname=%1 user=station").arg(m_database), {},
         QStringLiteral("没有写明考场服务器")},
        {"wrong password", host + QStringLiteral("user=station password=wrong"), {}, QStringLiteral("无法登录考场服务器")},
        {"a role without a password", host + QStringLiteral("user=stranger"),
         QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'stranger') THEN "
                        "CREATE ROLE stranger LOGIN PASSWORD 'x'; END IF; END $$"),
         QStringLiteral("无法登录考场服务器")},
        {"no such database", QStringLiteral("host=%1 port=5432 dbname=nothing_here user=station").arg(server().socketFolder()),
         {}, QStringLiteral("无法登录考场服务器")},
        {"another program's tables", host + QStringLiteral("user=station"),
         QStringLiteral("CREATE TABLE customers (id int); GRANT SELECT ON customers TO PUBLIC"),
         QStringLiteral("其他程序")},
        {"another program's version table", host + QStringLiteral("user=station"),
         QStringLiteral("DROP TABLE IF EXISTS customers; CREATE TABLE schema_version (id int, applied text); "
                        "GRANT SELECT ON schema_version TO PUBLIC"),
         QStringLiteral("其他程序")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.prepare.isEmpty()) {
            ASSERT_TRUE(server().superuser(c.prepare, m_database)) << server().failure().toStdString();
        }
        ASSERT_TRUE(core::writeFileAtomic(docdata(QStringLiteral("Tolvane考场.conf")), core::encodeGbk(c.conf)).ok);
        // Any file that is present yields a station, even a bad one, because the station must
        // still run the exam alone.
        std::unique_ptr<room::Station> station = room::Station::fromAppFolder();
        ASSERT_NE(station, nullptr);
        QSignalSpy problems(station.get(), &room::Station::problem);
        // The first problem may come only after a connect attempt times out, hence the long wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() > 0; }, 15000));
        // The station goes on alone: a hand-in is kept, nothing more is said.
        station->handIn({QStringLiteral("1"), QStringLiteral("d"), QStringLiteral("i"), QStringLiteral("n"),
                         QStringLiteral("C1"), QStringLiteral("90%"), QStringLiteral("90"), QStringLiteral("100"),
                         QStringLiteral("100"), QStringLiteral("0:1:2")},
                        true);
        // The hand-in and 800 ms of further running give the station the chance to report again.
        // The count of one checks that the problem is said only once.
        QTest::qWait(800);
        ASSERT_EQ(problems.size(), 1);
        const QString text = problems.first().first().toString();
        EXPECT_TRUE(text.contains(c.message)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("单独考试"))) << text.toStdString();
        EXPECT_FALSE(station->connected());
        // A usable file keeps the record for the next start (a password set right by then).
        EXPECT_EQ(station->pendingRecords(), room::conninfoProblem(c.conf).isEmpty() ? 1 : 0);
        station.reset();
        // `fromAppFolder` names its outbox after the machine's host name. Removing it keeps the
        // next case's count starting from zero.
        QFile::remove(room::Station::outboxPathFor(QSysInfo::machineHostName()));
    }
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM customers")), -1) << "the other program's tables untouched";
    // Zero `room_` tables show that stations refusing a foreign or unreachable database create
    // nothing in it.
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'room_%'")), 0);
}

// The examiner's console is a program of its own on another machine: here it runs on a thread of
// its own, so that its waits on the server do not count against the stations' event loop, and
// publishes what its model shows.
class ConsoleThread {
public:
    // A copy of what the console's models show, taken on the console's thread and read from the
    // test thread under the mutex.
    struct View {
        QStringList states;
        int records = 0;
        bool connected = false;
    };
    ConsoleThread(const QString& conninfo, int silenceLimitMs)
    {
        // The anchor lives on the console's thread. Lambdas invoked on it run there, and
        // `BlockingQueuedConnection` makes the constructor wait until the console exists and has
        // started.
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, conninfo, silenceLimitMs] {
                // Created on the console's thread, the console's timers and connections belong to
                // that thread's event loop.
                m_console = new room::Console(conninfo);
                m_console->setSilenceLimit(silenceLimitMs);
                // The console itself is the context object, so `publish` runs on the console's
                // thread right after each model change.
                QObject::connect(m_console, &room::Console::changed, m_console, [this] { publish(); });
                QObject::connect(m_console, &room::Console::connectedChanged, m_console, [this] { publish(); });
                m_console->start();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ConsoleThread()
    {
        // The console is deleted on its own thread, before its event loop stops, since its objects
        // belong to that thread.
        QMetaObject::invokeMethod(&m_anchor, [this] { delete m_console; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    View view() const
    {
        QMutexLocker lock(&m_mutex);
        return m_view;
    }

private:
    struct Anchor : QObject {
    };
    void publish()
    {
        View v;
        // The view is built without the lock and only swapped in under it, so `view` callers never
        // wait on the model walk.
        for (int r = 0; r < m_console->stations()->rowCount(); ++r)
            v.states.append(m_console->stations()->stateText(r));
        v.records = m_console->records()->rowCount();
        v.connected = m_console->connected();
        QMutexLocker lock(&m_mutex);
        m_view = v;
    }
    QThread m_thread;
    Anchor m_anchor;
    room::Console* m_console = nullptr;
    mutable QMutex m_mutex;
    View m_view;
};

// Runs work on a thread of its own while this thread's event loop (the stations' windows) goes on.
// How long this thread has stood ready to run while the cores ran other work, in ms (the kernel's
// scheduler statistics; 0 where it keeps none).
qint64 queuedMs()
{
    // The second field of this file is the time in nanoseconds the thread has spent waiting on a
    // run queue. For example, "9000000 45000000 7" gives 45000000 / 1000000 = 45 ms.
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // A file with fewer than two fields counts as no time, so gaps are then measured unadjusted.
    return fields.size() >= 2 ? fields[1].toLongLong() / 1000000 : 0;
}

// Runs `work` on a new thread, returning its result, while this thread's event loop keeps running.
bool aside(const std::function<bool()>& work)
{
    std::atomic<bool> done{false};
    bool result = false;
    std::thread thread([&] {
        // `result` is read only after `join`, which orders the worker's write before the read;
        // `done` only ends the event wait.
        result = work();
        done = true;
    });
    // join() below waits for the work either way; the loop only keeps the events moving meanwhile.
    (void)QTest::qWaitFor([&] { return done.load(); }, 180000);
    thread.join();
    return result;
}

// Every record on the server: its key, station and ten fields, as one list a record.
QStringList serverRecords(PgServer& server, const QString& database)
{
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        // Connects as the `postgres` role, so it reads the table regardless of the station and
        // examiner roles' rights.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(server.conninfo(QStringLiteral("postgres"), database));
        if (db.open()) {
            QSqlQuery q(db);
            // Column 0 is the uid and column 1 the station, so callers split off the key with
            // `section(0,0)` and compare the rest.
            q.exec(QStringLiteral("SELECT uid, station, serial, date_time, id_code, name, vehicle_class, score, correct, "
                                  "answered, total, time_used FROM room_record ORDER BY station"));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < 12; ++i)
                    row.append(q.value(i).toString());
                // Joining with '|' yields strings comparable to the station name plus fields
                // joined the same way in the tests.
                out.append(row.join(QLatin1Char('|')));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

TEST_F(RoomServerTest, FortyStationsHandInAtOnce)
{
    core::QuestionBank bank;
    loadBank(bank);
    auto console = startConsole();
    std::vector<std::unique_ptr<testsupport::SimStation>> stations;
    for (int i = 0; i < 40; ++i)
        stations.push_back(std::make_unique<testsupport::SimStation>(bank, stationOptions(i), i));
    for (auto& s : stations)
        s->startPaper();
    ASSERT_EQ(stations[0]->session.questionCount(), 100);
    // Every station answers one question per round and then events are processed. Station 0
    // finishing stands for all, since all have a hundred questions.
    while (!stations[0]->finished()) {
        for (auto& s : stations)
            s->answerOne();
        QCoreApplication::processEvents();
    }
    // The console shows them answering before anyone hands in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->stations()->rowCount() == 40; }, 10000))
        << number(QStringLiteral("SELECT count(*) FROM room_progress")) << " progress rows on the server, connected "
        << stations[0]->station->connected();
    EXPECT_EQ(console->stations()->stateText(0), room::kStateAnswering);

    QStringList handed;
    for (auto& s : stations)
        handed.append(s->station->stationName() + QLatin1Char('|') + s->handIn().join(QLatin1Char('|')));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return console->records()->rowCount() == 40 && console->summary().handedIn == 40;
        },
        30000))
        << console->records()->rowCount() << " records, " << console->summary().handedIn << " handed in";

    const QStringList onServer = serverRecords(server(), m_database);
    ASSERT_EQ(onServer.size(), 40);
    QSet<QString> keys;
    QStringList withoutKeys;
    for (const QString& r : onServer) {
        keys.insert(r.section(QLatin1Char('|'), 0, 0));
        // `section(1)` drops only the uid and keeps the station and ten fields.
        withoutKeys.append(r.section(QLatin1Char('|'), 1));
    }
    EXPECT_EQ(keys.size(), 40) << "no record twice";
    withoutKeys.sort();
    handed.sort();
    // Both lists are sorted, since the server orders by station while `handed` follows creation
    // order.
    EXPECT_EQ(withoutKeys, handed) << "the ten fields as the station's records table holds them";

    QSet<QString> consoleKeys;
    for (const room::RoomRecord& r : console->records()->records())
        consoleKeys.insert(r.uid);
    EXPECT_EQ(consoleKeys.size(), 40);
    for (auto& s : stations)
        EXPECT_EQ(s->station->pendingRecords(), 0);
    // Station 7's outbox file holds no record once every hand-in is on the server.
    EXPECT_EQ(room::Outbox::parse(core::readWholeFile(docdata(QStringLiteral("outbox-7.dat"))).bytes).size(), 0);

    // Station 0 answered every question right, the others got every seventh wrong (86%).
    const room::RoomSummary summary = console->summary();
    EXPECT_EQ(summary.candidates, 40);
    // The score cell, such as "86%", loses its last character and is read as 86. Stations whose
    // score fails `scorePasses` are subtracted from 40.
    EXPECT_EQ(summary.passed, 40 - int(std::count_if(stations.begin(), stations.end(), [](const auto& s) {
                                       return !exam::scorePasses(
                                           s->records.textMatrix(1, 5).chopped(1).toFloat());
                                   })));
    // Station 3's name is the padded one from `stationOptions`, so the lookup finds the fourth
    // station.
    const int row = console->stations()->rowOf(QStringLiteral("考位03"));
    ASSERT_GE(row, 0);
    auto cell = [&](int column) { return console->stations()->index(row, column).data().toString(); };
    EXPECT_EQ(cell(room::StationsModel::Name), QStringLiteral("考生3"));
    EXPECT_EQ(cell(room::StationsModel::State), room::kStateHandedIn);
    EXPECT_EQ(cell(room::StationsModel::Score), stations[3]->records.textMatrix(1, 5));
}

TEST_F(RoomServerTest, ServerKilledDuringTheHandInsLosesNothingAndFreezesNoStation)
{
    core::QuestionBank bank;
    loadBank(bank);
    // The console drops a station it has not heard from within 1500 ms; with the 400 ms heartbeat
    // below, a live station is never dropped.
    ConsoleThread console(conninfo(QStringLiteral("examiner")), 1500);
    constexpr int kStations = 40;
    std::vector<std::unique_ptr<testsupport::SimStation>> stations;
    std::vector<QTimer*> timers;
    std::vector<QElapsedTimer> lastTick(kStations);
    std::vector<qint64> queuedAtTick(kStations, 0);
    // A station's window never waits on the network: 200 ms at most between two ticks, less the
    // time its thread stood ready while the cores ran others (here forty stations, their senders
    // and the server share the machine; in a room each station has a computer of its own). The
    // sanitizer's build runs every step several times slower; there a gap that long still shows a
    // wait on the server (its connect time-out is 5 s), not the sanitizer's own cost.
#ifdef TOLVANE_SANITIZED_BUILD
    constexpr qint64 kLongestTickGapMs = 1000;
#else
    // Timers fire every 100 ms, so a gap of 200 ms or more means one tick was missed while the
    // loop stood still.
    constexpr qint64 kLongestTickGapMs = 200;
#endif
    std::vector<qint64> longestGap(kStations, 0);
    // `gapAt` is measured from `handInFrom`. Before the hand-ins begin `handInFrom` is 0, so early
    // gaps are times since the start.
    std::vector<qint64> gapAt(kStations, 0); // when it ended, from the first hand-in on
    std::vector<bool> handedIn(kStations, false);
    QElapsedTimer clock;
    clock.start();
    qint64 handInFrom = 0;
    bool handInsBegun = false;
    for (int i = 0; i < kStations; ++i) {
        room::Station::Options o = stationOptions(i);
        o.heartbeatMs = 400; // handed-in stations keep saying they are there
        o.retryMs = 1000; // as in a room
        stations.push_back(std::make_unique<testsupport::SimStation>(bank, o, i));
        stations.back()->startPaper();
        // A server dropping out must not raise a station's problem message, since the connection
        // file itself is good; any problem fails the test.
        QObject::connect(stations.back()->station.get(), &room::Station::problem,
                         [i](const QString& text) { ADD_FAILURE() << "station " << i << ": " << text.toStdString(); });
        // The timers have no parent and are deleted by hand once the checks on the console are
        // done. Their lambdas hold references to this test's vectors.
        auto* timer = new QTimer;
        timer->setInterval(100);
        timers.push_back(timer);
        // All forty timers run on this thread, so `queuedMs` reads the same thread's figure for
        // each. Example: 260 ms since the last tick, with 90 ms more queued, gives a gap of 170
        // ms.
        QObject::connect(timer, &QTimer::timeout, [&, i] {
            const qint64 queued = queuedMs();
            if (lastTick[i].isValid()) {
                const qint64 gap = lastTick[i].elapsed() - (queued - queuedAtTick[i]);
                if (gap > longestGap[i]) {
                    longestGap[i] = gap;
                    gapAt[i] = clock.elapsed() - handInFrom;
                }
            }
            lastTick[i].restart();
            queuedAtTick[i] = queued;
            auto& s = *stations[i];
            // Up to 20 answers a tick, so a hundred-question paper is done after five ticks.
            for (int k = 0; k < 20 && !s.finished(); ++k)
                s.answerOne();
            // Hand-ins one after the other, 40 ms apart, once every paper is answered.
            if (s.finished() && handInsBegun && !handedIn[i] && clock.elapsed() >= handInFrom + 40 * i) {
                handedIn[i] = true;
                s.handIn();
            }
        });
        timer->start();
    }
    // Hand-ins begin only once the console shows all forty stations, so every station was online
    // before the server goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.view().states.size() == kStations; }, 15000))
        << "console connected " << console.view().connected << ", " << console.view().states.size() << " stations shown, "
        << number(QStringLiteral("SELECT count(*) FROM room_progress")) << " on the server";
    handInFrom = clock.elapsed();
    handInsBegun = true;

    // Killed once half the room has handed in; the other half hands in while it is away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(handedIn.begin(), handedIn.end(), true) >= kStations / 2; },
                                15000));
    // The kill runs on another thread, so the stations' timers keep ticking through it and any
    // stall shows up as a gap.
    aside([&] {
        server().kill();
        return true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(handedIn.begin(), handedIn.end(), true) == kStations; }, 15000));
    int pendingWhileAway = 0;
    for (auto& s : stations)
        pendingWhileAway += s->station->pendingRecords();
    // Stations that handed in after the kill hold their records locally; at least one must be
    // waiting.
    EXPECT_GT(pendingWhileAway, 0) << "the hand-ins after the kill wait in the outboxes";

    // The console sees every station fall silent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return console.view().states == QStringList(kStations, room::kStateOffline); }, 15000));

    // The restart also runs aside; the stations must reconnect and send their outboxes on their
    // own retries.
    ASSERT_TRUE(aside([&] { return server().startAgain(); })) << server().failure().toStdString();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ConsoleThread::View v = console.view();
            return v.records == kStations && v.states == QStringList(kStations, room::kStateHandedIn);
        },
        30000))
        << console.view().records << " records in the console, connected " << console.view().connected << ", "
        << number(QStringLiteral("SELECT count(*) FROM room_record")) << " on the server";
    for (QTimer* t : timers)
        delete t;

    const QStringList onServer = serverRecords(server(), m_database);
    // Forty rows after the restart show that resends after reconnecting added no second copy of
    // any record.
    EXPECT_EQ(onServer.size(), kStations) << "every record exactly once";
    QSet<QString> stationsSeen;
    for (const QString& r : onServer)
        stationsSeen.insert(r.section(QLatin1Char('|'), 1, 1));
    EXPECT_EQ(stationsSeen.size(), kStations);
    for (int i = 0; i < kStations; ++i) {
        EXPECT_EQ(stations[i]->station->pendingRecords(), 0) << i;
        // Each station's longest adjusted gap, across the kill and the restart, must stay under
        // the limit; `gapAt` tells when it happened.
        EXPECT_LT(longestGap[i], kLongestTickGapMs) << "station " << i << "'s event loop stood still until " << gapAt[i]
                                      << " ms after the hand-ins began";
    }
}

} // namespace
