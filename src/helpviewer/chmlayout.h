#pragma once
// The container of a compiled help file as its headers lay it out: the file header, the
// directory header and the directory's listing chunks, each linked to the one before and after
// it. The build mends what the help compiler writes wrongly here (helpsource/tools/helpprep), and
// the tests check the shipped files with the same reading.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace help {

struct ChmListingChunk {
    int number = 0; // in the directory
    qint32 previous = -1; // the chunk before it, -1 for the first
    qint32 next = -1; // the chunk after it, -1 for the last
    QStringList names; // its entries' paths, in order
};

struct ChmDirectory {
    qsizetype offset = 0; // of the directory header in the file
    qint32 firstListing = -1; // as the directory header names them
    qint32 lastListing = -1;
    std::vector<ChmListingChunk> listings;
};

// The directory of a help file's bytes. False, with why, when they are no help file or the
// directory lies outside them.
bool readChmDirectory(const QByteArray& file, ChmDirectory* directory, QString* why);

// Puts into the directory header the numbers of the first and the last listing chunk, found by
// their links, and into the file header its second identifier where the help compiler repeats
// the first. False, with why, when the bytes are no help file or have no listing chunk.
bool mendChmHeaders(QByteArray& file, QString* why);

} // namespace help
