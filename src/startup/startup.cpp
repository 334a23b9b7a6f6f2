#include "startup.h"

#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "ui/windowkit.h"
#include "exam/mainwindow.h"
#include "signinwindow.h"
#include "splashwindow.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QCoreApplication>
#include <QWidget>

namespace startup {

Startup::Startup()
    : m_bank(std::make_unique<core::QuestionBank>())
    , m_form2(std::make_unique<range::RangeWindow>(*m_bank))
{
    m_form2->hide();
}

Startup::~Startup()
{
    delete m_form3.data();
}

SplashWindow* Startup::form3() const
{
    return m_form3.data();
}

void Startup::start()
{
    if (m_form3)
        return;
    m_form3 = new SplashWindow;
    connect(m_form3, &SplashWindow::handOver, this, &Startup::handOver);
    m_form3->load();
    core::centreWindow(m_form3);
    m_form3->show();
    m_form3->activateWindow();
    m_form3->setFocus();
}

void Startup::handOver()
{
    if (!m_form0) {
        m_form0 = std::make_unique<SignInWindow>();
        m_form0->setHooks({[this](core::OperatingMode mode) { return openMainWindow(mode); },
                           [this] { unloadSplash(); }, [this](int code) { stop(code); }});
        m_form0->load();
        core::centreWindow(m_form0.get());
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

exam::MainWindow* Startup::openMainWindow(core::OperatingMode mode)
{
    if (m_form1)
        return m_form1.get();
    auto form1 = std::make_unique<exam::MainWindow>(*m_bank);
    form1->setOperatingMode(mode);
    // The bank (and the first 100 questions into the paper table), then the range settings, then
    // the rest of the main window's load.
    const core::BankLoad bank = core::loadQuestionBank(*m_bank, form1->paperTable());
    if (!bank.message.isEmpty())
        platform::message(form1.get(), bank.message, QMessageBox::Ok, bank.ok ? QMessageBox::Warning : QMessageBox::Critical);
    if (!bank.ok) {
        stop(1);
        return nullptr;
    }
    range::readsets(*m_bank, form1.get());
    form1->load();
    connect(form1.get(), &exam::MainWindow::rangeWindowRequested, this, [this] {
        m_form2->show();
        m_form2->raise();
        m_form2->activateWindow();
    });
    connect(m_form2.get(), &range::RangeWindow::paperRebuildRequested, form1.get(), &exam::MainWindow::rebuildPaper);
    connect(m_form2.get(), &range::RangeWindow::windowHidden, form1.get(), &exam::MainWindow::rangeWindowHidden);
    connect(form1.get(), &exam::MainWindow::exitConfirmed, this, [this] { stop(0); });
    m_form1 = std::move(form1);
    core::centreWindow(m_form1.get());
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
