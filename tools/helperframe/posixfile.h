#pragma once
// Plain POSIX file handling shared by the program's own file writer and the store helper: a
// descriptor closed with its owner, a write that finishes or says why not, and the system's
// reasons in the words the user reads (Chinese, never the C library's English).

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace posixfile {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The moments inside an atomic write at which the kill-during-save test stops a writer: the new
// file just made and still empty, half of the bytes in it, and every byte on the disk but the file
// not yet in the target's place. A kill at any of them must leave the target as it was.
enum class WritePoint { Opened, PartWritten, BeforeRename };

// Their names on the test's command lines and in its log.
inline const char* writePointName(WritePoint point)
{
    switch (point) {
    case WritePoint::Opened:
        return "opened";
    case WritePoint::PartWritten:
        return "part-written";
    case WritePoint::BeforeRename:
        return "before-rename";
    }
    return "?";
}

inline std::optional<WritePoint> writePointNamed(std::string_view name)
{
    for (WritePoint p : {WritePoint::Opened, WritePoint::PartWritten, WritePoint::BeforeRename}) {
        if (name == writePointName(p))
            return p;
    }
    return std::nullopt;
}

// Writes all of data, in pieces of at most 1 MiB; false with errno set when it cannot (a write
// that takes nothing counts as a full disk).
inline bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size < (std::size_t(1) << 20) ? size : (std::size_t(1) << 20));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Reads fd to its end into out; false on an error or once out would pass limit bytes.
inline bool readAll(int fd, std::size_t limit, std::string* out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (out->size() + std::size_t(n) > limit)
            return false;
        out->append(buffer, std::size_t(n));
    }
}

// The reason for an error number. loopText: what ELOOP means to the caller (a reader that opens
// with O_NOFOLLOW meets it at a link in the file's place).
inline std::string systemReason(int err, const char* loopText = "路径中的链接太多")
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "没有访问权限";
    case EROFS:
        return "文件系统是只读的";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "磁盘空间不足";
    case ENOENT:
        return "文件或文件夹不存在";
    case ENOTDIR:
        return "路径中有一项不是文件夹";
    case EISDIR:
        return "这是一个文件夹";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return loopText;
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case ENOMEM:
        return "内存不足";
    case EBUSY:
    case ETXTBSY:
        return "文件正被占用";
    case EIO:
        return "读写设备出错";
    case EXDEV:
        return "不能跨文件系统改名";
    default:
        return "系统错误 " + std::to_string(err);
    }
}

} // namespace posixfile
