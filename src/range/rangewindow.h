#pragma once
// The question range settings window (RangeWindow): the category table tatil and the question table dctk
// shown over the question bank, the selection and search controls, OK and Cancel. The operations
// themselves are in rangeoperations.h; the window passes them its tables' current rows and blocks.
// It is created hidden and lives until the program stops.

#include "rangesettings.h"

#include "ui/windowkit.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QWindow;

namespace core {
class QuestionBank;
class TextGrid;
}

namespace range {

// readsets: the range settings file into the bank at start-up; a file that cannot be read is told
// to the user over parent (every question is selected then).
void readsets(core::QuestionBank& bank, QWidget* parent);

class RangeWindow : public QWidget {
    Q_OBJECT
public:
    explicit RangeWindow(core::QuestionBank& bank, QWidget* parent = nullptr);
    ~RangeWindow() override;

    core::QuestionBank& bank() const { return m_bank; }
    core::TextGrid* tatil() const { return m_tatil; }
    core::TextGrid* dctk() const { return m_dctk; }
    QLabel* label3() const { return m_label3; }

    // The selected count kept in Label3's Tag.
    int selectedCount() const;
    QString label3Tag() const;

    // What the window's controls and menu run.
    void toggleQuestion();
    void selectBlock();
    void excludeBlock();
    void toggleDifficult();
    void selectAll();
    void selectNone();
    void invertSelection();
    void keepMultipleChoice();
    void keepTrueFalse();

    void followCategory();
    void toggleCategory();

    // Finds the next question below the current one holding the text of the search box.
    void search();

    // The window's buttons.
    void ok();
    void cancel();
    // writesets, and the user told of a failure, or once a run of settings kept for this run only.
    RangeSave storeSettings();
    // Copies the marks into the backup columns (done whenever the window becomes active).
    void backupMarks();

    // Outer size of the window in twips, the measure the layout works in.
    QSize outerSizeTwips() const;

signals:
    // OK asks the main window to rebuild the paper in its current paper mode (before the
    // settings file is written).
    void paperRebuildRequested();
    // The window hid itself (OK, Cancel or its close box).
    void windowHidden();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildPopup();
    void connectEvents();
    void layoutControls();
    void hideWindow();
    void showPopup(const QPoint& where);
    void onFocusWindowChanged(QWindow* window);
    void refreshCountCaption();

    core::TextGrid* m_tatil;
    core::TextGrid* m_dctk;
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_label3;
    QLineEdit* m_text1;
    QPushButton* m_command8;
    QWidget* m_picture1;
    QMenu* m_popup;

    core::QuestionBank& m_bank;
    core::TwipsLayout m_layout;
    core::TwipsRect m_tatilRect{60, 360, 4335, 5295};
    core::TwipsRect m_dctkRect{4920, 360, 5535, 4755};
    core::TwipsRect m_label1Rect{60, 60, 4335, 255};
    core::TwipsRect m_label2Rect{4980, 60, 5475, 255};
    core::TwipsRect m_label3Rect{4920, 60, 1575, 255};
    core::TwipsRect m_text1Rect{4920, 5160, 4155, 375};
    core::TwipsRect m_command8Rect{9120, 5160, 1335, 375};
    core::TwipsRect m_picture1Rect{1560, 5760, 6075, 495};

    QPointer<QWindow> m_lastProgramWindow;
    bool m_placed = false;
    bool m_toldKeptForRun = false; // the settings could not be stored without the code: said once a run
};

} // namespace range
