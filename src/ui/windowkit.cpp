/*
 * Keeps, for each control, the twips rectangle it was last placed at, so that moving or resizing
 * it by one edge reads that rectangle, changes one field and places the control again. The
 * painting helpers turn a colour value into a palette colour through vbColor and set it on the
 * control. centreWindow picks the area a window opens over.
 */
#include "windowkit.h"

#include "core/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace core {

void TwipsLayout::place(QWidget* control, const TwipsRect& rect)
{
    // The rectangle is recorded before the geometry is set, so rect() and the one-edge setters
    // start from it.
    m_rects.insert(control, rect);
    control->setGeometry(twipsRect(rect.left, rect.top, rect.width, rect.height));
}

QRectF TwipsLayout::rectF(const QWidget* control) const
{
    const TwipsRect r = rect(control);
    return {r.left, r.top, r.width, r.height};
}

void TwipsLayout::setLeft(QWidget* control, double left)
{
    // An unplaced control reads back a zero rectangle, so setting one edge places it with the
    // other fields at 0: setLeft(c, 120) on an unplaced control gives {120, 0, 0, 0}.
    TwipsRect r = rect(control);
    r.left = left;
    place(control, r);
}

void TwipsLayout::setTop(QWidget* control, double top)
{
    TwipsRect r = rect(control);
    r.top = top;
    place(control, r);
}

void TwipsLayout::setWidth(QWidget* control, double width)
{
    TwipsRect r = rect(control);
    r.width = width;
    place(control, r);
}

void TwipsLayout::setHeight(QWidget* control, double height)
{
    TwipsRect r = rect(control);
    r.height = height;
    place(control, r);
}

void paintRole(QWidget* control, QPalette::ColorRole role, std::uint32_t color)
{
    QPalette p = control->palette();
    const QColor c = vbColor(color, p);
    // All three groups are set, so the colour stays when the window loses focus or the control is
    // disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, role, c);
    control->setPalette(p);
}

void paintBackground(QWidget* control, std::uint32_t color, QPalette::ColorRole role)
{
    QPalette p = control->palette();
    p.setColor(role, vbColor(color, p));
    control->setPalette(p);
    // Without automatic fill, the role set above is not painted behind widgets that do not fill
    // their own background.
    control->setAutoFillBackground(true);
}

void paintText(QWidget* control, std::uint32_t color)
{
    QPalette p = control->palette();
    const QColor c = vbColor(color, p);
    p.setColor(QPalette::WindowText, c);
    control->setPalette(p);
    // The property keeps the value as it was passed, before vbColor turns it into a QColor.
    control->setProperty("foreColor", static_cast<uint>(color));
}

void paintButton(QWidget* button, std::uint32_t color)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Button, vbColor(color, p));
    button->setPalette(p);
    button->setProperty("backColor", static_cast<uint>(color));
}

void centreWindow(QWidget* window, const QWidget* over)
{
    // A missing, hidden or self "over" window leaves the area null, so the window is centred on a
    // screen instead.
    QRect area = over && over != window && over->isVisible() ? over->frameGeometry() : QRect();
    if (area.isNull()) {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        // With no screen at all, the window is left where it is.
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    // The frame geometry is centred, so the title bar and borders count in the centring.
    QRect g = window->frameGeometry();
    g.moveCenter(area.center());
    window->move(g.topLeft());
}

} // namespace core
