#pragma once
// Runs the store helper built beside the program, as the program does (the request on its
// standard input), and reads its answer.

#include "core/gridtable.h"
#include "core/helperprocess.h"
#include "exam/records.h"

#include "helperframe.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace storetest {

inline QString helperPath()
{
    return QDir(QStringLiteral(TOLVANE_HELPER_FOLDER)).filePath(QStringLiteral("tolvane-store"));
}

inline QByteArray piece(char kind, const QByteArray& bytes)
{
    std::string out;
    helperframe::appendPiece(out, kind, std::string_view(bytes.constData(), size_t(bytes.size())));
    return QByteArray(out.data(), qsizetype(out.size()));
}

struct Answer {
    bool endedWell = false;
    QList<QPair<char, QByteArray>> frames; // after the header
    QByteArray raw;

    bool done() const { return endedWell && !frames.isEmpty() && frames.last().first == 'K'; }
    QByteArray frame(char tag) const
    {
        for (const auto& f : frames)
            if (f.first == tag)
                return f.second;
        return QByteArray();
    }
    bool has(char tag) const
    {
        for (const auto& f : frames)
            if (f.first == tag)
                return true;
        return false;
    }
    // The reason of an 'E' frame.
    QString reason() const
    {
        const QByteArray e = frame('E');
        helperframe::Reader r(std::string_view(e.constData(), size_t(e.size())));
        char kind = 0;
        std::string_view bytes;
        while (r.piece(&kind, &bytes))
            if (kind == 'r')
                return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return QString();
    }
    bool denied() const { return frame('E').contains("6:denied"); }
};

inline Answer parseAnswer(const QByteArray& raw, bool endedWell)
{
    Answer a;
    a.raw = raw;
    a.endedWell = endedWell;
    helperframe::Reader r(std::string_view(raw.constData(), size_t(raw.size())));
    if (!r.expect("TOLVANE-STORE 1\n"))
        return a;
    char tag = 0;
    std::string_view payload;
    while (r.frame(&tag, &payload))
        a.frames.append({tag, QByteArray(payload.data(), qsizetype(payload.size()))});
    return a;
}

// folder: the application folder named to an unprivileged helper (empty: its own).
inline Answer runStore(const QString& operation, const QString& folder, const QByteArray& request,
                       const QString& program = helperPath())
{
    QStringList args{operation};
    if (!folder.isEmpty())
        args << folder;
    const core::HelperRun run = core::runHelper(program, args, request, 60000, qsizetype(1) << 30);
    return parseAnswer(run.output, run.endedWell);
}

// An add-record request for a record whose ID code is id, its fields as the program sends them.
inline QByteArray recordRequest(const QString& id)
{
    core::GridTable table;
    exam::setupRecordsTable(table);
    const int row = exam::appendRecord(table, {QStringLiteral("2006-3-5 9:05:03"), id, QStringLiteral("考生"),
                                               QStringLiteral("C1车型"), QStringLiteral("90%"), QStringLiteral("90"),
                                               QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:30:1")});
    QByteArray request;
    for (const QByteArray& f : exam::recordFieldBytes(table, row))
        request += piece('f', f);
    return request;
}

} // namespace storetest
