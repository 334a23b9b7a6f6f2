#pragma once
// The sign-in window: the choice of study, exam or administration mode, the candidate's ID code
// and exam access code, and the administrator code. It owns the roster FG and the operating mode,
// stays loaded (hidden) after the sign-in, and stops the program from its cancel button.

#include "admincode.h"
#include "signinsteps.h"
#include "core/operatingmode.h"
#include "core/store.h"
#include "ui/windowkit.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace core {
class GridTable;
}
namespace exam {
class MainWindow;
}

namespace startup {

class SignInWindow : public QWidget {
    Q_OBJECT
public:
    // What the sign-in asks of the rest of the program.
    struct Hooks {
        // Creates and loads the main window for the mode and shows it; nullptr when its load
        // failed (the user has been told and the program is stopping).
        std::function<exam::MainWindow*(core::OperatingMode)> openMainWindow;
        // Takes the splash off the screen for good.
        std::function<void()> unloadSplash;
        // Stops the whole program at once with this exit status.
        std::function<void(int)> stopProgram;
    };

    explicit SignInWindow(QWidget* parent = nullptr);
    ~SignInWindow() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Asks the store helper whether there is an administrator code and a whole roster, which
    // forces exam mode.
    void load();

    // OKButton: the sign-in.
    void signIn();

    core::OperatingMode operatingMode() const;
    // Only exam mode can be chosen and a roster match is needed.
    bool rosterRequired() const;
    exam::MainWindow* mainWindow() const { return m_mainWindow; }
    // No administration sign-in: on an installation without an administrator code (only root can
    // set one), or where the code's file cannot be read.
    bool administrationLocked() const;

    // The roster table (never shown): only the row the last sign-in matched, which the store
    // helper gave (the roster itself never reaches this process), and that row (0: none).
    core::GridTable* rosterTable() const { return m_rosterTable; } // FG
    int matchedRow() const { return m_matchedRow; }
    // The modes' options Option1 to Option3 and their boxes Text1 to Text3.
    QRadioButton* studyOption() const { return m_studyOption; }
    QRadioButton* examOption() const { return m_examOption; }
    QRadioButton* administrationOption() const { return m_administrationOption; }
    QLineEdit* idCodeBox() const { return m_idCodeBox; }
    QLineEdit* accessCodeBox() const { return m_accessCodeBox; }
    QLineEdit* adminCodeBox() const { return m_adminCodeBox; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    static const QString kIdPlaceholder;
    static const QString kAccessPlaceholder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The program stops from here only through the cancel button: a close request (Alt+F4, the
    // window manager's close) is refused, so the window never hides and takes the program along.
    void closeEvent(QCloseEvent* event) override;
    // Return or Enter anywhere in the window is 确 定, except on 取 消.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void optionChosen();
    void setBox(QLineEdit* box, bool enabled);
    // The sign-in's step for the administrator code (none outside administration mode): checked,
    // or created on a lone station's first sign-in. False when the sign-in stops here.
    bool administratorStep(SignInStep step, const QString& typed);
    bool createFirstCode(const QString& typed);
    QString lockedText() const;

    Hooks m_hooks;
    bool m_privileged = false;
    core::store::CodeState m_codeState = core::store::CodeState::None;
    QString m_statusError; // the store helper could not be asked
    std::optional<QString> m_runCode; // a first code that could not be stored, for this run
    exam::MainWindow* m_mainWindow = nullptr;
    core::TwipsLayout m_layout;
    QFrame* m_panel;
    QLabel* m_modeCaption;
    QFrame* m_rule;
    QRadioButton* m_studyOption;
    QRadioButton* m_examOption;
    QRadioButton* m_administrationOption;
    QLineEdit* m_idCodeBox;
    QLineEdit* m_accessCodeBox;
    QLineEdit* m_adminCodeBox;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    core::GridTable* m_rosterTable;
    int m_matchedRow = 0;
};

} // namespace startup
