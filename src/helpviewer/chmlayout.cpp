/*
 * Reads the container layout of a whole help file held in memory. `readChmDirectory` takes the
 * directory header's offset from the file header, checks the "ITSF" and "ITSP" signatures, then
 * steps through the directory's chunks and records, for each "PMGL" listing chunk, its number, its
 * two links and its entries' paths. `mendChmHeaders` runs that same reading first and writes to
 * the bytes only if it succeeds. It then puts the first and last listing numbers, found from the
 * links, back into the directory header, and the fixed identifier into the file header, in place.
 */
#include "chmlayout.h"

namespace help {

namespace {

constexpr qsizetype kFileHeaderSize = 0x60;
constexpr qsizetype kDirectoryAt = 0x48; // in the file header
constexpr qsizetype kSecondIdAt = 0x28;
constexpr qsizetype kDirectoryHeaderSize = 0x54;
constexpr qsizetype kListingHeaderSize = 20;

// Builds a little-endian 32-bit value from the four bytes at `at`, so bytes 78 56 34 12 give
// 0x12345678.
quint32 le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The inverse of `le32`: it overwrites the four bytes at `at` in place, lowest byte first.
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The paths of a listing chunk's entries: each a length and the path's bytes, then its section,
// offset and length, all as variable-length numbers, up to the free space at the chunk's end.
QStringList listedNames(const QByteArray& chunk)
{
    QStringList names;
    // The free-space count at chunk offset 4 is subtracted from the chunk size, so parsing stops
    // before the unused tail; a 4096-byte chunk with 96 free bytes is read only up to byte 4000.
    const qsizetype end = chunk.size() - qsizetype(le32(chunk, 4));
    qsizetype pos = kListingHeaderSize;
    // Seven bits per byte, most significant first, with the high bit set on every byte but the
    // last: bytes 0x81 0x00 give 128. It also stops if it reaches `end`.
    auto number = [&] {
        quint64 v = 0;
        while (pos < end) {
            const uchar b = uchar(chunk[pos++]);
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    while (pos < end) {
        const qsizetype length = qsizetype(number());
        // Paths are read as UTF-8, and `mid` clips a length that runs past the chunk.
        names.append(QString::fromUtf8(chunk.mid(pos, length)));
        pos += length;
        // The three numbers after each path are read only to step past them.
        number(); // section
        number(); // offset
        number(); // length
    }
    return names;
}

} // namespace

bool readChmDirectory(const QByteArray& file, ChmDirectory* directory, QString* why)
{
    *directory = ChmDirectory();
    // Fewer than 0x60 bytes, or no "ITSF" at the start, means there is no file header to take
    // offsets from.
    if (file.size() < kFileHeaderSize || !file.startsWith("ITSF")) {
        *why = QStringLiteral("no compiled help file");
        return false;
    }
    const qsizetype dir = qsizetype(le32(file, kDirectoryAt));
    // The whole directory header must lie inside the bytes and begin with "ITSP" before any of its
    // fields is read.
    if (dir < 0 || dir + kDirectoryHeaderSize > file.size() || file.mid(dir, 4) != "ITSP") {
        *why = QStringLiteral("no directory");
        return false;
    }
    directory->offset = dir;
    // The first and last listing numbers are kept exactly as the header gives them, whether or not
    // they agree with the chunk links.
    directory->firstListing = qint32(le32(file, dir + 32));
    directory->lastListing = qint32(le32(file, dir + 36));
    const qsizetype headerLength = qsizetype(le32(file, dir + 8));
    const qsizetype chunkSize = qsizetype(le32(file, dir + 16));
    const qsizetype chunks = qsizetype(le32(file, dir + 44));
    for (qsizetype c = 0; c < chunks; ++c) {
        // Chunks follow the directory header back to back. With a 0x54-byte header and 4096-byte
        // chunks, chunk 2 starts at dir + 0x54 + 8192.
        const qsizetype at = dir + headerLength + c * chunkSize;
        if (at + chunkSize > file.size()) {
            *why = QStringLiteral("a directory chunk past the end");
            return false;
        }
        const QByteArray chunk = file.mid(at, chunkSize);
        // Only "PMGL" chunks are listings. Other chunks are skipped, but they still count in `c`,
        // so a listing's number is its position among all chunks.
        if (chunk.size() < kListingHeaderSize || !chunk.startsWith("PMGL"))
            continue; // an index chunk
        directory->listings.push_back(
            {int(c), qint32(le32(chunk, 12)), qint32(le32(chunk, 16)), listedNames(chunk)});
    }
    return true;
}

bool mendChmHeaders(QByteArray& file, QString* why)
{
    ChmDirectory directory;
    if (!readChmDirectory(file, &directory, why))
        return false;
    // The first listing is the one whose previous link is -1, and the last is the one whose next
    // link is -1. If several chunks qualify, the one later in the directory wins.
    qint32 first = -1;
    qint32 last = -1;
    for (const ChmListingChunk& chunk : directory.listings) {
        if (chunk.previous == -1)
            first = chunk.number;
        if (chunk.next == -1)
            last = chunk.number;
    }
    if (first < 0 || last < 0) {
        *why = QStringLiteral("no listing chunks");
        return false;
    }
    // These are the same offsets, 32 and 36 past the directory header, that `readChmDirectory`
    // reads the numbers from.
    put32(file, directory.offset + 32, quint32(first));
    put32(file, directory.offset + 36, quint32(last));
    // {7C01FD11-7BAA-11D0-9E0C-00A0C922E6EC}, after {7C01FD10-...} at 0x18.
    static const char kSecondId[16] = {'\x11', '\xFD', '\x01', '\x7C', '\xAA', '\x7B', '\xD0', '\x11',
                                       '\x9E', '\x0C', '\x00', '\xA0', '\xC9', '\x22', '\xE6', '\xEC'};
    // The 16 bytes at 0x28 are replaced whatever they held, and the file's size stays the same.
    file.replace(kSecondIdAt, 16, QByteArray(kSecondId, 16));
    return true;
}

} // namespace help
