// Feeds arbitrary bytes to the store helper's readers, as the records file and as the
// administrator code's file. The records must read back from the helper's own writing exactly as
// they were read (fields 1 to 9, and as many records): what it writes is what it reads. A hash
// that was read is not checked against codes (each check costs 64 MiB).
#include "codefile.h"
#include "recordsfile.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<store::Record> records;
    if (store::parseRecords(bytes, &records)) {
        const std::string written = store::recordsBytes(records);
        std::vector<store::Record> again;
        if (!store::parseRecords(written, &again) || again.size() != records.size())
            __builtin_trap();
        for (size_t r = 0; r < records.size(); ++r) {
            if (again[r].size() != records[r].size())
                __builtin_trap();
            for (size_t f = 1; f < records[r].size(); ++f) {
                if (again[r][f] != records[r][f])
                    __builtin_trap();
            }
        }
        if (store::recordsBytes(again) != written)
            __builtin_trap();
    }
    store::CodeFile code;
    if (store::parseCodeFile(bytes, &code) && code.kind == store::CodeFile::Kind::Plain) {
        if (!store::codeMatches(code, code.plain) || store::codeMatches(code, store::kAdminPlaceholder))
            __builtin_trap();
    }
    return 0;
}
