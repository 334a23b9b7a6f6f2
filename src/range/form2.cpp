#include "form2.h"

#include "core/numbers.h"
#include "core/questiontables.h"
#include "core/textgrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace range {

Form2::Form2(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tatil(new core::TextGrid(this))
    , m_dctk(new core::TextGrid(this))
    , m_label3(new QLabel(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("题库设置"));
    m_tatil->setObjectName(QStringLiteral("tatil"));
    m_dctk->setObjectName(QStringLiteral("dctk"));
    m_label3->setObjectName(QStringLiteral("Label3"));

    core::setupTatil(*m_tatil);
    core::setupDctk(*m_dctk);
    for (int c : {core::CNumber, core::CCount, core::CBackup})
        m_tatil->setColWidth(c, 0);
    m_dctk->setColWidth(core::QBackup, 0);

    auto* layout = new QVBoxLayout(this);
    auto* tables = new QHBoxLayout;
    tables->addWidget(m_tatil, 1);
    tables->addWidget(m_dctk, 3);
    layout->addLayout(tables, 1);
    layout->addWidget(m_label3);
    resize(1000, 640);
}

Form2::~Form2() = default;

int Form2::selectedCount() const
{
    return int(core::leadingNumber(m_label3Tag));
}

void Form2::setSelectedCount(int count)
{
    m_label3Tag = core::numberText(static_cast<long long>(count));
    m_label3->setText(QStringLiteral("选中题数:") + m_label3Tag);
}

void Form2::readsets()
{
    // Without a settings file every question is selected.
    for (int r = 1; r < m_dctk->rows(); ++r)
        m_dctk->setTextMatrix(r, core::QSelect, core::kSelectMark);
    setSelectedCount(m_dctk->rows() - 1);
}

void Form2::countcats()
{
    core::countcats(*m_tatil, *m_dctk);
}

} // namespace range
