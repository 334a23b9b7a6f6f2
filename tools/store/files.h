#pragma once
// The store helper's file access: reads that never follow a link at the file's name, writes that
// make a new file beside the target and rename it over (so a link planted there is replaced, never
// written through, and the old file stays whole until the new one is complete), and the lock that
// makes every change of a file one at a time across processes and machines.

#include "posixfile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

// The system's reason for an error number, in Chinese.
std::string systemReason(int err);

enum class ReadOutcome { Read, Missing, Failed };

// Reads a regular file whole, refusing a link, a folder, a device or a pipe at the name, and a
// file larger than limit bytes. Missing: there is no entry of that name. Failed: reason says why.
ReadOutcome readFile(const std::string& path, std::size_t limit, std::string* bytes, std::string* reason);

// Writes bytes to a new file beside path, flushes it and renames it over path. mode: the new
// file's permissions, or -1 to keep an existing file's permissions (a new one then gets 0666 less
// the umask). False with a reason when anything fails; path is then as it was.
bool writeAtomic(const std::string& path, std::string_view bytes, int mode, std::string* reason);

// An exclusive POSIX record lock on the lock file beside a target (".<name>.lock"), held until the
// object goes. POSIX locks also hold between machines on NFSv4 and SMB shares. The lock file
// stays: removing it would let two writers lock two different files.
class Lock {
public:
    Lock() = default;
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Waits up to timeoutSeconds for the lock. lockMode: the lock file's permissions, or -1 for
    // 0666 less the umask. Once held, the unfinished temporary files a killed
    // writer of this target left behind are removed (no other writer can be at work on them).
    bool acquire(const std::string& target, int lockMode, int timeoutSeconds, std::string* reason);

private:
    int m_fd = -1;
};

// Where a write stands, for a test that kills the helper inside a write and then finds the old
// file whole: the new file made, half of the bytes in it, all of them on the disk before the
// rename. The hook is called with the target's path; none is set in normal runs.
using posixfile::WritePoint;
void setWriteHook(void (*hook)(WritePoint point, const std::string& target));

// The folder part of a path ("." when it has none) and the name part.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

} // namespace store
