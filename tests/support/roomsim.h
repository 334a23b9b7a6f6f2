#pragma once
// A station of an exam room without a window: the program's own ExamSession answering a paper of
// the bank, its records table, and the room's station sender, as the main window drives them.

#include "core/gridtable.h"
#include "core/questionbank.h"
#include "exam/examsession.h"
#include "exam/records.h"
#include "exam/scoring.h"
#include "room/station.h"

#include <QDateTime>

#include <memory>

namespace testsupport {

class SimStation {
public:
    SimStation(core::QuestionBank& bank, room::Station::Options options, int number)
        : session(bank)
        , station(std::make_unique<room::Station>(std::move(options)))
        , m_number(number)
    {
        exam::setupRecordsTable(records);
        session.setAnswerMode(exam::AnswerMode::Exam);
    }

    QString name() const { return QStringLiteral("考生%1").arg(m_number); }
    QString idCode() const { return QStringLiteral("1101011990%1").arg(m_number, 8, 10, QLatin1Char('0')); }

    void startPaper()
    {
        session.buildRandom();
        session.numberSheet();
        session.resetPaperState();
        session.startClock(1000.0);
        m_answers.clear();
        m_next = 1;
    }
    bool finished() const { return m_next > session.questionCount(); }
    // One answer: right unless the station's number says every seventh one is wrong.
    void answerOne()
    {
        const int q = m_next++;
        const QString correct = session.correctAnswerOf(q);
        const QChar right = correct.isEmpty() ? QLatin1Char('A') : correct.at(0);
        const QChar letter = (q % 7 == m_number % 7 && right != QLatin1Char('A')) ? QLatin1Char('A') : right;
        session.countAnswerInto(QString::number(q));
        m_answers.append(session.answerText(q, letter).cellText);
        const exam::ClockReading clock = session.readClock(1000.0 + q);
        station->progress({name(), idCode(), QStringLiteral("C1"), session.answeredCount(), clock.text});
    }
    // The hand-in as the main window makes it; returns the record's ten texts.
    QStringList handIn()
    {
        exam::ScoreCounts counts;
        for (int q = 1; q <= session.questionCount(); ++q)
            counts.add(exam::scoreCell(m_answers.value(q - 1), session.correctAnswerOf(q)));
        const auto result = session.finishHandIn(counts, 1000.0 + session.questionCount() + 60,
                                                 exam::recordDateTimeText(QDateTime::currentDateTime()), idCode(),
                                                 name(), QStringLiteral("C1"));
        const int row = exam::appendRecord(records, result.record);
        const QStringList texts = exam::recordRowTexts(records, row);
        station->handIn(texts, result.summary.passed);
        return texts;
    }

    exam::ExamSession session;
    core::GridTable records;
    std::unique_ptr<room::Station> station;

private:
    int m_number;
    int m_next = 1;
    QStringList m_answers;
};

} // namespace testsupport
