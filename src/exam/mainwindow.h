#pragma once
// The main exam and practice window (Form1): the view of an exam session. Its handlers read a
// control, run the session's step and repaint; the session holds the paper (oktk), the cells of
// the answer sheet (DTK), the modes, the answered count and the clock. The window owns the exam
// records (CKJL) and reads the question bank it is given.
//
// Places and sizes are kept in twips, as the window was designed, and turned into pixels only
// when a control is placed; the layout that follows every resize works in those twips.

#include "examsession.h"

#include "core/operatingmode.h"
#include "core/windowkit.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

namespace wordexport {
class WordExport;
}
namespace core {
class GridTable;
class QuestionBank;
class TextGrid;
}

namespace room {
class Station;
}

namespace exam {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(core::QuestionBank& bank, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's load, once the bank (with the first 100 questions in the paper table) and the
    // range settings have been read: numbers the sheet, builds the first paper, counts the
    // categories, reads the records, applies the operating mode and starts the timer.
    void load();

    ExamSession& session() const { return *m_session; }
    core::QuestionBank& bank() const { return m_bank; }
    core::TextGrid* DTK() const { return m_dtk; }
    core::GridTable* oktk() const { return &m_session->paper(); }
    core::TextGrid* CKJL() const { return m_ckjl; }

    // The sign-in hands the candidate over: the boxes given a value take it, the others stay.
    void setCandidate(const std::optional<QString>& name, const std::optional<QString>& vehicleClass,
                      const std::optional<QString>& idCode);
    // The range settings window's OK: the paper again in the current paper mode.
    void rebuildPaper();
    // The range settings window was hidden: its button goes back to its resting colour.
    void rangeWindowHidden();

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

    // The texts the window shows between events.
    QString text3Text() const { return m_text3Text; } // exactly as written, CR LF included
    QString answeredCount() const { return m_session->answeredCountTag(); } // Label1's Tag
    QString elapsedText() const { return m_session->elapsedText(); } // Label2's Tag
    QString scoreText() const { return m_session->scoreText(); } // jiaojuan's Tag
    void setScoreText(const QString& text) { m_session->setScoreText(text); }
    QString answerModeTag() const { return m_session->answerModeTag(); } // Frame3's Tag
    int answerMode() const { return int(m_session->answerMode()); } // 0 study, 1 browse, 2 exam
    double starttime() const { return m_session->starttime(); }
    double browsetime() const { return m_session->browsetime(); }
    // Command5 and the key O: the Word export of the paper, and a second press cancels it.
    void exportPaper();
    bool exportRunning() const;
    // Export flag of the paper export (Command5's Tag).
    QString command5Tag() const { return m_command5Tag; }
    void setCommand5Tag(const QString& tag) { m_command5Tag = tag; }

    // Place and size of a control in twips, as the layout last set them (relative to its frame).
    QRectF twipsGeometry(const QWidget* control) const { return m_layout.rectF(control); }

    // What the confirmed exit question does besides exitConfirmed.
    void setExitHandler(std::function<void()> handler) { connect(this, &MainWindow::exitConfirmed, this, std::move(handler)); }

signals:
    // The exit question was confirmed: the start-up stops the whole program.
    void exitConfirmed();
    // 出题范围: the range settings window is to be shown.
    void rangeWindowRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void connectControls();
    void setupSheet();
    void place(QWidget* control, float left, float top, float width, float height)
    {
        m_layout.place(control, left, top, width, height);
    }
    void setTop(QWidget* control, float top) { m_layout.setTop(control, top); }
    void setHeight(QWidget* control, float height) { m_layout.setHeight(control, height); }
    void setLeft(QWidget* control, float left) { m_layout.setLeft(control, left); }
    void setWidth(QWidget* control, float width) { m_layout.setWidth(control, width); }
    float left(const QWidget* control) const { return float(m_layout.rect(control).left); }
    float top(const QWidget* control) const { return float(m_layout.rect(control).top); }
    float width(const QWidget* control) const { return float(m_layout.rect(control).width); }
    float height(const QWidget* control) const { return float(m_layout.rect(control).height); }
    void layoutLeftPanel();
    void applyMinimumSize();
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
    void keepTextBesidePicture();
    void setText3(const QString& text);
    void setText3Color(std::uint32_t color);
    void setLabelColor(QLabel* label, std::uint32_t color);
    void setButtonColor(QPushButton* button, std::uint32_t color);
    int questionCount() const { return m_session->questionCount(); } // N
    int currentQuestion() const; // DTK's Tag
    void startClockIfStopped();
    void runHandIn();
    void saveRecordsReporting();
    void showRecordsPopup(const QPoint& where);

    core::QuestionBank& m_bank;
    ExamSession* m_session;
    core::TwipsLayout m_layout;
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
    SavedRecords m_savedRecords; // what of CKJL the records file holds
    QTimer* m_timer1 = nullptr;
    QMenu* m_popup = nullptr;

    bool m_popupEnabled = false;
    QString m_text3Text;
    QString m_command5Tag = QStringLiteral("0");
    class PaperExportHost;
    void setupExport();
    std::unique_ptr<PaperExportHost> m_exportHost;
    std::unique_ptr<wordexport::WordExport> m_export;
    std::unique_ptr<room::Station> m_room; // this station's part in an exam room, if any
    bool m_handInBusy = false;
    // While the hand-in sweeps the sheet, a new paper asked for (set list, paper mode, range OK)
    // waits here and is built once the handed-in paper has been scored and recorded.
    bool m_sweeping = false;
    std::vector<std::function<void()>> m_afterSweep;
    // A key press asked about and not yet delivered: the one delivery of it that may act.
    bool m_keyPending = false;
};

} // namespace exam
