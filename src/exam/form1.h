#pragma once
// The main exam and practice window. It owns the current paper (oktk), the answer sheet (DTK)
// and the exam records (CKJL); the question bank lives in the range settings window.
//
// Places and sizes are kept in twips, as the window was designed, and turned into pixels only
// when a control is placed; the layout that follows every resize works in those twips.

#include "core/operatingmode.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTextEdit;
class QTimer;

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
    bool recordsPopupEnabled() const { return m_popupEnabled; }
    QMenu* recordsPopup() const { return m_popup; }
    // Candidate boxes: name, vehicle class, ID code.
    QLineEdit* text2() const { return m_text2; }
    QComboBox* combo2() const { return m_combo2; }
    QLineEdit* text4() const { return m_text4; }

    QComboBox* combo1() const { return m_combo1; }
    QPushButton* command5() const { return m_command5; }
    QTextEdit* text3() const { return m_text3; }
    QTimer* timer1() const { return m_timer1; }

    // Load steps, paper steps and the procedures the window's events run.
    void chooseSet(int index); // chooses Combo1's entry from code, which runs the set choice
    void setChoice(); // the set choice for Combo1's chosen entry
    void showQuestion();
    void showexplain();
    void paperModeClick(int mode);
    int paperMode() const; // index of the selected Option1, 0 when none
    void loadRecords();
    void applyOperatingMode();

    void previous();
    void next();
    void answer(int button);
    void chooseAnswerMode(int index);
    void tick(); // Timer1
    void handIn();
    void toggleRecordsView();
    void exportRecords();
    void deleteAllRecords();
    void deleteCurrentRecord();
    void askExit();
    void layoutWindow();

    // The free texts the window keeps between events.
    QString text3Text() const { return m_text3Text; } // exactly as written, CR LF included
    QString answeredCount() const { return m_label1Tag; } // Label1's Tag
    QString elapsedText() const { return m_label2Tag; } // Label2's Tag
    QString scoreText() const { return m_jiaojuanTag; } // jiaojuan's Tag
    void setScoreText(const QString& text) { m_jiaojuanTag = text; }
    QString answerModeTag() const { return m_frame3Tag; } // Frame3's Tag
    int answerMode() const; // 0 study, 1 browse, 2 exam
    double starttime() const { return m_starttime; }
    double browsetime() const { return m_browsetime; }
    // Export flag of the paper export (Command5's Tag).
    QString command5Tag() const { return m_command5Tag; }
    void setCommand5Tag(const QString& tag) { m_command5Tag = tag; }

    // Place and size of a control in twips, as the layout last set them (relative to its frame).
    QRectF twipsGeometry(const QWidget* control) const;

    // What the confirmed exit question does; by default the process ends at once.
    void setExitHandler(std::function<void()> handler) { m_exitHandler = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void connectControls();
    bool readBank();
    void setupSheet();
    void place(QWidget* control, float left, float top, float width, float height);
    void setTop(QWidget* control, float top);
    void setHeight(QWidget* control, float height);
    void setLeft(QWidget* control, float left);
    void setWidth(QWidget* control, float width);
    float left(const QWidget* control) const;
    float top(const QWidget* control) const;
    float width(const QWidget* control) const;
    float height(const QWidget* control) const;
    void layoutLeftPanel();
    void sizeSheetCells();

    bool handleShortcut(QChar ch);
    bool textEntryHasFocus() const;
    void openHelp(const QString& relative);
    void showRangeWindow();

    void resetPaperState();
    void sheetSteps();
    void onLeaveCell();
    void onEnterCell();
    void placePicture();
    void setText3(const QString& text);
    void setText3Color(std::uint32_t color);
    void setLabelColor(QLabel* label, std::uint32_t color);
    void setButtonColor(QPushButton* button, std::uint32_t color);
    int questionCount() const; // N
    int currentQuestion() const; // DTK's Tag
    QString correctAnswerOf(int question) const;
    void startClockIfStopped();
    void runHandIn();
    void saveRecordsReporting();
    void showRecordsPopup();

    range::Form2& m_form2;
    core::OperatingMode m_mode = core::OperatingMode::Study;

    QLabel* m_label11 = nullptr;
    QLabel* m_label5 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command4 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QPushButton* m_key0 = nullptr;
    QPushButton* m_key1 = nullptr;
    QPushButton* m_jiaojuan = nullptr;
    std::array<QPushButton*, 3> m_da{};
    QFrame* m_frame5 = nullptr;
    QLabel* m_label10 = nullptr;
    QLineEdit* m_text4 = nullptr;
    QLabel* m_label6 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QComboBox* m_combo2 = nullptr;
    QFrame* m_frame1 = nullptr;
    QLabel* m_label3 = nullptr;
    QGroupBox* m_frame4 = nullptr;
    QComboBox* m_combo1 = nullptr;
    std::array<QRadioButton*, 4> m_option1{};
    QLabel* m_label7 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    std::array<QRadioButton*, 3> m_opt{};
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command5 = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command6 = nullptr;
    QScrollBar* m_vscroll1 = nullptr;
    QTextEdit* m_text3 = nullptr;
    QLabel* m_pic2 = nullptr;
    QLabel* m_label4 = nullptr;
    core::TextGrid* m_dtk = nullptr;
    core::TextGrid* m_ckjl = nullptr;
    core::TextGrid* m_oktk = nullptr;
    QTimer* m_timer1 = nullptr;
    QMenu* m_popup = nullptr;

    QHash<const QWidget*, QRectF> m_geometry; // twips
    bool m_popupEnabled = false;
    QString m_text3Text;
    QString m_label1Tag;
    QString m_label2Tag;
    QString m_jiaojuanTag;
    QString m_frame3Tag;
    QString m_command5Tag;
    double m_starttime = 0;
    double m_browsetime = 0;
    bool m_handInBusy = false;
    // While the hand-in sweeps the sheet, a new paper asked for (set list, paper mode, range OK)
    // waits here and is built once the handed-in paper has been scored and recorded.
    bool m_sweeping = false;
    std::function<void()> m_afterSweep;
    // The key press being handled, so its passage up the parent chain is not handled again.
    const QEvent* m_keyEvent = nullptr;
    QPointer<QObject> m_keyTarget;
    int m_keyCode = 0;
    quint64 m_keyTime = 0;
    std::function<void()> m_exitHandler;
};

} // namespace exam
