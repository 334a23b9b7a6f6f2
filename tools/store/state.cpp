#include "state.h"

#include "files.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr const char* kConfName = "tolvane-store.conf";

// Relative to the application folder, as the program names them.
const char* relativeName(StateFile file)
{
    switch (file) {
    case StateFile::AdminCode:
        return "Tolvane考试系统.dat";
    case StateFile::Range:
        return "docdata/Tolvane考试范围设置.dat";
    case StateFile::Records:
        return "docdata/Tolvane考试记录.dat";
    case StateFile::Roster:
        return "docdata/Tolvane备考档案.XLS";
    }
    return "";
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The entry of folder called name ignoring letter case, the first in name order; empty when none.
std::string entryIgnoringCase(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName != "." && entryName != ".." && sameIgnoringAsciiCase(entryName, name))
                found.push_back(entryName);
        }
        ::closedir(dir);
    }
    std::string first;
    for (const std::string& f : found) {
        if (first.empty() || f < first)
            first = f;
    }
    return first;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first line of the configuration file, when the file is one root alone could have written.
bool readConf(const std::string& appFolder, std::string* stateFolder, std::string* reason)
{
    const std::string path = appFolder + "/" + kConfName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        *reason = "无法读取 " + path + "（" + systemReason(errno) + "）";
        return false;
    }
    struct stat st {};
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    char buffer[PATH_MAX + 2];
    const ssize_t n = trusted ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    if (!trusted) {
        // Not root's: neither followed nor taken as absent, which would put the state elsewhere.
        *reason = path + " 不属于 root 或可被他人修改，不予采用";
        return false;
    }
    std::string line(buffer, n > 0 ? std::size_t(n) : 0);
    line = line.substr(0, line.find_first_of("\r\n"));
    while (line.size() > 1 && line.back() == '/')
        line.pop_back();
    if (line.empty() || line.front() != '/') {
        *reason = path + " 的第一行应是状态文件夹的绝对路径";
        return false;
    }
    *stateFolder = line;
    return true;
}

} // namespace

std::string ownFolder()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return std::string();
    return folderOf(std::string(buffer, std::size_t(n)));
}

bool locatePlace(const char* folderArg, Place* place, std::string* reason)
{
    *place = Place();
    place->privileged = ::getegid() != ::getgid() || ::geteuid() != ::getuid();
    place->root = ::getuid() == 0;
    place->helperFolder = ownFolder();
    if (folderArg) {
        if (place->privileged) {
            *reason = "存储助手不接受调用者指定的文件夹";
            return false;
        }
        place->appFolder = folderArg;
    } else {
        place->appFolder = place->helperFolder;
    }
    if (place->appFolder.empty()) {
        *reason = "找不到程序文件夹";
        return false;
    }
    if (place->privileged) {
        // The helper trusts the files beside it (the configuration, the roster reader it starts):
        // a folder someone else could write would hand them its rights.
        struct stat st {};
        if (::stat(place->appFolder.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *reason = "程序文件夹 " + place->appFolder + " 不属于 root 或可被他人修改";
            return false;
        }
    }
    return readConf(place->appFolder, &place->stateFolder, reason);
}

std::string statePath(const Place& place, StateFile file)
{
    const std::string relative = relativeName(file);
    if (!place.stateFolder.empty())
        return place.stateFolder + "/" + nameOf(relative);
    const std::string exact = place.appFolder + "/" + relative;
    if (exists(exact))
        return exact;
    // Folders copied from Windows name their files in any letter case (DocData, .xls).
    std::string path = place.appFolder;
    bool found = true;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        std::string part = relative.substr(start, slash - start);
        if (found && !exists(path + "/" + part)) {
            const std::string entry = entryIgnoringCase(path, part);
            if (entry.empty())
                found = false;
            else
                part = entry;
        }
        path += "/" + part;
        start = slash + 1;
    }
    return path;
}

} // namespace store
