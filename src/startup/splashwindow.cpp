#include "splashwindow.h"

#include "core/platform.h"
#include "core/units.h"
#include "ui/windowkit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

#include <functional>

#ifndef TOLVANE_VERSION_MAJOR
#define TOLVANE_VERSION_MAJOR 0
#define TOLVANE_VERSION_MINOR 0
#define TOLVANE_VERSION_PATCH 0
#endif

namespace startup {

namespace {

constexpr int kStartLeft = 7080;
constexpr int kStartTop = 4560;
constexpr int kImage2Width = 1635;

int px(double twips)
{
    return core::twipsToPixels(twips);
}

// Clicks stop here: they reach onClick when there is one and never the frame behind.
template <typename Base>
class ClickTarget : public Base {
public:
    using Base::Base;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

using ClickLabel = ClickTarget<QLabel>;
using ClickFrame = ClickTarget<QFrame>;

void setColours(QWidget* w, std::uint32_t fore, std::uint32_t back)
{
    core::paintRole(w, QPalette::WindowText, fore);
    core::paintRole(w, QPalette::Window, back);
}

} // namespace

const QString& SplashWindow::purposeText()
{
    static const QString text = QStringLiteral("本软件作用：\r\n\r\n"
                                               "\u3000一、学生可用来学习、训练用；\r\n\r\n"
                                               "\u3000二、教师可用来出题、模考用；\r\n\r\n"
                                               "\u3000三、考官可用来考试、评卷用。\r\n");
    return text;
}

QString SplashWindow::versionCaption()
{
    return QStringLiteral("Ver%1.%2.%3").arg(TOLVANE_VERSION_MAJOR).arg(TOLVANE_VERSION_MINOR).arg(TOLVANE_VERSION_PATCH);
}

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(px(9105), px(5910));
    setAutoFillBackground(true);
    setColours(this, core::kSysWindowText, core::color::kLightYellow);
    setFocusPolicy(Qt::StrongFocus);

    auto* frame = new ClickFrame(this);
    frame->onClick = [this] { emit handOver(); };
    m_frame1 = frame;
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_layout.place(m_frame1, 120, 60, 8880, 5730);
    m_frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_frame1->setAutoFillBackground(true);
    setColours(m_frame1, core::kSysWindowText, core::color::kLightYellow);

    m_title = new ClickLabel(m_frame1);
    m_title->setObjectName(QStringLiteral("lblProductName"));
    m_title->setText(QStringLiteral("Quenmar考试系统"));
    m_title->setFont(core::vbFont(QStringLiteral("华文行楷"), 26.25, true));
    m_title->setAlignment(Qt::AlignCenter);
    setColours(m_title, core::color::kRed, core::color::kLightYellow);
    // Sized to its text, centred where its box was drawn.
    m_title->adjustSize();
    m_title->move(px(60) + (px(8760) - m_title->width()) / 2, px(240));

    m_version = new ClickLabel(m_frame1);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setFont(core::vbFont(QStringLiteral("宋体"), 12));
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColours(m_version, core::color::kDarkGreen, core::color::kLightYellow);
    m_version->setText(QStringLiteral("Ver"));
    m_version->adjustSize();
    m_version->move(px(7380 + 1440) - m_version->width(), px(120));

    m_image1 = new ClickLabel(m_frame1);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setPixmap(QPixmap(QStringLiteral(":/startup/officer.png")));
    m_layout.place(m_image1, 300, 720, 630, 1335);

    auto* label2 = new ClickLabel(m_frame1);
    label2->onClick = [this] { emit handOver(); };
    m_label2 = label2;
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setFont(core::vbFont(QStringLiteral("宋体"), 15.75, true));
    setColours(m_label2, core::color::kDarkGreen, core::color::kLightYellow);
    m_label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label2->setText(QString(purposeText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The fallback typefaces run a little taller than the original's; the label grows rather than cut a line.
    const QSize hint = m_label2->sizeHint();
    m_label2->setGeometry(px(1860), px(1680), std::max(px(5055), hint.width()), std::max(px(2235), hint.height()));

    m_image2 = new ClickLabel(m_frame1);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setPixmap(QPixmap(QStringLiteral(":/startup/car.png")));
    m_image2->resize(px(kImage2Width), px(780));
    placeImage2();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(30);
    m_timer1->setTimerType(Qt::PreciseTimer);
    connect(m_timer1, &QTimer::timeout, this, &SplashWindow::timer1Tick);
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::load()
{
    m_start = static_cast<float>(platform::secondsSinceMidnight());
    m_version->setText(versionCaption());
    m_version->adjustSize();
    m_version->move(px(7380 + 1440) - m_version->width(), px(120));
    m_timer1->start();
}

void SplashWindow::unload()
{
    m_timer1->stop();
    hide();
}

void SplashWindow::timer1Tick()
{
    const float elapsed = static_cast<float>(platform::secondsSinceMidnight()) - m_start;
    if (elapsed > 4.0f || m_left < -kImage2Width) {
        m_left = kStartLeft;
        m_top = kStartTop;
        placeImage2();
        emit handOver();
        return;
    }
    m_left -= 60;
    m_top -= 30;
    placeImage2();
}

void SplashWindow::placeImage2()
{
    m_image2->move(px(m_left), px(m_top));
}

void SplashWindow::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty()) {
        event->accept();
        emit handOver();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SplashWindow::closeEvent(QCloseEvent* event)
{
    // The splash has no close box: a close asked for by the user (Alt+F4 through the window
    // manager) is refused; it goes only with the sign-in or the whole program.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void SplashWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The fixed dialog border: a raised two-pixel edge around the window.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

} // namespace startup
