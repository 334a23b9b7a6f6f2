#include "startup.h"

#include "exam/form1.h"
#include "form0.h"
#include "form3.h"
#include "range/form2.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace startup {

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

Startup::Startup()
    : m_form2(std::make_unique<range::Form2>())
{
    m_form2->hide();
}

Startup::~Startup()
{
    delete m_form3.data();
}

Form3* Startup::form3() const
{
    return m_form3.data();
}

void Startup::start()
{
    if (m_form3)
        return;
    m_form3 = new Form3;
    connect(m_form3, &Form3::handOver, this, &Startup::handOver);
    m_form3->load();
    centreOnScreen(m_form3);
    m_form3->show();
    m_form3->activateWindow();
    m_form3->setFocus();
}

void Startup::handOver()
{
    if (!m_form0) {
        m_form0 = std::make_unique<Form0>();
        m_form0->setHooks({[this](core::OperatingMode mode) { return openMainWindow(mode); },
                           [this] { unloadSplash(); }, [this](int code) { stop(code); }});
        m_form0->load();
        centreOnScreen(m_form0.get());
    }
    if (m_form1)
        return;
    if (m_form0->isVisible()) {
        // A click or key on the splash has brought it to the front, where it would hide the
        // smaller sign-in window entirely; the sign-in window comes back on top. The timer's
        // repeated hand-overs find the splash inactive and leave the windows alone.
        if (m_form3 && m_form3->isActiveWindow()) {
            m_form0->raise();
            m_form0->activateWindow();
        }
        return;
    }
    m_form0->show();
    m_form0->raise();
    m_form0->activateWindow();
}

exam::Form1* Startup::openMainWindow(core::OperatingMode mode)
{
    if (m_form1)
        return m_form1.get();
    auto form1 = std::make_unique<exam::Form1>(*m_form2);
    form1->setOperatingMode(mode);
    if (!form1->load()) {
        stop(1);
        return nullptr;
    }
    m_form1 = std::move(form1);
    centreOnScreen(m_form1.get());
    m_form1->show();
    m_form1->activateWindow();
    return m_form1.get();
}

void Startup::unloadSplash()
{
    if (!m_form3)
        return;
    m_form3->unload();
    m_form3->deleteLater();
}

void Startup::stop(int code)
{
    if (m_stop)
        m_stop(code);
    else
        QCoreApplication::exit(code);
}

} // namespace startup
