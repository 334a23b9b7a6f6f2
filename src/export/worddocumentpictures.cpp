// Pictures: embedded into the package with their relationship and content type, and found again.
#include "worddocument.h"
#include "wordbody.h"
#include "worddocumentpackage.h"

#include "core/questiontables.h"
#include "core/textfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace wordexport {

using namespace body;

namespace {

const char* const kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

} // namespace

// Reads the whole file and decodes it before anything in the package changes, so a missing or
// undecodable picture throws and leaves the package as it was. PNG and JPEG bytes are stored as
// they are. Any other decodable format is re-encoded to PNG. The picture becomes one inline
// drawing run at the insertion point.
void WordDocument::addPicture(const QString& file)
{
    currentParagraph("插入图片");
    if (!QFileInfo::exists(file))
        throw DocumentError{DocumentError::Kind::PictureMissing, file, {}};
    core::ReadResult read = core::readWholeFile(file);
    if (!read.ok)
        throw DocumentError{DocumentError::Kind::PictureUnreadable, file, read.error};
    QByteArray data = std::move(read.bytes);
    QBuffer source(&data);
    QImageReader reader(&source);
    // The format is asked for before read(), so it names what the bytes turned out to be, whatever
    // the file's extension says.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        throw DocumentError{DocumentError::Kind::PictureUnreadable, file, reader.errorString()};
    QString extension;
    QByteArray stored;
    // Only the two formats that keep their bytes get their own extension; a GIF or BMP, for
    // example, is stored as PNG data under a png name.
    if (format == "png") {
        extension = QStringLiteral("png");
        stored = data;
    } else if (format == "jpeg" || format == "jpg") {
        extension = QStringLiteral("jpeg");
        stored = data;
    } else {
        extension = QStringLiteral("png");
        QBuffer out(&stored);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            throw DocumentError{DocumentError::Kind::PictureUnreadable, file, QStringLiteral("无法转换为PNG")};
    }

    Package& pk = *m_package;
    // The folder keeps the document part's path up to and including its last slash, so
    // "word/document.xml" gives "word/". A part with no slash gives an empty folder, because
    // lastIndexOf returns -1 and left(0) is empty.
    const QString folder = pk.documentPart.left(pk.documentPart.lastIndexOf(u'/') + 1);
    // Counts up from 1 to the first free name. With image1.png and image2.png taken, the picture
    // becomes image3.png. Each extension is counted on its own, so image1.jpeg and image1.png can
    // both exist.
    int n = 1;
    while (pk.zip.contains(folder + QStringLiteral("media/image%1.%2").arg(n).arg(extension)))
        ++n;
    // Target stays relative to the document's folder because the relationship's Target is read
    // against the folder of the part that owns it; picturePart undoes this.
    const QString target = QStringLiteral("media/image%1.%2").arg(n).arg(extension);
    pk.zip.setPart(folder + target, stored);

    pugi::xml_node rels = pk.rels.child("Relationships");
    // Takes the lowest rId not yet used, so gaps are filled: with rId1 and rId3 present, the new
    // id is rId2.
    int id = 1;
    for (;;) {
        const std::string candidate = "rId" + std::to_string(id);
        if (!rels.find_child_by_attribute("Relationship", "Id", candidate.c_str()))
            break;
        ++id;
    }
    const std::string relation = "rId" + std::to_string(id);
    pugi::xml_node rel = rels.append_child("Relationship");
    rel.append_attribute("Id") = relation.c_str();
    rel.append_attribute("Type") = kRelImage;
    rel.append_attribute("Target") = target.toUtf8().constData();
    pk.relsChanged = true;

    pugi::xml_node types = pk.types.child("Types");
    bool known = false;
    // The compare ignores case, so an existing Default for "PNG" counts and no second entry is
    // added.
    for (pugi::xml_node d : types.children("Default")) {
        if (QString::fromUtf8(d.attribute("Extension").as_string()).compare(extension, Qt::CaseInsensitive) == 0)
            known = true;
    }
    if (!known) {
        pugi::xml_node d = types.prepend_child("Default");
        d.append_attribute("Extension") = extension.toUtf8().constData();
        // Only "png" and "jpeg" can reach this point, so the two content types cover every case.
        d.append_attribute("ContentType") = extension == u"png" ? "image/png" : "image/jpeg";
        pk.typesChanged = true;
    }

    // Printed at the size the main window shows it at (914400 EMU an inch, 96 pixels an inch).
    const QSizeF size96 = core::pictureLogicalSize(image);
    // 9525 EMU a pixel is 914400 / 96. A picture 200 logical pixels wide gets cx = 1905000.
    const qint64 cx = std::llround(size96.width() * 9525.0);
    const qint64 cy = std::llround(size96.height() * 9525.0);
    // Each picture added to this package takes the next docPr id, counting up from the package's
    // starting value of 1.
    const int drawing = pk.nextDrawingId++;
    const std::string size = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    const std::string name = "图片 " + std::to_string(drawing);
    Run pic;
    pic.kind = Run::Kind::Picture;
    pic.props = typingProps();
    pic.relation = QString::fromStdString(relation);
    pic.cx = cx;
    pic.cy = cy;
    // The same size string fills both wp:extent and a:ext, so the frame and the picture match.
    // target.mid(6) drops the "media/" prefix, leaving a name such as "image3.png". r:embed ties
    // the blip to the relationship added above.
    pic.xml = "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + size
        + "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + std::to_string(drawing)
        + "\" name=\"" + name
        + "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
          "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
          "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
          "name=\""
        + target.mid(6).toStdString() + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\""
        + relation
        + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
          "<a:ext "
        + size
        + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
          "</a:graphic></wp:inline></w:drawing>";
    // cutRuns splits the runs at the offset and gives the index to insert at. The picture takes
    // one position, so the offset moves past it by one.
    Paragraph& p = currentParagraph("插入图片");
    const size_t at = cutRuns(p, m_pos.offset);
    p.runs.insert(p.runs.begin() + at, std::move(pic));
    ++m_pos.offset;
    edited();
}

// Returns an empty string for an unknown id. A Target starting with '/' is taken from the package
// root. Any other Target is resolved against the document part's folder, skipping "." and popping
// one folder for each "..". With "word/document.xml" and "../media/a.png", parts go ["word"] → []
// → "media/a.png". A ".." at the root pops nothing.
QString WordDocument::picturePart(const QString& relation) const
{
    const Package& pk = *m_package;
    const pugi::xml_node rel = pk.rels.child("Relationships")
                                   .find_child_by_attribute("Relationship", "Id", relation.toUtf8().constData());
    if (!rel)
        return {};
    QString target = QString::fromUtf8(rel.attribute("Target").as_string());
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = pk.documentPart.split(u'/');
    parts.removeLast();
    for (const QString& piece : target.split(u'/')) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

} // namespace wordexport
