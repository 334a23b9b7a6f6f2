// tolvane-store <operation> [<application folder>]: the one program that reads the administrator
// code's hash and the candidate roster and writes the files the exam station keeps (records, range
// settings, administrator code). The program starts it for every such operation, on a lone station
// as on a school's installation, where it is installed setgid to a group no person belongs to and
// is the only way into the state folder. protocol.h describes the request and the answer.

#include "codefile.h"
#include "files.h"
#include "helperframe.h"
#include "posixfile.h"
#include "protocol.h"
#include "recordsfile.h"
#include "roster.h"
#include "state.h"
#include "textbytes.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
namespace proto = storeproto;

constexpr std::size_t kLargestRequest = std::size_t(256) << 20;
constexpr std::size_t kLargestRecords = std::size_t(512) << 20;
constexpr std::size_t kLargestSmallFile = std::size_t(64) << 20;
constexpr std::size_t kLargestField = 4096;
constexpr std::size_t kLargestCode = 4096;
constexpr int kLockWaitSeconds = 20;

struct Piece {
    char kind;
    std::string bytes;
};

// Pieces are taken as they come; a request out of form ends the run.
bool parsePieces(std::string_view bytes, std::vector<Piece>* pieces)
{
    helperframe::Reader reader(bytes);
    while (!reader.atEnd()) {
        char kind = 0;
        std::string_view piece;
        if (!reader.piece(&kind, &piece))
            return false;
        pieces->push_back({kind, std::string(piece)});
    }
    return true;
}

const std::string* first(const std::vector<Piece>& pieces, char kind)
{
    for (const Piece& p : pieces) {
        if (p.kind == kind)
            return &p.bytes;
    }
    return nullptr;
}

class Answer {
public:
    Answer() : m_out(proto::kHeader) {}

    void frame(char tag, std::string_view payload = {}) { helperframe::appendFrame(m_out, tag, payload); }

    int done()
    {
        frame(proto::kDone);
        return send(0);
    }

    int fail(const char* kind, const std::string& path, const std::string& reason)
    {
        std::string payload;
        helperframe::appendPiece(payload, proto::kErrorKind, kind);
        helperframe::appendPiece(payload, proto::kErrorPath, path);
        helperframe::appendPiece(payload, proto::kErrorReason, reason);
        frame(proto::kError, payload);
        return send(1);
    }

private:
    int send(int status)
    {
        return helperframe::writeAll(STDOUT_FILENO, m_out) ? status : 1;
    }

    std::string m_out;
};

// Permissions of a file the helper makes: in a shared state folder readable by the helper's group
// whoever made it (the owner is whichever user ran the helper, and cannot reach the folder); on a
// lone station those of the file it replaces, as before.
int newFileMode(const Place& place)
{
    return place.privileged ? 0640 : -1;
}

int lockFileMode(const Place& place)
{
    return place.privileged ? 0660 : -1;
}

// ---- The administrator code ----------------------------------------------------------------------

enum class CodeState { None, Set, Unreadable };

struct Code {
    CodeState state = CodeState::None;
    CodeFile file;
    std::string path;
    std::string reason; // Unreadable
};

Code loadCode(const Place& place)
{
    Code code;
    code.path = statePath(place, StateFile::AdminCode);
    std::string bytes;
    switch (readFile(code.path, kLargestSmallFile, &bytes, &code.reason)) {
    case ReadOutcome::Missing:
        return code;
    case ReadOutcome::Failed:
        code.state = CodeState::Unreadable;
        return code;
    case ReadOutcome::Read:
        break;
    }
    if (!parseCodeFile(bytes, &code.file)) {
        code.state = CodeState::Unreadable;
        code.reason = "文件内容无法识别";
        return code;
    }
    if (code.file.kind == CodeFile::Kind::Plain && !place.stateFolder.empty()) {
        // A code kept as itself is taken only from an application folder an older version left.
        code.state = CodeState::Unreadable;
        code.reason = "文件中不是管理员代码的摘要";
        return code;
    }
    code.state = code.file.kind == CodeFile::Kind::None ? CodeState::None : CodeState::Set;
    return code;
}

const char* codeStateName(CodeState state)
{
    switch (state) {
    case CodeState::None:
        return "none";
    case CodeState::Set:
        return "set";
    case CodeState::Unreadable:
        return "unreadable";
    }
    return "unreadable";
}

// Operations that need the administrator code when the helper is privileged. True when the request
// may go on; otherwise the answer has been given.
bool codeGranted(const Place& place, const std::vector<Piece>& request, Answer& answer, int* status)
{
    if (!place.privileged)
        return true;
    const Code code = loadCode(place);
    if (code.state == CodeState::Unreadable) {
        *status = answer.fail(proto::kDenied, code.path, "无法读取管理员代码（" + code.reason + "）");
        return false;
    }
    if (code.state == CodeState::None) {
        *status = answer.fail(proto::kDenied, code.path, "尚未设置管理员代码");
        return false;
    }
    const std::string* typed = first(request, proto::kCode);
    if (!typed || !codeMatches(code.file, *typed)) {
        *status = answer.fail(proto::kDenied, code.path, "管理员代码错误");
        return false;
    }
    return true;
}

int checkCode(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const Code code = loadCode(place);
    if (code.state == CodeState::Unreadable)
        return answer.fail(proto::kFailed, code.path, code.reason);
    if (code.state == CodeState::None && place.privileged)
        return answer.fail(proto::kDenied, code.path, "尚未设置管理员代码");
    const std::string* typed = first(request, proto::kCode);
    if (!typed || !codeMatches(code.file, *typed))
        return answer.fail(proto::kDenied, code.path, "管理员代码错误");
    if (code.file.kind == CodeFile::Kind::Plain) {
        // An older installation kept the code itself; from this sign-in on the file holds its hash.
        // If that cannot be written the old file still works, so the check stands.
        Lock lock;
        std::string bytes;
        std::string reason;
        if (lock.acquire(code.path, lockFileMode(place), kLockWaitSeconds, &reason) && codeFileBytes(*typed, &bytes))
            writeAtomic(code.path, bytes, newFileMode(place), &reason);
    }
    return answer.done();
}

int setCode(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const std::string path = statePath(place, StateFile::AdminCode);
    const std::string* newCode = first(request, proto::kNewCode);
    if (!newCode || newCode->size() > kLargestCode)
        return answer.fail(proto::kFailed, path, "请求不完整");
    Lock lock;
    std::string reason;
    if (!lock.acquire(path, lockFileMode(place), kLockWaitSeconds, &reason))
        return answer.fail(proto::kFailed, path, reason);
    const Code code = loadCode(place);
    // Root may always set the code: it owns the files anyway. Anyone else needs the current code;
    // with none yet, only a helper running with its caller's own rights (a lone station's first
    // administration sign-in) may create one.
    bool allowed = place.root;
    if (!allowed && code.state == CodeState::Set) {
        const std::string* current = first(request, proto::kCode);
        allowed = current && codeMatches(code.file, *current);
        if (!allowed)
            return answer.fail(proto::kDenied, path, "管理员代码错误");
    }
    if (!allowed && code.state == CodeState::None)
        allowed = !place.privileged;
    if (!allowed && code.state == CodeState::Unreadable)
        return answer.fail(proto::kDenied, path, "无法读取管理员代码（" + code.reason + "）");
    if (!allowed)
        return answer.fail(proto::kDenied, path, "只有系统管理员（root）才能设置管理员代码");
    std::string bytes;
    if (!codeFileBytes(*newCode, &bytes))
        return answer.fail(proto::kFailed, path, "内存不足，无法计算代码的摘要。");
    if (!writeAtomic(path, bytes, newFileMode(place), &reason))
        return answer.fail(proto::kFailed, path, reason);
    return answer.done();
}

// ---- Records ---------------------------------------------------------------------------------------

// The records as the file holds them now; a link in the file's place holds none (it is replaced by
// the write, never followed).
bool currentRecords(const std::string& path, std::vector<Record>* records, std::string* reason)
{
    records->clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;
    std::string bytes;
    switch (readFile(path, kLargestRecords, &bytes, reason)) {
    case ReadOutcome::Missing:
        return true;
    case ReadOutcome::Failed:
        return false;
    case ReadOutcome::Read:
        break;
    }
    if (!parseRecords(bytes, records)) {
        *reason = "文件内容无法识别";
        return false;
    }
    return true;
}

int addRecord(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const std::string path = statePath(place, StateFile::Records);
    Record record;
    for (const Piece& p : request) {
        if (p.kind != proto::kField)
            continue;
        if (p.bytes.size() > kLargestField)
            return answer.fail(proto::kFailed, path, "记录的字段太长");
        record.push_back(cleanField(p.bytes));
    }
    if (record.size() != std::size_t(proto::kRecordFields))
        return answer.fail(proto::kFailed, path, "请求不完整");
    Lock lock;
    std::string reason;
    if (!lock.acquire(path, lockFileMode(place), kLockWaitSeconds, &reason))
        return answer.fail(proto::kFailed, path, reason);
    std::vector<Record> records;
    if (!currentRecords(path, &records, &reason))
        return answer.fail(proto::kFailed, path, reason);
    records.push_back(std::move(record));
    if (!writeAtomic(path, recordsBytes(records), newFileMode(place), &reason))
        return answer.fail(proto::kFailed, path, reason);
    return answer.done();
}

int deleteRecords(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const std::string path = statePath(place, StateFile::Records);
    int status = 0;
    if (!codeGranted(place, request, answer, &status))
        return status;
    std::vector<Record> wanted;
    for (const Piece& p : request) {
        if (p.kind != proto::kRecord)
            continue;
        std::vector<Piece> fields;
        if (!parsePieces(p.bytes, &fields))
            return answer.fail(proto::kFailed, path, "请求格式错误");
        Record w;
        for (const Piece& f : fields) {
            if (f.kind == proto::kField)
                w.push_back(cleanField(f.bytes));
        }
        if (w.size() != std::size_t(proto::kRecordFields - 1))
            return answer.fail(proto::kFailed, path, "请求不完整");
        wanted.push_back(std::move(w));
    }
    Lock lock;
    std::string reason;
    if (!lock.acquire(path, lockFileMode(place), kLockWaitSeconds, &reason))
        return answer.fail(proto::kFailed, path, reason);
    std::vector<Record> records;
    struct stat st {};
    const bool present = ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    if (!currentRecords(path, &records, &reason))
        return answer.fail(proto::kFailed, path, reason);
    const int removed = present ? removeRecords(records, wanted) : 0;
    if (removed > 0 && !writeAtomic(path, recordsBytes(records), newFileMode(place), &reason))
        return answer.fail(proto::kFailed, path, reason);
    answer.frame(proto::kDeleted, std::to_string(removed));
    return answer.done();
}

// A file's bytes for the program to read with its own readers.
int sendFile(const std::string& path, std::size_t limit, Answer& answer)
{
    std::string bytes;
    std::string reason;
    switch (readFile(path, limit, &bytes, &reason)) {
    case ReadOutcome::Missing:
        answer.frame(proto::kNothing, path);
        return answer.done();
    case ReadOutcome::Failed:
        return answer.fail(proto::kFailed, path, reason);
    case ReadOutcome::Read:
        break;
    }
    answer.frame(proto::kFileBytes, bytes);
    return answer.done();
}

// ---- Range settings -------------------------------------------------------------------------------

int saveRange(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const std::string path = statePath(place, StateFile::Range);
    int status = 0;
    if (!codeGranted(place, request, answer, &status))
        return status;
    const std::string* data = first(request, proto::kData);
    if (!data)
        return answer.fail(proto::kFailed, path, "请求不完整");
    if (data->size() > kLargestSmallFile)
        return answer.fail(proto::kFailed, path, "文件太大");
    Lock lock;
    std::string reason;
    if (!lock.acquire(path, lockFileMode(place), kLockWaitSeconds, &reason))
        return answer.fail(proto::kFailed, path, reason);
    if (!writeAtomic(path, *data, newFileMode(place), &reason))
        return answer.fail(proto::kFailed, path, reason);
    return answer.done();
}

// ---- Roster and status ----------------------------------------------------------------------------

int rosterMatch(const Place& place, const std::vector<Piece>& request, Answer& answer)
{
    const std::string* id = first(request, proto::kIdCode);
    const std::string* access = first(request, proto::kAccessCode);
    if (!id || !access)
        return answer.fail(proto::kFailed, std::string(), "请求不完整");
    RosterRead roster;
    std::string reason;
    readRoster(place, &roster);
    // Without candidates the roster table keeps its one blank row, which blank codes match.
    if (roster.rows.empty())
        roster.rows.push_back(std::vector<std::string>(proto::kRosterColumns));
    const std::string_view wantId = trimSpaces(*id);
    const std::string_view wantAccess = trimSpaces(*access);
    for (const auto& row : roster.rows) {
        if (trimSpaces(row[kRosterIdCode]) == wantId && trimSpaces(row[kRosterAccessCode]) == wantAccess) {
            std::string payload;
            for (const std::string& cell : row)
                helperframe::appendPiece(payload, proto::kCell, cell);
            answer.frame(proto::kMatch, payload);
            return answer.done();
        }
    }
    answer.frame(proto::kNothing);
    return answer.done();
}

int status(const Place& place, Answer& answer)
{
    RosterRead roster;
    readRoster(place, &roster);
    std::string payload;
    helperframe::appendPiece(payload, proto::kPrivileged, place.privileged ? "1" : "0");
    helperframe::appendPiece(payload, proto::kAdminState, codeStateName(loadCode(place).state));
    helperframe::appendPiece(payload, proto::kRosterState,
                             !roster.present ? "absent" : roster.complete ? "complete" : "partial");
    answer.frame(proto::kStatus, payload);
    return answer.done();
}

using posixfile::readAll;

// A test's kill inside a write: TOLVANE_KILL_AT=POINT:N:LOG, POINT being opened, part-written or
// before-rename. Every write begun is listed in LOG ("write K: NAME", K counted over every program
// that lists its writes there, the program's own writes among them); at POINT of write N the
// helper kills the program that started it and then itself, as a power cut would. secure_getenv
// answers nothing in a setgid run, and a helper with rights never looks.
struct KillPoint {
    WritePoint point = WritePoint::Opened;
    int write = 0;
    std::string log;
    int current = 0;
};
KillPoint g_killPoint;


void killAtPoint(WritePoint point, const std::string& target)
{
    if (point == WritePoint::Opened) {
        std::ifstream in(g_killPoint.log);
        int written = 0;
        for (std::string line; std::getline(in, line);)
            written += line.rfind("write ", 0) == 0;
        g_killPoint.current = written + 1;
        std::ofstream(g_killPoint.log, std::ios::app)
            << "write " << g_killPoint.current << ": " << nameOf(target) << "\n";
    }
    if (point == g_killPoint.point && g_killPoint.current == g_killPoint.write) {
        std::ofstream(g_killPoint.log, std::ios::app)
            << "killed at " << posixfile::writePointName(point) << " of write " << g_killPoint.write << "\n";
        ::kill(::getppid(), SIGKILL);
        std::raise(SIGKILL);
    }
}

void armKillPoint()
{
    const char* value = ::secure_getenv("TOLVANE_KILL_AT");
    if (!value)
        return;
    const std::string_view v = value;
    const std::size_t a = v.find(':');
    const std::size_t b = a == std::string_view::npos ? a : v.find(':', a + 1);
    if (b == std::string_view::npos)
        return;
    const std::optional<WritePoint> point = posixfile::writePointNamed(v.substr(0, a));
    g_killPoint.write = std::atoi(std::string(v.substr(a + 1, b - a - 1)).c_str());
    g_killPoint.log = std::string(v.substr(b + 1));
    if (point && g_killPoint.write > 0 && !g_killPoint.log.empty()) {
        g_killPoint.point = *point;
        setWriteHook(killAtPoint);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // An answer to a caller that went away, or a file-size limit the caller set, fails the
    // operation in the open instead of killing the helper in the middle of it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2 || argc > 3)
        return 2;
    const std::string_view op = argv[1];

    Answer answer;
    Place place;
    std::string reason;
    if (!locatePlace(argc == 3 ? argv[2] : nullptr, &place, &reason))
        return answer.fail(proto::kFailed, std::string(), reason);
    if (place.privileged)
        ::umask(027);
    else
        armKillPoint();

    std::string input;
    std::vector<Piece> request;
    if (!readAll(STDIN_FILENO, kLargestRequest, &input) || !parsePieces(input, &request))
        return answer.fail(proto::kFailed, std::string(), "请求格式错误");
    input.clear();

    if (op == "status")
        return status(place, answer);
    if (op == "read-range")
        return sendFile(statePath(place, StateFile::Range), kLargestSmallFile, answer);
    if (op == "save-range")
        return saveRange(place, request, answer);
    if (op == "add-record")
        return addRecord(place, request, answer);
    if (op == "read-records") {
        int result = 0;
        if (!codeGranted(place, request, answer, &result))
            return result;
        return sendFile(statePath(place, StateFile::Records), kLargestRecords, answer);
    }
    if (op == "delete-records")
        return deleteRecords(place, request, answer);
    if (op == "check-code")
        return checkCode(place, request, answer);
    if (op == "set-code")
        return setCode(place, request, answer);
    if (op == "roster-match")
        return rosterMatch(place, request, answer);
    return 2;
}
