#pragma once
// How a helper program (xlsread, chmread) frames what it writes on its standard output, and how
// the program reads it back. Plain bytes, every piece preceded by its length, so that no content
// can be mistaken for the framing. Plain C++ without Qt: the helpers and the program's readers of
// their output share this one piece.
//
//   stream := header frame*
//   header := one line naming the helper and its protocol's version ("XLSREAD 1\n")
//   frame  := piece '\n'
//   piece  := kind size ':' bytes      size: the byte count in decimal, 1 to 9 digits
//
// Each helper's protocol.h names its header, its kinds of frames and of pieces inside a frame's
// bytes, and the frame that ends a whole stream. The program's readers stop at the first piece
// out of form, so a cut or damaged stream never reads as a shorter whole one.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace helperframe {

inline constexpr int kMaxSizeDigits = 9;
inline constexpr std::size_t kMaxSize = 999999999;

// Appends kind, size, ':' and the bytes. False (and nothing appended) when the bytes are longer
// than a size can say.
inline bool appendPiece(std::string& out, char kind, std::string_view bytes)
{
    if (bytes.size() > kMaxSize)
        return false;
    out += kind;
    out += std::to_string(bytes.size());
    out += ':';
    out.append(bytes);
    return true;
}

inline bool appendFrame(std::string& out, char tag, std::string_view payload = {})
{
    if (!appendPiece(out, tag, payload))
        return false;
    out += '\n';
    return true;
}

#ifndef _WIN32
// Writes every byte to fd, across short writes and interruptions. False when the reader is gone.
inline bool writeAll(int fd, std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}
#endif

// Reads a stream, or the bytes of one frame, piece by piece. The views it gives point into the
// bytes it was made with.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos == m_bytes.size(); }

    // Takes the literal when the bytes go on with it.
    bool expect(std::string_view literal)
    {
        if (m_bytes.substr(m_pos, literal.size()) != literal)
            return false;
        m_pos += literal.size();
        return true;
    }

    // kind size ':' bytes
    bool piece(char* kind, std::string_view* bytes)
    {
        if (m_pos >= m_bytes.size())
            return false;
        *kind = m_bytes[m_pos++];
        std::size_t size = 0;
        int digits = 0;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '9') {
            if (++digits > kMaxSizeDigits)
                return false;
            size = size * 10 + std::size_t(m_bytes[m_pos++] - '0');
        }
        if (digits == 0 || m_pos >= m_bytes.size() || m_bytes[m_pos++] != ':' || size > m_bytes.size() - m_pos)
            return false;
        *bytes = m_bytes.substr(m_pos, size);
        m_pos += size;
        return true;
    }

    // piece '\n'
    bool frame(char* tag, std::string_view* payload) { return piece(tag, payload) && expect("\n"); }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

} // namespace helperframe
