// Feeds arbitrary bytes to the Word export's template reader: as a package of parts, and as a
// document opened from a template copy, whose body, formatting, tables, page, header and footer
// are then read the way the document window and its printing do, typed into and moved through the
// way the export procedures do, and saved to bytes that must open again.
#include "export/worddocument.h"
#include "export/wordpackage.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <variant>

namespace {

void readAll(const wordexport::WordDocument& doc)
{
    (void)doc.pageLook();
    const auto visit = [&doc](const wordexport::Paragraph& p) {
        (void)doc.paragraphLook(p);
        (void)doc.markLook(p);
        (void)p.text();
        for (const wordexport::Run& run : p.runs) {
            (void)doc.runLook(p, run);
            (void)wordexport::WordDocument::fieldInstruction(run);
            if (run.kind == wordexport::Run::Kind::Picture)
                (void)doc.partData(doc.picturePart(run.relation));
        }
    };
    for (const wordexport::Paragraph& p : doc.header())
        visit(p);
    for (const wordexport::Paragraph& p : doc.footer())
        visit(p);
    for (const wordexport::Block& block : doc.body()) {
        if (const auto* p = std::get_if<wordexport::Paragraph>(&block)) {
            visit(*p);
        } else {
            const auto& table = std::get<wordexport::Table>(block);
            (void)doc.tableLook(table);
            for (const wordexport::Row& row : table.rows) {
                (void)wordexport::WordDocument::rowLook(row);
                for (const wordexport::Cell& cell : row.cells) {
                    (void)wordexport::WordDocument::cellLook(cell);
                    for (const wordexport::Paragraph& p : cell.paragraphs)
                        visit(p);
                }
            }
        }
    }
}

template <typename F>
void tryDo(F f)
{
    try {
        f();
    } catch (const wordexport::DocumentError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    wordexport::WordPackage package;
    if (package.read(bytes)) {
        (void)package.mainDocumentPart();
        for (const QString& name : package.partNames())
            (void)package.part(name);
        wordexport::WordPackage again;
        QStringList names = package.partNames();
        names.sort();
        QStringList namesAgain;
        if (again.read(package.write()))
            namesAgain = again.partNames();
        namesAgain.sort();
        if (namesAgain != names)
            __builtin_trap(); // what the package wrote must read back with the same parts
    }

    std::shared_ptr<wordexport::WordDocument> doc;
    try {
        doc = wordexport::WordDocument::fromBytes(bytes);
    } catch (const wordexport::DocumentError&) {
        return 0;
    }
    readAll(*doc);
    tryDo([&] { doc->moveDown(wordexport::Unit::Line, 3); });
    tryDo([&] { doc->moveRight(wordexport::Unit::Character, 5); });
    tryDo([&] { doc->typeText(QStringLiteral("甲\r\n乙")); });
    tryDo([&] { doc->moveLeft(wordexport::Unit::Character, 2); });
    tryDo([&] { doc->typeBackspace(); });
    tryDo([&] { doc->endKey(wordexport::Unit::Story); });
    tryDo([&] { doc->typeParagraph(); });
    tryDo([&] { doc->homeKey(wordexport::Unit::Story); });
    readAll(*doc);
    const QByteArray saved = doc->toBytes();
    try {
        readAll(*wordexport::WordDocument::fromBytes(saved));
    } catch (const wordexport::DocumentError&) {
        __builtin_trap(); // what the document saved must open again
    }
    return 0;
}
