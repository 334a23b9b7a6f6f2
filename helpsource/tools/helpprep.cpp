// Prepares the sources of a help file for the help compiler, and writes the sample roster workbook.
//
//   helpprep pages <source folder> <output folder> <style sheet> [<drawings folder> <sign list>]
//     Copies the folder. Pages, sitemaps and the project file are written in GBK with CR LF (the
//     help format's Chinese code page), pages declare charset gb2312, and the style sheet is written
//     beside them in GBK too. A line "<!--signs:PREFIX-->" in a page becomes a table of the drawings PREFIX_*.svg named
//     in the sign list, each rendered to images/signs/<name>.png; drawings the list does not name
//     are reported and left out, so a page never shows a picture without its name. The project
//     file's [FILES] section is filled with every file of the output folder.
//   helpprep fixchm <compiled .chm>
//     chmcmd writes the number of the last listing chunk of the directory where the first one
//     belongs once the directory needs more than one chunk; readers that list the directory
//     (chmlib, and the programs built on it) then miss the entries of the first chunk. This puts the
//     numbers of the first and the last listing chunk, found by their links, into the header.
//     chmcmd also writes the header's first identifier where the second belongs; readers that
//     check both (libmspack, which the help viewer's helper reads with) refuse such a file, so the
//     second one is put in its place.
//   helpprep workbook <output .xlsx>
//     Writes a roster workbook of three made-up candidates in the layout the sign-in reads.
#include "core/textcodec.h"
#include "helpviewer/chmlayout.h"
#include "xlsxwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "helpprep: %s\n", qPrintable(text));
    return 1;
}

QString readUtf8(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// GBK with CR LF; false when a character has no GBK form.
bool writeGbk(const QString& path, QString text, QString* bad)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\n', QLatin1String("\r\n"));
    const QByteArray bytes = core::encodeGbk(text);
    if (core::decodeGbk(bytes) != text) {
        for (const QChar c : text) {
            if (core::decodeGbk(core::encodeGbk(QString(c))) != QString(c)) {
                *bad = QString(c);
                break;
            }
        }
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

struct Sign {
    QString name;
    QString title;
    QString note;
};

bool renderSvg(const QString& svg, const QString& png, int height)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return false;
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    if (size.isEmpty())
        return false;
    int h = height;
    int w = qRound(size.width() * h / size.height());
    if (w > 2 * height) { // wide guide signs and scenes
        w = 2 * height;
        h = qRound(size.height() * w / size.width());
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, w, h));
    painter.end();
    return image.save(png, "PNG");
}

int pages(const QStringList& args)
{
    if (args.size() != 3 && args.size() != 5)
        return fail(QStringLiteral("pages needs a source folder, an output folder, a style sheet and optionally drawings and a sign list"));
    const QDir src(args[0]);
    const QDir out(args[1]);
    if (!src.exists())
        return fail(QStringLiteral("no source folder %1").arg(args[0]));
    QDir().mkpath(out.path());

    QMap<QString, QList<Sign>> signsByPrefix;
    QSet<QString> namedSigns;
    QSet<QString> galleryPrefixes;
    QString drawings;
    if (args.size() == 5) {
        drawings = args[3];
        bool ok = false;
        const QString list = readUtf8(args[4], &ok);
        if (!ok)
            return fail(QStringLiteral("cannot read %1").arg(args[4]));
        QSet<QString> named;
        for (const QString& raw : list.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList f = line.split(u'|');
            if (f.size() < 2)
                return fail(QStringLiteral("bad sign line: %1").arg(line));
            named.insert(f[0].trimmed());
            if (!QFileInfo::exists(QDir(drawings).filePath(f[0].trimmed() + QStringLiteral(".svg"))))
                continue; // not drawn (yet)
            const QString prefix = f[0].section(u'_', 0, 0);
            signsByPrefix[prefix].append({f[0].trimmed(), f[1].trimmed(), f.value(2).trimmed()});
        }
        namedSigns = named;
    }

    // The shared style sheet, in the pages' code page too (it names fonts in Chinese).
    {
        bool ok = false;
        const QString css = readUtf8(args[2], &ok);
        QString bad;
        if (!ok || !writeGbk(out.filePath(QStringLiteral("help.css")), css, &bad))
            return fail(QStringLiteral("cannot write the style sheet from %1 %2").arg(args[2], bad));
    }

    QString projectFile;
    QDirIterator it(src.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString rel = src.relativeFilePath(from);
        const QString to = out.filePath(rel);
        QDir().mkpath(QFileInfo(to).path());
        const QString suffix = QFileInfo(from).suffix().toLower();
        if (suffix == QLatin1String("txt"))
            continue; // lists for this tool, not pages
        if (suffix == QLatin1String("hhp")) {
            projectFile = rel;
            continue; // written last, with its file list
        }
        if (suffix != QLatin1String("html") && suffix != QLatin1String("htm") && suffix != QLatin1String("hhc")
            && suffix != QLatin1String("hhk")) {
            QFile::remove(to);
            if (!QFile::copy(from, to))
                return fail(QStringLiteral("cannot copy %1").arg(from));
            continue;
        }
        bool ok = false;
        QString text = readUtf8(from, &ok);
        if (!ok)
            return fail(QStringLiteral("cannot read %1").arg(from));
        text.replace(QLatin1String("charset=utf-8"), QLatin1String("charset=gb2312"), Qt::CaseInsensitive);
        qsizetype at;
        while ((at = text.indexOf(QLatin1String("<!--signs:"))) >= 0) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), at);
            if (end < 0)
                return fail(QStringLiteral("unclosed sign marker in %1").arg(from));
            const QString prefix = text.mid(at + 10, end - at - 10).trimmed();
            galleryPrefixes.insert(prefix);
            const QList<Sign> signs = signsByPrefix.value(prefix);
            QString table;
            if (signs.isEmpty()) {
                table = QStringLiteral("<p class=\"note\">（本节图例正在绘制中。）</p>");
            } else {
                const QString folder = QStringLiteral("images/signs");
                QDir().mkpath(out.filePath(folder));
                const QString up = QString(QLatin1String("../")).repeated(rel.count(u'/'));
                table = QStringLiteral("<table class=\"signs\" cellspacing=\"0\" cellpadding=\"6\">\n");
                for (int i = 0; i < signs.size(); i += 2) {
                    table += QStringLiteral("<tr>");
                    for (int j = i; j < i + 2; ++j) {
                        if (j >= signs.size()) {
                            table += QStringLiteral("<td class=\"pic\"></td><td class=\"text\"></td>");
                            continue;
                        }
                        const Sign& s = signs[j];
                        const QString png = folder + u'/' + s.name + QStringLiteral(".png");
                        if (!QFileInfo::exists(out.filePath(png))
                            && !renderSvg(QDir(drawings).filePath(s.name + QStringLiteral(".svg")), out.filePath(png), 96))
                            return fail(QStringLiteral("cannot render %1").arg(s.name));
                        table += QStringLiteral("<td class=\"pic\" align=\"center\"><img src=\"%1%2\" alt=\"%3\"></td>"
                                                "<td class=\"text\"><b>%3</b><br>%4</td>")
                                     .arg(up, png, s.title.toHtmlEscaped(), s.note.toHtmlEscaped());
                    }
                    table += QStringLiteral("</tr>\n");
                }
                table += QStringLiteral("</table>");
            }
            text.replace(at, end + 3 - at, table);
        }
        QString bad;
        if (!writeGbk(to, text, &bad))
            return fail(QStringLiteral("%1: character %2 has no GBK form").arg(from, bad));
    }
    if (projectFile.isEmpty())
        return fail(QStringLiteral("no .hhp project file in %1").arg(args[0]));
    if (!drawings.isEmpty()) {
        const QStringList svgs = QDir(drawings).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
        for (const QString& svg : svgs) {
            const QString name = QFileInfo(svg).completeBaseName();
            if (galleryPrefixes.contains(name.section(u'_', 0, 0)) && !namedSigns.contains(name))
                std::fprintf(stderr, "helpprep: drawing %s has no name in the sign list; left out\n", qPrintable(name));
        }
    }

    bool ok = false;
    QString project = readUtf8(src.filePath(projectFile), &ok);
    QStringList files;
    QDirIterator all(out.path(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString rel = out.relativeFilePath(all.next());
        if (!rel.endsWith(QLatin1String(".hhp")) && !rel.endsWith(QLatin1String(".chm")) && !rel.endsWith(QLatin1String(".hhc"))
            && !rel.endsWith(QLatin1String(".hhk")))
            files.append(rel);
    }
    files.sort();
    if (!project.endsWith(u'\n'))
        project += u'\n';
    project += QStringLiteral("\n[FILES]\n") + files.join(u'\n') + u'\n';
    QString bad;
    if (!writeGbk(out.filePath(projectFile), project, &bad))
        return fail(QStringLiteral("%1: character %2 has no GBK form").arg(projectFile, bad));
    return 0;
}

int fixchm(const QStringList& args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("fixchm needs the compiled file"));
    QFile f(args[0]);
    if (!f.open(QIODevice::ReadWrite))
        return fail(QStringLiteral("cannot open %1").arg(args[0]));
    QByteArray bytes = f.readAll();
    QString why;
    if (!help::mendChmHeaders(bytes, &why))
        return fail(QStringLiteral("%1: %2").arg(args[0], why));
    f.seek(0);
    return f.write(bytes) == bytes.size() ? 0 : fail(QStringLiteral("cannot write %1").arg(args[0]));
}

int workbook(const QStringList& args)
{
    if (args.size() != 1)
        return fail(QStringLiteral("workbook needs the output path"));
    using xlsxwriter::XlsxRows;
    XlsxRows rows;
    rows.push_back({QStringLiteral("Tolvane备考档案（样例：请按此格式填写，从第3行起每行一名考生）")});
    rows.push_back({QStringLiteral("序号"), QStringLiteral("考试激活码"), QStringLiteral("身份识别代码"),
                    QStringLiteral("姓名"), QStringLiteral("车型"), QStringLiteral("备注")});
    rows.push_back({QStringLiteral("#1"), QStringLiteral("#305512"), QStringLiteral("110101199001010012"),
                    QStringLiteral("张晓明"), QStringLiteral("C1车型"), QStringLiteral("上午场")});
    rows.push_back({QStringLiteral("#2"), QStringLiteral("#418873"), QStringLiteral("320102198805120021"),
                    QStringLiteral("李芳"), QStringLiteral("C2车型"), QStringLiteral("上午场")});
    rows.push_back({QStringLiteral("#3"), QStringLiteral("#562290"), QStringLiteral("44030419950723003X"),
                    QStringLiteral("王建国"), QStringLiteral("B2车型"), QStringLiteral("下午场，补考")});
    QDir().mkpath(QFileInfo(args[0]).path());
    QFile::remove(args[0]);
    if (!xlsxwriter::writeXlsx(args[0], rows))
        return fail(QStringLiteral("cannot write %1").arg(args[0]));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step: no screen needed
    QGuiApplication app(argc, argv); // the SVG renderer draws text with the platform's fonts
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args = args.mid(1);
    if (command == QLatin1String("pages"))
        return pages(args);
    if (command == QLatin1String("fixchm"))
        return fixchm(args);
    if (command == QLatin1String("workbook"))
        return workbook(args);
    return fail(QStringLiteral("usage: helpprep pages <src> <out> <css> [<drawings> <signs>] | workbook <out.xlsx>"));
}
