#include "form1.h"

#include "core/platform.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "core/textgrid.h"
#include "range/form2.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace exam {

Form1::Form1(range::Form2& form2, QWidget* parent)
    : QWidget(parent)
    , m_form2(form2)
    , m_dtk(new core::TextGrid(this))
    , m_oktk(new core::TextGrid(this))
    , m_ckjl(new core::TextGrid(this))
    , m_text3(new QTextEdit(this))
    , m_label1(new QLabel(this))
    , m_jiaojuan(new QPushButton(QStringLiteral("&E交卷"), this))
    , m_combo1(new QComboBox(this))
    , m_text2(new QLineEdit(QStringLiteral("Ruvelo"), this))
    , m_combo2(new QComboBox(this))
    , m_text4(new QLineEdit(QStringLiteral("123456789012345678"), this))
{
    m_combo2->setEditable(true);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane考试系统"));
    m_dtk->setObjectName(QStringLiteral("DTK"));
    m_oktk->setObjectName(QStringLiteral("oktk"));
    m_ckjl->setObjectName(QStringLiteral("CKJL"));
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_jiaojuan->setObjectName(QStringLiteral("jiaojuan"));
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_text3->setReadOnly(true);
    m_oktk->hide();
    m_ckjl->hide();
    m_jiaojuan->setEnabled(false);

    core::setupOktk(*m_oktk);
    core::setupDtk(*m_dtk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addWidget(m_text3, 1);
    layout->addWidget(m_dtk, 1);
    layout->addWidget(m_jiaojuan);
    layout->addWidget(m_combo1);
    resize(754, 552);
}

Form1::~Form1() = default;

bool Form1::load()
{
    if (!readBank())
        return false;
    m_form2.readsets();
    setupSheet();
    m_jiaojuanTag.clear();
    chooseSet(0);
    m_label1Tag = QStringLiteral("0");
    m_starttime = 0;
    showQuestion();
    m_form2.countcats();
    paperModeClick(0);
    loadRecords();
    applyOperatingMode();
    return true;
}

bool Form1::readBank()
{
    const QString path = platform::appPath(core::kBankPath);
    const core::ReadResult file = core::readWholeFile(path);
    if (!file.ok) {
        platform::message(this, QStringLiteral("无法读取题库文件：\n%1\n\n原因：%2\n\n程序将退出。").arg(path, file.error),
                          QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    const core::BankFill fill = core::fillBank(core::decodeText(file.bytes), *m_form2.tatil(), *m_form2.dctk(), *m_oktk);
    if (fill.tooMany || fill.partialDropped || fill.categoriesShort) {
        QStringList notes;
        if (fill.categoriesShort)
            notes << QStringLiteral("题库文件的分类记录不完整。");
        if (fill.tooMany)
            notes << QStringLiteral("题库文件中的题目多于%1道，只读入了前%1道。").arg(core::kQuestionCount);
        if (fill.partialDropped)
            notes << QStringLiteral("题库文件的最后一条记录不完整，已略去。");
        platform::message(this, QStringLiteral("题库文件：%1\n\n").arg(path) + notes.join(u'\n'), QMessageBox::Ok,
                          QMessageBox::Warning);
    }
    return true;
}

void Form1::setupSheet()
{
    m_dtk->setRows(11);
    m_dtk->setRowHeight(0, 0);
    core::numbersheet(*m_dtk, *m_oktk);
    m_dtk->setRow(1);
    m_dtk->setCol(0);
}

void Form1::enableRecordsPopup()
{
    m_popupEnabled = true;
}

void Form1::chooseSet(int index)
{
    Q_UNUSED(index);
}

void Form1::showQuestion()
{
}

void Form1::paperModeClick(int mode)
{
    Q_UNUSED(mode);
}

void Form1::loadRecords()
{
}

void Form1::applyOperatingMode()
{
}

} // namespace exam
