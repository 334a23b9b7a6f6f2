#pragma once
// The question range settings window. It owns the question bank for the whole run: the category
// table tatil and the question table dctk are filled once at start-up and every other window reads
// questions, selection marks and difficult marks from them, whether this window is shown or not.
// It is created hidden and lives until the program stops.

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QWindow;

namespace core {
class TextGrid;
}

namespace range {

// The range settings file, relative to the application folder.
extern const QString kRangeSettingsPath;

class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    core::TextGrid* tatil() const { return m_tatil; }
    core::TextGrid* dctk() const { return m_dctk; }
    QLabel* label3() const { return m_label3; }

    // The selected count kept in Label3's Tag.
    int selectedCount() const;
    void setSelectedCount(int count);

    // Restores the marks from the range settings file and sets the selected count.
    void readsets();
    // Writes the range settings file from the tables. False (the user has been told) when the
    // file could not be written; the marks stay in the tables either way.
    bool writesets();
    void countcats();

    // Selection operations on the question table.
    struct Block {
        int first;
        int last;
    };
    Block selrange() const;
    void autocal();
    void toggleQuestion();
    void selectBlock();
    void excludeBlock();
    void toggleDifficult();
    void selectAll();
    void selectNone();
    void invertSelection();
    void keepMultipleChoice();
    void keepTrueFalse();

    // Category operations.
    void followCategory();
    void toggleCategory();
    void markcategory(int categoryRow, const QString& mark);
    void markgroup(const QString& mark);

    // Finds the next question below the current one holding the text of the search box.
    void search();

    // The window's buttons.
    void ok();
    void cancel();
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
    struct Twips {
        int left;
        int top;
        int width;
        int height;
    };
    void buildControls();
    void buildPopup();
    void connectEvents();
    void layoutControls();
    void place(QWidget* widget, const Twips& rect);
    void hideWindow();
    void showPopup();
    void onFocusWindowChanged(QWindow* window);
    void refreshCountCaption();
    void storeCount(long long count);

    core::TextGrid* m_tatil;
    core::TextGrid* m_dctk;
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_label3;
    QLineEdit* m_text1;
    QPushButton* m_command8;
    QWidget* m_picture1;
    QMenu* m_popup;
    QString m_label3Tag = QStringLiteral("0");

    Twips m_tatilRect{60, 360, 4335, 5295};
    Twips m_dctkRect{4920, 360, 5535, 4755};
    Twips m_label1Rect{60, 60, 4335, 255};
    Twips m_label2Rect{4980, 60, 5475, 255};
    Twips m_label3Rect{4920, 60, 1575, 255};
    Twips m_text1Rect{4920, 5160, 4155, 375};
    Twips m_command8Rect{9120, 5160, 1335, 375};
    Twips m_picture1Rect{1560, 5760, 6075, 495};

    QPointer<QWindow> m_lastProgramWindow;
    bool m_placed = false;
};

} // namespace range
