// The exam room's costs against a PostgreSQL server of the benchmark's own (started once for the
// program, as the room tests start theirs): forty stations handing in at one moment until the last
// record is confirmed, one candidate's progress from the station to the examiner's console window,
// and that window loaded with 200 stations and taking one hand-in among them. Each measure is the
// wall-clock time of the path alone (manual time): answering the papers and filling the server
// come before the clock starts.
#include "bankgen.h"
#include "pgserver.h"
#include "roomsim.h"

#include "core/platform.h"
#include "core/questionbank.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "examiner/examinerwindow.h"
#include "range/rangeoperations.h"
#include "room/roomdb.h"
#include "room/roommodel.h"
#include "room/station.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::PgServer;

// The program's one server, stopped as the application object goes.
PgServer* roomServer(benchmark::State& state)
{
    static PgServer* server = nullptr;
    static QString problem;
    if (!server && problem.isEmpty()) {
        server = new PgServer;
        if (!server->start()) {
            problem = server->skipReason().isEmpty() ? QStringLiteral("PostgreSQL would not start: ") + server->failure()
                                                     : server->skipReason();
            delete server;
            server = nullptr;
        } else {
            qAddPostRoutine([] {
                delete server;
                server = nullptr;
            });
        }
    }
    if (!server)
        state.SkipWithError(problem.toStdString().c_str());
    return server;
}

// The room's tables in an empty database of their own, made by the examiner's role as the console
// would; empty when ready, else why not.
QString prepareRoom(PgServer& server, const QString& database)
{
    if (!server.createRoom(database))
        return server.failure();
    const QString name = QUuid::createUuid().toString();
    QString problem;
    {
        QSqlDatabase db = room::openRoomDatabase(name, server.conninfo(QStringLiteral("examiner"), database));
        if (!db.isOpen())
            problem = QStringLiteral("the examiner cannot sign in");
        else if (const room::SchemaResult r = room::ensureSchema(db); r.state != room::SchemaState::Ready)
            problem = QStringLiteral("the room's tables were not made: ") + r.error;
    }
    QSqlDatabase::removeDatabase(name);
    if (problem.isEmpty() && !server.superuser(QStringLiteral("DELETE FROM room_record; DELETE FROM room_progress"), database))
        problem = server.failure();
    return problem;
}

// Runs the event loop until done() holds, checked whenever `changed` (a signal of `sender`) fires
// and every 50 ms; false after the time limit.
template <typename Sender, typename Signal>
bool runUntil(Sender* sender, Signal changed, const std::function<bool()>& done, int limitMs = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    auto check = [&] {
        if (done())
            loop.quit();
    };
    const QMetaObject::Connection c = QObject::connect(sender, changed, &loop, check);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(50);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return done();
}

void BM_RoomFortyHandIns(benchmark::State& state)
{
    PgServer* server = roomServer(state);
    if (!server)
        return;
    const QString database = QStringLiteral("bench_handins");
    if (const QString problem = prepareRoom(*server, database); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    if (!testsupport::makeAppFolder(dir.path(), {300})) {
        state.SkipWithError("no application folder");
        return;
    }
    platform::testing::setAppFolder(dir.path());
    core::QuestionBank bank;
    core::GridTable paper;
    if (!core::loadQuestionBank(bank, &paper).ok) {
        state.SkipWithError("the bank was not loaded");
        return;
    }
    range::selectAll(bank);

    constexpr int kStations = 40;
    std::vector<std::unique_ptr<testsupport::SimStation>> stations;
    for (int i = 0; i < kStations; ++i) {
        room::Station::Options o;
        o.conninfo = server->conninfo(QStringLiteral("station"), database);
        o.stationName = QStringLiteral("考位%1").arg(i, 2, 10, QLatin1Char('0'));
        o.outboxPath = dir.filePath(QStringLiteral("docdata/outbox-%1.dat").arg(i));
        stations.push_back(std::make_unique<testsupport::SimStation>(bank, o, i));
    }
    QElapsedTimer waited;
    waited.start();
    while (!std::all_of(stations.begin(), stations.end(), [](const auto& s) { return s->station->connected(); })) {
        if (waited.elapsed() > 20000) {
            state.SkipWithError("the stations did not connect");
            return;
        }
        QThread::msleep(5);
    }

    std::vector<double> seconds;
    for (auto _ : state) {
        if (!server->superuser(QStringLiteral("DELETE FROM room_record"), database)) {
            state.SkipWithError(server->failure().toStdString().c_str());
            return;
        }
        for (auto& s : stations) {
            s->startPaper();
            while (!s->finished())
                s->answerOne();
        }
        QElapsedTimer clock;
        clock.start();
        for (auto& s : stations)
            s->handIn();
        // Each station's record leaves its outbox once the server has confirmed it.
        while (std::any_of(stations.begin(), stations.end(), [](const auto& s) { return s->station->pendingRecords() > 0; })) {
            if (clock.elapsed() > 60000) {
                state.SkipWithError("the records did not all reach the server");
                return;
            }
            QThread::usleep(200);
        }
        seconds.push_back(clock.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.back());
        if (server->number(QStringLiteral("SELECT count(DISTINCT uid) FROM room_record"), database) != kStations) {
            state.SkipWithError("the server does not hold each record once");
            return;
        }
        QCoreApplication::processEvents();
    }
    if (!seconds.empty())
        state.counters["slowest_ms"] = *std::max_element(seconds.begin(), seconds.end()) * 1000;
}
BENCHMARK(BM_RoomFortyHandIns)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A room as the console finds it: `stations` progress rows (half of them handed in) and as many
// records, put on the server directly.
bool fillRoom(PgServer& server, const QString& database, int stations, int firstStation)
{
    return server.superuser(
        QStringLiteral(
            "INSERT INTO room_progress (station, name, id_code, vehicle_class, answered, time_used, handed_in, score, "
            "passed) SELECT '考位' || lpad(i::text, 3, '0'), '考生' || i, '1101011990' || lpad(i::text, 8, '0'), 'C1', "
            "90 + i % 11, '0:30:5', i % 2 = 0, CASE WHEN i % 2 = 0 THEN (80 + i % 21)::text || '%' ELSE '' END, "
            "i % 2 = 0 AND 80 + i % 21 >= 90 FROM generate_series(%1, %2) AS i; "
            "INSERT INTO room_record (uid, station, moment, serial, date_time, id_code, name, vehicle_class, score, "
            "correct, answered, total, time_used, passed) SELECT gen_random_uuid(), '考位' || lpad(i::text, 3, '0'), "
            "now(), i::text, '2024-5-1 9:02:03', '1101011990' || lpad(i::text, 8, '0'), '考生' || i, 'C1', "
            "(80 + i % 21)::text || '%', (80 + i % 21)::text, '100', '100', '0:41:5', 80 + i % 21 >= 90 "
            "FROM generate_series(%1, %2) AS i")
            .arg(firstStation)
            .arg(firstStation + stations - 1),
        database);
}

// An application folder whose connection file names the examiner's role on the room.
bool consoleFolder(QTemporaryDir& dir, PgServer& server, const QString& database)
{
    if (!QDir(dir.path()).mkpath(QStringLiteral("docdata")))
        return false;
    platform::testing::setAppFolder(dir.path());
    return core::writeFileAtomic(dir.filePath(QStringLiteral("docdata/Tolvane考场.conf")),
                                 core::encodeGbk(server.conninfo(QStringLiteral("examiner"), database)))
        .ok;
}

// The console window opened on a room of range(0) stations and as many records, until its tables
// show them all.
void BM_RoomConsoleLoad(benchmark::State& state)
{
    PgServer* server = roomServer(state);
    if (!server)
        return;
    const int n = int(state.range(0));
    const QString database = QStringLiteral("bench_console_load_%1").arg(n);
    if (const QString problem = prepareRoom(*server, database); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    if (!fillRoom(*server, database, n, 1) || !consoleFolder(dir, *server, database)) {
        state.SkipWithError("the room was not set up");
        return;
    }
    platform::testing::setScripted(true);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        examiner::ExaminerWindow window;
        window.resize(1100, 900);
        window.show();
        room::Console* console = window.console();
        const bool shown = console
            && runUntil(console, &room::Console::changed, [&] {
                   return console->stations()->rowCount() == n && console->records()->rowCount() == n;
               });
        // The views lay out and paint what their models now hold.
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!shown) {
            state.SkipWithError("the console did not show the room");
            break;
        }
    }
    platform::testing::setScripted(false);
}
BENCHMARK(BM_RoomConsoleLoad)->Arg(200)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A room of n stations on the benchmark's server: n - 1 filled in as fillRoom fills them, the
// console window open on it, and the options of the n-th station, which the benchmark drives.
struct ConsoleRoom {
    QTemporaryDir dir;
    std::optional<examiner::ExaminerWindow> window;
    room::Console* console = nullptr;
    room::Station::Options station;
    std::string problem; // empty when the room is ready

    ConsoleRoom(PgServer& server, const QString& database, int n)
    {
        if (const QString p = prepareRoom(server, database); !p.isEmpty()) {
            problem = p.toStdString();
            return;
        }
        if ((n > 1 && !fillRoom(server, database, n - 1, 2)) || !consoleFolder(dir, server, database)) {
            problem = "the room was not set up";
            return;
        }
        platform::testing::setScripted(true);
        window.emplace();
        window->resize(1100, 900);
        window->show();
        console = window->console();
        station.conninfo = server.conninfo(QStringLiteral("station"), database);
        station.stationName = QStringLiteral("考位001"); // named as fillRoom names the others: the first row
        station.outboxPath = dir.filePath(QStringLiteral("docdata/outbox.dat"));
    }
    ~ConsoleRoom()
    {
        window.reset();
        platform::testing::setScripted(false);
    }
};

// One progress update from a station (Station::progress, as the main window calls it at each
// answer) to the console window's stations table showing the new answered count, in a room of
// range(0) stations: the station's sender, the server's notification, the console's reading and
// the window's update. The updates come more than a second apart, as a candidate's answers do, so
// the station's once-a-second pacing holds none back; the sender's 100 ms rounds are part of it.
void BM_RoomProgressToConsole(benchmark::State& state)
{
    PgServer* server = roomServer(state);
    if (!server)
        return;
    const int n = int(state.range(0));
    ConsoleRoom consoleRoom(*server, QStringLiteral("bench_console_update_%1").arg(n), n);
    if (!consoleRoom.problem.empty()) {
        state.SkipWithError(consoleRoom.problem.c_str());
        return;
    }
    examiner::ExaminerWindow& window = *consoleRoom.window;
    room::Console* console = consoleRoom.console;
    const room::Station::Options& o = consoleRoom.station;
    room::Station station(o);
    room::Progress progress{QStringLiteral("考生1"), QStringLiteral("110101199000000001"), QStringLiteral("C1"), 0,
                            QStringLiteral("0:0:1")};
    auto answeredShown = [&] {
        const int row = console->stations()->rowOf(o.stationName);
        return row >= 0 && console->stations()->index(row, room::StationsModel::Answered).data().toInt() == progress.answered
            && console->stations()->rowCount() == n;
    };
    station.progress(progress);
    if (!console || !runUntil(console, &room::Console::changed, answeredShown)) {
        state.SkipWithError("the console did not show the station");
        return;
    }
    auto* view = window.findChild<QTableView*>(QStringLiteral("stationsView"));
    for (auto _ : state) {
        // More than the pacing's second since the last update, at a moment that falls anywhere in
        // the sender's round.
        {
            QEventLoop pause;
            QTimer::singleShot(1000 + int(QRandomGenerator::global()->bounded(100)), &pause, &QEventLoop::quit);
            pause.exec();
        }
        ++progress.answered;
        progress.timeUsed = QStringLiteral("0:0:%1").arg(progress.answered + 1);
        QElapsedTimer clock;
        clock.start();
        station.progress(progress);
        const bool shown = runUntil(console, &room::Console::changed, answeredShown);
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!shown || !view || view->model() != console->stations()) {
            state.SkipWithError("the console did not show the update");
            break;
        }
    }
}
BENCHMARK(BM_RoomProgressToConsole)->Arg(1)->Arg(200)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// One hand-in among range(0) stations: Station::handIn (the sender wakes at once) to the console
// window's records table holding the new record, which the console reads with all the others.
void BM_RoomHandInToConsole(benchmark::State& state)
{
    PgServer* server = roomServer(state);
    if (!server)
        return;
    const int n = int(state.range(0));
    ConsoleRoom consoleRoom(*server, QStringLiteral("bench_console_handin_%1").arg(n), n);
    if (!consoleRoom.problem.empty()) {
        state.SkipWithError(consoleRoom.problem.c_str());
        return;
    }
    room::Console* console = consoleRoom.console;
    const room::Station::Options& o = consoleRoom.station;
    room::Station station(o);
    station.progress({QStringLiteral("考生1"), QStringLiteral("110101199000000001"), QStringLiteral("C1"), 100,
                      QStringLiteral("0:41:5")});
    int records = n - 1;
    auto shown = [&] { return console->stations()->rowCount() == n && console->records()->rowCount() == records; };
    if (!console || !runUntil(console, &room::Console::changed, shown)) {
        state.SkipWithError("the console did not show the room");
        return;
    }
    for (auto _ : state) {
        ++records;
        const QString score = QString::number(80 + records % 21);
        QElapsedTimer clock;
        clock.start();
        station.handIn({QString::number(records), QStringLiteral("2024-5-1 9:41:05"), QStringLiteral("110101199000000001"),
                        QStringLiteral("考生1"), QStringLiteral("C1"), score + u'%', score, QStringLiteral("100"),
                        QStringLiteral("100"), QStringLiteral("0:41:5")},
                       score.toInt() >= 90);
        const bool ok = runUntil(console, &room::Console::changed, shown);
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!ok) {
            state.SkipWithError("the console did not show the record");
            break;
        }
    }
}
BENCHMARK(BM_RoomHandInToConsole)->Arg(200)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
