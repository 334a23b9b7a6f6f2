#pragma once
// Helper programs: small programs beside the program's executable that read files whose parsers
// trust what a damaged file says (xlsread for Excel 97-2003 rosters, chmread for help files). A
// parser that reads past its buffers or runs away then takes down or holds up the helper only;
// the program reads the helper's output (tools/helperframe/helperframe.h) and counts anything but
// a whole stream from a helper that ended by itself as a failed read.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace core {

// The helper of that name ("xlsread") beside the program's own executable, or the stand-in a test
// put in its place.
QString helperProgram(const QString& name);
// The time limit for one run of the helper of that name: usualMs, or the shorter one a test set.
int helperTimeoutMs(const QString& name, int usualMs);

struct HelperRun {
    QByteArray output; // everything the helper wrote on its standard output, up to the limit
    bool endedWell = false; // it started, ended by itself with status 0 within the time, and wrote no more than the limit
};

// Starts the helper with the arguments (standard input and error empty), collects its output and
// waits for its end; a helper still running after timeoutMs, or writing more than largestOutput
// bytes, is killed. A helper that does not start gives an empty output.
HelperRun runHelper(const QString& program, const QStringList& arguments, int timeoutMs, qsizetype largestOutput);
// The same with these bytes on the helper's standard input, then its end: what a helper must not
// see on its command line (codes, data) goes this way.
HelperRun runHelper(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
                    qsizetype largestOutput);

namespace testing {
// Tests and benchmarks run from the build tree, away from the folder the helpers are built in:
// there the helpers are looked for in this folder (empty: the executable's own again).
void setHelperFolder(const QString& folder);
// A stand-in for the helper of that name (empty: the real one again), and a time limit for its
// runs (0: the usual one again). Tests make helpers that crash, hang or send garbage this way.
void setHelper(const QString& name, const QString& program);
void setHelperTimeoutMs(const QString& name, int ms);
} // namespace testing

} // namespace core
