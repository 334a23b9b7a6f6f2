#pragma once
// The question range settings window. It owns the question bank for the whole run: the category
// table tatil and the question table dctk are filled once at start-up and every other window reads
// questions, selection marks and difficult marks from them, whether this window is shown or not.
// It is created hidden and lives until the program stops.

#include <QWidget>

class QLabel;

namespace core {
class TextGrid;
}

namespace range {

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
    void countcats();

signals:
    // OK asks the main window to rebuild the paper in its current paper mode (before the
    // settings file is written).
    void paperRebuildRequested();
    // The window hid itself (OK, Cancel or its close box).
    void windowHidden();

private:
    core::TextGrid* m_tatil;
    core::TextGrid* m_dctk;
    QLabel* m_label3;
    QString m_label3Tag;
};

} // namespace range
