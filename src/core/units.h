#pragma once
// Places and sizes are kept in twips (1/1440 inch) and colours as 0xBBGGRR values, the way the
// program's tables and windows describe them; these are the only conversions to Qt's units.

#include <QColor>
#include <QPalette>
#include <QRect>
#include <cstdint>

namespace core {

constexpr double kTwipsPerPixel = 15.0;

// The colours the windows use, as 0xBBGGRR values.
namespace color {
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kYellow = 0x00FFFF;
constexpr std::uint32_t kCyan = 0xFFFF00;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kDarkGreen = 0x00C000;
constexpr std::uint32_t kOlive = 0x00C0C0;
constexpr std::uint32_t kSilver = 0xC0C0C0;
constexpr std::uint32_t kLightYellow = 0xC0FFFF; // the fixed cells and window backgrounds
constexpr std::uint32_t kLightGreen = 0x80FF80;
constexpr std::uint32_t kPaleGreen = 0xC0FFC0;
constexpr std::uint32_t kLightRed = 0x8080FF;
} // namespace color

constexpr std::uint32_t kSysWindowBackground = 0x80000005u;
constexpr std::uint32_t kSysWindowText = 0x80000008u;

int twipsToPixels(double twips);
double pixelsToTwips(int pixels);
// A widget's place and size given in twips; negative sizes become 0.
QRect twipsRect(double left, double top, double width, double height);

// 0xBBGGRR, or one of the two system colours, to a QColor (system colours from the palette).
QColor vbColor(std::uint32_t value, const QPalette& palette = QPalette());

// Point sizes of the fonts the windows ask for by name, with the fallbacks installed by the setup.
QFont vbFont(const QString& family, double pointSize, bool bold = false);

} // namespace core
