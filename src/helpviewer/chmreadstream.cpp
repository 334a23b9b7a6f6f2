/*
 * Turns the helper's raw output into entries, all or nothing. An exit that was not clean, a
 * missing header, an unknown frame, a malformed or oversized entry, too many entries, no end
 * frame, or bytes after the end frame all clear the map and return false.
 */
#include "chmreadstream.h"

#include "helperframe.h"
#include "protocol.h"

#include <string_view>

namespace help {

bool decodeChmReadStream(const QByteArray& output, bool endedWell, QHash<QString, QByteArray>* entries)
{
    entries->clear();
    if (!endedWell)
        return false;
    helperframe::Reader in(std::string_view(output.constData(), size_t(output.size())));
    if (!in.expect(chmread::kHeader))
        return false;
    while (!in.atEnd()) {
        char tag = 0;
        std::string_view payload;
        if (!in.frame(&tag, &payload))
            break;
        // Only an empty end frame that is the very last thing in the output makes the stream
        // whole.
        if (tag == chmread::kWhole && payload.empty()) {
            if (in.atEnd())
                return true;
            break;
        }
        helperframe::Reader entry(payload);
        char pathKind = 0, bytesKind = 0;
        std::string_view path, bytes;
        if (tag != chmread::kEntry || entries->size() >= chmread::kMaxEntries || !entry.piece(&pathKind, &path)
            || pathKind != chmread::kPath || path.empty() || path.size() > size_t(chmread::kMaxPathSize)
            || !entry.piece(&bytesKind, &bytes) || bytesKind != chmread::kBytes || !entry.atEnd())
            break;
        // A repeated path overwrites the earlier entry's bytes.
        entries->insert(QString::fromUtf8(path.data(), qsizetype(path.size())),
                        QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    entries->clear();
    return false;
}

} // namespace help
