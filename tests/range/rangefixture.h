/*
 * Before each test, the fixture builds a question bank from generated text and a range window on
 * it, inside the temporary application folder the base fixture sets up. load runs the start-up
 * order: fill the bank, count the categories, then read the stored range settings into the window.
 * reopen repeats that order, so a test can write a settings file's bytes and see how a fresh start
 * reads them. The other helpers read the settings file's raw bytes and the grid cells by row.
 */
#pragma once
// A range settings window filled with the generated bank, inside a temporary application folder.

#include "appfolder.h"
#include "bankgen.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "ui/textgrid.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace rangetest {

class RangeTest : public testsupport::AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        reopen();
    }
    void TearDown() override
    {
        // The window is released before the bank it was built on, and both are released before the
        // base fixture tears down the folder.
        form.reset();
        bank.reset();
        AppFolderTest::TearDown();
    }

    // A bank and its range window as a start of the program leaves them: the bank read, the
    // categories counted, the range settings read.
    struct Loaded {
        std::unique_ptr<core::QuestionBank> bank;
        std::unique_ptr<range::RangeWindow> window;
    };
    static Loaded load()
    {
        Loaded l;
        l.bank = std::make_unique<core::QuestionBank>();
        l.window = std::make_unique<range::RangeWindow>(*l.bank);
        l.bank->fill(core::decodeText(testsupport::generateBank()));
        l.bank->countcats();
        // readsets runs last, after countcats, so category counts already exist when the stored
        // marks are applied.
        range::readsets(*l.bank, l.window.get());
        return l;
    }
    void reopen()
    {
        // The old window is dropped before the new load, and the new bank and window then replace
        // the old pair together.
        form.reset();
        Loaded l = load();
        bank = std::move(l.bank);
        form = std::move(l.window);
    }
    // Only the ok flag is kept; a test that needs the warning or error calls the range functions
    // directly.
    bool writesets() const { return form->storeSettings().ok; }

    QString settingsPath() const { return docdata(QStringLiteral("Tolvane考试范围设置.dat")); }
    void writeSettings(const QByteArray& bytes) const
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readSettings() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString mark(int row) const { return form->dctk()->textMatrix(row, core::QSelect); }
    QString difficult(int row) const { return form->dctk()->textMatrix(row, core::QDifficult); }
    QString categoryMark(int row) const { return form->tatil()->textMatrix(row, core::CSelect); }
    int countMarks() const
    {
        int n = 0;
        // Rows start at 1, and a row counts only when its mark equals kSelectMark exactly.
        for (int r = 1; r < form->dctk()->rows(); ++r)
            n += mark(r) == core::kSelectMark;
        return n;
    }
    QString caption() const { return form->label3()->text(); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QString::fromLatin1(name)); }

    std::unique_ptr<core::QuestionBank> bank;
    std::unique_ptr<range::RangeWindow> form;
};

} // namespace rangetest
