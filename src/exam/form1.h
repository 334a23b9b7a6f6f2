#pragma once
// The main exam and practice window. It owns the current paper (oktk), the answer sheet (DTK)
// and the exam records (CKJL); the question bank lives in the range settings window.

#include "core/operatingmode.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QTextEdit;

namespace core {
class TextGrid;
}
namespace range {
class Form2;
}

namespace exam {

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(range::Form2& form2, QWidget* parent = nullptr);
    ~Form1() override;

    // The window's load: reads the bank into the range window's tables and the first paper, then
    // the range settings, numbers the sheet, builds the first paper, reads the records and applies
    // the operating mode. False when the bank could not be read (the user has been told).
    bool load();

    range::Form2& form2() const { return m_form2; }
    core::TextGrid* DTK() const { return m_dtk; }
    core::TextGrid* oktk() const { return m_oktk; }
    core::TextGrid* CKJL() const { return m_ckjl; }

    // Set by the sign-in before load(); the mode effects run at the end of the load.
    void setOperatingMode(core::OperatingMode mode) { m_mode = mode; }
    core::OperatingMode operatingMode() const { return m_mode; }
    // The records pop-up menu, enabled at sign-in.
    void enableRecordsPopup();
    // Candidate boxes: name, vehicle class, ID code.
    QLineEdit* text2() const { return m_text2; }
    QComboBox* combo2() const { return m_combo2; }
    QLineEdit* text4() const { return m_text4; }

    // Steps of the load filled in by the paper, display, records and mode procedures.
    void chooseSet(int index);
    void showQuestion();
    void paperModeClick(int mode);
    void loadRecords();
    void applyOperatingMode();

private:
    bool readBank();
    void setupSheet();

    range::Form2& m_form2;
    core::TextGrid* m_dtk;
    core::TextGrid* m_oktk;
    core::TextGrid* m_ckjl;
    QTextEdit* m_text3;
    QLabel* m_label1;
    QPushButton* m_jiaojuan;
    QComboBox* m_combo1;
    QLineEdit* m_text2;
    QComboBox* m_combo2;
    QLineEdit* m_text4;
    core::OperatingMode m_mode = core::OperatingMode::Study;
    bool m_popupEnabled = false;
    QString m_label1Tag;
    QString m_jiaojuanTag;
    double m_starttime = 0;
};

} // namespace exam
