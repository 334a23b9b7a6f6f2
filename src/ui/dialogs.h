#pragma once
// The dialogs the program opens, through one seam so tests can stand in for them: message boxes,
// the save-file dialog and the beep. Scripted (platform::testing::setScripted) they show nothing
// and answer from the queues below; platform::testing::reset empties those too.

#include "core/platform.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace platform {

void beep();

// A modal message box. Returns the button pressed.
QMessageBox::StandardButton message(QWidget* parent, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::Icon icon = QMessageBox::Information,
                                    const QString& title = QStringLiteral("提示"));

// The save-file dialog. Returns the chosen path, or empty when cancelled. The dialog itself asks
// nothing about overwriting; callers ask their own question.
QString saveFileName(QWidget* parent, const QString& title, const QString& proposedPath,
                     const QString& filter);

// Test stand-ins. Nothing here is used by the program itself.
namespace testing {

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// Runs while each scripted message box or save-file dialog is open, before it answers.
void setWhileShown(std::function<void()> action);

// The next message box returns this button. Without an answer queued a scripted message box
// returns its Ok, Yes or first button.
void pushAnswer(QMessageBox::StandardButton answer);
const QList<ShownMessage>& shownMessages();
void clearShownMessages();

// The next save-file dialog returns this path (empty: cancelled).
void pushSaveFileName(const QString& path);
int saveDialogCount();
// What the last save-file dialog was opened with.
struct SaveDialog {
    QString title;
    QString proposedPath;
    QString filter;
};
SaveDialog lastSaveDialog();

int beepCount();

} // namespace testing
} // namespace platform
