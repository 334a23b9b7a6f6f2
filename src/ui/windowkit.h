#pragma once
// What the four windows share in placing and painting their controls: places and sizes in twips
// (placed, moved by one edge and read back), colours as 0xBBGGRR values, and one rule for where a
// window opens.

#include <QHash>
#include <QPalette>
#include <QRectF>

#include <cstdint>

class QWidget;

namespace core {

// Where a control stands within its parent, in twips.
struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The controls of one window placed in twips; the layout reads back what it last set.
class TwipsLayout {
public:
    void place(QWidget* control, const TwipsRect& rect);
    void place(QWidget* control, double left, double top, double width, double height)
    {
        place(control, TwipsRect{left, top, width, height});
    }
    TwipsRect rect(const QWidget* control) const { return m_rects.value(control); }
    QRectF rectF(const QWidget* control) const;

    void setLeft(QWidget* control, double left);
    void setTop(QWidget* control, double top);
    void setWidth(QWidget* control, double width);
    void setHeight(QWidget* control, double height);

private:
    QHash<const QWidget*, TwipsRect> m_rects;
};

// One palette role of a control, in every state (active, inactive, disabled).
void paintRole(QWidget* control, QPalette::ColorRole role, std::uint32_t color);
// A control's background in one palette role (Window for labels and frames, Base for text boxes,
// Button for buttons), filled.
void paintBackground(QWidget* control, std::uint32_t color, QPalette::ColorRole role = QPalette::Window);
// A control's text colour; the value is kept in its "foreColor" property for readers.
void paintText(QWidget* control, std::uint32_t color);
// A button's face colour; the value is kept in its "backColor" property for readers.
void paintButton(QWidget* button, std::uint32_t color);

// Opens a window centred over another window's frame, or, with none, on its screen's work area.
void centreWindow(QWidget* window, const QWidget* over = nullptr);

} // namespace core
