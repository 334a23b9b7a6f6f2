// tolvane-roster: reads the candidate roster for the store helper (tools/store), with the
// program's own workbook readers (.xlsx in this process, .xls through the xlsread helper), from the
// workbook's bytes on standard input; writes the candidates as protocol.h describes.
//
// The store helper starts it in a child that has given up the helper's rights, with a fixed
// environment. Installed executable-only (mode 0711), it cannot be read by its users, so the
// system keeps others from looking into it (no ptrace, no /proc/<pid>/mem) though it runs as them.
// The bytes are kept in an anonymous memory file, never on a disk.

#include "helperframe.h"
#include "posixfile.h"
#include "protocol.h"
#include "startup/roster.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLargestWorkbook = std::size_t(64) << 20;

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::string stream = rosterproto::kHeader;
    std::string workbook;
    // Not close-on-exec: xlsread, started for an .xls, reads the same file through its own copy.
    const int memory = ::memfd_create("roster", 0);
    if (!posixfile::readAll(STDIN_FILENO, kLargestWorkbook, &workbook) || memory < 0
        || !helperframe::writeAll(memory, workbook)) {
        helperframe::appendFrame(stream, rosterproto::kPartial);
        return helperframe::writeAll(STDOUT_FILENO, stream) ? 0 : 1;
    }
    workbook.clear();
    const startup::RosterRows roster = startup::readRosterRows(QStringLiteral("/proc/self/fd/%1").arg(memory));
    for (const QStringList& candidate : roster.candidates) {
        std::string cells;
        for (const QString& cell : candidate) {
            const QByteArray utf8 = cell.toUtf8();
            helperframe::appendPiece(cells, rosterproto::kCell, std::string_view(utf8.constData(), size_t(utf8.size())));
        }
        helperframe::appendFrame(stream, rosterproto::kRow, cells);
    }
    helperframe::appendFrame(stream, roster.complete ? rosterproto::kComplete : rosterproto::kPartial);
    return helperframe::writeAll(STDOUT_FILENO, stream) ? 0 : 1;
}
