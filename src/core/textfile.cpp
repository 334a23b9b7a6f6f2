#include "textfile.h"

#include "textcodec.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

std::function<void(testing::WritePoint, const QString&)>& writeHook()
{
    static std::function<void(testing::WritePoint, const QString&)> hook;
    return hook;
}

void reached(testing::WritePoint point, const QString& target)
{
    if (writeHook())
        writeHook()(point, target);
}

// The system's reason, in the words the user reads: Chinese, never the C library's English.
QString systemReason(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("磁盘空间不足");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ELOOP:
        return QStringLiteral("路径中的链接太多");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    case EIO:
        return QStringLiteral("读写设备出错");
    case EXDEV:
        return QStringLiteral("不能跨文件系统改名");
    default:
        return QStringLiteral("系统错误 %1").arg(err);
    }
}

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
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

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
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
        size -= n;
    }
    return true;
}

} // namespace

ReadResult readWholeFile(const QString& path)
{
    ReadResult r;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a pipe in a file's place cannot hold the program at the open.
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int err = errno;
        r.error = err == ENOENT ? QStringLiteral("文件不存在") : QStringLiteral("无法打开文件（%1）").arg(systemReason(err));
        return r;
    }
    // A folder, a pipe or a device in a file's place would fail, block or never end.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.error = QStringLiteral("不是普通文件");
        return r;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            r.error = QStringLiteral("读取文件出错（%1）").arg(systemReason(errno));
            return r;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    r.bytes = std::move(bytes);
    r.ok = true;
    return r;
}

// A new file beside the target, created afresh (never an existing file, never through a link),
// written and flushed to the disk, then renamed over the target: the old file stays whole until
// the new one is complete, and a link planted at the target's name is replaced, not followed.
WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes)
{
    WriteResult r;
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temp = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()).left(200)
        + ".tmp-XXXXXX";
    // An existing file's permissions are kept; a new one gets the usual ones less the umask.
    struct stat old {};
    const bool exists = ::lstat(target.constData(), &old) == 0;
    const bool replacing = exists && S_ISREG(old.st_mode);
    if (exists && S_ISDIR(old.st_mode)) {
        r.error = QStringLiteral("无法打开文件（%1）").arg(systemReason(EISDIR));
        return r;
    }
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        r.error = QStringLiteral("无法打开文件（%1）").arg(systemReason(errno));
        return r;
    }
    auto fail = [&](const QString& what, int err) {
        ::unlink(temp.constData());
        r.error = what.arg(systemReason(err));
        return r;
    };
    mode_t mode = 0;
    if (replacing) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    reached(testing::WritePoint::Opened, path);
    if (::fchmod(fd.get(), mode) != 0)
        return fail(QStringLiteral("无法设置文件权限（%1）"), errno);
    const qint64 part = bytes.size() / 2;
    if (!writeAll(fd.get(), bytes.constData(), part))
        return fail(QStringLiteral("写入文件出错（%1）"), errno);
    reached(testing::WritePoint::PartWritten, path);
    if (!writeAll(fd.get(), bytes.constData() + part, bytes.size() - part))
        return fail(QStringLiteral("写入文件出错（%1）"), errno);
    if (::fsync(fd.get()) != 0)
        return fail(QStringLiteral("写入文件出错（%1）"), errno);
    if (::close(fd.release()) != 0)
        return fail(QStringLiteral("写入文件出错（%1）"), errno);
    reached(testing::WritePoint::BeforeRename, path);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(QStringLiteral("无法替换文件（%1）"), errno);
    r.ok = true;
    return r;
}

namespace testing {

void setWriteHook(std::function<void(WritePoint, const QString&)> hook)
{
    writeHook() = std::move(hook);
}

} // namespace testing

void LineWriter::addLine(QStringView line)
{
    m_bytes += encodeGb18030(line);
    m_bytes += "\r\n";
}

} // namespace core
