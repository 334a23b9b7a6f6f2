#pragma once
// The main window on a generated bank (every question selected, 1,102 of them), loaded the way
// the sign-in loads it, with its timer stopped so tests tick the clock themselves.
//
// Generated question i: true/false when i % 3 == 0 (answer A for odd i, B for even), otherwise
// multiple choice with answer "A" + i % 3; an explanation when i % 3 == 1; a picture when
// i % 10 == 0. The sequential paper's set 1 is questions 1 to 100 in order.

#include "appfolder.h"

#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "range/rangeoperations.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace testsupport {

class Form1Test : public AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(9, 0, 0)));
    }
    void TearDown() override
    {
        form1.reset();
        form2.reset();
        bank.reset();
        AppFolderTest::TearDown();
    }

    // Builds and loads the window in the given operating mode.
    void open(core::OperatingMode mode = core::OperatingMode::Study)
    {
        bank = std::make_unique<core::QuestionBank>();
        form2 = std::make_unique<range::RangeWindow>(*bank);
        form1 = std::make_unique<exam::MainWindow>(*bank);
        form1->setExitHandler([this] { ++exits; });
        form1->setOperatingMode(mode);
        // As the start-up does it: the bank, the range settings, the window's load, the wiring.
        ASSERT_TRUE(core::loadQuestionBank(*bank, form1->paperTable()).ok);
        range::readsets(*bank, form1.get());
        form1->load();
        QObject::connect(form1.get(), &exam::MainWindow::rangeWindowRequested, form2.get(), [this] { form2->show(); });
        QObject::connect(form2.get(), &range::RangeWindow::paperRebuildRequested, form1.get(), &exam::MainWindow::rebuildPaper);
        QObject::connect(form2.get(), &range::RangeWindow::windowHidden, form1.get(), &exam::MainWindow::rangeWindowHidden);
        form1->clockTimer()->stop();
        form1->enableRecordsPopup();
        platform::testing::clearShownMessages();
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        T* w = form1->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
    QRadioButton* option(const QString& name) const { return child<QRadioButton>(name); }

    // Only the first n questions stay selected; then the sequential paper's set 1 is exactly them.
    void selectFirst(int n)
    {
        core::GridTable& dctk = bank->dctk();
        for (int r = 1; r < dctk.rows(); ++r)
            dctk.setTextMatrix(r, core::QSelect, r <= n ? core::kSelectMark : QString());
        bank->setSelectedCount(n);
        sequentialPaper();
    }
    void sequentialPaper()
    {
        if (option(QStringLiteral("Option1(2)"))->isChecked())
            form1->paperModeClick(2);
        else
            option(QStringLiteral("Option1(2)"))->click();
    }

    core::TextGrid& sheet() const { return *form1->answerSheet(); }
    QString cell(int row, int col) const { return sheet().textMatrix(row, col); }
    void moveTo(int row, int col)
    {
        sheet().setRow(row);
        sheet().setCol(col);
    }
    static QString answerOf(int i) { return generatedAnswer(i); }
    static QString wrongOf(int i) { return generatedAnswer(i) == QStringLiteral("A") ? QStringLiteral("B") : QStringLiteral("A"); }
    static int buttonOf(const QString& letter) { return letter.at(0).unicode() - 'A'; }

    void advance(double seconds) { platform::testing::advanceFakeClock(seconds); }
    int messagesWith(const QString& text) const
    {
        int n = 0;
        for (const auto& m : platform::testing::shownMessages())
            n += m.text == text ? 1 : 0;
        return n;
    }

    std::unique_ptr<core::QuestionBank> bank;
    std::unique_ptr<range::RangeWindow> form2;
    std::unique_ptr<exam::MainWindow> form1;
    int exits = 0;
};

} // namespace testsupport
