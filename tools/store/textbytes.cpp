#include "textbytes.h"

#include <cerrno>
#include <iconv.h>

namespace store {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (n - i <= std::size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

bool convert(const char* to, const char* from, std::string_view in, std::string* out)
{
    out->clear();
    if (in.empty())
        return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out->resize(in.size() * 2 + 16);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out->data() + done;
        std::size_t outLeft = out->size() - done;
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        done = std::size_t(outPtr - out->data());
        if (r != std::size_t(-1))
            break;
        if (errno == E2BIG) {
            out->resize(out->size() * 2);
            continue;
        }
        ok = false; // an invalid or cut-off sequence
        break;
    }
    if (ok) {
        char* outPtr = out->data() + done;
        std::size_t outLeft = out->size() - done;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == std::size_t(-1))
            ok = false;
        done = std::size_t(outPtr - out->data());
    }
    iconv_close(cd);
    out->resize(ok ? done : 0);
    return ok;
}

} // namespace

bool isUtf8Text(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return true;
    bool nonAscii = false;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    }
    return nonAscii && validUtf8(bytes);
}

bool utf8ToGb18030(std::string_view utf8, std::string* out)
{
    return validUtf8(utf8) && convert("GB18030", "UTF-8", utf8, out);
}

bool gb18030ToUtf8(std::string_view gb, std::string* out)
{
    return convert("UTF-8", "GB18030", gb, out);
}

bool fileTextToUtf8(std::string_view bytes, std::string* out)
{
    if (isUtf8Text(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        out->assign(bytes);
        return true;
    }
    return gb18030ToUtf8(bytes, out);
}

std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace store
