#pragma once
// Places and sizes are kept in twips (1/1440 inch) and colours as 0xBBGGRR values, the way the
// program's tables and windows describe them; these are the only conversions to Qt's units.

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace core {

constexpr double kTwipsPerPixel = 15.0;

constexpr std::uint32_t kSysWindowBackground = 0x80000005u;
constexpr std::uint32_t kSysWindowText = 0x80000008u;

int twipsToPixels(double twips);
double pixelsToTwips(int pixels);

// 0xBBGGRR, or one of the two system colours, to a QColor (system colours from the palette).
QColor vbColor(std::uint32_t value, const QPalette& palette = QPalette());

// Point sizes of the fonts the windows ask for by name, with the fallbacks installed by the setup.
QFont vbFont(const QString& family, double pointSize, bool bold = false);

} // namespace core
