#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QQueue>

namespace platform {

namespace {

struct State {
    QQueue<QMessageBox::StandardButton> answers;
    QList<testing::ShownMessage> shown;
    QQueue<QString> saveNames;
    int saveDialogs = 0;
    testing::SaveDialog lastSaveDialog;
    int beeps = 0;
    std::function<void()> whileShown;
};

State& state()
{
    static State s;
    return s;
}

// A test's reset of the seams empties these stand-ins as well; whatever links the dialogs links
// this with them.
[[maybe_unused]] const bool resetWithTheSeams = [] {
    testing::whenReset([] { state() = State(); });
    return true;
}();

// What a test does while a scripted box or dialog is "open": the events a real one's own loop
// would have let through.
void runWhileShown(State& s)
{
    if (s.whileShown)
        s.whileShown();
}

QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons)
{
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes}) {
        if (buttons & b)
            return b;
    }
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return QMessageBox::StandardButton(bit);
    }
    return QMessageBox::Ok;
}

} // namespace

void beep()
{
    ++state().beeps;
    if (!testing::isScripted())
        QApplication::beep();
}

QMessageBox::StandardButton message(QWidget* parent, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
                                    const QString& title)
{
    State& s = state();
    if (testing::isScripted()) {
        s.shown.append({title, text, buttons});
        runWhileShown(s);
        if (!s.answers.isEmpty())
            return s.answers.dequeue();
        return defaultButton(buttons);
    }
    QMessageBox box(icon, title, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

QString saveFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QString& filter)
{
    State& s = state();
    ++s.saveDialogs;
    s.lastSaveDialog = {title, proposedPath, filter};
    if (testing::isScripted()) {
        runWhileShown(s);
        return s.saveNames.isEmpty() ? QString() : s.saveNames.dequeue();
    }
    return QFileDialog::getSaveFileName(parent, title, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

namespace testing {

void setWhileShown(std::function<void()> action)
{
    state().whileShown = std::move(action);
}

void pushAnswer(QMessageBox::StandardButton answer)
{
    state().answers.enqueue(answer);
}

const QList<ShownMessage>& shownMessages()
{
    return state().shown;
}

void clearShownMessages()
{
    state().shown.clear();
}

void pushSaveFileName(const QString& path)
{
    state().saveNames.enqueue(path);
}

int saveDialogCount()
{
    return state().saveDialogs;
}

SaveDialog lastSaveDialog()
{
    return state().lastSaveDialog;
}

int beepCount()
{
    return state().beeps;
}

} // namespace testing
} // namespace platform
