#include "store.h"

#include "helperprocess.h"
#include "platform.h"

#include "helperframe.h"
#include "protocol.h"

#include <QDir>
#include <QFileInfo>

#include <string_view>

namespace core::store {

namespace {

namespace proto = storeproto;

constexpr int kTimeoutMs = 120000; // a lock wait, a slow hash and a roster read, with room
constexpr qsizetype kLargestAnswer = qsizetype(600) << 20;

QString& sessionCodeStore()
{
    static QString code;
    return code;
}

QByteArray fromView(std::string_view v)
{
    return QByteArray(v.data(), qsizetype(v.size()));
}

void addPiece(QByteArray& out, char kind, const QByteArray& bytes)
{
    std::string piece;
    helperframe::appendPiece(piece, kind, std::string_view(bytes.constData(), size_t(bytes.size())));
    out.append(piece.data(), qsizetype(piece.size()));
}

void addCode(QByteArray& out)
{
    if (!sessionCodeStore().isEmpty())
        addPiece(out, proto::kCode, sessionCodeStore().toUtf8());
}

struct Frame {
    char tag;
    QByteArray payload;
};

// Runs one operation; the frames before the closing 'K', or the error.
Result call(const char* operation, const QByteArray& request, QList<Frame>* frames)
{
    Result result;
    const QString program = helperProgram(QStringLiteral("tolvane-store"));
    QStringList arguments{QString::fromLatin1(operation)};
    // The helper keeps the files of its own folder, the application folder. Only where the program
    // runs on another folder (a test's) is that folder named, which an installed helper refuses.
    const QString appFolder = QFileInfo(platform::appFolder()).canonicalFilePath();
    if (!appFolder.isEmpty() && appFolder != QFileInfo(program).canonicalPath())
        arguments << platform::appFolder();
    const HelperRun run = runHelper(program, arguments, request, kTimeoutMs, kLargestAnswer);

    helperframe::Reader reader(std::string_view(run.output.constData(), size_t(run.output.size())));
    bool done = false;
    if (reader.expect(proto::kHeader)) {
        char tag = 0;
        std::string_view payload;
        while (!done && reader.frame(&tag, &payload)) {
            if (tag == proto::kDone) {
                done = reader.atEnd();
                break;
            }
            if (tag == proto::kError) {
                helperframe::Reader pieces(payload);
                char kind = 0;
                std::string_view bytes;
                while (pieces.piece(&kind, &bytes)) {
                    if (kind == proto::kErrorKind)
                        result.error.denied = bytes == proto::kDenied;
                    else if (kind == proto::kErrorPath)
                        result.error.path = QFile::decodeName(fromView(bytes));
                    else if (kind == proto::kErrorReason)
                        result.error.reason = QString::fromUtf8(fromView(bytes));
                }
                if (result.error.reason.isEmpty())
                    result.error.reason = QStringLiteral("存储助手程序出错");
                return result;
            }
            frames->append({tag, fromView(payload)});
        }
    }
    if (!done || !run.endedWell) {
        frames->clear();
        result.error.reason = QStringLiteral("存储助手程序（tolvane-store）无法运行或中途出错");
        return result;
    }
    result.ok = true;
    return result;
}

const Frame* frameOf(const QList<Frame>& frames, char tag)
{
    for (const Frame& f : frames) {
        if (f.tag == tag)
            return &f;
    }
    return nullptr;
}

FileBytes fileBytes(const char* operation, const QByteArray& request)
{
    FileBytes out;
    QList<Frame> frames;
    static_cast<Result&>(out) = call(operation, request, &frames);
    if (const Frame* data = frameOf(frames, proto::kFileBytes)) {
        out.exists = true;
        out.bytes = data->payload;
    } else if (const Frame* none = frameOf(frames, proto::kNothing)) {
        out.missingPath = QFile::decodeName(none->payload);
    }
    return out;
}

} // namespace

Status status()
{
    Status out;
    QList<Frame> frames;
    static_cast<Result&>(out) = call("status", QByteArray(), &frames);
    const Frame* s = frameOf(frames, proto::kStatus);
    if (!out.ok)
        return out;
    if (!s) {
        out.ok = false;
        out.error.reason = QStringLiteral("存储助手程序（tolvane-store）的回答不完整");
        return out;
    }
    helperframe::Reader pieces(std::string_view(s->payload.constData(), size_t(s->payload.size())));
    char kind = 0;
    std::string_view bytes;
    while (pieces.piece(&kind, &bytes)) {
        if (kind == proto::kPrivileged)
            out.privileged = bytes == "1";
        else if (kind == proto::kAdminState)
            out.code = bytes == "none" ? CodeState::None : bytes == "set" ? CodeState::Set : CodeState::Unreadable;
        else if (kind == proto::kRosterState)
            out.roster = bytes == "absent" ? RosterState::Absent
                : bytes == "complete"      ? RosterState::Complete
                                           : RosterState::Partial;
    }
    return out;
}

FileBytes readRange()
{
    return fileBytes("read-range", QByteArray());
}

Result saveRange(const QByteArray& bytes)
{
    QByteArray request;
    addCode(request);
    addPiece(request, proto::kData, bytes);
    QList<Frame> frames;
    return call("save-range", request, &frames);
}

Result addRecord(const QList<QByteArray>& fields)
{
    QByteArray request;
    for (const QByteArray& field : fields)
        addPiece(request, proto::kField, field);
    QList<Frame> frames;
    return call("add-record", request, &frames);
}

FileBytes readRecords()
{
    QByteArray request;
    addCode(request);
    return fileBytes("read-records", request);
}

Deleted deleteRecords(const QList<QList<QByteArray>>& records)
{
    QByteArray request;
    addCode(request);
    for (const QList<QByteArray>& record : records) {
        QByteArray fields;
        for (const QByteArray& field : record)
            addPiece(fields, proto::kField, field);
        addPiece(request, proto::kRecord, fields);
    }
    Deleted out;
    QList<Frame> frames;
    static_cast<Result&>(out) = call("delete-records", request, &frames);
    if (const Frame* count = frameOf(frames, proto::kDeleted))
        out.removed = count->payload.toInt();
    return out;
}

Result checkCode(const QString& typed)
{
    QByteArray request;
    addPiece(request, proto::kCode, typed.toUtf8());
    QList<Frame> frames;
    return call("check-code", request, &frames);
}

Result setCode(const QString& newCode, const QString& current)
{
    QByteArray request;
    addPiece(request, proto::kNewCode, newCode.toUtf8());
    if (!current.isEmpty())
        addPiece(request, proto::kCode, current.toUtf8());
    QList<Frame> frames;
    return call("set-code", request, &frames);
}

Match rosterMatch(const QString& idCode, const QString& accessCode)
{
    QByteArray request;
    addPiece(request, proto::kIdCode, idCode.toUtf8());
    addPiece(request, proto::kAccessCode, accessCode.toUtf8());
    Match out;
    QList<Frame> frames;
    static_cast<Result&>(out) = call("roster-match", request, &frames);
    if (const Frame* m = frameOf(frames, proto::kMatch)) {
        helperframe::Reader cells(std::string_view(m->payload.constData(), size_t(m->payload.size())));
        char kind = 0;
        std::string_view cell;
        while (cells.piece(&kind, &cell))
            out.row << QString::fromUtf8(fromView(cell));
        out.matched = out.row.size() == proto::kRosterColumns;
        if (!out.matched)
            out.row.clear();
    }
    return out;
}

void setSessionCode(const QString& code)
{
    sessionCodeStore() = code;
}

QString sessionCode()
{
    return sessionCodeStore();
}

QString errorText(const Error& error)
{
    if (error.path.isEmpty())
        return error.reason;
    return QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(error.path), error.reason);
}

} // namespace core::store
