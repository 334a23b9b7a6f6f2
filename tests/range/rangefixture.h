#pragma once
// A range settings window filled with the generated bank, inside a temporary application folder.

#include "appfolder.h"
#include "bankgen.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textgrid.h"
#include "range/form2.h"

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
        form = std::make_unique<range::Form2>();
        fill(*form);
    }
    void TearDown() override
    {
        form.reset();
        AppFolderTest::TearDown();
    }

    // The start-up steps that touch the window: bank, counts, range settings.
    void fill(range::Form2& f)
    {
        core::TextGrid oktk;
        core::setupOktk(oktk);
        core::fillBank(core::decodeText(testsupport::generateBank()), *f.tatil(), *f.dctk(), oktk);
        f.countcats();
        f.readsets();
    }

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
        for (int r = 1; r < form->dctk()->rows(); ++r)
            n += mark(r) == core::kSelectMark;
        return n;
    }
    QString caption() const { return form->label3()->text(); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QString::fromLatin1(name)); }

    std::unique_ptr<range::Form2> form;
};

} // namespace rangetest
