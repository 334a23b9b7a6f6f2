/*
 * Feeds the examiner's console from the room server: StationsModel shows one row per station from
 * room_progress, RecordsModel the records from room_record, and Console owns the connection that
 * fills both. Console's timer drops a broken link, pings the server on a pool thread at most once
 * a second while disconnected, and connects when the ping succeeds, then checks the schema and
 * subscribes to notifications. Notifications only set dirty flags; a zero-delay timer gathers them
 * into one refresh, which reloads the dirty tables into the models' update and merge, rechecks
 * silence and emits changed. summary and scoreCounts derive totals from the station rows.
 */
#include "roommodel.h"

#include "roomdb.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <cmath>

namespace room {

// The texts shown in the State and Result columns.
const QString kStateAnswering = QStringLiteral("答题中");
const QString kStateHandedIn = QStringLiteral("已交卷");
const QString kStateOffline = QStringLiteral("离线");
const QString kPassed = QStringLiteral("合格");
const QString kFailed = QStringLiteral("不合格");

// ---- Stations ----------------------------------------------------------------------------------

int StationsModel::rowCount(const QModelIndex& parent) const
{
    // Flat table: only the invalid root index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StationsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString StationsModel::stateText(int row) const
{
    // Offline wins: a station that handed in and then went quiet shows as offline.
    const StationRow& r = m_rows.at(row);
    if (r.offline)
        return kStateOffline;
    return r.handedIn ? kStateHandedIn : kStateAnswering;
}

int StationsModel::rowOf(const QString& station) const
{
    // Linear search by station name, -1 when absent; update calls it once per fresh row.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].station == station)
            return i;
    }
    return -1;
}

QVariant StationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StationRow& r = m_rows.at(index.row());
    // Only the answered-count column is right-aligned; the others take the view's default.
    if (role == Qt::TextAlignmentRole)
        return index.column() == Answered ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // The same text goes to screen readers through AccessibleTextRole.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Station:
        return r.station;
    case Name:
        return r.name;
    case IdCode:
        return r.idCode;
    case VehicleClass:
        return r.vehicleClass;
    case Answered:
        return r.answered;
    case TimeUsed:
        return r.timeUsed;
    case State:
        return stateText(index.row());
    case Score:
        // Score and result stay blank until the station has handed in, whatever the row holds.
        return r.handedIn ? r.score : QString();
    case Result:
        return r.handedIn ? (r.passed ? kPassed : kFailed) : QString();
    default:
        return {};
    }
}

QVariant StationsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList headers{QStringLiteral("考位"),     QStringLiteral("考生姓名"), QStringLiteral("考生身份证明"),
                                     QStringLiteral("准驾车型"), QStringLiteral("已答题数"), QStringLiteral("所用时间"),
                                     QStringLiteral("状态"),     QStringLiteral("成绩"),     QStringLiteral("结果")};
    // value gives an empty string for a section outside the nine headers.
    return headers.value(section);
}

namespace {
// Compares only what the columns show, plus offline; heardAt and updatedKey are left out, so a
// reload that moves only those emits nothing.
bool sameShown(const StationRow& a, const StationRow& b)
{
    return a.station == b.station && a.name == b.name && a.idCode == b.idCode && a.vehicleClass == b.vehicleClass
        && a.answered == b.answered && a.timeUsed == b.timeUsed && a.handedIn == b.handedIn && a.score == b.score
        && a.passed == b.passed && a.offline == b.offline;
}
} // namespace

void StationsModel::update(const QList<StationRow>& fresh, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    // sameSet means the same stations in the same order, which allows rows to be updated in place
    // by position.
    bool sameSet = fresh.size() == m_rows.size();
    for (int i = 0; sameSet && i < fresh.size(); ++i)
        sameSet = fresh[i].station == m_rows[i].station;
    QList<StationRow> rows = fresh;
    for (StationRow& r : rows) {
        const int old = rowOf(r.station);
        // While the server's update stamp is unchanged the station has written nothing new, so its
        // silence clock and offline state are kept from the earlier reading.
        if (old >= 0 && m_rows[old].updatedKey == r.updatedKey) {
            r.heardAt = m_rows[old].heardAt;
            r.offline = m_rows[old].offline;
        }
    }
    // Any added, removed or reordered station resets the whole model.
    if (!sameSet) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Compared before the assignment, so dataChanged fires only for rows whose shown values
        // moved, covering every column of that row.
        const bool changed = !sameShown(rows[i], m_rows[i]);
        m_rows[i] = rows[i];
        if (changed)
            emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
    }
}

bool StationsModel::markSilent(qint64 nowMs, qint64 limitMs)
{
    bool any = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Strictly greater: with a limit of 5000 and heardAt 10000, now 15000 stays online and
        // 15001 goes offline.
        const bool offline = nowMs - m_rows[i].heardAt > limitMs;
        if (offline != m_rows[i].offline) {
            m_rows[i].offline = offline;
            any = true;
            // Only the State cell changes, so only it is announced.
            emit dataChanged(index(i, State), index(i, State));
        }
    }
    // True when at least one row changed state, telling the caller to emit changed.
    return any;
}

// ---- Records -----------------------------------------------------------------------------------

QStringList RecordsModel::headers()
{
    // Twelve headers: the first ten match the record's fields, then station and hand-in moment, in
    // the order texts builds.
    return {QStringLiteral("序号"),     QStringLiteral("日期及时间"), QStringLiteral("身份识别代码"),
            QStringLiteral("姓名"),     QStringLiteral("类型"),       QStringLiteral("成绩"),
            QStringLiteral("做对题数"), QStringLiteral("完成题数"),   QStringLiteral("总计题数"),
            QStringLiteral("所用时间"), QStringLiteral("考位"),       QStringLiteral("交卷时刻")};
}

QStringList RecordsModel::texts(const RoomRecord& record)
{
    QStringList t = record.fields;
    // Padding to ten keeps station and moment in columns 10 and 11 even when fields is short.
    while (t.size() < 10)
        t.append(QString());
    t.append(record.station);
    // The stored moment is shown in local time.
    t.append(record.moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return t;
}

int RecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Builds the whole row of texts on each call and picks the column; an out-of-range column
    // gives an empty string.
    return texts(m_records.at(index.row())).value(index.column());
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers().value(section);
}

void RecordsModel::reset(const QList<RoomRecord>& records)
{
    beginResetModel();
    m_records = records;
    endResetModel();
}

void RecordsModel::merge(const QList<RoomRecord>& records)
{
    // Records only added keep the view's rows (and the examiner's selection) where they are.
    QSet<QString> fresh;
    for (const RoomRecord& r : records)
        fresh.insert(r.uid);
    QSet<QString> known;
    for (const RoomRecord& r : m_records) {
        // Any shown record missing from the new reading, such as a deleted one, forces a full
        // reset.
        if (!fresh.contains(r.uid)) {
            reset(records);
            return;
        }
        known.insert(r.uid);
    }
    QList<RoomRecord> added;
    // Only uids not yet shown are appended, in the reading's order: shown A, B and a reading of A,
    // C, B appends C after B.
    for (const RoomRecord& r : records) {
        if (!known.contains(r.uid))
            added.append(r);
    }
    append(added);
}

void RecordsModel::append(const QList<RoomRecord>& records)
{
    // An empty list returns early, since beginInsertRows needs a last row at or after the first.
    if (records.isEmpty())
        return;
    beginInsertRows({}, int(m_records.size()), int(m_records.size() + records.size() - 1));
    m_records += records;
    endInsertRows();
}

QString RoomSummary::text() const
{
    // The rate is rounded to a whole percent: 7 passed of 9 handed in is 77.8, shown as 78%; with
    // nobody handed in a dash stands in place of a division by zero.
    const QString rate = handedIn == 0 ? QStringLiteral("—")
                                       : QString::number(std::lround(100.0 * passed / handedIn)) + QLatin1Char('%');
    return QStringLiteral("考生 %1 人，已交卷 %2 人，合格 %3 人，合格率 %4")
        .arg(candidates)
        .arg(handedIn)
        .arg(passed)
        .arg(rate);
}

// ---- Console -----------------------------------------------------------------------------------

Console::Console(QString conninfo, QObject* parent)
    : QObject(parent)
    , m_conninfo(std::move(conninfo))
    , m_connectionName(QStringLiteral("tolvane-room-console-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The initialisers give each Console its own connection name through a fresh UUID, so two
    // consoles never share or remove each other's Qt connection entry.
    m_clock.start();
    // Runs in this object's thread when the pool's ping ends; it connects only if the server
    // answered and nothing has connected or stopped the console meanwhile.
    connect(&m_ping, &QFutureWatcher<bool>::finished, this, [this] {
        if (m_ping.result() && !m_connected && !m_stopped)
            connectNow();
    });
}

Console::~Console()
{
    // Closing here also removes the named Qt connection entry, so none outlives the Console.
    disconnectNow();
}

void Console::start()
{
    // The timer is made once; calling start again only runs an extra tick.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &Console::tick);
        // Sets the interval from the silence limit before the timer first starts.
        setSilenceLimit(m_silenceLimit);
        m_timer->start();
    }
    tick();
}

void Console::setSilenceLimit(int ms)
{
    m_silenceLimit = ms;
    if (m_timer)
        m_timer->setInterval(std::clamp(ms / 5, 20, 1000));
}

void Console::tick()
{
    // A broken link is dropped first so the same tick can begin reconnecting.
    if (m_connected && connectionBroken(m_db))
        disconnectNow();
    // The server is asked whether it takes connections on a thread of the pool: one that is away
    // or starting up may keep a connection attempt waiting for seconds, and the window must not.
    if (!m_connected && !m_stopped && !m_ping.isRunning()
        && (!m_lastAttempt.isValid() || m_lastAttempt.elapsed() >= 1000)) {
        // Restarting the clock here spaces attempts at least one second apart, and the isRunning
        // test keeps one ping at a time.
        m_lastAttempt.restart();
        // The lambda copies the connection string, so the pool thread touches no member.
        m_ping.setFuture(QtConcurrent::run([conninfo = m_conninfo] { return serverAnswers(conninfo); }));
    }
    // The silence check runs on every tick, connected or not.
    if (m_stations.markSilent(nowMs(), m_silenceLimit))
        emit changed();
}

bool Console::connectNow()
{
    // Reports a problem only when it differs from the last one, so retries do not repeat the same
    // message.
    auto report = [this](const QString& text) {
        if (text != m_lastProblem) {
            m_lastProblem = text;
            emit problem(text);
        }
    };
    m_db = openRoomDatabase(m_connectionName, m_conninfo);
    // A failed open is taken as a refused login only if the server still answers a ping; the
    // console then stops retrying. A server that does not answer is retried silently by tick.
    if (!m_db.isOpen()) {
        const QSqlError e = m_db.lastError();
        const QString error = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
        disconnectNow();
        if (serverAnswers(m_conninfo)) {
            m_stopped = true;
            report(QStringLiteral("无法登录考场服务器（") + error.trimmed()
                   + QStringLiteral("）。请检查连接文件 docdata\\Tolvane考场.conf 和密码文件（~/.pgpass）。"));
        }
        return false;
    }
    const SchemaResult schema = ensureSchema(m_db);
    if (schema.state != SchemaState::Ready) {
        // Read before disconnectNow discards the handle; a link lost during the schema check is
        // retried without a message.
        const bool away = connectionBroken(m_db);
        disconnectNow();
        if (away)
            return false;
        // A failure may pass (roles made meanwhile); another program's tables or a newer version
        // will not.
        m_stopped = schema.state == SchemaState::Foreign || schema.state == SchemaState::Newer;
        // Missing and Failed share the default text and leave m_stopped false, so tick tries again
        // later.
        switch (schema.state) {
        case SchemaState::Foreign:
            report(QStringLiteral("考场服务器上的数据库存有其他程序的数据表，不能用作考场数据库。请为考场另建一个数据库。"));
            break;
        case SchemaState::Newer:
            report(QStringLiteral("考场服务器上的考场数据表由更新版本的程序建立，请升级本程序。"));
            break;
        default:
            report(QStringLiteral("考场数据表无法建立（") + schema.error
                   + QStringLiteral("）。请按说明建立角色 tolvane_station 和 tolvane_examiner。"));
            break;
        }
        return false;
    }
    // Without the subscription changes would go unseen, so the connection is dropped quietly and
    // tick retries.
    if (!m_db.driver()->subscribeToNotification(kChannel)) {
        disconnectNow();
        return false;
    }
    // Hooked up only after subscribing; disconnectNow cuts this link again before the driver goes
    // away.
    connect(m_db.driver(), &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                onNotification(name, payload);
            });
    m_connected = true;
    // Clearing the last problem lets the same problem be reported again after a later drop.
    m_lastProblem.clear();
    emit connectedChanged(true);
    // A fresh connection reloads both tables, as if everything had changed.
    m_stationsDirty = m_recordsDirty = m_recordsDeleted = true;
    refresh();
    return true;
}

void Console::disconnectNow()
{
    if (m_db.isValid()) {
        // Signals are cut before closing, so no notification is delivered for a closed handle.
        if (m_db.driver())
            disconnect(m_db.driver(), nullptr, this, nullptr);
        m_db.close();
        // The handle is released before removeDatabase, which Qt expects to find no copy of the
        // connection still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    // connectedChanged(false) fires only on a real change, not for an attempt that never
    // connected.
    if (m_connected) {
        m_connected = false;
        emit connectedChanged(false);
    }
}

void Console::onNotification(const QString& name, const QVariant& payload)
{
    // Notifications on other channels are ignored.
    if (name != kChannel)
        return;
    const QString what = payload.toString();
    // A payload starting with room_progress marks stations; exactly room_record:INSERT marks only
    // records; any other payload, such as a delete, marks everything and also sets
    // m_recordsDeleted.
    if (what.startsWith(QLatin1String("room_progress")))
        m_stationsDirty = true;
    else if (what == QLatin1String("room_record:INSERT"))
        m_recordsDirty = true;
    else
        m_recordsDirty = m_recordsDeleted = m_stationsDirty = true;
    scheduleRefresh();
}

void Console::scheduleRefresh()
{
    // A burst of notifications (forty stations at one moment) costs one reading.
    if (m_refreshPending)
        return;
    // The zero-delay timer runs after events already queued, so notifications arriving together
    // all set their flags before the single refresh.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void Console::refresh()
{

    // Nothing is read while disconnected; the next connection sets every flag anyway.
    if (!m_connected)
        return;
    bool ok = true;
    bool any = false;
    if (m_stationsDirty) {
        // The flag is cleared before reading, so a notification handled after this point marks it
        // again for the next refresh.
        m_stationsDirty = false;
        ok = loadStations() && ok;
        any = true;
    }
    if (m_recordsDirty) {
        m_recordsDirty = false;
        // std::exchange passes the deleted flag on and clears it in one step.
        ok = loadRecords(std::exchange(m_recordsDeleted, false)) && ok;
        any = true;
    }
    // A failed load is acted on only when libpq reports the link broken; the disconnect then lets
    // tick reconnect.
    if (!ok && connectionBroken(m_db))
        disconnectNow();
    if (any) {
        // Rows just loaded may carry an old heardAt, so silence is rechecked before the views are
        // told.
        m_stations.markSilent(nowMs(), m_silenceLimit);
        emit changed();
    }
}

bool Console::loadStations()
{
    QSqlQuery q(m_db);
    // updated is read twice: as an epoch-millisecond stamp that identifies the last write, and as
    // its age measured on the server's own clock.
    if (!q.exec(QStringLiteral(
            "SELECT station, name, id_code, vehicle_class, answered, time_used, handed_in, score, passed, "
            "(extract(epoch FROM updated) * 1000)::bigint, (extract(epoch FROM now() - updated) * 1000)::bigint "
            "FROM room_progress ORDER BY station")))
        return false;
    const qint64 now = nowMs();
    QList<StationRow> rows;
    while (q.next()) {
        StationRow r;
        r.station = q.value(0).toString();
        r.name = q.value(1).toString();
        r.idCode = q.value(2).toString();
        r.vehicleClass = q.value(3).toString();
        r.answered = q.value(4).toInt();
        r.timeUsed = q.value(5).toString();
        r.handedIn = q.value(6).toBool();
        r.score = q.value(7).toString();
        r.passed = q.value(8).toBool();
        r.updatedKey = q.value(9).toLongLong();
        // The age is subtracted from local now, so clock differences between machines do not
        // matter: age 3000 at local 100000 gives heardAt 97000; a negative age counts as 0.
        r.heardAt = now - std::max<qint64>(0, q.value(10).toLongLong());
        rows.append(r);
    }
    m_stations.update(rows, now);
    return true;
}

bool Console::loadRecords(bool all)
{
    QSqlQuery q(m_db);
    // Every record, every time: keys are handed out in one order and committed in another, so a
    // record with a smaller key may arrive after a larger one.
    Q_UNUSED(all);
    if (!q.exec(QStringLiteral("SELECT id, uid, station, moment, serial, date_time, id_code, name, vehicle_class, "
                               "score, correct, answered, total, time_used, passed FROM room_record ORDER BY id")))
        return false;
    QList<RoomRecord> records;
    while (q.next()) {
        RoomRecord r;
        r.id = q.value(0).toLongLong();
        r.uid = q.value(1).toString();
        r.station = q.value(2).toString();
        r.moment = q.value(3).toDateTime();
        // Columns 4 to 13, serial through time_used, become the ten display fields matching the
        // first ten headers.
        for (int i = 4; i < 14; ++i)
            r.fields.append(q.value(i).toString());
        r.passed = q.value(14).toBool();
        records.append(r);
    }
    // merge matches records by uid, not by id.
    m_records.merge(records);
    return true;
}

RoomSummary Console::summary() const
{
    RoomSummary s;
    for (const StationRow& r : m_stations.rows()) {
        // A station counts as a candidate once it has a name or ID code; the handed-in and passed
        // counts need neither.
        if (!r.name.isEmpty() || !r.idCode.isEmpty())
            ++s.candidates;
        if (r.handedIn) {
            ++s.handedIn;
            if (r.passed)
                ++s.passed;
        }
    }
    return s;
}

QStringList Console::scoreBands()
{
    return {QStringLiteral("60分以下"), QStringLiteral("60-69"), QStringLiteral("70-79"), QStringLiteral("80-89"),
            QStringLiteral("90-100")};
}

QList<int> Console::scoreCounts() const
{
    // Five counters, one per entry of scoreBands.
    QList<int> counts(5, 0);
    for (const StationRow& r : m_stations.rows()) {
        if (!r.handedIn)
            continue;
        QString s = r.score;
        // A percent sign is dropped and the number rounded; text that is not a number reads as 0
        // and lands in the lowest band.
        s.remove(QLatin1Char('%'));
        const int score = int(std::lround(s.toDouble()));
        // 59.5 rounds to 60 and goes to band 1 (60-69); 86 gives (86-50)/10 = 3 (80-89); 100 gives
        // 5, capped to 4.
        const int band = score < 60 ? 0 : std::min(4, (score - 50) / 10);
        ++counts[band];
    }
    return counts;
}

bool Console::deleteRecord(const QString& uid, QString* error)
{
    // Without a connection nothing is sent, and error, when given, says so.
    if (!m_connected) {
        if (error)
            *error = QStringLiteral("没有连接考场服务器");
        return false;
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM room_record WHERE uid = ?"));
    q.addBindValue(uid);
    // A statement that matches no row still succeeds; the models are not touched here and change
    // only when the records are next read.
    if (!q.exec()) {
        if (error)
            *error = q.lastError().databaseText().trimmed();
        return false;
    }
    return true;
}

} // namespace room
