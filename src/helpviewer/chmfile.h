#pragma once
// A compiled HTML help file (.chm), read whole into memory: its entries by path, its title,
// default topic and code page from the #SYSTEM entry, and its table of contents and index parsed
// from the sitemap files (.hhc, .hhk). No widgets: the viewer and the tests build on this alone.
//
// The decoding library reads the file's own offsets and sizes, and a fault in it on a damaged
// file, or a decoding that runs away, must not take the program with it: the program never runs
// it. The helper program chmread, beside the program's executable, reads the file and sends the
// entries back (tools/chmread/protocol.h). A helper that is missing, crashes, runs past the time
// limit or sends anything but that whole stream leaves the file unread.

#include "chmcodepage.h"
#include "chmreadstream.h"
#include "chmsitemap.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace help {

class ChmFile {
public:
    // Reads every entry of the file through the helper. False when it is missing, is no help file
    // or is damaged, or the helper failed; errorString() then says so in Chinese.
    bool open(const QString& path);
    // Takes the entries from memory (paths as in the file, "/index.htm", "#SYSTEM").
    void load(const QHash<QString, QByteArray>& entries);

    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }
    QString fileName() const { return m_fileName; }

    // Paths of all entries, sorted.
    QStringList entries() const;
    // Paths compare without regard to case, as the help format does; "./" and "../" are resolved.
    bool contains(const QString& path) const;
    QByteArray read(const QString& path) const;

    QString title() const { return m_title; }
    // The page shown first: the file's default topic, else the first page of the contents, else
    // the first page in the file.
    QString defaultTopic() const;
    QString contentsFile() const { return m_contentsFile; }
    QString indexFile() const { return m_indexFile; }
    quint32 lcid() const { return m_lcid; }
    int codePage() const { return m_codePage; }

    // Text of the file's own entries (sitemaps, #SYSTEM strings) in its code page.
    QString decode(const QByteArray& bytes) const { return decodeCodePage(bytes, m_codePage); }
    // A page: by its byte-order mark, else the charset its meta tag names, else the file's code page.
    QString decodePage(const QByteArray& html) const;

    std::vector<ChmTopic> contents() const;
    std::vector<ChmTopic> index() const;
    // The title of a page: its <title>, else its name in the contents, else its path.
    QString pageTitle(const QString& path) const;

    // "/a/./b/../c.htm" -> "/a/c.htm"; a leading "/" is added; the result keeps its case.
    static QString normalizePath(const QString& path);

private:
    void parseSystem();
    QString key(const QString& path) const;

    bool m_open = false;
    QString m_error;
    QString m_fileName;
    QHash<QString, QString> m_paths; // lower-case path -> path as stored
    QHash<QString, QByteArray> m_data; // path as stored -> bytes
    QString m_title;
    QString m_defaultTopic;
    QString m_contentsFile;
    QString m_indexFile;
    quint32 m_lcid = 0;
    int m_codePage = 936;
};

// How long the helper may take for one help file, from its start to its end.
inline constexpr int kChmReadTimeoutMs = 30000;

// The helper's name beside the program's executable (core::helperProgram).
inline constexpr char kChmReadHelper[] = "chmread";

} // namespace help
