// chmread <help file>: writes every entry of a compiled HTML help file (.chm) to standard output
// in the form protocol.h describes.
//
// The decoding library is C code fed with offsets and sizes from whatever file lies in the
// application folder; a fault in it, or a decoding that runs away, must not take the program with
// it. The program therefore never decodes a help file itself: it starts this helper and takes the
// entries only when the helper sent them all and ended by itself.

#include "chmentries.h"
#include "helperframe.h"
#include "protocol.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: chmread <help file>\n");
        return 2;
    }
    if (!helperframe::writeAll(STDOUT_FILENO, chmread::kHeader))
        return 1;
    std::string frame;
    const bool read = chmread::readEntries(argv[1], [&frame](std::string_view path, std::string_view bytes) {
        std::string entry;
        frame.clear();
        return !path.empty() && path.size() <= size_t(chmread::kMaxPathSize) && helperframe::appendPiece(entry, chmread::kPath, path)
            && helperframe::appendPiece(entry, chmread::kBytes, bytes) && helperframe::appendFrame(frame, chmread::kEntry, entry)
            && helperframe::writeAll(STDOUT_FILENO, frame);
    });
    if (!read)
        return 1;
    frame.clear();
    return helperframe::appendFrame(frame, chmread::kWhole) && helperframe::writeAll(STDOUT_FILENO, frame) ? 0 : 1;
}
