#pragma once
// The operating mode chosen at sign-in; the main window restricts itself by it and the hand-in
// reads whether it is the exam mode.

namespace core {

enum class OperatingMode { Study, Exam, Administration };

} // namespace core
