#include "signinsteps.h"

#include "admincode.h"

namespace startup {

SignInStep signInStep(const SignInFacts& facts)
{
    if (facts.rosterRequired) {
        if (!facts.rosterAnswered)
            return SignInStep::RosterUnavailable;
        if (!facts.rosterMatched)
            return SignInStep::RosterRefused;
    }
    if (facts.mode != core::OperatingMode::Administration)
        return SignInStep::Open;
    if (facts.runCode)
        return *facts.runCode == facts.typedCode ? SignInStep::OpenWithRunCode : SignInStep::WrongRunCode;
    if (facts.administrationLocked)
        return SignInStep::Locked;
    if (facts.codeState == core::store::CodeState::None)
        return facts.typedCode == kAdminPlaceholder ? SignInStep::OpenWithoutCode : SignInStep::ConfirmNewCode;
    return SignInStep::CheckCode;
}

} // namespace startup
