#pragma once
// The entries of a compiled HTML help file (.chm), read by the decoding library in this process.
// Plain C++ without Qt: the chmread helper runs it, and so do the tests and the fuzz target that
// look at the library directly.

#include "protocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chmread {

// Gives every entry of the help file at path (its path as stored, "/index.html", and its bytes) to
// take, folders and the container's own "::" entries left out. False when the file is missing or
// no plain file, is no help file, is damaged, claims more than the limits, or take returned false;
// the entries given before then are not to be used.
bool readEntries(const char* path, const std::function<bool(std::string_view path, std::string_view bytes)>& take);

struct Entry {
    std::string path;
    std::string bytes;
};
// The same into a list; empty when it returns false.
bool readEntries(const char* path, std::vector<Entry>* entries);

} // namespace chmread
