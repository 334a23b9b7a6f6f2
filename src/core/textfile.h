#pragma once
// File access in one place: whole-file reads with a reason on failure, and atomic writes that
// never leave a half-written file behind (the old file stays whole until the new one is complete).

#include "posixfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace core {

struct ReadResult {
    bool ok = false;
    QByteArray bytes;
    QString error; // Chinese reason when !ok
};

ReadResult readWholeFile(const QString& path);

struct WriteResult {
    bool ok = false;
    QString error; // Chinese reason when !ok
};

WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes);

// Collects lines, each ended by CR LF, in GB18030 (GBK bytes for every character GBK holds).
class LineWriter {
public:
    void addLine(QStringView line);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

namespace testing {
// The moments inside writeFileAtomic at which the kill-during-save test stops the program (the
// store helper's writer stops at the same ones).
using WritePoint = posixfile::WritePoint;
// Called at each of those moments with the target's path; none by default. Set it before the
// first write: the writes read it without a lock.
void setWriteHook(std::function<void(WritePoint, const QString& target)> hook);
} // namespace testing

} // namespace core
