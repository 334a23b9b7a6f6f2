#include "roster.h"

#include "../roster/protocol.h"
#include "files.h"
#include "helperframe.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace store {

namespace {

constexpr std::size_t kLargestWorkbook = std::size_t(64) << 20;
constexpr std::size_t kLargestStream = std::size_t(256) << 20;
constexpr int kReadSeconds = 30;

long long nowMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Runs the reader on the bytes and returns what it wrote, up to the limits of time and size.
std::string runReader(const std::string& program, std::string_view workbook)
{
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return {};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The rights the helper was installed with go for good before anything reads the bytes.
        if (::setgid(::getgid()) != 0 || ::setuid(::getuid()) != 0 || ::getegid() != ::getgid()
            || ::geteuid() != ::getuid())
            ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            ::dup2(devnull, STDERR_FILENO);
        // A fixed, small environment: nothing of the caller's (no preloaded library, no plug-in
        // path) reaches the reader.
        char name[] = "tolvane-roster";
        char* const args[] = {name, nullptr};
        char path[] = "PATH=/usr/bin:/bin";
        char locale[] = "LC_ALL=C.UTF-8";
        char* const env[] = {path, locale, nullptr};
        ::execve(program.c_str(), args, env);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return {};
    }
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    std::string stream;
    std::size_t sent = 0;
    int toChild = in[1];
    if (workbook.empty()) {
        ::close(toChild);
        toChild = -1;
    }
    const long long deadline = nowMs() + kReadSeconds * 1000LL;
    bool stop = false;
    while (!stop) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
        const long long left = deadline - nowMs();
        if (left <= 0)
            break;
        const int n = ::poll(fds, toChild >= 0 ? 2 : 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (toChild >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = ::write(toChild, workbook.data() + sent, workbook.size() - sent);
            if (w > 0)
                sent += std::size_t(w);
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                sent = workbook.size(); // the reader went away
            if (sent == workbook.size()) {
                ::close(toChild);
                toChild = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            char buffer[1 << 16];
            const ssize_t r = ::read(out[0], buffer, sizeof buffer);
            if (r > 0) {
                stream.append(buffer, std::size_t(r));
                if (stream.size() > kLargestStream)
                    stop = true;
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                stop = true;
            }
        }
    }
    if (toChild >= 0)
        ::close(toChild);
    ::close(out[0]);
    ::kill(pid, SIGKILL); // gone already, or past its time
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return stream;
}

} // namespace

void parseRosterStream(std::string_view stream, RosterRead* roster)
{
    roster->complete = false;
    helperframe::Reader reader(stream);
    if (!reader.expect(rosterproto::kHeader))
        return;
    char tag = 0;
    std::string_view payload;
    while (reader.frame(&tag, &payload)) {
        if (tag == rosterproto::kComplete) {
            roster->complete = reader.atEnd();
            return;
        }
        if (tag != rosterproto::kRow)
            return;
        std::vector<std::string> row;
        helperframe::Reader cells(payload);
        char kind = 0;
        std::string_view cell;
        while (!cells.atEnd()) {
            if (!cells.piece(&kind, &cell) || kind != rosterproto::kCell)
                return;
            row.emplace_back(cell);
        }
        if (row.size() != std::size_t(rosterproto::kColumns))
            return;
        roster->rows.push_back(std::move(row));
    }
}

void readRoster(const Place& place, RosterRead* roster)
{
    *roster = RosterRead();
    const std::string path = statePath(place, StateFile::Roster);
    std::string bytes;
    std::string reason;
    switch (readFile(path, kLargestWorkbook, &bytes, &reason)) {
    case ReadOutcome::Missing:
        return;
    case ReadOutcome::Failed:
        roster->present = true;
        return;
    case ReadOutcome::Read:
        break;
    }
    roster->present = true;
    parseRosterStream(runReader(place.helperFolder + "/tolvane-roster", bytes), roster);
}

} // namespace store
