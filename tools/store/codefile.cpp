#include "codefile.h"

#include "textbytes.h"

#include <sodium.h>

namespace store {

const std::string_view kAdminPlaceholder = "请输入管理员代码";

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool isHashLine(std::string_view line)
{
    return line.substr(0, sizeof crypto_pwhash_argon2id_STRPREFIX - 1) == crypto_pwhash_argon2id_STRPREFIX
        && line.size() < crypto_pwhash_STRBYTES;
}

// QByteArray::trimmed: ASCII white space at both ends.
std::string_view trimWhite(std::string_view s)
{
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!s.empty() && white(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && white(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool parseCodeFile(std::string_view bytes, CodeFile* out)
{
    *out = CodeFile();
    std::string_view line = bytes;
    const std::size_t eol = line.find('\n');
    if (eol != std::string_view::npos)
        line = line.substr(0, eol);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::string_view trimmed = trimWhite(line);
    if (isHashLine(trimmed)) {
        out->kind = CodeFile::Kind::Hash;
        out->hash.assign(trimmed);
        return true;
    }
    std::string code;
    if (!fileTextToUtf8(line, &code))
        return false;
    // The placeholder itself stands for "no code yet".
    if (code.empty() || trimSpaces(code) == kAdminPlaceholder)
        return true;
    out->kind = CodeFile::Kind::Plain;
    out->plain = std::move(code);
    return true;
}

bool verifyHash(const std::string& hash, std::string_view code)
{
    if (!sodiumReady())
        return false;
    // The file is outside input: a hash stating other costs than ours (four billion passes,
    // terabytes of memory) would hold the helper for hours. Only the costs this program writes are
    // checked at all.
    if (crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), code.data(), static_cast<unsigned long long>(code.size())) == 0;
}

bool codeMatches(const CodeFile& file, std::string_view typed)
{
    switch (file.kind) {
    case CodeFile::Kind::Hash:
        return verifyHash(file.hash, trimSpaces(typed));
    case CodeFile::Kind::Plain:
        return trimSpaces(file.plain) == trimSpaces(typed);
    case CodeFile::Kind::None:
        return trimSpaces(typed) == kAdminPlaceholder;
    }
    return false;
}

bool codeFileBytes(std::string_view code, std::string* out)
{
    code = trimSpaces(code);
    out->clear();
    if (!code.empty()) {
        char hash[crypto_pwhash_STRBYTES];
        if (!sodiumReady()
            || crypto_pwhash_str(hash, code.data(), static_cast<unsigned long long>(code.size()),
                                 crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
                != 0)
            return false;
        *out = hash;
    }
    *out += "\r\n";
    return true;
}

} // namespace store
