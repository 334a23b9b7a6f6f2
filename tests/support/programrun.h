#pragma once
// The program's own start-up and windows, started in the test's application folder. A new start
// ends the previous one, as if the user closed the program and started it again.

#include "exam/mainwindow.h"
#include "range/rangewindow.h"
#include "startup/signinwindow.h"
#include "startup/startup.h"

#include <QPushButton>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace testsupport {

class ProgramRun {
public:
    startup::SignInWindow& start()
    {
        m_run.reset();
        m_run = std::make_unique<startup::Startup>();
        m_run->setStopHandler([](int) {});
        m_run->handOver();
        return *m_run->form0();
    }
    // 确定 on the sign-in window. Without a main window the session cannot go on: the test ends
    // there as a failure.
    exam::MainWindow& signIn(startup::SignInWindow& f)
    {
        QTest::mouseClick(f.okButton(), Qt::LeftButton);
        if (!m_run->form1())
            throw std::runtime_error("the sign-in opened no main window");
        exam::MainWindow& w = *m_run->form1();
        w.setExitHandler([] {});
        return w;
    }
    void stop() { m_run.reset(); }

    exam::MainWindow& form1() const { return *m_run->form1(); }
    range::RangeWindow& form2() const { return m_run->form2(); }

private:
    std::unique_ptr<startup::Startup> m_run;
};

} // namespace testsupport
