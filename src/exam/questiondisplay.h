#pragma once
// What the question display (Text3) and the line above it (Label5) show for a paper question,
// and when its explanation is added, without a widget. The main window writes these texts and
// colours the display; the picture and the layout are its own.

#include "examsession.h"

#include <QString>

#include <optional>

namespace core {
class GridTable;
}

namespace exam {

// A question's code marks a multiple-choice question with "1" at its sixth character; the third
// answer button is for those only.
bool isMultipleChoice(const QString& code);

// What each of the display's paragraphs starts with; the display hangs wrapped lines by its width.
inline const QString kParagraphIndent = QStringLiteral("　");

// The display's text for paper question q of oktk: its number and kind, the question and its
// three options, each paragraph after CR LF CR LF and an ideographic space.
QString questionDisplayText(const core::GridTable& oktk, int question);
// Label5: "当前题目代号：" + the question's number in the bank + "　编号：" + its code.
QString questionCaption(const core::GridTable& oktk, int question);

// While an exam is being answered (exam mode, the hand-in still open) no explanation may give
// answers away: the question is shown without showexplain.
bool explanationMayShow(AnswerMode mode, bool handInOpen);
// showexplain: the text appended to the display ("●说明：" + the explanation) when the question
// has one and its cell holds an answer marked wrong, or while browsing; none otherwise.
std::optional<QString> explanationText(const QString& explanation, const QString& cellText, AnswerMode mode);

} // namespace exam
