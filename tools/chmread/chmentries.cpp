#include "chmentries.h"

#include <mspack.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chmread {

namespace {

// libmspack reads and writes through a table of functions of ours. The help file is read by
// position, and only when it is a plain file (a pipe or a device would block or never end); an
// entry is written into memory, up to its own length and no further.
struct Sink {
    std::string bytes;
    std::uint64_t limit = 0;
};

struct Handle {
    bool writing = false;
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    Sink* sink = nullptr;
};

Handle* handle(mspack_file* f)
{
    return reinterpret_cast<Handle*>(f);
}

mspack_file* openFile(mspack_system*, const char* name, int mode)
{
    auto* h = new (std::nothrow) Handle;
    if (!h)
        return nullptr;
    if (mode == MSPACK_SYS_OPEN_WRITE) {
        // The name extract() is given is the entry's sink.
        h->writing = true;
        h->sink = reinterpret_cast<Sink*>(const_cast<char*>(name));
        return reinterpret_cast<mspack_file*>(h);
    }
    if (mode != MSPACK_SYS_OPEN_READ) {
        delete h;
        return nullptr;
    }
    h->fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (h->fd < 0 || ::fstat(h->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (h->fd >= 0)
            ::close(h->fd);
        delete h;
        return nullptr;
    }
    h->size = std::uint64_t(st.st_size);
    return reinterpret_cast<mspack_file*>(h);
}

void closeFile(mspack_file* f)
{
    Handle* h = handle(f);
    if (h && h->fd >= 0)
        ::close(h->fd);
    delete h;
}

int readFile(mspack_file* f, void* buffer, int bytes)
{
    Handle* h = handle(f);
    if (!h || h->writing || bytes < 0)
        return -1;
    int got = 0;
    while (got < bytes && h->pos < h->size) {
        const ssize_t n = ::pread(h->fd, static_cast<char*>(buffer) + got, size_t(bytes - got), off_t(h->pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += int(n);
        h->pos += std::uint64_t(n);
    }
    return got;
}

int writeFile(mspack_file* f, void* buffer, int bytes)
{
    Handle* h = handle(f);
    if (!h || !h->writing || bytes < 0 || h->sink->bytes.size() + std::uint64_t(bytes) > h->sink->limit)
        return -1;
    h->sink->bytes.append(static_cast<const char*>(buffer), size_t(bytes));
    return bytes;
}

int seekFile(mspack_file* f, off_t offset, int mode)
{
    Handle* h = handle(f);
    if (!h || h->writing)
        return -1;
    std::int64_t base = 0;
    switch (mode) {
    case MSPACK_SYS_SEEK_START:
        break;
    case MSPACK_SYS_SEEK_CUR:
        base = std::int64_t(h->pos);
        break;
    case MSPACK_SYS_SEEK_END:
        base = std::int64_t(h->size);
        break;
    default:
        return -1;
    }
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base))
        return -1;
    h->pos = std::uint64_t(base + offset);
    return 0;
}

off_t tellFile(mspack_file* f)
{
    Handle* h = handle(f);
    return h ? off_t(h->pos) : -1;
}

void message(mspack_file*, const char*, ...) {}

void* allocate(mspack_system*, size_t bytes)
{
    return std::malloc(bytes);
}

void release(void* p)
{
    std::free(p);
}

void copy(void* from, void* to, size_t bytes)
{
    std::memmove(to, from, bytes);
}

mspack_system kSystem = {openFile, closeFile, readFile, writeFile, seekFile, tellFile,
                         message, allocate, release, copy, nullptr};

} // namespace

bool readEntries(const char* path, const std::function<bool(std::string_view path, std::string_view bytes)>& take)
{
    mschm_decompressor* decompressor = mspack_create_chm_decompressor(&kSystem);
    if (!decompressor)
        return false;
    mschmd_header* chm = decompressor->open(decompressor, path);
    bool ok = chm != nullptr;
    std::vector<mschmd_file*> files;
    for (mschmd_file* f = ok ? chm->files : nullptr; f && ok; f = f->next) {
        const size_t length = std::strlen(f->filename);
        if (length == 0 || f->filename[length - 1] == '/')
            continue; // a folder
        ok = int(files.size()) < kMaxEntries;
        files.push_back(f);
    }
    // Compressed entries in the order they lie in the compressed stream, so that it is decoded
    // once from start to end instead of from a reset point again for each entry.
    std::stable_sort(files.begin(), files.end(), [](const mschmd_file* a, const mschmd_file* b) {
        return a->section->id != b->section->id ? a->section->id < b->section->id : a->offset < b->offset;
    });
    std::uint64_t total = 0;
    for (mschmd_file* f : files) {
        if (!ok)
            break;
        const std::uint64_t length = std::uint64_t(f->length);
        if (f->length < 0 || length > kMaxEntrySize || total + length > kMaxTotalSize
            || std::strlen(f->filename) > size_t(kMaxPathSize)) {
            ok = false;
            break;
        }
        Sink sink;
        sink.limit = length;
        sink.bytes.reserve(size_t(length));
        ok = decompressor->extract(decompressor, f, reinterpret_cast<const char*>(&sink)) == MSPACK_ERR_OK
            && sink.bytes.size() == length;
        total += length;
        ok = ok && take(f->filename, sink.bytes);
    }
    if (chm)
        decompressor->close(decompressor, chm);
    mspack_destroy_chm_decompressor(decompressor);
    return ok;
}

bool readEntries(const char* path, std::vector<Entry>* entries)
{
    entries->clear();
    const bool ok = readEntries(path, [entries](std::string_view p, std::string_view bytes) {
        entries->push_back({std::string(p), std::string(bytes)});
        return true;
    });
    if (!ok)
        entries->clear();
    return ok;
}

} // namespace chmread
