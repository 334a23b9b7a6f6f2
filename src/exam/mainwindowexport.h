/*
 * Serves as the Word export's host for the main window. Each override reads or changes the
 * window's members at the moment of the call, so the export sees the paper, modes, candidate boxes
 * and sheet as they currently stand. The host keeps only a reference to the window and is built
 * before the export that uses it. processEvents lets the window repaint and take further presses
 * while the export runs.
 */
#pragma once
// What the Word export reads from the main window and changes there, as the export's host. Seen
// only by the main window's own files.

#include "answersheet.h"
#include "mainwindow.h"

#include "core/gridtable.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "export/exporthost.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace exam {

class MainWindow::PaperExportHost : public wordexport::ExportHost {
public:
    explicit PaperExportHost(MainWindow& w)
        : m_w(w)
    {
    }

    QWidget* dialogParent() override { return &m_w; }
    int questionCount() override { return m_w.questionCount(); }
    wordexport::PaperQuestion question(int number) override
    {
        const core::GridTable& oktk = m_w.m_session->paper();
        // Valid numbers run from 1 to rows()-1; with 101 rows, number 100 is read and 101 gives an
        // empty question.
        if (number < 1 || number >= oktk.rows())
            return {};
        return {oktk.textMatrix(number, core::QText),    oktk.textMatrix(number, core::QOptionA),
                oktk.textMatrix(number, core::QOptionB), oktk.textMatrix(number, core::QOptionC),
                oktk.textMatrix(number, core::QPicture), oktk.textMatrix(number, core::QAnswer)};
    }
    int paperMode() override { return m_w.paperMode(); }
    QString setText() override { return m_w.m_setList->currentText(); }
    QString vehicleClass() override { return m_w.m_vehicleClass->currentText(); }
    QString candidateName() override { return m_w.m_candidateName->text(); }
    QString candidateId() override { return m_w.m_candidateId->text(); }
    QString scoreText() override { return m_w.m_session->scoreText(); }

    QString sheetCellText(int number) override
    {
        // Reads the session's sheet, and gives an empty text when the number is below 1 or its
        // cell's row is past the sheet.
        const SheetCell cell = sheetCellOf(number);
        const core::GridTable& sheet = m_w.m_session->sheet();
        return cell.row < sheet.rows() && number >= 1 ? sheet.textMatrix(cell.row, cell.col) : QString();
    }
    void showSheetQuestion(int number) override
    {
        const SheetCell cell = sheetCellOf(number);
        // Out-of-range numbers leave the current cell where it is.
        if (number < 1 || cell.row >= m_w.m_answerSheet->rows())
            return;
        // As a user's move: the cell events recolour the sheet and the display follows.
        m_w.m_answerSheet->setRow(cell.row);
        m_w.m_answerSheet->setCol(cell.col);
    }

    bool paperExportRunning() override { return m_w.m_paperExportRunning; }
    // Only the flag changes here; the export sets the button's colour and caption through the
    // calls below.
    void setPaperExportRunning(bool running) override { m_w.m_paperExportRunning = running; }
    void setExportButtonColor(std::uint32_t bgr) override { m_w.setButtonColor(m_w.m_exportButton, bgr); }
    void setExportButtonCaption(const QString& caption) override { m_w.m_exportButton->setText(caption); }
    void processEvents() override { QApplication::processEvents(); }

private:
    MainWindow& m_w;
};

} // namespace exam
