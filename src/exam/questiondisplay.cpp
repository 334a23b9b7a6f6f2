#include "questiondisplay.h"

#include "core/gridtable.h"
#include "core/numbers.h"
#include "core/questiontables.h"

namespace exam {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

bool isMultipleChoice(const QString& code)
{
    return code.size() >= 6 && code.at(5) == u'1';
}

QString questionDisplayText(const core::GridTable& oktk, int question)
{
    const QString heading =
        isMultipleChoice(oktk.textMatrix(question, core::QCode)) ? QStringLiteral(".选择题：") : QStringLiteral(".判断题：");
    const QString paragraph = kCrLf + kCrLf + kParagraphIndent;
    return kParagraphIndent + core::numberText(static_cast<long long>(question)) + heading + paragraph
        + oktk.textMatrix(question, core::QText) + paragraph + oktk.textMatrix(question, core::QOptionA) + paragraph
        + oktk.textMatrix(question, core::QOptionB) + paragraph + oktk.textMatrix(question, core::QOptionC);
}

QString questionCaption(const core::GridTable& oktk, int question)
{
    return QStringLiteral("当前题目代号：") + oktk.textMatrix(question, core::QNumber) + QStringLiteral("　编号：")
        + oktk.textMatrix(question, core::QCode);
}

bool explanationMayShow(AnswerMode mode, bool handInOpen)
{
    return !(mode == AnswerMode::Exam && handInOpen);
}

std::optional<QString> explanationText(const QString& explanation, const QString& cellText, AnswerMode mode)
{
    if (explanation.isEmpty() || !(cellText.contains(u'/') || mode == AnswerMode::Browse))
        return std::nullopt;
    return QStringLiteral("●说明：") + explanation;
}

} // namespace exam
