#include "textfile.h"

#include "textcodec.h"

#include "posixfile.h"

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
    return QString::fromStdString(posixfile::systemReason(err));
}

using posixfile::Fd;
using posixfile::writeAll;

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
    if (!writeAll(fd.get(), bytes.constData(), size_t(part)))
        return fail(QStringLiteral("写入文件出错（%1）"), errno);
    reached(testing::WritePoint::PartWritten, path);
    if (!writeAll(fd.get(), bytes.constData() + part, size_t(bytes.size() - part)))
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
