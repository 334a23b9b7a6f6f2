/*
 * Runs the Word export of a paper and, if the user agrees, of its answer sheet. A press picks a
 * target, opens the paper template, centres a header and note, and adds each question in turn:
 * plain text, or a two-cell table holding the text and its picture. After saving the paper it
 * fills the answer template, five answers to a row. The host's running flag is shared with the
 * loop: a second press clears it and the loop stops before its next question. Errors are caught in
 * exportPaper and reported with the stage they happened in.
 */
#include "wordexport.h"

#include "documentwindow.h"
#include "exportrules.h"
#include "worddocument.h"

#include "ui/dialogs.h"
#include "core/questiontables.h"
#include "core/textfile.h"

#include <QFileInfo>

#include <exception>

namespace wordexport {

namespace {

const QString kPaperStage = QStringLiteral("试题");
const QString kAnswerStage = QStringLiteral("答案及答题卡");

// Resets a flag however the scope is left.
struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
};

} // namespace

WordExport::WordExport(ExportHost& host)
    : m_host(host)
    , m_viewer([](const std::shared_ptr<WordDocument>& doc) { DocumentWindow::showDocument(doc); })
{
}

WordExport::~WordExport() = default;

void WordExport::setColor(std::uint32_t bgr)
{
    m_color = bgr;
    m_host.setExportButtonColor(bgr);
}

void WordExport::press()
{
    if (m_host.paperExportRunning()) {
        // The running export sees the flag before its next question and stops.
        m_host.setPaperExportRunning(false);
        setColor(kIdleColor);
        return;
    }
    // m_running blocks a second export while the target dialog is open and during the answer
    // stage, when the host's running flag is already false.
    if (m_running)
        return;
    m_running = true;
    // The guard clears m_running on every return and when an exception leaves press.
    Clear clear{m_running};

    const QString target = chooseTarget();
    if (target.isEmpty())
        return;
    m_host.setPaperExportRunning(true);
    setColor(kRunningColor);
    exportPaper(target);
    setColor(kIdleColor);
    m_host.setPaperExportRunning(false);
}

QString WordExport::chooseTarget()
{
    const QString proposed = proposedPaperName(m_host.paperMode(), m_host.setText());
    const QString chosen = platform::saveFileName(m_host.dialogParent(), kTargetDialogTitle, proposed, kTargetFilter);
    // Cancelling the dialog or choosing a name targetNameAccepted rejects gives an empty target,
    // and press then does nothing.
    if (chosen.isEmpty() || !targetNameAccepted(chosen))
        return {};
    if (QFileInfo::exists(chosen)) {
        if (platform::message(m_host.dialogParent(), kOverwriteQuestion, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question)
            != QMessageBox::Yes)
            return {};
        // The old file stays until the new document replaces it whole.
    }
    return chosen;
}

std::shared_ptr<WordDocument> WordExport::openTemplate(const QString& relative, const QString& target)
{
    // The template is read from the application folder and the document saves to the target, so
    // the target is written once, atomically: a crash or a failure part way leaves the file that
    // was there before (or none), never a half-made document.
    std::shared_ptr<WordDocument> doc = WordDocument::open(platform::appPath(relative));
    doc->setPath(target);
    return doc;
}

void WordExport::keepTemplateCopy(const QString& relative, const QString& target)
{
    // The template's bytes are written to the target atomically. A failed read or write is silent,
    // and windows on the target are closed only after a successful write.
    const core::ReadResult source = core::readWholeFile(platform::appPath(relative));
    if (!source.ok)
        return;
    if (core::writeFileAtomic(target, source.bytes).ok)
        DocumentWindow::closeWindowsOf(target);
}

void WordExport::report(const QString& stage, const DocumentError& error)
{
    platform::message(m_host.dialogParent(), stage + QStringLiteral("导出失败。\n") + error.message(),
                      QMessageBox::Ok, QMessageBox::Warning);
}

void WordExport::exportPaper(const QString& target)
{
    QString stage = kPaperStage;
    try {
        std::shared_ptr<WordDocument> doc = openTemplate(kPaperTemplate, target);
        doc->setVisibleHook(m_viewer);
        // Typing starts at the end of the template. The header and note are centred, then
        // alignment is set to justified and bold is turned off for the questions.
        doc->endKey(Unit::Story);

        const QString number = paperNumber(platform::currentDateTime());
        doc->setAlignment(Alignment::Center);
        doc->typeText(headerLine(number, m_host.vehicleClass()));
        doc->typeParagraph();
        doc->typeText(kPaperNote);
        doc->moveDown(Unit::Line, 1);
        doc->typeParagraph();
        doc->typeParagraph();
        doc->setAlignment(Alignment::Justify);
        doc->setBold(false);

        const int n = m_host.questionCount();
        for (int i = 1; i <= n; ++i) {
            if (!m_host.paperExportRunning()) {
                keepTemplateCopy(kPaperTemplate, target); // cancelled: the target is the template's copy
                return; // nothing is shown
            }
            m_host.showSheetQuestion(i);
            // The button blinks by switching between two colours once per question.
            setColor(m_color == kRunningColor ? kBlinkColor : kRunningColor);
            // processEvents lets a second press run and clear the running flag, which the next
            // turn of the loop sees.
            m_host.processEvents();

            const PaperQuestion q = m_host.question(i);
            const bool picture = !q.picture.isEmpty();
            // For a picture question, the text is typed into the new table's first cell. A move of
            // one character right follows, the picture is added, and the table is fitted to its
            // content.
            if (picture)
                doc->addTable(1, 2);
            doc->typeText(questionText(i, q, picture));
            if (picture) {
                doc->moveRight(Unit::Character, 1);
                // The display's rule: a name that leaves picdata is no picture of the bank.
                const QString path = core::picturePath(q.picture);
                if (path.isEmpty())
                    throw DocumentError{DocumentError::Kind::PictureMissing, q.picture, {}};
                doc->addPicture(path);
                doc->autoFitTable(AutoFit::Content);
            }
            m_host.processEvents();
            // Going to the story's end leaves any table before the next paragraph mark is typed.
            doc->endKey(Unit::Story);
            doc->typeParagraph();
        }

        doc->homeKey(Unit::Story);
        doc->save();
        // A window still open on the paper this file held before would show what is gone.
        DocumentWindow::closeWindowsOf(target, doc.get());
        // The flag is cleared before the answer stage, so a press then finds m_running still set
        // and returns without cancelling.
        m_host.setPaperExportRunning(false);
        stage = kAnswerStage;
        // The paper is already saved at this point. A failure here is reported as an answer-stage
        // error and restores the button caption.
        exportAnswers(target, number);
        doc->setVisible(true);
        platform::beep();
    } catch (const DocumentError& e) {
        if (stage == kAnswerStage)
            m_host.setExportButtonCaption(kPaperCaption);
        report(stage, e);
    } catch (const std::exception& e) {
        if (stage == kAnswerStage)
            m_host.setExportButtonCaption(kPaperCaption);
        // Any other exception is reported as a write failure for the target, carrying the
        // exception's text.
        report(stage, DocumentError{DocumentError::Kind::CannotWrite, target, QString::fromLocal8Bit(e.what())});
    }
}

// Returns with nothing written when the user declines. Otherwise the answer document is opened
// visible and filled by fixed cursor moves from the template's top.
void WordExport::exportAnswers(const QString& paperPath, const QString& number)
{
    if (platform::message(m_host.dialogParent(), kAnswerQuestion, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Question)
        != QMessageBox::Yes)
        return;
    const QString path = answerDocumentPath(paperPath);
    std::shared_ptr<WordDocument> doc = openTemplate(kAnswerTemplate, path);
    doc->setVisibleHook(m_viewer);
    doc->setVisible(true);

    doc->moveDown(Unit::Line, 30);
    doc->typeText(m_host.candidateName());
    doc->moveRight(Unit::Character, 6);
    doc->typeText(m_host.candidateId());
    doc->moveRight(Unit::Character, 5);
    doc->typeText(m_host.scoreText());
    doc->moveRight(Unit::Character, 6);
    doc->typeText(number);
    doc->moveDown(Unit::Line, 1);
    doc->typeText(m_host.vehicleClass());
    doc->moveDown(Unit::Line, 1);
    doc->typeBackspace();
    doc->moveDown(Unit::Line, 2);

    const int n = m_host.questionCount();
    // The answers fill rows of five: 23 questions give (23 + 4) / 5 = 5 rows, the last holding two
    // answers. Slots past n still move right, so every row takes the same path and the cursor
    // stays in step.
    for (int i = 1; i <= (n + 4) / 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            const int c = 5 * (i - 1) + j;
            if (c <= n) {
                // From the 21st row on, a fresh table row is inserted before the row's first
                // answer is typed.
                if (j == 1 && i > 20) {
                    doc->moveLeft(Unit::Character, 1);
                    doc->insertRows(1);
                    doc->collapse(CollapseDirection::Start);
                }
                m_host.setExportButtonCaption(progressCaption(c));
                m_host.processEvents();
                doc->typeText(answerKeyLine(c, m_host.question(c).answer, m_host.sheetCellText(c)));
            }
            doc->moveRight(Unit::Character, 1);
        }
        // One more move right per row steps past the row's end into the next row.
        doc->moveRight(Unit::Character, 1);
    }

    doc->homeKey(Unit::Story);
    doc->save();
    DocumentWindow::closeWindowsOf(path, doc.get());
    m_host.setExportButtonCaption(kPaperCaption);
    platform::beep();
}

} // namespace wordexport
