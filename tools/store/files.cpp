#include "files.h"

#include "posixfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

using posixfile::Fd;
using posixfile::writeAll;

volatile sig_atomic_t g_alarmRang = 0;

void onAlarm(int)
{
    g_alarmRang = 1;
}

} // namespace

std::string systemReason(int err)
{
    // The helper opens its files with O_NOFOLLOW: ELOOP is a link in the file's place.
    return posixfile::systemReason(err, "这是一个符号链接，为安全起见不经由它读写");
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ReadOutcome readFile(const std::string& path, std::size_t limit, std::string* bytes, std::string* reason)
{
    bytes->clear();
    // Non-blocking, so that a pipe in a file's place cannot hold the helper at the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT)
            return ReadOutcome::Missing;
        *reason = "无法打开文件（" + systemReason(err) + "）";
        return ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = "不是普通文件";
        return ReadOutcome::Failed;
    }
    if (std::size_t(st.st_size) > limit) {
        *reason = "文件太大";
        return ReadOutcome::Failed;
    }
    bytes->reserve(std::size_t(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            *reason = "读取文件出错（" + systemReason(errno) + "）";
            return ReadOutcome::Failed;
        }
        if (n == 0)
            break;
        if (bytes->size() + std::size_t(n) > limit) {
            *reason = "文件太大";
            return ReadOutcome::Failed;
        }
        bytes->append(buffer, std::size_t(n));
    }
    return ReadOutcome::Read;
}

namespace {

void (*g_writeHook)(WritePoint, const std::string&) = nullptr;

void reached(WritePoint point, const std::string& target)
{
    if (g_writeHook)
        g_writeHook(point, target);
}

} // namespace

void setWriteHook(void (*hook)(WritePoint, const std::string&))
{
    g_writeHook = hook;
}

bool writeAtomic(const std::string& path, std::string_view bytes, int mode, std::string* reason)
{
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    std::string temp = folder + "/." + name.substr(0, 200) + ".tmp-XXXXXX";
    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        *reason = "无法打开文件（" + systemReason(EISDIR) + "）";
        return false;
    }
    // mkostemp creates the file afresh (O_CREAT | O_EXCL): never an existing file, never through a
    // link.
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        *reason = "无法打开文件（" + systemReason(errno) + "）";
        return false;
    }
    auto fail = [&](const char* what, int err) {
        ::unlink(temp.c_str());
        *reason = std::string(what) + "（" + systemReason(err) + "）";
        return false;
    };
    mode_t newMode = 0;
    if (mode >= 0) {
        newMode = mode_t(mode);
    } else if (exists && S_ISREG(old.st_mode)) {
        newMode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        newMode = 0666 & ~mask;
    }
    reached(WritePoint::Opened, path);
    if (::fchmod(fd.get(), newMode) != 0)
        return fail("无法设置文件权限", errno);
    const std::size_t half = bytes.size() / 2;
    if (!writeAll(fd.get(), bytes.data(), half))
        return fail("写入文件出错", errno);
    reached(WritePoint::PartWritten, path);
    if (!writeAll(fd.get(), bytes.data() + half, bytes.size() - half))
        return fail("写入文件出错", errno);
    if (::fsync(fd.get()) != 0)
        return fail("写入文件出错", errno);
    if (::close(fd.release()) != 0)
        return fail("写入文件出错", errno);
    reached(WritePoint::BeforeRename, path);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("无法替换文件", errno);
    // The new name itself reaches the disk with the folder.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

bool Lock::acquire(const std::string& target, int lockMode, int timeoutSeconds, std::string* reason)
{
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    const std::string lockPath = folder + "/." + name + ".lock";
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                  lockMode >= 0 ? mode_t(lockMode) : mode_t(0666));
    if (m_fd < 0) {
        *reason = "无法锁定文件（" + systemReason(errno) + "）";
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        *reason = "无法锁定文件（锁文件不是普通文件）";
        return false;
    }
    // Whoever made the lock file, every later writer must open it for writing: its permissions
    // are set in full, past the umask, by its owner.
    if (lockMode >= 0 && (st.st_mode & 07777) != mode_t(lockMode) && st.st_uid == ::geteuid())
        ::fchmod(m_fd, mode_t(lockMode));
    // The wait is cut short by an alarm: a writer that hangs (a stopped process, a dead server)
    // must not hold every later one for ever.
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    alarmAction.sa_flags = 0; // no SA_RESTART: the wait ends with EINTR
    struct sigaction previous {};
    ::sigaction(SIGALRM, &alarmAction, &previous);
    ::alarm(unsigned(timeoutSeconds));
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    g_alarmRang = 0;
    int rc;
    int err = 0;
    do {
        rc = ::fcntl(m_fd, F_SETLKW, &whole);
        err = errno;
    } while (rc != 0 && err == EINTR && !g_alarmRang);
    ::alarm(0);
    ::sigaction(SIGALRM, &previous, nullptr);
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
        *reason = err == EINTR ? std::string("文件正被另一个程序写入，等待超时") : "无法锁定文件（" + systemReason(err) + "）";
        return false;
    }

    // Unfinished temporary files of this target: only a writer holding this lock makes them, so
    // any found now belongs to one that was killed.
    const std::string prefix = "." + name.substr(0, 200) + ".tmp-";
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName.size() == prefix.size() + 6 && entryName.compare(0, prefix.size(), prefix) == 0)
                stale.push_back(folder + "/" + entryName);
        }
        ::closedir(dir);
        for (const std::string& path : stale)
            ::unlink(path.c_str());
    }
    return true;
}

} // namespace store
