// The document component: its insertion point moves, typing, tables, rows, pictures and the
// package it writes, read back with the tests' own reader.
#include "export/worddocument.h"
#include "export/wordpackage.h"

#include "packagereader.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wordexport;
using exporttest::readPackage;

namespace {

const QByteArray kStyles = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                           "wordprocessingml/2006/main\"><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"20\"/>"
                           "</w:rPr></w:rPrDefault></w:docDefaults></w:styles>";
const QByteArray kFooter = "<?xml version=\"1.0\"?><w:ftr xmlns:w=\"http://schemas.openxmlformats.org/"
                           "wordprocessingml/2006/main\"><w:p><w:r><w:t>页脚</w:t></w:r></w:p></w:ftr>";
const QByteArray kOldPicture = "\x89PNG not really, but kept byte for byte";

// "abc" (bold, its paragraph mark too), a table of two rows ("x" | "") and ("" | "yz"), then "end"; a footer, styles,
// a picture already there (rId9, media/image1.png) and a custom part the edits never touch.
QByteArray fixturePackage()
{
    WordPackage p;
    p.setPart(QStringLiteral("[Content_Types].xml"),
              "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"PNG\" ContentType=\"image/png\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    p.setPart(QStringLiteral("_rels/.rels"),
              "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    p.setPart(QStringLiteral("word/document.xml"),
              "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
              "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
              "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>abc</w:t></w:r></w:p>"
              "<w:tbl><w:tblPr><w:tblW w:w=\"4000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
              "<w:gridCol w:w=\"2000\"/></w:tblGrid>"
              "<w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>"
              "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p><w:r><w:t>yz</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
              "<w:p><w:r><w:t xml:space=\"preserve\">end</w:t></w:r></w:p>"
              "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
              "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/></w:sectPr>"
              "</w:body></w:document>");
    p.setPart(QStringLiteral("word/_rels/document.xml.rels"),
              "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
              "schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>"
              "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/image\" Target=\"media/image1.png\"/></Relationships>");
    p.setPart(QStringLiteral("word/styles.xml"), kStyles);
    p.setPart(QStringLiteral("word/footer1.xml"), kFooter);
    p.setPart(QStringLiteral("word/media/image1.png"), kOldPicture);
    p.setPart(QStringLiteral("customXml/item1.xml"), "<any>thing</any>");
    return p.write();
}

std::shared_ptr<WordDocument> fixture()
{
    return WordDocument::fromBytes(fixturePackage(), QStringLiteral("fixture.doc"));
}

// A small script of selection operations: H home, E end (whole story), R<n>/L<n>/D<n> moves,
// T<text> typing up to the next space, P paragraph, B backspace, I a row inserted.
void run(WordDocument& doc, const QString& script)
{
    for (const QString& op : script.split(u' ', Qt::SkipEmptyParts)) {
        const QChar c = op[0];
        const int n = op.mid(1).toInt();
        if (c == u'H')
            doc.homeKey(Unit::Story);
        else if (c == u'E')
            doc.endKey(Unit::Story);
        else if (c == u'R')
            doc.moveRight(Unit::Character, n);
        else if (c == u'L')
            doc.moveLeft(Unit::Character, n);
        else if (c == u'D')
            doc.moveDown(Unit::Line, n);
        else if (c == u'T')
            doc.typeText(op.mid(1));
        else if (c == u'P')
            doc.typeParagraph();
        else if (c == u'B')
            doc.typeBackspace();
        else if (c == u'I')
            doc.insertRows(1);
    }
}

QStringList savedTexts(const WordDocument& doc)
{
    const exporttest::ReadPackage pkg = readPackage(doc.toBytes());
    EXPECT_TRUE(pkg.ok);
    return pkg.texts();
}

QImage sample(int w, int h, int dpi)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    return img;
}

QByteArray encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// A 2 × 1 GIF (Qt reads GIF but cannot write it).
const QByteArray kGif = QByteArray::fromHex("47494638396102000100800000000000ffffff2c0000000002000100000202440a003b");

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

TEST(WordDocument, InsertionPointMovesTypesAndJoins)
{
    // Texts of the fixture in order: abc | x | "" | "" | yz | end.
    struct Case {
        const char* script;
        QStringList texts;
    };
    const QString b = QString();
    const Case cases[] = {
        {"R3 T|", {"abc|", "x", b, b, "yz", "end"}},
        {"R4 T|", {"abc", "|x", b, b, "yz", "end"}}, // the paragraph's end, then the first cell
        {"R6 T|", {"abc", "x", "|", b, "yz", "end"}}, // from the end of a cell's text into the next cell
        {"R8 T|", {"abc", "x", b, "|", "yz", "end"}}, // last cell, the row's end, the next row
        {"R13 T|", {"abc", "x", b, b, "yz", "|end"}}, // after the last row: the paragraph behind
        {"E L5 T|", {"abc", "x", b, b, "yz|", "end"}}, // back over the last row's end
        {"R13 L1 I T|", {"abc", "x", b, b, "yz", "|", b, "end"}}, // a row inserted at a row's end follows it
        {"R8 I T|", {"abc", "x", b, "|", b, b, "yz", "end"}}, // from inside a cell it takes the row's place
        {"D1 T|", {"abc", "|x", b, b, "yz", "end"}}, // a table row is a line
        {"R2 D1 T|", {"abc", "x|", b, b, "yz", "end"}}, // the column is kept as far as the line reaches
        {"R2 D3 T|", {"abc", "x", b, b, "yz", "en|d"}},
        {"D9 T|", {"abc", "x", b, b, "yz", "end|"}}, // past the last line: its end
        {"R2 B", {"ac", "x", b, b, "yz", "end"}},
        {"R4 B", {"abc", "x", b, b, "yz", "end"}}, // nothing before a table's first cell to delete
        {"R13 B", {"abc", "x", b, b, "yz", "end"}}, // nor before the paragraph behind a table
        {"R1 P", {"a", "bc", "x", b, b, "yz", "end"}},
        {"R3 P Tq H R4 B", {"abcq", "x", b, b, "yz", "end"}}, // backspace at a paragraph's start joins
        {"R3 Tx\r\ny\rz", {"abcx", "y", "z", "x", b, b, "yz", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto doc = fixture();
        run(*doc, QString::fromUtf8(c.script));
        EXPECT_EQ(savedTexts(*doc), c.texts);
    }
}

TEST(WordDocument, OperationsOutOfPlaceFailWithTheDocumentNamed)
{
    const char* const scripts[] = {"R7 T|", "I"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        auto doc = fixture();
        try {
            run(*doc, QString::fromUtf8(script));
            ADD_FAILURE() << "no failure";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.kind, DocumentError::Kind::NotAvailable);
            EXPECT_TRUE(e.message().contains(QStringLiteral("fixture.doc")));
        }
    }
    auto doc = fixture();
    EXPECT_THROW(doc->autoFitTable(AutoFit::Content), DocumentError);
    run(*doc, QStringLiteral("R4"));
    EXPECT_THROW(doc->addTable(1, 2), DocumentError);
}

TEST(WordDocument, TypedTextTakesTheFormattingBeforeItAndBoldCanBeTurnedOff)
{
    auto doc = fixture();
    run(*doc, QStringLiteral("R3 Tz"));
    doc->setBold(false);
    doc->typeText(QStringLiteral("w"));
    doc->typeParagraph();
    doc->setAlignment(Alignment::Center);
    doc->typeParagraph(); // the new paragraph keeps the alignment and the bold mark
    doc->setBold(false); // an empty paragraph: its mark too, so later typing there is plain
    run(*doc, QStringLiteral("H R6 Tu R1 Tv"));

    const auto pkg = readPackage(doc->toBytes());
    ASSERT_TRUE(pkg.ok);
    EXPECT_EQ(pkg.body[0].paragraph.text, QStringLiteral("abczw"));
    EXPECT_EQ(pkg.body[0].paragraph.boldText, QStringLiteral("abcz"));
    EXPECT_EQ(pkg.body[0].paragraph.alignment, QString());
    EXPECT_EQ(pkg.body[1].paragraph.alignment, QStringLiteral("center"));
    EXPECT_EQ(pkg.body[1].paragraph.boldText, QStringLiteral("u"));
    EXPECT_EQ(pkg.body[2].paragraph.alignment, QStringLiteral("center"));
    EXPECT_EQ(pkg.body[2].paragraph.text, QStringLiteral("v"));
    EXPECT_EQ(pkg.body[2].paragraph.boldText, QString());
}

TEST(WordDocument, AddedTableHasTwoFixedColumnsSharingTheTextWidth)
{
    auto doc = fixture();
    doc->endKey(Unit::Story);
    doc->moveLeft(Unit::Character, 1); // "en|d": the paragraph is split first
    doc->setAlignment(Alignment::Justify);
    doc->addTable(1, 2);
    doc->typeText(QStringLiteral("q\r\nr"));
    doc->moveRight(Unit::Character, 1);
    doc->typeText(QStringLiteral("s"));

    const auto pkg = readPackage(doc->toBytes());
    const auto tables = pkg.tables();
    ASSERT_EQ(tables.size(), 2u);
    const exporttest::ReadTable& t = *tables[1];
    const int textWidth = 11906 - 1800 - 1800;
    EXPECT_EQ(t.grid, (std::vector<int>{textWidth / 2, textWidth / 2}));
    EXPECT_EQ(t.layout, QStringLiteral("fixed"));
    EXPECT_EQ(t.cellText(0, 0), QStringLiteral("q\nr"));
    EXPECT_EQ(t.cellText(0, 1), QStringLiteral("s"));
    EXPECT_EQ(t.rows[0][0][0].alignment, QStringLiteral("both")); // the cell takes the paragraph's format
    EXPECT_EQ(pkg.paragraphTexts(), (QStringList{"abc", "en", "d"}));
}

TEST(WordDocument, PicturesAreEmbeddedWithTheirSizeAndEveryOtherPartIsKept)
{
    QTemporaryDir dir;
    const QImage img = sample(40, 20, 200);
    const QByteArray png = encoded(img, "PNG");
    const QByteArray jpeg = encoded(img, "JPEG");
    ASSERT_TRUE(writeFile(dir.filePath("a.png"), png));
    ASSERT_TRUE(writeFile(dir.filePath("b.jpg"), jpeg));
    ASSERT_TRUE(writeFile(dir.filePath("c.bmp"), encoded(img, "BMP")));
    ASSERT_TRUE(writeFile(dir.filePath("d.gif"), kGif));
    ASSERT_TRUE(writeFile(dir.filePath("e.png"), png)); // a second picture in the same format
    ASSERT_TRUE(writeFile(dir.filePath("f.png"), encoded(sample(600, 300, 288), "PNG"))); // a bank drawing
    ASSERT_TRUE(writeFile(dir.filePath("g.png"), encoded(sample(40, 20, 72), "PNG")));

    struct Case {
        const char* file;
        const char* part; // the new part
        QByteArray bytes; // empty: converted to PNG
        qint64 cx;
        qint64 cy;
    };
    const qint64 inchTenths = 914400 / 10;
    const Case cases[] = {
        {"a.png", "word/media/image2.png", png, 2 * inchTenths, inchTenths}, // 40 × 20 px at 200 dpi
        {"b.jpg", "word/media/image1.jpeg", jpeg, 2 * inchTenths, inchTenths},
        {"c.bmp", "word/media/image3.png", {}, 2 * inchTenths, inchTenths},
        {"d.gif", "word/media/image4.png", {}, 2 * 9525, 9525}, // no resolution: 96 dpi
        {"e.png", "word/media/image5.png", png, 2 * inchTenths, inchTenths},
        // Printed at the size the window shows: 200 × 100 pixels of 1/96 inch, as a 200-pixel
        // drawing always was, and a coarse picture one pixel a pixel, never blown up.
        {"f.png", "word/media/image6.png", {}, 200 * 9525, 100 * 9525},
        {"g.png", "word/media/image7.png", {}, 40 * 9525, 20 * 9525},
    };
    const int count = int(std::size(cases));
    auto doc = fixture();
    doc->endKey(Unit::Story);
    for (const Case& c : cases)
        doc->addPicture(dir.filePath(c.file));

    const auto pkg = readPackage(doc->toBytes());
    ASSERT_TRUE(pkg.ok);
    const exporttest::ReadParagraph& last = pkg.body.back().paragraph;
    EXPECT_EQ(last.text, QStringLiteral("end") + QString(count, QChar(0xFFFC)));
    ASSERT_EQ(last.pictures.size(), count);
    QStringList ids = last.pictures;
    ids << QStringLiteral("rId1") << QStringLiteral("rId2") << QStringLiteral("rId9");
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), count + 3) << "relationship ids are unique";
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].file);
        const QString part = QStringLiteral("word/") + pkg.relationTargets.value(last.pictures[i]);
        EXPECT_EQ(part, QString::fromLatin1(cases[i].part));
        EXPECT_TRUE(pkg.relationTypes.value(last.pictures[i]).endsWith(QStringLiteral("/image")));
        const QByteArray stored = pkg.parts.value(part);
        if (cases[i].bytes.isEmpty())
            EXPECT_TRUE(stored.startsWith("\x89PNG"));
        else
            EXPECT_EQ(stored, cases[i].bytes);
    }
    const QByteArray xml = pkg.parts.value(QStringLiteral("word/document.xml"));
    for (const Case& c : cases)
        EXPECT_TRUE(xml.contains(QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(c.cx).arg(c.cy).toLatin1())) << c.file;
    EXPECT_EQ(pkg.defaultTypes.value(QStringLiteral("png")), QStringLiteral("image/png"));
    EXPECT_EQ(pkg.defaultTypes.value(QStringLiteral("jpeg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(QString::fromUtf8(pkg.parts.value(QStringLiteral("[Content_Types].xml"))).count(QStringLiteral("\"png\""), Qt::CaseInsensitive), 1);

    EXPECT_EQ(pkg.parts.value(QStringLiteral("word/styles.xml")), kStyles);
    EXPECT_EQ(pkg.parts.value(QStringLiteral("word/footer1.xml")), kFooter);
    EXPECT_EQ(pkg.parts.value(QStringLiteral("word/media/image1.png")), kOldPicture);
    EXPECT_EQ(pkg.parts.value(QStringLiteral("customXml/item1.xml")), QByteArray("<any>thing</any>"));
    EXPECT_TRUE(xml.contains("<w:footerReference w:type=\"default\" r:id=\"rId2\"/>"));
    EXPECT_TRUE(xml.contains("<w:pgMar w:top=\"1440\""));
}

TEST(WordDocument, AutoFitSizesTheColumnsToTheirContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("p.png"), encoded(sample(144, 72, 96), "PNG"))); // 1.5 × 0.75 in
    auto doc = fixture();
    doc->endKey(Unit::Story);
    doc->typeParagraph();
    doc->addTable(1, 2);
    doc->typeText(QStringLiteral("12.问题\r\n　甲　乙"));
    doc->moveRight(Unit::Character, 1);
    doc->addPicture(dir.filePath("p.png"));
    doc->autoFitTable(AutoFit::Content);

    const auto pkg = readPackage(doc->toBytes());
    const exporttest::ReadTable& t = *pkg.tables().back();
    ASSERT_EQ(t.grid.size(), 2u);
    EXPECT_EQ(t.widthType, QStringLiteral("auto"));
    EXPECT_EQ(t.layout, QString());
    // The picture column: 1.5 inches and the cell's margins; the text column: its widest line
    // of the document's 10 pt text (four full-width characters), the room to spare, the margins.
    EXPECT_EQ(t.grid[1], 2160 + 216);
    EXPECT_EQ(t.grid[0], 800 + 80 + 240 + 216);
}

TEST(WordDocument, FilesThatCannotBeReadOrWrittenAreReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("junk.doc"), "not a package"));
    ASSERT_TRUE(writeFile(dir.filePath("junk.png"), "not a picture"));
    struct Case {
        std::function<void()> action;
        DocumentError::Kind kind;
        QString file;
    };
    const QString blocked = dir.filePath("junk.doc/inside.doc"); // a file where a folder should be
    const Case cases[] = {
        {[&] { WordDocument::open(dir.filePath("none.doc")); }, DocumentError::Kind::FileMissing, dir.filePath("none.doc")},
        {[&] { WordDocument::open(dir.filePath("junk.doc")); }, DocumentError::Kind::NotADocument, dir.filePath("junk.doc")},
        {[&] { fixture()->addPicture(dir.filePath("none.png")); }, DocumentError::Kind::PictureMissing, dir.filePath("none.png")},
        {[&] { fixture()->addPicture(dir.filePath("junk.png")); }, DocumentError::Kind::PictureUnreadable, dir.filePath("junk.png")},
        {[&] { WordDocument::fromBytes(fixturePackage(), blocked)->save(); }, DocumentError::Kind::CannotWrite, blocked},
        // a pipe where the template should be: refused, not waited on
        {[&] { WordDocument::open(dir.filePath("pipe.doc")); }, DocumentError::Kind::FileUnreadable, dir.filePath("pipe.doc")},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.doc")).constData(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            c.action();
            ADD_FAILURE() << "no failure";
        } catch (const DocumentError& e) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.file, c.file);
            EXPECT_TRUE(e.message().contains(c.file));
        }
    }
}

// A template whose zip directory is damaged part way, or names a part with a NUL in it, is no
// document: reading it as one would lose the parts after the damage, or rename a part on saving.
TEST(WordDocument, DamagedZipDirectoryIsNoDocument)
{
    const QByteArray good = fixturePackage();
    ASSERT_TRUE(WordPackage().read(good));
    const qsizetype directory = good.indexOf("PK\x01\x02");
    ASSERT_GT(directory, 0);
    QByteArray badEntry = good;
    badEntry[good.indexOf("PK\x01\x02", directory + 4) + 3] = 'X'; // the second entry's signature
    QByteArray nulName = good;
    nulName[directory + 46 + 1] = '\0'; // the first entry's name, second letter
    for (const QByteArray& bytes : {badEntry, nulName}) {
        WordPackage package;
        QString why;
        EXPECT_FALSE(package.read(bytes, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(package.partNames().isEmpty());
        EXPECT_THROW(WordDocument::fromBytes(bytes), DocumentError);
    }
}

TEST(WordDocument, SaveWritesInPlaceAndMarksTheDocumentSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.doc");
    ASSERT_TRUE(writeFile(path, fixturePackage()));
    auto doc = WordDocument::open(path);
    EXPECT_FALSE(doc->isSaved());
    doc->endKey(Unit::Story);
    doc->typeText(QStringLiteral("!"));
    doc->save();
    EXPECT_TRUE(doc->isSaved());
    EXPECT_EQ(exporttest::readPackageFile(path).paragraphTexts().last(), QStringLiteral("end!"));
    doc->typeText(QStringLiteral("?"));
    EXPECT_FALSE(doc->isSaved());
}
