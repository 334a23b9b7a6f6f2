/*
 * Turns the bank's SVG drawings into images and lists the SVG parts Qt SVG would skip without a
 * message. renderDrawing holds an SvgMessages guard for the whole render. The guard locks a shared
 * mutex and, when a list is given, installs a message handler that diverts Qt SVG's messages into
 * that list until the guard is destroyed. unsupportedDrawingParts only reads the XML, with no
 * renderer and no shared state.
 */
#include "banksource.h"

#include "core/questiontables.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <mutex>

#include <cmath>

namespace bankbuild {

namespace {

// A message handler is a plain function, so the list and the saved handler live in globals; the
// mutex lets only one render at a time install them.
std::mutex g_captureMutex;
QStringList* g_captured = nullptr;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only the "qt.svg" category is captured; any other message goes on to the handler that was
    // installed before, if there was one.
    if (g_captured && qstrcmp(context.category, "qt.svg") == 0) {
        g_captured->append(message);
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

// Collects what Qt SVG says while it lives.
class SvgMessages {
public:
    explicit SvgMessages(QStringList* out)
        : m_lock(g_captureMutex)
    {
        // Without a list the lock is still taken, but the log handler is left as it was.
        if (!out)
            return;
        g_captured = out;
        g_previous = qInstallMessageHandler(capture);
    }
    ~SvgMessages()
    {
        // g_captured is set only when a list was given, so the handler is put back only then; the
        // lock member is released after this body runs.
        if (!g_captured)
            return;
        qInstallMessageHandler(g_previous);
        g_captured = nullptr;
        g_previous = nullptr;
    }

private:
    std::lock_guard<std::mutex> m_lock;
};

} // namespace

QImage renderDrawing(const QByteArray& svg, QStringList* messages)
{
    SvgMessages collect(messages);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QRectF box = renderer.viewBoxF();
    // A drawing without a view box is sized by its default size; when both are empty there is
    // nothing to scale, so the image is null.
    if (box.isEmpty())
        box = QRectF(QPointF(0, 0), QSizeF(renderer.defaultSize()));
    if (box.isEmpty())
        return {};
    // The width is rounded at the size shown, so the drawing keeps the place it always took.
    const int width = kPictureScale * std::max(1, int(std::lround(kPictureHeight * box.width() / box.height())));
    // A view box 300 wide and 150 high gives 400 at 200 pixels, so the image is 1200 by 600; max
    // keeps a very thin drawing at least 3 pixels wide.
    const int height = kPictureScale * kPictureHeight;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not set, so it is cleared to keep the background transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, width, height));
    painter.end();
    // Recorded once painted, so the drawing is painted on a 96-dpi image as it always was.
    image.setDotsPerMeterX(kPictureScale * core::kDotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(kPictureScale * core::kDotsPerMeterAt96Dpi);
    return image;
}

QStringList unsupportedDrawingParts(const QByteArray& svg)
{
    // Any element not named here gets one message per occurrence.
    static const QStringList elements = {
        QStringLiteral("svg"),      QStringLiteral("g"),        QStringLiteral("defs"),     QStringLiteral("title"),
        QStringLiteral("desc"),     QStringLiteral("rect"),     QStringLiteral("circle"),   QStringLiteral("ellipse"),
        QStringLiteral("line"),     QStringLiteral("polyline"), QStringLiteral("polygon"),  QStringLiteral("path"),
        QStringLiteral("text"),     QStringLiteral("tspan"),    QStringLiteral("use"),      QStringLiteral("linearGradient"),
        QStringLiteral("radialGradient"), QStringLiteral("stop"),
    };
    static const QStringList attributes = {
        QStringLiteral("clip-path"),    QStringLiteral("mask"),       QStringLiteral("filter"),
        QStringLiteral("marker-start"), QStringLiteral("marker-mid"), QStringLiteral("marker-end"),
    };
    QStringList out;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (!elements.contains(name))
            out << QStringLiteral("line %1: <%2> is no shape, text, group or gradient").arg(xml.lineNumber()).arg(name);
        // a.name() is the local name, so both href and xlink:href are checked; only references
        // starting with "#", inside the same file, pass.
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            const QString attribute = a.name().toString();
            if (attributes.contains(attribute))
                out << QStringLiteral("line %1: %2 is left out by Qt SVG").arg(xml.lineNumber()).arg(attribute);
            else if ((attribute == QStringLiteral("href")) && !a.value().startsWith(u'#'))
                out << QStringLiteral("line %1: an outside reference").arg(xml.lineNumber());
        }
    }
    // Reading stops at the first XML fault; the parts already found stay in the list, followed by
    // the fault.
    if (xml.hasError())
        out << QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return out;
}

} // namespace bankbuild
