#include "units.h"

#include <QFont>
#include <algorithm>
#include <cmath>

namespace core {

int twipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

double pixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), std::max(0, twipsToPixels(width)),
                 std::max(0, twipsToPixels(height)));
}

QColor vbColor(std::uint32_t value, const QPalette& palette)
{
    if (value == kSysWindowBackground)
        return palette.color(QPalette::Base);
    if (value == kSysWindowText)
        return palette.color(QPalette::Text);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QFont vbFont(const QString& family, double pointSize, bool bold)
{
    QFont font;
    // Windows names first, then the Debian typefaces that stand in for them.
    if (family == QStringLiteral("宋体"))
        font.setFamilies({family, QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("AR PL UKai CN")});
    else if (family == QStringLiteral("华文行楷"))
        font.setFamilies({family, QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN")});
    else if (family == QStringLiteral("Times New Roman"))
        font.setFamilies({family, QStringLiteral("Liberation Serif"), QStringLiteral("AR PL UMing CN")});
    else
        font.setFamilies({family, QStringLiteral("AR PL UMing CN")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace core
