#pragma once
// A helper program's own main (its source built into the fuzz target with main renamed) run in
// the fuzzer's process on the fuzzer's bytes as its input file, its standard output caught in a
// file of its own: what the program would have read from the helper.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzhelper {

struct Run {
    int status = -1; // the helper's exit status
    QByteArray output;
};

// Runs main as `name <arguments...> <file>`, the file holding data. False when the file or the
// caught output could not be made (nothing to check then).
inline bool runMain(int (*main)(int, char**), const char* name, std::vector<std::string> arguments,
                    const uint8_t* data, size_t size, Run* run)
{
    static const std::string tag = std::string(name) + "_" + std::to_string(::getpid());
    static const int outputFd = [] {
        const std::string out = "/dev/shm/fuzz_" + tag + "_out";
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ::unlink(out.c_str());
        return fd;
    }();
    const std::string path = "/dev/shm/fuzz_" + tag + "_input";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (outputFd < 0 || ::ftruncate(outputFd, 0) != 0 || ::lseek(outputFd, 0, SEEK_SET) != 0)
        return false;

    arguments.insert(arguments.begin(), name);
    arguments.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(outputFd, STDOUT_FILENO);
    run->status = main(int(arguments.size()), argv.data());
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);

    const off_t length = ::lseek(outputFd, 0, SEEK_END);
    run->output.resize(qsizetype(length));
    return length == 0 || ::pread(outputFd, run->output.data(), size_t(length), 0) == length;
}

} // namespace fuzzhelper
