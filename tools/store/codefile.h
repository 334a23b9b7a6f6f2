#pragma once
// The administrator code's file as the store helper reads and writes it, the file the program has
// always kept: one line, GBK, holding a salted slow hash of the code (Argon2id through libsodium,
// "$argon2id$…"), or, as older installations left it, the code itself; an empty line or the
// placeholder "请输入管理员代码" means no code. Codes are compared with leading and trailing ASCII
// spaces removed.

#include <string>
#include <string_view>

namespace store {

extern const std::string_view kAdminPlaceholder; // UTF-8

struct CodeFile {
    enum class Kind { None, Hash, Plain } kind = Kind::None;
    std::string hash; // Kind::Hash
    std::string plain; // Kind::Plain: the code itself, UTF-8, untrimmed
};

// The file's bytes. False when a code kept in the file itself cannot be read as text.
bool parseCodeFile(std::string_view bytes, CodeFile* out);

// Whether the typed code (UTF-8) is the stored one.
bool codeMatches(const CodeFile& file, std::string_view typed);

// The file's bytes for a new code: the hash of the trimmed code and CR LF, or a lone CR LF for a
// code of spaces only. False when the hash could not be made (it needs 64 MiB of memory).
bool codeFileBytes(std::string_view code, std::string* out);

bool verifyHash(const std::string& hash, std::string_view code);

} // namespace store
