// The exam steps of the main window: building papers into the sheet, moving over the sheet,
// showing the current question, answering, the clock and browse pacing, the hand-in and the
// records view. The rules themselves (paper choice, the sheet's moves and sweep, the display's
// texts, scoring, record format) live in paper.h, answersheet.h, questiondisplay.h, scoring.h and
// records.h; this file decides when they run and what the window shows.
#include "mainwindow.h"

#include "answersheet.h"
#include "paper.h"
#include "questiondisplay.h"
#include "records.h"
#include "scoring.h"

#include "core/numbers.h"
#include "ui/dialogs.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "core/units.h"
#include "core/questionbank.h"
#include "room/station.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <cmath>
#include <utility>

namespace exam {

int MainWindow::currentQuestion() const
{
    return int(core::leadingNumber(m_answerSheet->tag()));
}

int MainWindow::paperMode() const
{
    for (int m = 0; m < 4; ++m) {
        if (m_paperModeOptions[size_t(m)]->isChecked())
            return m;
    }
    return 0;
}

// ---- Papers -------------------------------------------------------------------------------------

void MainWindow::resetPaperState()
{
    m_session->resetPaperState();
}

void MainWindow::paperModeClick(int mode)
{
    if (m_sweeping) {
        m_afterSweep.push_back([this, mode] { paperModeClick(mode); });
        return;
    }
    if (mode < 0 || mode > 3)
        return;
    m_session->setPaperMode(PaperMode(mode));
    m_answerSheet->setRows(11);
    switch (mode) {
    case 0:
    case 2: {
        const int sets = m_session->setCount(PaperMode(mode));
        {
            const QSignalBlocker quiet(m_setList);
            m_setList->clear();
            for (int s = 1; s <= sets; ++s)
                m_setList->addItem(setName(s));
        }
        chooseSet(0);
        m_setList->setEnabled(true);
        break;
    }
    case 1:
        m_setList->setEnabled(false);
        m_session->buildRandom();
        sheetSteps();
        break;
    case 3:
        m_session->buildDifficult();
        m_setList->setEnabled(false);
        sheetSteps();
        break;
    default:
        return;
    }
    resetPaperState();
}

void MainWindow::chooseSet(int index)
{
    if (index < 0 || index >= m_setList->count())
        return;
    {
        const QSignalBlocker quiet(m_setList);
        m_setList->setCurrentIndex(index);
    }
    setChoice();
}

void MainWindow::setChoice()
{
    if (m_sweeping) {
        // The set the user chose, in whatever list the paper mode asked for before it has built.
        m_afterSweep.push_back([this, index = m_setList->currentIndex()] { chooseSet(index); });
        return;
    }
    const int index = m_setList->currentIndex();
    if (index < 0)
        return;
    resetPaperState();
    m_session->buildSet(index + 1);
    sheetSteps();
}

void MainWindow::sheetSteps()
{
    showQuestion();
    m_session->numberSheet();
    // The sheet may have changed its number of rows (difficult papers): its rows share its
    // height again as the layout would share them.
    sizeSheetCells();
    if (m_answerSheet->rows() > 1) {
        m_answerSheet->setRow(1);
        m_answerSheet->setCol(0);
        m_answerSheet->setCellBackColor(core::color::kYellow);
    }
    if (questionCount() < 1) {
        // A paper without questions (no selected difficult question) leaves the display as it
        // was; only the current question number goes, so nothing reads a row the paper lacks.
        m_answerSheet->setTag(QString());
    }
}

// ---- Sheet ----------------------------------------------------------------------------------------

void MainWindow::onLeaveCell()
{
    m_answerSheet->setCellBackColor(AnswerSheet::leftCellColor(m_answerSheet->text()));
}

void MainWindow::onEnterCell()
{
    m_answerSheet->setCellBackColor(core::color::kYellow);
}

void MainWindow::startClockIfStopped()
{
    if (!m_session->startClock(platform::secondsSinceMidnight()))
        return;
    setLabelColor(m_progressLabel, core::color::kRed);
    setLabelColor(m_clockLabel, core::color::kBlue);
}

void MainWindow::previous()
{
    moveSheet(AnswerSheet(m_answerSheet->rows(), m_answerSheet->cols()).previous({m_answerSheet->row(), m_answerSheet->col()}));
}

void MainWindow::next()
{
    startClockIfStopped();
    const bool browseRunsOn = m_session->answerMode() == AnswerMode::Browse && m_setList->isEnabled()
        && m_setList->currentIndex() < m_setList->count() - 1;
    moveSheet(AnswerSheet(m_answerSheet->rows(), m_answerSheet->cols()).next({m_answerSheet->row(), m_answerSheet->col()}, browseRunsOn));
}

void MainWindow::moveSheet(const SheetMove& move)
{
    if (move.nextSet) {
        chooseSet(m_setList->currentIndex() + 1);
        return;
    }
    // Only what changes is set, each raising the cell events.
    if (move.colFirst && move.to.col != m_answerSheet->col())
        m_answerSheet->setCol(move.to.col);
    if (move.to.row != m_answerSheet->row())
        m_answerSheet->setRow(move.to.row);
    if (move.to.col != m_answerSheet->col())
        m_answerSheet->setCol(move.to.col);
}

// ---- Question display -----------------------------------------------------------------------------

void MainWindow::setDisplayText(const QString& text)
{
    m_displayText = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_questionDisplay->setPlainText(shown);
    // The display's font borrows many glyphs from fallback fonts taller than itself: lines get a
    // fixed pitch of 1.4 times the font's height so wrapped lines never touch, and a
    // wrapped paragraph's further lines stand under its text, past the paragraph's leading space.
    const QFontMetricsF metrics(m_questionDisplay->font());
    QTextBlockFormat block;
    block.setLineHeight(std::ceil(1.4 * metrics.height()), QTextBlockFormat::FixedHeight);
    const qreal indent = metrics.horizontalAdvance(kParagraphIndent);
    block.setLeftMargin(indent);
    block.setTextIndent(-indent);
    QTextCursor cursor(m_questionDisplay->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    keepTextBesidePicture();
}

// The picture stands at the display's lower right; the text wraps to its left, so no word of the
// question or its options is hidden behind it.
void MainWindow::keepTextBesidePicture()
{
    QTextFrame* root = m_questionDisplay->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const qreal margin = m_picture->isHidden() ? 0.0 : qreal(core::twipsToPixels(width(m_picture) + 550.0f)) + 4.0;
    if (qFuzzyCompare(format.rightMargin() + 1.0, margin + 1.0))
        return;
    format.setRightMargin(margin);
    root->setFrameFormat(format);
}

void MainWindow::setDisplayColor(std::uint32_t color)
{
    QPalette pal = m_questionDisplay->palette();
    pal.setColor(QPalette::Text, core::vbColor(color, palette()));
    m_questionDisplay->setPalette(pal);
    m_questionDisplay->setProperty("foreColor", static_cast<uint>(color));
}

void MainWindow::placePicture()
{
    place(m_picture, left(m_questionDisplay) + width(m_questionDisplay) - width(m_picture) - 550.0f,
          top(m_questionDisplay) + height(m_questionDisplay) - height(m_picture) - 350.0f, width(m_picture), height(m_picture));
    keepTextBesidePicture();
}

void MainWindow::showQuestion()
{
    const int row = m_answerSheet->row();
    if (row >= 1 && !m_answerSheet->rowIsVisible(row))
        m_answerSheet->setTopRow(row);
    const int n = questionCount();
    int q = sheetQuestion(row, m_answerSheet->col());
    if (q > n)
        q = n;
    if (q < 1)
        return;

    const QString pictureName = m_session->paper().textMatrix(q, core::QPicture);
    bool pictureShown = false;
    if (!pictureName.isEmpty()) {
        m_picture->clear();
        const QString path = core::picturePath(pictureName);
        QImage picture;
        // A missing or unreadable picture leaves the question in full view without one. Only a plain
        // file is read: a pipe would hold the window until a writer came, a device never ends.
        if (!path.isEmpty() && QFileInfo(path).isFile() && picture.load(path)) {
            // Shown at its size in the layout, the one the Word export prints; only a picture larger
            // than the display leaves room for (a small window, a large scale factor) is shown
            // smaller, keeping its shape.
            const QSize room(core::twipsToPixels(width(m_questionDisplay) * 0.4f),
                             core::twipsToPixels(height(m_questionDisplay) - 350.0f - 120.0f));
            QSizeF size = core::pictureLogicalSize(picture);
            if (room.width() > 0 && room.height() > 0 && (size.width() > room.width() || size.height() > room.height()))
                size.scale(QSizeF(room), Qt::KeepAspectRatio);
            // Brought to the screen's own pixels here, smoothly: a drawing finer than the screen
            // keeps clean edges at every scale factor, and a plain picture at 1x is left as it is.
            const qreal ratio = m_picture->devicePixelRatioF();
            const QSize pixels = (size * ratio).toSize().expandedTo(QSize(1, 1));
            if (picture.size() != pixels)
                picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(ratio);
            m_picture->setPixmap(QPixmap::fromImage(std::move(picture)));
            place(m_picture, left(m_picture), top(m_picture), float(core::pixelsToTwips(qRound(size.width()))),
                  float(core::pixelsToTwips(qRound(size.height()))));
            placePicture();
            m_picture->show();
            m_picture->raise();
            pictureShown = true;
        }
    }
    if (!pictureShown)
        m_picture->hide();

    m_answerSheet->setTag(core::numberText(static_cast<long long>(q)));

    const core::GridTable& oktk = m_session->paper();
    m_answerButtons[2]->setEnabled(isMultipleChoice(oktk.textMatrix(q, core::QCode)) && m_answerButtons[0]->isEnabled());
    setDisplayText(questionDisplayText(oktk, q));
    m_questionCaption->setText(questionCaption(oktk, q));

    if (explanationMayShow(m_session->answerMode(), m_handInButton->isEnabled()))
        showexplain();
}

void MainWindow::showexplain()
{
    const int q = currentQuestion();
    const QString explanation = q >= 1 && q <= questionCount() ? m_session->paper().textMatrix(q, core::QExplain) : QString();
    if (const auto shown = explanationText(explanation, m_answerSheet->text(), m_session->answerMode())) {
        setDisplayText(m_displayText + *shown);
        setDisplayColor(core::color::kRed);
        platform::beep();
    } else {
        setDisplayColor(core::kSysWindowText);
    }
}

// ---- Answering ----------------------------------------------------------------------------------

void MainWindow::answer(int button)
{
    if (button < 0 || button > 2)
        return;
    // While a hand-in sweeps the sheet the paper is being scored; an answer pressed then would
    // change a scored sheet and offer a second hand-in of it.
    if (m_handInBusy)
        return;
    m_session->countAnswerInto(m_answerSheet->text());
    const int q = sheetQuestion(m_answerSheet->row(), m_answerSheet->col());
    if (q > questionCount() || q < 1)
        return;
    const ExamSession::Answer a = m_session->answerText(currentQuestion(), QChar(u'A' + button));
    m_answerSheet->setText(a.cellText);
    if (a.wrong)
        platform::beep();
    m_handInButton->setEnabled(true);
    next();
}

void MainWindow::chooseAnswerMode(int index)
{
    m_session->setAnswerMode(AnswerMode(index));
    if (index == 1) {
        m_browseSpeed->show();
        m_answerModeOptions[1]->setText(core::numberText(static_cast<long long>(m_browseSpeed->value())) + QStringLiteral("秒"));
    } else {
        m_browseSpeed->hide();
    }
}

// ---- Clock ----------------------------------------------------------------------------------------

void MainWindow::tick()
{
    const int n = questionCount();
    const int answered = m_session->answeredCount();
    m_progressLabel->setText(progressText(answered, n));
    if (progressIsBlue(answered, n))
        setLabelColor(m_progressLabel, core::color::kBlue);

    if (m_session->clockRunning()) {
        const ClockReading clock = m_session->readClock(platform::secondsSinceMidnight());
        m_clockLabel->setText(clockLabelText(clock.text));
        if (clock.warn)
            setLabelColor(m_clockLabel, core::color::kRed);
        if (m_room && m_mode == core::OperatingMode::Exam)
            m_room->progress({m_candidateName->text(), m_candidateId->text(), m_vehicleClass->currentText(), answered, clock.text});
        // A hand-in already asking or sweeping is not asked for again, and no question is put
        // over another dialog the user still has to answer (the exit question, say).
        if (clock.handInDue && !m_handInBusy && !QApplication::activeModalWidget())
            handIn();
    }

    m_dateTimeLabel->setText(recordDateTimeText(platform::currentDateTime()));

    if (answerMode() == 1 && !m_handInBusy) {
        const int q = currentQuestion();
        if (q >= 1 && q <= questionCount()) {
            if (const auto correct = browseCorrection(m_answerSheet->text(), m_session->correctAnswerOf(q))) {
                m_answerSheet->setText(*correct);
                m_session->setBrowsetime(platform::secondsSinceMidnight());
            }
        }
        const double now = platform::secondsSinceMidnight();
        if (browseStepDue(m_session->browsetime(), now, m_browseSpeed->value())) {
            m_session->setBrowsetime(now);
            showexplain();
            next();
        }
    }
}

// ---- Hand-in --------------------------------------------------------------------------------------

void MainWindow::handIn()
{
    if (m_handInBusy)
        return;
    const QScopedValueRollback<bool> busy(m_handInBusy, true);
    runHandIn();
}

void MainWindow::runHandIn()
{
    if (platform::message(this, kHandInQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
        != QMessageBox::Yes)
        return;
    m_picture->hide();
    m_handInButton->setEnabled(false);
    platform::beep();

    // Each cell is made current in turn, so the cell events recolour and show it as the user would
    // see it, and the window stays alive between cells.
    SheetSweep sweep;
    m_sweeping = true;
    struct SweepEnd {
        bool& flag;
        ~SweepEnd() { flag = false; }
    } sweepEnd{m_sweeping};
    while (const std::optional<SheetCell> at = sweep.next(m_answerSheet->rows(), m_answerSheet->cols())) {
        m_answerSheet->setRow(at->row);
        m_answerSheet->setCol(at->col);
        QApplication::processEvents();
        if (at->row >= m_answerSheet->rows())
            break;
        // A click or key handled meanwhile may have moved the sheet: this step scores its own
        // cell all the same, so no cell is counted twice or left out.
        if (m_answerSheet->row() != at->row || m_answerSheet->col() != at->col) {
            m_answerSheet->setRow(at->row);
            m_answerSheet->setCol(at->col);
        }
        const CellScore cell = sweep.score(m_answerSheet->text(), m_session->correctAnswerOf(sheetQuestion(at->row, at->col)));
        if (cell.markWrong) {
            m_answerSheet->setText(cell.text);
            m_answerSheet->setCellBackColor(kWrongCellColor);
        }
    }

    m_sweeping = false;

    const ExamSession::HandIn result =
        m_session->finishHandIn(sweep.counts(), platform::secondsSinceMidnight(), recordDateTimeText(platform::currentDateTime()),
                                m_candidateId->text(), m_candidateName->text(), m_vehicleClass->currentText());
    // The sweep showed the last cell's picture again; the result stands without it.
    m_picture->hide();
    setDisplayText(result.summary.display);
    const int recordRow = appendRecord(*m_recordsTable->table(), result.record);

    if (m_mode == core::OperatingMode::Exam) {
        saveRecordsReporting();
        if (m_room)
            m_room->handIn(recordRowTexts(*m_recordsTable->table(), recordRow), result.summary.passed);
        for (QPushButton* b : m_answerButtons)
            b->setEnabled(false);
    }

    // The record stands; now the paper the user asked for during the sweep.
    // In the order they were asked for: a paper-mode click and then a set choice end on that set
    // of that mode.
    for (const auto& request : std::exchange(m_afterSweep, {}))
        request();
}

// ---- Records view ---------------------------------------------------------------------------------

void MainWindow::saveRecordsReporting()
{
    // Added to the file as it is now: other stations' hand-ins meanwhile stay. The table keeps
    // every record either way; the next save sends what this one could not.
    const core::store::Result result = m_savedRecords.save(*m_recordsTable->table());
    if (!result.ok)
        platform::message(this, recordsSaveFailureText(result.error), QMessageBox::Ok, QMessageBox::Warning);
}

void MainWindow::toggleRecordsView()
{
    if (m_recordsTable->isHidden()) {
        m_recordsTable->show();
        m_recordsTable->raise();
        m_recordsButton->setText(QStringLiteral("&V 关闭记录"));
        setButtonColor(m_recordsButton, core::color::kRed);
        m_sheetCaption->setText(QStringLiteral("记录显示"));
    } else {
        m_recordsTable->hide();
        m_recordsButton->setText(QStringLiteral("&V 查看记录"));
        setButtonColor(m_recordsButton, core::color::kPaleGreen);
        m_sheetCaption->setText(QStringLiteral("答题区"));
        saveRecordsReporting();
    }
}

void MainWindow::showRecordsPopup(const QPoint& where)
{
    if (!m_recordsMenuEnabled)
        return;
    m_recordsMenu->popup(where);
}

void MainWindow::exportRecords()
{
    const QString chosen = platform::saveFileName(this, kExportDialogTitle,
                                                  proposedExportName(platform::currentDateTime().date()), kExportFilter);
    if (chosen.isEmpty() || !exportNameAccepted(chosen))
        return;
    if (QFileInfo::exists(chosen)
        && platform::message(this, kExportOverwriteQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
            != QMessageBox::Yes)
        return;
    const core::WriteResult result = exam::exportRecords(chosen);
    if (!result.ok) {
        platform::message(this, exportFailureText(chosen, result), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    platform::message(this, exportDoneText(chosen), QMessageBox::Ok);
}

void MainWindow::deleteAllRecords()
{
    if (platform::message(this, kDeleteAllQuestion, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning,
                          kDeleteAllTitle)
        != QMessageBox::Ok)
        return;
    clearRecords(*m_recordsTable->table());
}

void MainWindow::deleteCurrentRecord()
{
    exam::deleteCurrentRecord(*m_recordsTable->table(), m_recordsTable->row());
}

} // namespace exam
