// Feeds arbitrary bytes to the help file reader: as a whole help file read by the chmread
// helper's own code (tools/chmread/main.cpp, its main renamed) with its standard output caught in
// a file, then read back the way the program does and walked as the viewer walks a file; and as
// the helper's output, the #SYSTEM entry and the sitemaps of a file held in memory.
#include "helpviewer/chmfile.h"

#include "helpermain.h"

#include <QByteArray>
#include <QString>

int chmread_main(int argc, char* argv[]);

namespace {

void walk(const help::ChmFile& file)
{
    (void)file.contents();
    (void)file.index();
    (void)file.defaultTopic();
    for (const QString& p : file.entries()) {
        if (p.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) || p.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
            || p.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
            (void)help::plainTextOfHtml(file.decodePage(file.read(p)));
            (void)file.pageTitle(p);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzzhelper::Run helper;
    if (!fuzzhelper::runMain(chmread_main, "chmread", {}, data, size, &helper))
        return 0;
    const int status = helper.status;
    const QByteArray& output = helper.output;
    // A helper that says it read the file must have sent a whole stream, and only then.
    QHash<QString, QByteArray> entries;
    if (help::decodeChmReadStream(output, status == 0, &entries) != (status == 0))
        __builtin_trap();
    if (!entries.isEmpty()) {
        help::ChmFile read;
        read.load(entries);
        walk(read);
    }

    (void)help::decodeChmReadStream(bytes, true, &entries);
    help::ChmFile inMemory;
    inMemory.load({{QStringLiteral("/#SYSTEM"), bytes}, {QStringLiteral("/toc.hhc"), bytes}, {QStringLiteral("/a.htm"), bytes}});
    walk(inMemory);
    (void)help::parseSitemap(QString::fromUtf8(bytes));
    (void)help::declaredCharset(bytes);
    return 0;
}
