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
#include "ui/windowkit.h"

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

struct SheetMove;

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
    // The answer sheet DTK, the paper table oktk and the exam records CKJL (docs/names.md lists
    // the window's own names).
    core::TextGrid* answerSheet() const { return m_answerSheet; }
    core::GridTable* paperTable() const { return &m_session->paper(); }
    core::TextGrid* recordsTable() const { return m_recordsTable; }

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
    bool recordsPopupEnabled() const { return m_recordsMenuEnabled; }
    QMenu* recordsPopup() const { return m_recordsMenu; }
    // Candidate boxes: name (Text2), vehicle class (Combo2), ID code (Text4).
    QLineEdit* candidateNameBox() const { return m_candidateName; }
    QComboBox* vehicleClassBox() const { return m_vehicleClass; }
    QLineEdit* candidateIdBox() const { return m_candidateId; }

    QComboBox* setList() const { return m_setList; } // Combo1
    QPushButton* exportButton() const { return m_exportButton; } // Command5
    QTextEdit* questionDisplay() const { return m_questionDisplay; } // Text3
    QTimer* clockTimer() const { return m_clockTimer; } // Timer1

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
    QString displayText() const { return m_displayText; } // Text3's, exactly as written, CR LF included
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
    // The paper export's flag (Command5's Tag): set while its questions are written, so that a
    // second press can stop it; exportRunning() also covers the answers and the dialogs.
    bool paperExportRunning() const { return m_paperExportRunning; }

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
    void moveSheet(const SheetMove& move);
    void sheetSteps();
    void onLeaveCell();
    void onEnterCell();
    void placePicture();
    void keepTextBesidePicture();
    void setDisplayText(const QString& text);
    void setDisplayColor(std::uint32_t color);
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

    QLabel* m_dateTimeLabel = nullptr;
    QLabel* m_questionCaption = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_referenceButton = nullptr;
    QGroupBox* m_leftPanel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_handInButton = nullptr;
    std::array<QPushButton*, 3> m_answerButtons{};
    QFrame* m_candidatePanel = nullptr;
    QLabel* m_idCaption = nullptr;
    QLineEdit* m_candidateId = nullptr;
    QLabel* m_nameCaption = nullptr;
    QLineEdit* m_candidateName = nullptr;
    QComboBox* m_vehicleClass = nullptr;
    QFrame* m_paperPanel = nullptr;
    QLabel* m_paperModeCaption = nullptr;
    QGroupBox* m_paperModeFrame = nullptr;
    QComboBox* m_setList = nullptr;
    std::array<QRadioButton*, 4> m_paperModeOptions{};
    QLabel* m_answerModeCaption = nullptr;
    QGroupBox* m_answerModeFrame = nullptr;
    std::array<QRadioButton*, 3> m_answerModeOptions{};
    QPushButton* m_rangeButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_recordsButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QScrollBar* m_browseSpeed = nullptr;
    QTextEdit* m_questionDisplay = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_sheetCaption = nullptr;
    core::TextGrid* m_answerSheet = nullptr;
    core::TextGrid* m_recordsTable = nullptr;
    SavedRecords m_savedRecords; // what of CKJL the records file holds
    QTimer* m_clockTimer = nullptr;
    QMenu* m_recordsMenu = nullptr;

    bool m_recordsMenuEnabled = false;
    QString m_displayText;
    bool m_paperExportRunning = false;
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
