#pragma once
// What a press of 确 定 in the sign-in window leads to, decided from what is known when it is
// pressed: the store helper's answer to the roster match, the mode chosen, the state of the
// administrator code and the code typed. The window asks the helper, says what the step says and
// opens the main window; the decision itself needs no window.

#include "core/operatingmode.h"
#include "core/store.h"

#include <QString>

#include <optional>

namespace startup {

struct SignInFacts {
    core::OperatingMode mode = core::OperatingMode::Study;
    // Only exam mode could be chosen: a whole roster rules the sign-in.
    bool rosterRequired = false;
    // The store helper answered the roster match, and found the codes' row.
    bool rosterAnswered = true;
    bool rosterMatched = false;
    // Administration: the code's state as the helper told it at load, administration locked (an
    // unreadable code file, or an installation without a code), a first code that holds for this
    // run only because it could not be stored, and the code typed (spaces trimmed).
    core::store::CodeState codeState = core::store::CodeState::None;
    bool administrationLocked = false;
    std::optional<QString> runCode;
    QString typedCode;
};

enum class SignInStep {
    RosterUnavailable, // the roster could not be asked: "无法核对备考档案"
    RosterRefused, // no row matches the codes: "您的身份识别码或考试激活码错误！"
    Open, // study or exam mode: the main window opens, with no administrator code for the run
    WrongRunCode, // not the code that holds for this run: "您的管理员代码输入错误！"
    OpenWithRunCode, // the code that holds for this run
    Locked, // administration locked: the window says why
    OpenWithoutCode, // no code yet and the placeholder left in the box: signed in without one
    ConfirmNewCode, // a lone station's first code: asked to confirm, then stored
    CheckCode, // the helper checks the code against its hash
};

SignInStep signInStep(const SignInFacts& facts);

} // namespace startup
