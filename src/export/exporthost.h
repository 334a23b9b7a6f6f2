#pragma once
// What the paper and answer exports need from the main window, and nothing more. The main window
// implements this and hands each press of its export button (Command5) or of the key O to
// WordExport::press().

#include <QString>

#include <cstdint>

class QWidget;

namespace wordexport {

// One row of the paper table oktk.
struct PaperQuestion {
    QString text; // column 2, the question
    QString optionA; // column 3
    QString optionB; // column 4
    QString optionC; // column 5, empty for a true/false question
    QString picture; // column 6, a file name in \picdata\, empty without a picture
    QString answer; // column 9, "A", "B" or "C"
};

class ExportHost {
public:
    virtual ~ExportHost() = default;

    // Parent of the message boxes and of the save-file dialog.
    virtual QWidget* dialogParent() = 0;

    // The paper: rows 1 to questionCount() of oktk.
    virtual int questionCount() = 0;
    virtual PaperQuestion question(int number) = 0;
    // Index of the selected paper mode, Option1(0) to Option1(3): 0 arrangement, 1 random,
    // 2 sequential, 3 difficult.
    virtual int paperMode() = 0;
    virtual QString setText() = 0; // Combo1
    virtual QString vehicleClass() = 0; // Combo2
    virtual QString candidateName() = 0; // Form1.Text2
    virtual QString candidateId() = 0; // Form1.Text4
    virtual QString scoreText() = 0; // score of the last hand-in (jiaojuan's Tag), may be empty

    // The answer sheet DTK: the text of question number's cell, and making that cell the current
    // one (which shows the question).
    virtual QString sheetCellText(int number) = 0;
    virtual void showSheetQuestion(int number) = 0;

    // The paper export is running (Command5's Tag "1"): a second press clears it, and the export
    // stops before its next question.
    virtual bool paperExportRunning() = 0;
    virtual void setPaperExportRunning(bool running) = 0;
    // Command5's background (0xBBGGRR) and caption.
    virtual void setExportButtonColor(std::uint32_t bgr) = 0;
    virtual void setExportButtonCaption(const QString& caption) = 0;

    // Lets pending window events run (a second press arrives here).
    virtual void processEvents() = 0;
};

} // namespace wordexport
