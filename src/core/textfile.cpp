#include "textfile.h"

#include "textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace core {

namespace {
QString reasonFor(QFileDevice::FileError err, const QString& detail)
{
    switch (err) {
    case QFileDevice::OpenError:
        return QStringLiteral("无法打开文件（%1）").arg(detail);
    case QFileDevice::ReadError:
        return QStringLiteral("读取文件出错（%1）").arg(detail);
    case QFileDevice::WriteError:
        return QStringLiteral("写入文件出错（%1）").arg(detail);
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有访问权限（%1）").arg(detail);
    case QFileDevice::ResourceError:
        return QStringLiteral("磁盘空间不足或资源不足（%1）").arg(detail);
    default:
        return QStringLiteral("文件操作失败（%1）").arg(detail);
    }
}
} // namespace

ReadResult readWholeFile(const QString& path)
{
    ReadResult r;
    QFile f(path);
    if (!QFileInfo::exists(path)) {
        r.error = QStringLiteral("文件不存在");
        return r;
    }
    // A folder, a pipe or a device in a file's place would fail, block or never end.
    if (!QFileInfo(path).isFile()) {
        r.error = QStringLiteral("不是普通文件");
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = reasonFor(f.error(), f.errorString());
        return r;
    }
    r.bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.error = reasonFor(f.error(), f.errorString());
        r.bytes.clear();
        return r;
    }
    r.ok = true;
    return r;
}

WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes)
{
    WriteResult r;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        r.error = reasonFor(f.error(), f.errorString());
        return r;
    }
    // A short write is held in the buffer; its failure (a full disk) shows only at the flush, and
    // commit() would put the truncated file in place of the old one.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        r.error = reasonFor(f.error(), f.errorString());
        f.cancelWriting();
        return r;
    }
    if (!f.commit()) {
        r.error = reasonFor(f.error(), f.errorString());
        return r;
    }
    r.ok = true;
    return r;
}

void LineWriter::addLine(QStringView line)
{
    m_bytes += encodeGb18030(line);
    m_bytes += "\r\n";
}

} // namespace core
