#pragma once
// A station's part in an exam room: its hand-ins and its candidate's progress, sent to the room's
// server by a worker thread that owns the connection, so the window's thread never waits on the
// network. A hand-in goes first into the outbox file in docdata and leaves it only once the server
// has it; each record carries a key made at hand-in, so sending it again after a lost answer adds
// nothing twice.

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;
class QThreadPool;

namespace room {

struct Progress {
    QString name;
    QString idCode;
    QString vehicleClass;
    int answered = 0;
    QString timeUsed; // the elapsed-time text h:m:s
    bool operator==(const Progress&) const = default;
};

// One hand-in as the server keeps it: the records file's ten fields, the station, the moment.
struct OutboxEntry {
    QString uid;
    QString station;
    QString moment; // ISO 8601, UTC
    QStringList fields; // serial, date and time, ID code, name, vehicle class, score, correct,
                        // answered, total, time used
    bool passed = false;
};

// The outbox file: one line per record the server has not confirmed, quoted fields separated by
// commas, GBK, CR LF; written whole every time. Safe to use from two threads. add() returns at once
// and the file is written on a thread of its own (a flush to a busy disk can take a quarter of a
// second, which the window's thread must not wait); remove() writes before it returns.
class Outbox {
public:
    explicit Outbox(QString path);
    ~Outbox();
    // Takes what the file holds (records a run before this one could not send).
    void load();
    void add(const OutboxEntry& entry);
    // Waits for the writes add() started.
    void flush();
    void remove(const QString& uid);
    QList<OutboxEntry> entries() const;
    const QString& path() const { return m_path; }

    static QByteArray bytes(const QList<OutboxEntry>& entries);
    static QList<OutboxEntry> parse(const QByteArray& bytes);

private:
    void write();
    QString m_path;
    mutable QMutex m_mutex;
    QMutex m_writeMutex;
    std::unique_ptr<QThreadPool> m_writer;
    QList<OutboxEntry> m_entries;
};

class StationWorker;

class Station : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString conninfo;
        QString stationName; // the machine's host name
        QString outboxPath;
        int retryMs = 1000; // between attempts while the server is away
        int progressMs = 1000; // at most one progress row this often
        int heartbeatMs = 10000; // an unchanged progress row is sent again this often
    };

    // The station of this application folder: nullptr without the room's connection file. A file
    // that cannot be used gives a station that only reports why (problem()) and sends nothing.
    static std::unique_ptr<Station> fromAppFolder(QObject* parent = nullptr);
    // The outbox of a station: docdata/Tolvane考场待发送-<station>.dat (stations may share a folder).
    static QString outboxPathFor(const QString& stationName);

    explicit Station(Options options, QObject* parent = nullptr);
    // A station that reports a problem once it runs and otherwise does nothing.
    static std::unique_ptr<Station> failing(const QString& problem, QObject* parent = nullptr);
    ~Station() override;

    // While a candidate answers: cheap, call it at every tick; sent at most once a progressMs.
    void progress(const Progress& progress);
    // A hand-in: the ten fields of its record as the records view shows them. Put in the outbox
    // at once; sent when the server answers.
    void handIn(const QStringList& fields, bool passed);

    int pendingRecords() const;
    bool connected() const;
    const QString& stationName() const { return m_options.stationName; }

signals:
    // A reason the station takes no part in the room: shown once, then the station works alone.
    void problem(const QString& text);
    void connectedChanged(bool connected);

private:
    friend class StationWorker;
    Station(QObject* parent);
    struct Shared;
    Options m_options;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    StationWorker* m_worker = nullptr; // lives in m_thread until it ends
};

} // namespace room
