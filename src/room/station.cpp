#include "station.h"

#include "roomdb.h"

#include "core/platform.h"
#include "core/textcodec.h"
#include "core/textfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <atomic>

namespace room {

// ---- Outbox ------------------------------------------------------------------------------------

namespace {

constexpr int kOutboxFields = 14; // uid, station, moment, passed, the record's ten

// Quotes hold no escape, as in the records file: a quote becomes "＂" and a line break a space.
QString quoted(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('"'), QChar(0xFF02));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

Outbox::Outbox(QString path)
    : m_path(std::move(path))
    , m_writer(std::make_unique<QThreadPool>())
{
    m_writer->setMaxThreadCount(1);
}

Outbox::~Outbox()
{
    flush();
}

void Outbox::flush()
{
    m_writer->waitForDone();
}

void Outbox::load()
{
    const core::ReadResult read = core::readWholeFile(m_path);
    QMutexLocker lock(&m_mutex);
    m_entries = read.ok ? parse(read.bytes) : QList<OutboxEntry>{};
}

void Outbox::add(const OutboxEntry& entry)
{
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }
    m_writer->start([this] { write(); });
}

void Outbox::remove(const QString& uid)
{
    qsizetype removed = 0;
    {
        QMutexLocker lock(&m_mutex);
        removed = m_entries.removeIf([&](const OutboxEntry& e) { return e.uid == uid; });
    }
    if (removed)
        write();
}

QList<OutboxEntry> Outbox::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

void Outbox::write()
{
    // Each write takes the entries as they are when it starts, so the last write leaves the last
    // state. A record the file could not take still goes from memory; the file only carries it
    // across a restart of the program.
    QMutexLocker writing(&m_writeMutex);
    core::writeFileAtomic(m_path, bytes(entries()));
}

QByteArray Outbox::bytes(const QList<OutboxEntry>& entries)
{
    core::LineWriter out;
    for (const OutboxEntry& e : entries) {
        QStringList parts{quoted(e.uid), quoted(e.station), quoted(e.moment),
                          quoted(e.passed ? QStringLiteral("1") : QStringLiteral("0"))};
        for (int i = 0; i < 10; ++i)
            parts.append(quoted(e.fields.value(i)));
        out.addLine(parts.join(QLatin1Char(',')));
    }
    return out.bytes();
}

QList<OutboxEntry> Outbox::parse(const QByteArray& bytes)
{
    QList<OutboxEntry> entries;
    const QString text = core::decodeText(bytes);
    for (const QString& line : text.split(QLatin1String("\r\n"), Qt::SkipEmptyParts)) {
        if (line.size() < 2 || !line.startsWith(QLatin1Char('"')) || !line.endsWith(QLatin1Char('"')))
            continue;
        const QStringList parts = line.mid(1, line.size() - 2).split(QLatin1String("\",\""));
        // A line cut short (the file is written whole, but it may come from elsewhere) is left out.
        if (parts.size() != kOutboxFields || QUuid::fromString(parts[0]).isNull())
            continue;
        OutboxEntry e;
        e.uid = parts[0];
        e.station = parts[1];
        e.moment = parts[2];
        e.passed = parts[3] == QLatin1String("1");
        e.fields = parts.mid(4);
        entries.append(e);
    }
    return entries;
}

// The driver binds a null QString as NULL; the room's texts are never NULL, at most empty.
QString textOf(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// ---- Shared state ------------------------------------------------------------------------------

struct Station::Shared {
    explicit Shared(const QString& outboxPath)
        : outbox(outboxPath)
    {
    }
    QMutex mutex;
    Progress progress;
    bool handedIn = false;
    QString score;
    bool passed = false;
    quint64 version = 0; // 0: nothing to send yet
    std::atomic<bool> connected{false};
    Outbox outbox;
};

// ---- Worker ------------------------------------------------------------------------------------

class StationWorker : public QObject {
    Q_OBJECT
public:
    StationWorker(Station::Options options, std::shared_ptr<Station::Shared> shared)
        : m_options(std::move(options))
        , m_shared(std::move(shared))
        , m_connectionName(QStringLiteral("tolvane-room-station-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }

    void start()
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(100);
        connect(m_timer, &QTimer::timeout, this, &StationWorker::step);
        m_timer->start();
        step();
    }

    void wake() { step(); }

    // In the worker's thread as it ends: the connection belongs to it.
    void finish()
    {
        disconnectNow();
        delete m_timer;
        m_timer = nullptr;
    }

signals:
    void problem(const QString& text);
    void connectedChanged(bool connected);

private:
    void step()
    {
        if (m_stopped || m_busy)
            return;
        const QScopedValueRollback<bool> busy(m_busy, true);
        if (!m_connected) {
            if (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < m_options.retryMs)
                return;
            m_lastAttempt.restart();
            if (!connectNow())
                return;
        }
        if (connectionBroken(m_db) || !sendRecords() || !sendProgress()) {
            disconnectNow();
        }
    }

    bool connectNow()
    {
        // Only a server that takes connections can refuse us for good: one starting up or
        // recovering refuses everyone for a while.
        if (!serverAnswers(m_options.conninfo))
            return false;
        m_db = openRoomDatabase(m_connectionName, m_options.conninfo);
        if (!m_db.isOpen()) {
            const QString error = m_db.lastError().databaseText().isEmpty() ? m_db.lastError().driverText()
                                                                           : m_db.lastError().databaseText();
            disconnectNow();
            // A server that answers and still refuses us (password, role, database) will not change
            // its mind; one that is away is tried again.
            if (serverAnswers(m_options.conninfo))
                stop(loginProblemText(error));
            return false;
        }
        const SchemaResult schema = ensureSchema(m_db);
        switch (schema.state) {
        case SchemaState::Ready:
            m_connected = true;
            m_shared->connected = true;
            m_sentVersion = 0;
            emit connectedChanged(true);
            return true;
        case SchemaState::Foreign:
        case SchemaState::Newer:
            disconnectNow();
            stop(schemaProblemText(schema));
            return false;
        case SchemaState::Missing: // the examiner's console will make them
        case SchemaState::Failed:
            disconnectNow();
            return false;
        }
        return false;
    }

    void disconnectNow()
    {
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
        if (m_connected) {
            m_connected = false;
            m_shared->connected = false;
            emit connectedChanged(false);
        }
    }

    void stop(const QString& text)
    {
        m_stopped = true;
        emit problem(text);
    }

    // False when the connection failed; a refusal by a working server stops the station.
    bool failed(const QSqlQuery& q)
    {        if (connectionBroken(m_db) || q.lastError().type() == QSqlError::ConnectionError)
            return false;
        const QString state = q.lastError().nativeErrorCode();
        // Class 08 (connection), 57 (operator intervention: a server shutting down), 53 (resources):
        // worth another try; anything else is the server refusing what we send.
        if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57"))
            || state.startsWith(QLatin1String("53")) || state.isEmpty())
            return false;
        disconnectNow();
        stop(QStringLiteral("考场服务器拒绝了本机发送的数据（") + q.lastError().databaseText().trimmed()
             + QStringLiteral("）。本机将单独考试，成绩照常保存在本机。"));
        return false;
    }

    bool sendRecords()
    {
        const QList<OutboxEntry> entries = m_shared->outbox.entries();
        if (entries.isEmpty())
            return true;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "INSERT INTO room_record (uid, station, moment, serial, date_time, id_code, name, vehicle_class, "
            "score, correct, answered, total, time_used, passed) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
        // An empty text is bound as NULL by the driver: every text goes through textOf.
        for (const OutboxEntry& e : entries) {
            q.addBindValue(e.uid);
            q.addBindValue(e.station);
            q.addBindValue(QDateTime::fromString(e.moment, Qt::ISODateWithMs));
            for (int i = 0; i < 10; ++i)
                q.addBindValue(textOf(e.fields.value(i)));
            q.addBindValue(e.passed);
            if (!q.exec())
                return failed(q);
            // Confirmed: the server has it (now or from a send whose answer was lost).
            m_shared->outbox.remove(e.uid);
        }
        return true;
    }

    bool sendProgress()
    {
        Progress p;
        bool handedIn = false;
        QString score;
        bool passed = false;
        quint64 version = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            p = m_shared->progress;
            handedIn = m_shared->handedIn;
            score = m_shared->score;
            passed = m_shared->passed;
            version = m_shared->version;
        }
        if (version == 0)
            return true;
        const bool fresh = m_sinceProgress.isValid();
        if (fresh && version == m_sentVersion && m_sinceProgress.elapsed() < m_options.heartbeatMs)
            return true;
        if (fresh && m_sinceProgress.elapsed() < m_options.progressMs)
            return true;
        // An update of the station's row, or its first insert: an upsert would need the right to
        // read every column of the room's progress.
        const QVariantList values{textOf(p.name), textOf(p.idCode), textOf(p.vehicleClass), p.answered,
                                  textOf(p.timeUsed), handedIn,       textOf(score),  passed,
                                  textOf(m_options.stationName)};
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE room_progress SET name = ?, id_code = ?, vehicle_class = ?, answered = ?, "
                                 "time_used = ?, handed_in = ?, score = ?, passed = ?, updated = now() "
                                 "WHERE station = ?"));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return failed(q);
        if (q.numRowsAffected() == 0) {
            q.prepare(QStringLiteral("INSERT INTO room_progress (name, id_code, vehicle_class, answered, time_used, "
                                     "handed_in, score, passed, station) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                     "ON CONFLICT DO NOTHING"));
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                return failed(q);
        }
        m_sentVersion = version;
        m_sinceProgress.restart();
        return true;
    }

    Station::Options m_options;
    std::shared_ptr<Station::Shared> m_shared;
    QString m_connectionName;
    QSqlDatabase m_db;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_lastAttempt;
    QElapsedTimer m_sinceProgress;
    quint64 m_sentVersion = 0;
    bool m_connected = false;
    bool m_stopped = false;
    bool m_busy = false;
};

// ---- Station -----------------------------------------------------------------------------------

QString Station::outboxPathFor(const QString& stationName)
{
    QString name = stationName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return platform::appPath(QStringLiteral("\\docdata\\Tolvane考场待发送-") + name + QStringLiteral(".dat"));
}

std::unique_ptr<Station> Station::fromAppFolder(QObject* parent)
{
    const RoomConfig config = readRoomConfig();
    if (!config.present)
        return nullptr;
    if (!config.error.isEmpty())
        return failing(config.error, parent);
    Options options;
    options.conninfo = config.conninfo;
    options.stationName = QSysInfo::machineHostName();
    options.outboxPath = outboxPathFor(options.stationName);
    return std::make_unique<Station>(options, parent);
}

Station::Station(QObject* parent)
    : QObject(parent)
{
}

std::unique_ptr<Station> Station::failing(const QString& problemText, QObject* parent)
{
    std::unique_ptr<Station> station(new Station(parent));
    QTimer::singleShot(0, station.get(), [s = station.get(), problemText] { emit s->problem(problemText); });
    return station;
}

Station::Station(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_shared(std::make_shared<Shared>(m_options.outboxPath))
{
    m_shared->outbox.load();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("room station"));
    auto* worker = new StationWorker(m_options, m_shared);
    m_worker = worker;
    worker->moveToThread(m_thread);
    connect(worker, &StationWorker::problem, this, &Station::problem);
    connect(worker, &StationWorker::connectedChanged, this, &Station::connectedChanged);
    connect(m_thread, &QThread::started, worker, &StationWorker::start);
    connect(
        m_thread, &QThread::finished, worker,
        [worker] {
            worker->finish();
            delete worker;
        },
        Qt::DirectConnection);
    m_thread->start();
}

Station::~Station()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // A worker inside a connection attempt finishes it first (connect_timeout bounds it); a program
    // closing does not wait longer than that for a server that is away.
    if (m_thread->wait(QDeadlineTimer(6000)))
        delete m_thread;
}

void Station::progress(const Progress& progress)
{
    if (!m_shared)
        return;
    QMutexLocker lock(&m_shared->mutex);
    if (progress == m_shared->progress && !m_shared->handedIn && m_shared->version != 0)
        return;
    m_shared->progress = progress;
    m_shared->handedIn = false;
    m_shared->score.clear();
    m_shared->passed = false;
    ++m_shared->version;
}

void Station::handIn(const QStringList& fields, bool passed)
{
    if (!m_shared)
        return;
    OutboxEntry entry;
    entry.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.station = m_options.stationName;
    entry.moment = platform::currentDateTime().toUTC().toString(Qt::ISODateWithMs);
    entry.fields = fields;
    entry.passed = passed;
    m_shared->outbox.add(entry);
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->progress = {fields.value(3), fields.value(2), fields.value(4), fields.value(7).toInt(),
                              fields.value(9)};
        m_shared->handedIn = true;
        m_shared->score = fields.value(5);
        m_shared->passed = passed;
        ++m_shared->version;
    }
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->wake(); }, Qt::QueuedConnection);
}

int Station::pendingRecords() const
{
    return m_shared ? int(m_shared->outbox.entries().size()) : 0;
}

bool Station::connected() const
{
    return m_shared && m_shared->connected;
}

} // namespace room

#include "station.moc"
