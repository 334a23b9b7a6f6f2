#pragma once
// The program's side of tolvane-store (tools/store), the helper that alone reads the administrator
// code's hash and the roster and writes the records, the range settings and the administrator code.
// Each call starts the helper once, with the request on its standard input, and reads its answer.
// The same on a lone station (the helper runs with the user's own rights) as on a school's
// installation (it runs with the rights of a group no person belongs to, and checks the
// administrator code itself before it changes shared files or shows the records).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace core::store {

struct Error {
    bool denied = false; // the administrator code was needed and not given, or wrong
    QString path; // the file concerned, when there is one
    QString reason; // Chinese
};

struct Result {
    bool ok = false;
    Error error; // when !ok
};

enum class CodeState { None, Set, Unreadable };
enum class RosterState { Absent, Complete, Partial };

struct Status : Result {
    bool privileged = false; // an installed helper, which checks the administrator code itself
    CodeState code = CodeState::None;
    RosterState roster = RosterState::Absent;
};
Status status();

// A file's bytes for the program's own readers. exists is false when there is no such file.
struct FileBytes : Result {
    bool exists = false;
    QByteArray bytes;
    QString missingPath; // the file that is not there, when !exists
};
FileBytes readRange();
Result saveRange(const QByteArray& bytes);

// One record: its ten fields as the records file keeps them (the serial, field 0, is given by the
// helper from the record's place in the file).
Result addRecord(const QList<QByteArray>& fields);
FileBytes readRecords();
// Each record by its fields 1 to 9, as the file keeps them; removed: how many the file had.
struct Deleted : Result {
    int removed = 0;
};
Deleted deleteRecords(const QList<QList<QByteArray>>& records);

Result checkCode(const QString& typed);
// current: the code in force (none needed for the first code of a lone station, or by root).
Result setCode(const QString& newCode, const QString& current = QString());

struct Match : Result {
    bool matched = false;
    QStringList row; // the candidate's six roster cells
};
Match rosterMatch(const QString& idCode, const QString& accessCode);

// The administrator code the user signed in with for this run, sent with every request that needs
// it (empty: none).
void setSessionCode(const QString& code);
QString sessionCode();

// "存储助手（tolvane-store）…": a Chinese text for a failure, naming the file and the reason.
QString errorText(const Error& error);

} // namespace core::store
