// The exam steps of the main window: building papers into the sheet, moving over the sheet,
// showing the current question, answering, the clock and browse pacing, the hand-in and the
// records view. The rules themselves (paper choice, scoring, record format) live in paper.h,
// scoring.h and records.h; this file decides when they run and what the window shows.
#include "mainwindow.h"

#include "paper.h"
#include "records.h"
#include "scoring.h"

#include "core/numbers.h"
#include "core/platform.h"
#include "core/questiontables.h"
#include "core/textgrid.h"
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
#include <QScrollBar>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBlockFormat>

#include <cmath>
#include <utility>

namespace exam {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kIdeoSpace = QStringLiteral("　");

// Seconds from an earlier moment of the day to now; an interval over midnight still counts
// forward.
double secondsSince(double then, double now)
{
    double d = now - then;
    if (d < 0)
        d += kSecondsPerDay;
    return d;
}

} // namespace

int MainWindow::currentQuestion() const
{
    return int(core::leadingNumber(m_dtk->tag()));
}

int MainWindow::paperMode() const
{
    for (int m = 0; m < 4; ++m) {
        if (m_option1[size_t(m)]->isChecked())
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
    m_dtk->setRows(11);
    switch (mode) {
    case 0:
    case 2: {
        const int sets = m_session->setCount(PaperMode(mode));
        {
            const QSignalBlocker quiet(m_combo1);
            m_combo1->clear();
            for (int s = 1; s <= sets; ++s)
                m_combo1->addItem(setName(s));
        }
        chooseSet(0);
        m_combo1->setEnabled(true);
        break;
    }
    case 1:
        m_combo1->setEnabled(false);
        m_session->buildRandom();
        sheetSteps();
        break;
    case 3:
        m_session->buildDifficult();
        m_combo1->setEnabled(false);
        sheetSteps();
        break;
    default:
        return;
    }
    resetPaperState();
}

void MainWindow::chooseSet(int index)
{
    if (index < 0 || index >= m_combo1->count())
        return;
    {
        const QSignalBlocker quiet(m_combo1);
        m_combo1->setCurrentIndex(index);
    }
    setChoice();
}

void MainWindow::setChoice()
{
    if (m_sweeping) {
        // The set the user chose, in whatever list the paper mode asked for before it has built.
        m_afterSweep.push_back([this, index = m_combo1->currentIndex()] { chooseSet(index); });
        return;
    }
    const int index = m_combo1->currentIndex();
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
    if (m_dtk->rows() > 1) {
        m_dtk->setRow(1);
        m_dtk->setCol(0);
        m_dtk->setCellBackColor(core::color::kYellow);
    }
    if (questionCount() < 1) {
        // A paper without questions (no selected difficult question) leaves the display as it
        // was; only the current question number goes, so nothing reads a row the paper lacks.
        m_dtk->setTag(QString());
    }
}

// ---- Sheet ----------------------------------------------------------------------------------------

void MainWindow::onLeaveCell()
{
    const QString t = m_dtk->text();
    const QChar last = t.isEmpty() ? QChar() : t.back().toUpper();
    if (last == u'A' || last == u'B' || last == u'C')
        m_dtk->setCellBackColor(t.contains(u'/') ? core::color::kLightRed : core::color::kLightGreen);
    else
        m_dtk->setCellBackColor(core::kSysWindowBackground);
}

void MainWindow::onEnterCell()
{
    m_dtk->setCellBackColor(core::color::kYellow);
}

void MainWindow::startClockIfStopped()
{
    if (!m_session->startClock(platform::secondsSinceMidnight()))
        return;
    setLabelColor(m_label1, core::color::kRed);
    setLabelColor(m_label2, core::color::kBlue);
}

void MainWindow::previous()
{
    const int row = m_dtk->row();
    const int col = m_dtk->col();
    if (col == 0 && row > 1) {
        m_dtk->setRow(row - 1);
        m_dtk->setCol(m_dtk->cols() - 1);
    } else if (col > 0) {
        m_dtk->setCol(col - 1);
    }
}

void MainWindow::next()
{
    startClockIfStopped();
    const int row = m_dtk->row();
    const int col = m_dtk->col();
    const int lastCol = m_dtk->cols() - 1;
    const int lastRow = m_dtk->rows() - 1;
    if (col == lastCol && row != lastRow) {
        m_dtk->setCol(0);
        m_dtk->setRow(row + 1);
    } else if (col != lastCol) {
        m_dtk->setCol(col + 1);
    } else if (answerMode() == 1 && m_combo1->isEnabled() && m_combo1->currentIndex() < m_combo1->count() - 1) {
        // Browsing runs on into the next set.
        chooseSet(m_combo1->currentIndex() + 1);
    }
}

// ---- Question display -----------------------------------------------------------------------------

void MainWindow::setText3(const QString& text)
{
    m_text3Text = text;
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    m_text3->setPlainText(shown);
    // The display's font borrows many glyphs from fallback fonts taller than itself: lines get a
    // fixed pitch of 1.4 times the font's height so wrapped lines never touch, and a
    // wrapped paragraph's further lines stand under its text, past the paragraph's leading space.
    const QFontMetricsF metrics(m_text3->font());
    QTextBlockFormat block;
    block.setLineHeight(std::ceil(1.4 * metrics.height()), QTextBlockFormat::FixedHeight);
    const qreal indent = metrics.horizontalAdvance(kIdeoSpace);
    block.setLeftMargin(indent);
    block.setTextIndent(-indent);
    QTextCursor cursor(m_text3->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(block);
    keepTextBesidePicture();
}

// The picture stands at the display's lower right; the text wraps to its left, so no word of the
// question or its options is hidden behind it.
void MainWindow::keepTextBesidePicture()
{
    QTextFrame* root = m_text3->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const qreal margin = m_pic2->isHidden() ? 0.0 : qreal(core::twipsToPixels(width(m_pic2) + 550.0f)) + 4.0;
    if (qFuzzyCompare(format.rightMargin() + 1.0, margin + 1.0))
        return;
    format.setRightMargin(margin);
    root->setFrameFormat(format);
}

void MainWindow::setText3Color(std::uint32_t color)
{
    QPalette pal = m_text3->palette();
    pal.setColor(QPalette::Text, core::vbColor(color, palette()));
    m_text3->setPalette(pal);
    m_text3->setProperty("foreColor", static_cast<uint>(color));
}

void MainWindow::placePicture()
{
    place(m_pic2, left(m_text3) + width(m_text3) - width(m_pic2) - 550.0f,
          top(m_text3) + height(m_text3) - height(m_pic2) - 350.0f, width(m_pic2), height(m_pic2));
    keepTextBesidePicture();
}

void MainWindow::showQuestion()
{
    const int row = m_dtk->row();
    if (row >= 1 && !m_dtk->rowIsVisible(row))
        m_dtk->setTopRow(row);
    const int n = questionCount();
    int q = sheetQuestion(row, m_dtk->col());
    if (q > n)
        q = n;
    if (q < 1)
        return;

    const QString pictureName = m_session->paper().textMatrix(q, core::QPicture);
    bool pictureShown = false;
    if (!pictureName.isEmpty()) {
        m_pic2->clear();
        const QString path = core::picturePath(pictureName);
        QImage picture;
        // A missing or unreadable picture leaves the question in full view without one. Only a plain
        // file is read: a pipe would hold the window until a writer came, a device never ends.
        if (!path.isEmpty() && QFileInfo(path).isFile() && picture.load(path)) {
            // Shown at its size in the layout, the one the Word export prints; only a picture larger
            // than the display leaves room for (a small window, a large scale factor) is shown
            // smaller, keeping its shape.
            const QSize room(core::twipsToPixels(width(m_text3) * 0.4f),
                             core::twipsToPixels(height(m_text3) - 350.0f - 120.0f));
            QSizeF size = core::pictureLogicalSize(picture);
            if (room.width() > 0 && room.height() > 0 && (size.width() > room.width() || size.height() > room.height()))
                size.scale(QSizeF(room), Qt::KeepAspectRatio);
            // Brought to the screen's own pixels here, smoothly: a drawing finer than the screen
            // keeps clean edges at every scale factor, and a plain picture at 1x is left as it is.
            const qreal ratio = m_pic2->devicePixelRatioF();
            const QSize pixels = (size * ratio).toSize().expandedTo(QSize(1, 1));
            if (picture.size() != pixels)
                picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(ratio);
            m_pic2->setPixmap(QPixmap::fromImage(std::move(picture)));
            place(m_pic2, left(m_pic2), top(m_pic2), float(core::pixelsToTwips(qRound(size.width()))),
                  float(core::pixelsToTwips(qRound(size.height()))));
            placePicture();
            m_pic2->show();
            m_pic2->raise();
            pictureShown = true;
        }
    }
    if (!pictureShown)
        m_pic2->hide();

    m_dtk->setTag(core::numberText(static_cast<long long>(q)));

    const QString code = m_session->paper().textMatrix(q, core::QCode);
    const bool multipleChoice = code.size() >= 6 && code.at(5) == u'1';
    QString heading;
    if (multipleChoice) {
        heading = QStringLiteral(".选择题：");
        m_da[2]->setEnabled(m_da[0]->isEnabled());
    } else {
        heading = QStringLiteral(".判断题：");
        m_da[2]->setEnabled(false);
    }
    const QString paragraph = kCrLf + kCrLf + kIdeoSpace;
    setText3(kIdeoSpace + core::numberText(static_cast<long long>(q)) + heading + paragraph
             + m_session->paper().textMatrix(q, core::QText) + paragraph + m_session->paper().textMatrix(q, core::QOptionA) + paragraph
             + m_session->paper().textMatrix(q, core::QOptionB) + paragraph + m_session->paper().textMatrix(q, core::QOptionC));
    m_label5->setText(QStringLiteral("当前题目代号：") + m_session->paper().textMatrix(q, core::QNumber) + QStringLiteral("　编号：")
                      + code);

    // While an exam is being answered no explanation may give answers away.
    if (!(answerMode() == 2 && m_jiaojuan->isEnabled()))
        showexplain();
}

void MainWindow::showexplain()
{
    const int q = currentQuestion();
    const QString explanation = q >= 1 && q <= questionCount() ? m_session->paper().textMatrix(q, core::QExplain) : QString();
    if (!explanation.isEmpty() && (m_dtk->text().contains(u'/') || answerMode() == 1)) {
        setText3(m_text3Text + QStringLiteral("●说明：") + explanation);
        setText3Color(core::color::kRed);
        platform::beep();
    } else {
        setText3Color(core::kSysWindowText);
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
    m_session->countAnswerInto(m_dtk->text());
    const int q = sheetQuestion(m_dtk->row(), m_dtk->col());
    if (q > questionCount() || q < 1)
        return;
    const ExamSession::Answer a = m_session->answerText(currentQuestion(), QChar(u'A' + button));
    m_dtk->setText(a.cellText);
    if (a.wrong)
        platform::beep();
    m_jiaojuan->setEnabled(true);
    next();
}

void MainWindow::chooseAnswerMode(int index)
{
    m_session->setAnswerMode(AnswerMode(index));
    if (index == 1) {
        m_vscroll1->show();
        m_opt[1]->setText(core::numberText(static_cast<long long>(m_vscroll1->value())) + QStringLiteral("秒"));
    } else {
        m_vscroll1->hide();
    }
}

// ---- Clock ----------------------------------------------------------------------------------------

void MainWindow::tick()
{
    const int n = questionCount();
    const int answered = m_session->answeredCount();
    m_label1->setText(progressText(answered, n));
    if (progressIsBlue(answered, n))
        setLabelColor(m_label1, core::color::kBlue);

    if (m_session->clockRunning()) {
        const ClockReading clock = m_session->readClock(platform::secondsSinceMidnight());
        m_label2->setText(clockLabelText(clock.text));
        if (clock.warn)
            setLabelColor(m_label2, core::color::kRed);
        if (m_room && m_mode == core::OperatingMode::Exam)
            m_room->progress({m_text2->text(), m_text4->text(), m_combo2->currentText(), answered, clock.text});
        // A hand-in already asking or sweeping is not asked for again, and no question is put
        // over another dialog the user still has to answer (the exit question, say).
        if (clock.handInDue && !m_handInBusy && !QApplication::activeModalWidget())
            handIn();
    }

    m_label11->setText(recordDateTimeText(platform::currentDateTime()));

    if (answerMode() == 1 && !m_handInBusy) {
        const int q = currentQuestion();
        if (q >= 1 && q <= questionCount()) {
            const QString correct = m_session->correctAnswerOf(q);
            const QString t = m_dtk->text();
            if (!t.isEmpty() && t != correct) {
                m_dtk->setText(correct);
                m_session->setBrowsetime(platform::secondsSinceMidnight());
            }
        }
        const double now = platform::secondsSinceMidnight();
        if (secondsSince(m_session->browsetime(), now) > double(m_vscroll1->value())) {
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
    m_handInBusy = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{m_handInBusy};
    runHandIn();
}

void MainWindow::runHandIn()
{
    if (platform::message(this, kHandInQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question)
        != QMessageBox::Yes)
        return;
    m_pic2->hide();
    m_jiaojuan->setEnabled(false);
    platform::beep();

    // Each cell is made current in turn, so the cell events recolour and show it as the user would
    // see it, and the window stays alive between cells.
    ScoreCounts counts;
    m_sweeping = true;
    struct SweepEnd {
        bool& flag;
        ~SweepEnd() { flag = false; }
    } sweepEnd{m_sweeping};
    for (int r = 1; r < m_dtk->rows(); ++r) {
        for (int c = 0; c < m_dtk->cols() && c < 10; ++c) {
            if (r >= m_dtk->rows())
                break;
            m_dtk->setRow(r);
            m_dtk->setCol(c);
            QApplication::processEvents();
            if (r >= m_dtk->rows())
                break;
            // A click or key handled meanwhile may have moved the sheet: this step scores its own
            // cell all the same, so no cell is counted twice or left out.
            if (m_dtk->row() != r || m_dtk->col() != c) {
                m_dtk->setRow(r);
                m_dtk->setCol(c);
            }
            const CellScore cell = scoreCell(m_dtk->text(), m_session->correctAnswerOf(sheetQuestion(r, c)));
            counts.add(cell);
            if (cell.markWrong) {
                m_dtk->setText(cell.text);
                m_dtk->setCellBackColor(kWrongCellColor);
            }
        }
    }

    m_sweeping = false;

    const ExamSession::HandIn result =
        m_session->finishHandIn(counts, platform::secondsSinceMidnight(), recordDateTimeText(platform::currentDateTime()),
                                m_text4->text(), m_text2->text(), m_combo2->currentText());
    // The sweep showed the last cell's picture again; the result stands without it.
    m_pic2->hide();
    setText3(result.summary.display);
    const int recordRow = appendRecord(*m_ckjl->table(), result.record);

    if (m_mode == core::OperatingMode::Exam) {
        saveRecordsReporting();
        if (m_room)
            m_room->handIn(recordRowTexts(*m_ckjl->table(), recordRow), result.summary.passed);
        for (QPushButton* b : m_da)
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
    const core::store::Result result = m_savedRecords.save(*m_ckjl->table());
    if (!result.ok)
        platform::message(this, recordsSaveFailureText(result.error), QMessageBox::Ok, QMessageBox::Warning);
}

void MainWindow::toggleRecordsView()
{
    if (m_ckjl->isHidden()) {
        m_ckjl->show();
        m_ckjl->raise();
        m_command3->setText(QStringLiteral("&V 关闭记录"));
        setButtonColor(m_command3, core::color::kRed);
        m_label4->setText(QStringLiteral("记录显示"));
    } else {
        m_ckjl->hide();
        m_command3->setText(QStringLiteral("&V 查看记录"));
        setButtonColor(m_command3, core::color::kPaleGreen);
        m_label4->setText(QStringLiteral("答题区"));
        saveRecordsReporting();
    }
}

void MainWindow::showRecordsPopup(const QPoint& where)
{
    if (!m_popupEnabled)
        return;
    m_popup->popup(where);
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
    clearRecords(*m_ckjl->table());
}

void MainWindow::deleteCurrentRecord()
{
    exam::deleteCurrentRecord(*m_ckjl->table(), m_ckjl->row());
}

} // namespace exam
