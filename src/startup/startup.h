#pragma once
// The whole start of the program and the order of its windows: the splash first; at its first
// hand-over the sign-in window (loaded: administrator code, roster); at the sign-in the main
// window, whose load reads the bank into the range settings window created hidden beforehand.
// The program stops only as a whole, through the stop handler.

#include "core/operatingmode.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace exam {
class Form1;
}
namespace range {
class Form2;
}

namespace startup {

class Form0;
class Form3;

// Puts a top-level window in the middle of the screen it is on.
void centreOnScreen(QWidget* window);

class Startup : public QObject {
    Q_OBJECT
public:
    Startup();
    ~Startup() override;

    // Creates, loads and shows the splash.
    void start();
    // The splash's hand-over: the sign-in window, created and loaded the first time, shown.
    void handOver();

    // Stops the program with an exit status; by default it leaves the event loop at once.
    void setStopHandler(std::function<void(int)> stop) { m_stop = std::move(stop); }

    range::Form2& form2() const { return *m_form2; }
    // Null once the sign-in has unloaded the splash.
    Form3* form3() const;
    Form0* form0() const { return m_form0.get(); }
    exam::Form1* form1() const { return m_form1.get(); }

private:
    exam::Form1* openMainWindow(core::OperatingMode mode);
    void unloadSplash();
    void stop(int code);

    std::function<void(int)> m_stop;
    std::unique_ptr<range::Form2> m_form2;
    QPointer<Form3> m_form3;
    std::unique_ptr<Form0> m_form0;
    std::unique_ptr<exam::Form1> m_form1;
};

} // namespace startup
