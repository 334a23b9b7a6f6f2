#include "rangewindow.h"

#include "rangeoperations.h"
#include "rangesettings.h"

#include "core/numbers.h"
#include "ui/dialogs.h"
#include "core/questionbank.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "ui/questionviews.h"
#include "core/units.h"
#include "ui/windowkit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace range {

namespace {

// Where the window system reports no frame (no window manager), the layout still reckons with the
// borders and title bar of an ordinary sizable window, so the margins come out as designed.
constexpr int kNominalFrameWidth = 120;
constexpr int kNominalFrameHeight = 450;

const QString kCountPrefix = QStringLiteral("选中题数:");
const QString kFindCaption = QStringLiteral("查 找");
const QString kFindNextCaption = QStringLiteral("继续查找");

} // namespace

using core::paintBackground;

RangeWindow::RangeWindow(core::QuestionBank& bank, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tatil(new core::TextGrid(this))
    , m_dctk(new core::TextGrid(this))
    , m_label1(new QLabel(QStringLiteral("题目设置"), this))
    , m_label2(new QLabel(QStringLiteral("逐项设置"), this))
    , m_label3(new QLabel(kCountPrefix + QStringLiteral("1102"), this))
    , m_text1(new QLineEdit(this))
    , m_command8(new QPushButton(kFindCaption, this))
    , m_picture1(new QWidget(this))
    , m_popup(new QMenu(this))
    , m_bank(bank)
{
    m_tatil->setTable(&bank.tatil());
    m_dctk->setTable(&bank.dctk());
    buildControls();
    buildPopup();
    connectEvents();
    resize(core::twipsToPixels(10515), core::twipsToPixels(6330));
    layoutControls();
}

RangeWindow::~RangeWindow() = default;

void RangeWindow::buildControls()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("出题范围设置"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(core::vbFont(QStringLiteral("宋体"), 9));
    paintBackground(this, core::color::kLightYellow);

    m_tatil->setObjectName(QStringLiteral("tatil"));
    m_dctk->setObjectName(QStringLiteral("dctk"));
    // Screen readers name the two tables by what they hold.
    m_tatil->setAccessibleName(QStringLiteral("题库分类"));
    m_dctk->setAccessibleName(QStringLiteral("题库题目"));
    core::setupTatilView(*m_tatil);
    core::setupDctkView(*m_dctk);
    for (int c : {core::CNumber, core::CCount, core::CBackup})
        m_tatil->setColWidth(c, 0);
    m_dctk->setColWidth(core::QBackup, 0);
    m_tatil->setToolTip(QStringLiteral("双击左键进行选择或排除"));
    m_dctk->setToolTip(QStringLiteral("双击左键进行选择或排除,右键调菜单"));

    const QFont labelFont = core::vbFont(QStringLiteral("宋体"), 10.5);
    for (auto [label, name] : {std::pair{m_label1, "Label1"}, std::pair{m_label2, "Label2"}, std::pair{m_label3, "Label3"}}) {
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(labelFont);
        paintBackground(label, core::color::kLightYellow);
    }
    m_label3->setFont(core::vbFont(QStringLiteral("宋体"), 10.5, true));
    m_label3->raise(); // it lies over the left end of Label2

    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setFont(core::vbFont(QStringLiteral("宋体"), 12));
    m_text1->setToolTip(QStringLiteral("在此输入要查找的字符串"));
    m_text1->setAccessibleName(QStringLiteral("查找内容"));
    paintBackground(m_text1, core::color::kLightGreen, QPalette::Base);

    m_command8->setObjectName(QStringLiteral("Command8"));
    m_command8->setFont(core::vbFont(QStringLiteral("宋体"), 10.5, true));
    m_command8->setToolTip(QStringLiteral("查找下一个含有指定字符串的题目"));
    paintBackground(m_command8, core::color::kLightGreen, QPalette::Button);

    m_picture1->setObjectName(QStringLiteral("Picture1"));
    paintBackground(m_picture1, core::color::kLightYellow);
    struct ButtonDef {
        const char* name;
        const char* caption;
        int left;
        const char* tip;
    };
    const ButtonDef buttons[] = {
        {"Command3", "&A全　选", 120, nullptr},
        {"Command4", "&N全不选", 960, nullptr},
        {"Command5", "&B反　选", 1800, nullptr},
        {"Command6", "&S选择题", 2640, "只保留已选题中的选择题"},
        {"Command7", "&K判断题", 3480, "只保留已选题中的判断题"},
        {"Command2", "&C取　消", 4320, nullptr},
        {"Command1", "&Y确　定", 5160, nullptr},
    };
    for (const ButtonDef& def : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(def.caption), m_picture1);
        b->setObjectName(QString::fromLatin1(def.name));
        if (def.tip)
            b->setToolTip(QString::fromUtf8(def.tip));
        b->setAutoDefault(false);
        // The captions are as wide as the designed buttons: only a slim frame fits around them.
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
        m_layout.place(b, def.left, 60, 800, 375);
    }
}

void RangeWindow::buildPopup()
{
    m_popup->setObjectName(QStringLiteral("mnu_popup"));
    m_popup->setTitle(QStringLiteral("弹出菜单"));
    auto add = [this](const char* name, const char* caption, void (RangeWindow::*op)()) {
        QAction* a = m_popup->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, op);
    };
    add("mnu_ND", "难点题", &RangeWindow::toggleDifficult);
    add("mnu_SelectY", "选中", &RangeWindow::selectBlock);
    add("mnu_SelectN", "排除", &RangeWindow::excludeBlock);
    m_popup->addSeparator()->setObjectName(QStringLiteral("mnu_01"));
    add("mnu_SelectAll", "全选", &RangeWindow::selectAll);
    add("mnu_SelectNone", "全不选", &RangeWindow::selectNone);
    add("mnu_BackSelect", "返选", &RangeWindow::invertSelection);
    add("mnu_SelectXZ", "只选选择题", &RangeWindow::keepMultipleChoice);
    add("mnu_SelectPD", "只选判断题", &RangeWindow::keepTrueFalse);
}

void RangeWindow::connectEvents()
{
    connect(&m_bank, &core::QuestionBank::selectedCountChanged, this, &RangeWindow::refreshCountCaption);
    // Only the current cell is painted yellow; the cell being left goes back to the window colour.
    for (core::TextGrid* grid : {m_tatil, m_dctk}) {
        connect(grid, &core::TextGrid::enterCell, grid, [grid] { grid->setCellBackColor(core::color::kYellow); });
        connect(grid, &core::TextGrid::leaveCell, grid, [grid] { grid->setCellBackColor(core::kSysWindowBackground); });
    }
    connect(m_dctk, &core::TextGrid::dblClick, this, &RangeWindow::toggleQuestion);
    connect(m_dctk, &core::TextGrid::keyPress, this, [this](QChar) { toggleQuestion(); });
    connect(m_dctk, &core::TextGrid::mouseUp, this, [this](int button) {
        if (button == 2)
            showPopup(QCursor::pos());
    });
    // The Menu key and Shift+F10 open the same menu at the current question.
    connect(m_dctk, &core::TextGrid::menuKeyPressed, this, [this] { showPopup(m_dctk->currentCellGlobalPos()); });
    connect(m_tatil, &core::TextGrid::rowColChange, this, &RangeWindow::followCategory);
    connect(m_tatil, &core::TextGrid::dblClick, this, &RangeWindow::toggleCategory);
    connect(m_tatil, &core::TextGrid::keyPress, this, [this](QChar) { toggleCategory(); });

    connect(m_text1, &QLineEdit::textChanged, this, [this] { m_command8->setText(kFindCaption); });
    connect(m_command8, &QPushButton::clicked, this, &RangeWindow::search);

    auto button = [this](const char* name) { return m_picture1->findChild<QPushButton*>(QString::fromLatin1(name)); };
    connect(button("Command3"), &QPushButton::clicked, this, &RangeWindow::selectAll);
    connect(button("Command4"), &QPushButton::clicked, this, &RangeWindow::selectNone);
    connect(button("Command5"), &QPushButton::clicked, this, &RangeWindow::invertSelection);
    connect(button("Command6"), &QPushButton::clicked, this, &RangeWindow::keepMultipleChoice);
    connect(button("Command7"), &QPushButton::clicked, this, &RangeWindow::keepTrueFalse);
    connect(button("Command2"), &QPushButton::clicked, this, &RangeWindow::cancel);
    connect(button("Command1"), &QPushButton::clicked, this, &RangeWindow::ok);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &RangeWindow::onFocusWindowChanged);
}

// ---- selected count ------------------------------------------------------------------------

int RangeWindow::selectedCount() const
{
    return m_bank.selectedCount();
}

QString RangeWindow::label3Tag() const
{
    return m_bank.selectedCountTag();
}

void RangeWindow::refreshCountCaption()
{
    m_label3->setText(kCountPrefix + m_bank.selectedCountTag());
}

// ---- what the controls run -------------------------------------------------------------------

void RangeWindow::toggleQuestion()
{
    range::toggleQuestion(m_bank, m_dctk->row());
}

void RangeWindow::selectBlock()
{
    range::selectBlock(m_bank, selrange(m_dctk->row(), m_dctk->rowSel()));
}

void RangeWindow::excludeBlock()
{
    range::excludeBlock(m_bank, selrange(m_dctk->row(), m_dctk->rowSel()));
}

void RangeWindow::toggleDifficult()
{
    range::toggleDifficult(m_bank, selrange(m_dctk->row(), m_dctk->rowSel()));
}

void RangeWindow::selectAll()
{
    range::selectAll(m_bank);
}

void RangeWindow::selectNone()
{
    range::selectNone(m_bank);
}

void RangeWindow::invertSelection()
{
    range::invertSelection(m_bank);
}

void RangeWindow::keepMultipleChoice()
{
    range::keepMultipleChoice(m_bank);
}

void RangeWindow::keepTrueFalse()
{
    range::keepTrueFalse(m_bank);
}

void RangeWindow::followCategory()
{
    const int q = firstQuestionOf(m_bank, m_tatil->row());
    if (q < 1)
        return;
    m_dctk->setRow(q);
    m_dctk->setTopRow(q);
}

void RangeWindow::toggleCategory()
{
    // From the question table's current row down: the follow has put it on the category's first
    // question, so questions above a row the user moved to on purpose keep their marks.
    range::toggleCategory(m_bank, m_tatil->row(), std::max(1, m_dctk->row()));
}

void RangeWindow::search()
{
    const Found found = findNext(m_bank, m_text1->text(), m_dctk->row());
    if (found.row < 0)
        return;
    m_dctk->setRow(found.row);
    m_dctk->setTopRow(found.row);
    m_dctk->setCol(found.col);
    m_command8->setText(kFindNextCaption);
}

// ---- window ----------------------------------------------------------------------------------

void RangeWindow::backupMarks()
{
    range::backupMarks(m_bank);
}

void RangeWindow::ok()
{
    if (m_bank.selectedCount() == 0) {
        platform::message(this, QStringLiteral("你一道题也不选，无法继续进行！"));
    } else {
        hideWindow();
        emit paperRebuildRequested();
    }
    // The range is stored whatever the outcome, after the paper has been rebuilt.
    storeSettings();
}

RangeSave RangeWindow::storeSettings()
{
    const RangeSave saved = writesets(m_bank);
    if (!saved.warning.isEmpty())
        platform::message(this, saved.warning, QMessageBox::Ok, QMessageBox::Warning);
    if (saved.denied && !m_toldKeptForRun) {
        m_toldKeptForRun = true;
        platform::message(this, kRangeKeptForThisRun);
    }
    return saved;
}

void readsets(core::QuestionBank& bank, QWidget* parent)
{
    const RangeRead read = readRangeSettings(bank);
    if (!read.warning.isEmpty())
        platform::message(parent, read.warning, QMessageBox::Ok, QMessageBox::Warning);
}

void RangeWindow::cancel()
{
    restoreMarks(m_bank);
    hideWindow();
}

void RangeWindow::hideWindow()
{
    hide();
    emit windowHidden();
}

void RangeWindow::closeEvent(QCloseEvent* event)
{
    // The window lives for the whole run: the close box only hides it, marks as they are.
    event->ignore();
    hideWindow();
}

void RangeWindow::showPopup(const QPoint& where)
{
    m_popup->popup(where);
}

void RangeWindow::onFocusWindowChanged(QWindow* window)
{
    // Only the program's own windows count: leaving for another application (no focus window)
    // and coming back, or a message box or menu in between, takes no new backup.
    if (!window || window->type() != Qt::Window)
        return;
    QWindow* previous = m_lastProgramWindow;
    m_lastProgramWindow = window;
    if (window == windowHandle() && previous != window)
        backupMarks();
}

void RangeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_placed) {
        m_placed = true;
        // Centred on the window that opened it (the main window), else on the screen.
        core::centreWindow(this, QApplication::activeWindow());
    }
    backupMarks();
    layoutControls();
    // Sized at last: a table scrolled sideways while it was still tiny opens at its left edge.
    for (core::TextGrid* grid : {m_tatil, m_dctk})
        grid->horizontalScrollBar()->setValue(0);
}

void RangeWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutControls();
}

void RangeWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

QSize RangeWindow::outerSizeTwips() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const bool framed = frame.width() > client.width() || frame.height() > client.height();
    const int w = int(core::pixelsToTwips(framed ? frame.width() : client.width()));
    const int h = int(core::pixelsToTwips(framed ? frame.height() : client.height()));
    return framed ? QSize(w, h) : QSize(w + kNominalFrameWidth, h + kNominalFrameHeight);
}

void RangeWindow::layoutControls()
{
    if (isMinimized())
        return;
    const QSize outer = outerSizeTwips();
    const int width = outer.width();
    const int height = outer.height();

    m_tatilRect.width = std::min(4335, int(core::roundHalfEven(0.4 * width)));
    m_label1Rect.width = m_tatilRect.width;
    m_dctkRect.left = m_tatilRect.left + m_tatilRect.width + 60;
    m_label2Rect.left = m_dctkRect.left;
    m_label3Rect.left = m_label2Rect.left;
    if (width - m_dctkRect.left > 180)
        m_dctkRect.width = width - m_dctkRect.left - 180;
    m_label2Rect.width = m_dctkRect.width;
    if (width > m_picture1Rect.width)
        m_picture1Rect.left = int(core::roundHalfEven((width - m_picture1Rect.width) / 2.0));
    if (height - 2 * m_picture1Rect.height > 60)
        m_picture1Rect.top = height - 2 * m_picture1Rect.height - 60;
    if (m_picture1Rect.top - m_tatilRect.top > 60)
        m_tatilRect.height = m_picture1Rect.top - m_tatilRect.top - 60;
    // A window too low for the question table leaves it with no height rather than a negative one.
    m_dctkRect.height = std::max(0.0, m_tatilRect.height - 425);
    m_text1Rect.left = m_dctkRect.left;
    if (m_dctkRect.width - m_command8Rect.width > 50)
        m_text1Rect.width = m_dctkRect.width - m_command8Rect.width - 50;
    m_text1Rect.top = m_dctkRect.top + m_dctkRect.height + 50;
    m_command8Rect.left = m_text1Rect.left + m_text1Rect.width + 50;
    m_command8Rect.top = m_text1Rect.top;

    m_layout.place(m_tatil, m_tatilRect);
    m_layout.place(m_dctk, m_dctkRect);
    m_layout.place(m_label1, m_label1Rect);
    m_layout.place(m_label2, m_label2Rect);
    m_layout.place(m_label3, m_label3Rect);
    m_layout.place(m_text1, m_text1Rect);
    m_layout.place(m_command8, m_command8Rect);
    m_layout.place(m_picture1, m_picture1Rect);
}

} // namespace range
