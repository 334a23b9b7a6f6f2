#pragma once
// The examiner's view of the room, without a window: one row per station (its candidate, progress
// and state) and every record the stations handed in, kept current from the server's notifications
// (LISTEN), never by asking again and again. A station heard of no longer than the silence limit
// shows 离线; the console reconnects by itself when the server comes back.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSqlDatabase>
#include <QStringList>

class QTimer;

namespace room {

extern const QString kStateAnswering; // "答题中"
extern const QString kStateHandedIn; // "已交卷"
extern const QString kStateOffline; // "离线"
extern const QString kPassed; // "合格"
extern const QString kFailed; // "不合格"

struct StationRow {
    QString station;
    QString name;
    QString idCode;
    QString vehicleClass;
    int answered = 0;
    QString timeUsed;
    bool handedIn = false;
    QString score;
    bool passed = false;
    qint64 updatedKey = 0; // the server's moment of the row, to see that it changed
    qint64 heardAt = 0; // the console's clock (ms) when it last changed
    bool offline = false;
};

class StationsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Station, Name, IdCode, VehicleClass, Answered, TimeUsed, State, Score, Result, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<StationRow>& rows() const { return m_rows; }
    QString stateText(int row) const;
    int rowOf(const QString& station) const;

    // The rows as the server now holds them (sorted by station); nowMs is the console's clock.
    void update(const QList<StationRow>& fresh, qint64 nowMs);
    // Marks stations silent for longer than limitMs; true when any row changed state.
    bool markSilent(qint64 nowMs, qint64 limitMs);

private:
    QList<StationRow> m_rows;
};

struct RoomRecord {
    qint64 id = 0;
    QString uid;
    QString station;
    QDateTime moment;
    QStringList fields; // the records file's ten
    bool passed = false;
};

class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The records file's ten columns, then the station and the moment of the hand-in.
    static constexpr int kColumns = 12;
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QStringList headers();
    // A record's twelve texts, as the table, the exports and the printed sheet show them.
    static QStringList texts(const RoomRecord& record);

    const QList<RoomRecord>& records() const { return m_records; }
    qint64 lastId() const { return m_records.isEmpty() ? 0 : m_records.last().id; }
    void reset(const QList<RoomRecord>& records);
    // The records the server now holds: new ones appended, a deletion resets the rows.
    void merge(const QList<RoomRecord>& records);

private:
    void append(const QList<RoomRecord>& records);

public:

private:
    QList<RoomRecord> m_records;
};

struct RoomSummary {
    int candidates = 0;
    int handedIn = 0;
    int passed = 0;
    QString text() const; // "考生 N 人，已交卷 M 人，合格 K 人，合格率 R%"
};

class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(QString conninfo, QObject* parent = nullptr);
    ~Console() override;

    // Connects (and creates the room's tables when the server has none); tries again while the
    // server is away.
    void start();

    StationsModel* stations() { return &m_stations; }
    RecordsModel* records() { return &m_records; }
    RoomSummary summary() const;
    // Handed-in scores in the chart's bands: below 60, 60-69, 70-79, 80-89, 90-100.
    static QStringList scoreBands();
    QList<int> scoreCounts() const;

    bool connected() const { return m_connected; }
    // Deletes one record on the server; false with the reason when it could not.
    bool deleteRecord(const QString& uid, QString* error);

    // How long a station may stay silent before it shows 离线 (30 s; tests shorten it).
    void setSilenceLimit(int ms);

signals:
    void problem(const QString& text); // once per kind; the console keeps going where it can
    void connectedChanged(bool connected);
    void changed(); // a row, a record or the summary changed

private:
    void tick();
    bool connectNow();
    void disconnectNow();
    void onNotification(const QString& name, const QVariant& payload);
    void scheduleRefresh();
    void refresh();
    bool loadStations();
    bool loadRecords(bool all);
    qint64 nowMs() const { return m_clock.elapsed(); }

    QString m_conninfo;
    QString m_connectionName;
    QSqlDatabase m_db;
    StationsModel m_stations;
    RecordsModel m_records;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastAttempt;
    QFutureWatcher<bool> m_ping;
    int m_silenceLimit = 30000;
    bool m_connected = false;
    bool m_stopped = false;
    bool m_refreshPending = false;
    bool m_stationsDirty = false;
    bool m_recordsDirty = false;
    bool m_recordsDeleted = false;
    QString m_lastProblem;
};

} // namespace room
