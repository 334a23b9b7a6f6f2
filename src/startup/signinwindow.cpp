#include "signinwindow.h"

#include "ui/dialogs.h"
#include "core/store.h"
#include "ui/textgrid.h"
#include "core/units.h"
#include "ui/windowkit.h"
#include "exam/mainwindow.h"
#include "roster.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>

#include <optional>

namespace startup {

const QString SignInWindow::kIdPlaceholder = QStringLiteral("请输入身份识别码");
const QString SignInWindow::kAccessPlaceholder = QStringLiteral("请输入考试激活码");

namespace {

int px(double twips)
{
    return core::twipsToPixels(twips);
}

void setColour(QWidget* w, QPalette::ColorRole role, std::uint32_t colour)
{
    core::paintRole(w, role, colour);
}

} // namespace

SignInWindow::SignInWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form0"));
    setWindowTitle(QStringLiteral("Tolvane考试系统"));
    setFixedSize(px(5850), px(3540));
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, core::color::kBlue);

    m_frame1 = new QFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_layout.place(m_frame1, 90, 0, 5655, 3435);
    m_frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_frame1->setAutoFillBackground(true);
    setColour(m_frame1, QPalette::Window, core::color::kBlue);

    m_label0 = new QLabel(QStringLiteral("请选择操作模式"), m_frame1);
    m_label0->setObjectName(QStringLiteral("Label0"));
    m_label0->setFont(core::vbFont(QStringLiteral("宋体"), 15, true));
    m_label0->setAlignment(Qt::AlignCenter);
    setColour(m_label0, QPalette::WindowText, core::color::kYellow);
    m_layout.place(m_label0, 1380, 240, 2715, 315);

    m_line1 = new QFrame(m_frame1);
    m_line1->setObjectName(QStringLiteral("Line1"));
    m_line1->setAutoFillBackground(true);
    setColour(m_line1, QPalette::Window, core::color::kRed);
    m_line1->setGeometry(px(-180), px(660) - 2, px(5700 + 180), 5);

    const QFont optionFont = core::vbFont(QStringLiteral("宋体"), 14.25, true);
    auto makeOption = [&](const char* name, const QString& text, int top) {
        auto* option = new QRadioButton(text, m_frame1);
        option->setObjectName(QString::fromLatin1(name));
        option->setFont(optionFont);
        setColour(option, QPalette::WindowText, core::color::kCyan);
        setColour(option, QPalette::Window, core::color::kBlue);
        QPalette pal = option->palette();
        pal.setColor(QPalette::Disabled, QPalette::WindowText, core::vbColor(0x808080));
        option->setPalette(pal);
        m_layout.place(option, 360, top, 1695, 315);
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionChosen();
        });
        return option;
    };
    m_option1 = makeOption("Option1", QStringLiteral("学习模式"), 960);
    m_option2 = makeOption("Option2", QStringLiteral("考试模式"), 1500);
    m_option3 = makeOption("Option3", QStringLiteral("管理模式"), 2040);

    const QFont boxFont = core::vbFont(QStringLiteral("宋体"), 12);
    auto makeBox = [&](const char* name, const QString& placeholder, int top) {
        auto* edit = new QLineEdit(placeholder, m_frame1);
        edit->setObjectName(QString::fromLatin1(name));
        // The placeholder goes when the box takes the focus; a screen reader still hears what it is.
        edit->setAccessibleName(placeholder.mid(3)); // "请输入身份识别码" → "身份识别码"
        edit->setFont(boxFont);
        edit->setTextMargins(0, 0, 0, 0);
        setColour(edit, QPalette::Text, core::kSysWindowBackground);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, core::vbColor(core::color::kSilver));
        edit->setPalette(pal);
        m_layout.place(edit, 1980, top, 3315, 315);
        edit->installEventFilter(this);
        return edit;
    };
    m_text1 = makeBox("Text1", kIdPlaceholder, 960);
    m_text2 = makeBox("Text2", kAccessPlaceholder, 1500);
    m_text3 = makeBox("Text3", kAdminPlaceholder, 2040);

    const QFont buttonFont = core::vbFont(QStringLiteral("宋体"), 14.25, true);
    auto makeButton = [&](const char* name, const QString& text, int left) {
        auto* button = new QPushButton(text, m_frame1);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(buttonFont);
        setColour(button, QPalette::Button, core::color::kOlive);
        m_layout.place(button, left, 2700, 1095, 435);
        return button;
    };
    m_ok = makeButton("OKButton", QStringLiteral("确 定"), 960);
    m_cancel = makeButton("CancelButton", QStringLiteral("取 消"), 2280);
    connect(m_ok, &QPushButton::clicked, this, &SignInWindow::signIn);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_hooks.stopProgram)
            m_hooks.stopProgram(0);
    });

    m_fg = new core::GridTable(this);
    m_fg->setObjectName(QStringLiteral("FG"));
    setupFG(*m_fg);

    setBox(m_text1, true);
    m_option1->setChecked(true);
    optionChosen();
    QWidget* order[] = {m_option1, m_option2, m_option3, m_text1, m_text2, m_text3, m_ok, m_cancel};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    m_option1->setFocus();
}

SignInWindow::~SignInWindow() = default;

void SignInWindow::load()
{
    // The store helper alone reads the administrator code and the roster: this process learns only
    // whether there is a code and whether a whole roster rules the sign-in.
    const core::store::Status status = core::store::status();
    m_privileged = status.ok && status.privileged;
    m_codeState = status.ok ? status.code : core::store::CodeState::Unreadable;
    m_statusError = status.ok ? QString() : core::store::errorText(status.error);
    m_runCode.reset();
    if (status.ok && status.roster == core::store::RosterState::Complete) {
        m_option2->setChecked(true);
        m_option1->setEnabled(false);
        m_option3->setEnabled(false);
    }
}

bool SignInWindow::administrationLocked() const
{
    if (m_runCode)
        return false;
    return m_codeState == core::store::CodeState::Unreadable
        || (m_privileged && m_codeState == core::store::CodeState::None);
}

QString SignInWindow::lockedText() const
{
    if (!m_statusError.isEmpty())
        return QStringLiteral("管理模式暂不能使用：无法查询管理员代码。\n\n原因：%1").arg(m_statusError);
    if (m_privileged)
        return QStringLiteral("管理模式已锁定：管理员代码尚未设置或无法读取。\n\n"
                              "管理员代码只能由系统管理员（root）设置：请在终端运行\n"
                              "    sudo tolvane-admin-code");
    return QStringLiteral("管理模式已锁定：无法读取管理员代码文件\n%1\n\n"
                          "请检查该文件的权限，或删除它后重新建立管理员代码。")
        .arg(QDir::toNativeSeparators(platform::appPath(kAdminCodePath)));
}

core::OperatingMode SignInWindow::operatingMode() const
{
    if (m_option2->isChecked())
        return core::OperatingMode::Exam;
    if (m_option3->isChecked())
        return core::OperatingMode::Administration;
    return core::OperatingMode::Study;
}

bool SignInWindow::rosterRequired() const
{
    return !m_option1->isEnabled() && !m_option3->isEnabled();
}

void SignInWindow::setBox(QLineEdit* edit, bool enabled)
{
    edit->setEnabled(enabled);
    setColour(edit, QPalette::Base, enabled ? core::color::kDarkGreen : core::color::kRed);
}

void SignInWindow::optionChosen()
{
    const core::OperatingMode mode = operatingMode();
    setBox(m_text2, mode == core::OperatingMode::Exam);
    setBox(m_text3, mode == core::OperatingMode::Administration);
}

void SignInWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void SignInWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->modifiers().testFlag(Qt::AltModifier)) {
        event->accept();
        if (focusWidget() == m_cancel)
            m_cancel->click();
        else
            signIn();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SignInWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QString* placeholder = watched == m_text1 ? &kIdPlaceholder
            : watched == m_text2                        ? &kAccessPlaceholder
            : watched == m_text3                        ? &kAdminPlaceholder
                                                        : nullptr;
        if (placeholder) {
            auto* edit = static_cast<QLineEdit*>(watched);
            if (event->type() == QEvent::FocusIn && edit->text() == *placeholder)
                edit->clear();
            else if (event->type() == QEvent::FocusOut && edit->text().isEmpty())
                edit->setText(*placeholder);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SignInWindow::signIn()
{
    if (m_form1)
        return;
    const bool admin = operatingMode() == core::OperatingMode::Administration;

    // The roster's rows stay with the store helper; it answers with the one row these codes match.
    m_matchedRow = 0;
    m_fg->clear();
    setupFG(*m_fg);
    const core::store::Match match = core::store::rosterMatch(trimSpaces(m_text1->text()), trimSpaces(m_text2->text()));
    if (!match.ok && rosterRequired()) {
        platform::message(this, QStringLiteral("无法核对备考档案：\n%1").arg(core::store::errorText(match.error)),
                          QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (match.matched) {
        m_fg->setRowTexts(1, 0, match.row);
        m_matchedRow = 1;
    }
    if (m_matchedRow == 0 && rosterRequired()) {
        platform::message(this, QStringLiteral("您的身份识别码或考试激活码错误！"));
        return;
    }
    if (admin && !checkAdministrator())
        return;
    if (!admin)
        core::store::setSessionCode(QString());

    exam::MainWindow* form1 = m_hooks.openMainWindow ? m_hooks.openMainWindow(operatingMode()) : nullptr;
    if (!form1)
        return;
    m_form1 = form1;
    hide();
    if (m_hooks.unloadSplash)
        m_hooks.unloadSplash();
    form1->enableRecordsPopup();
    const bool matched = m_matchedRow > 0;
    std::optional<QString> name, vehicleClass, idCode;
    if (matched) {
        name = m_fg->textMatrix(m_matchedRow, RName);
        vehicleClass = m_fg->textMatrix(m_matchedRow, RVehicleClass);
    }
    if (trimSpaces(m_text1->text()) != kIdPlaceholder)
        idCode = m_text1->text();
    form1->setCandidate(name, vehicleClass, idCode);
}

bool SignInWindow::checkAdministrator()
{
    const QString typed = trimSpaces(m_text3->text());
    if (m_runCode) {
        // A first code that could not be stored holds for the rest of this run.
        if (*m_runCode != typed) {
            platform::message(this, QStringLiteral("您的管理员代码输入错误！"));
            return false;
        }
        core::store::setSessionCode(typed);
        return true;
    }
    if (administrationLocked()) {
        platform::message(this, lockedText(), QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    if (m_codeState == core::store::CodeState::None) {
        // A lone station's first administration sign-in creates the code; the placeholder signs
        // in without one.
        if (typed == kAdminPlaceholder) {
            core::store::setSessionCode(QString());
            return true;
        }
        if (platform::message(this, QStringLiteral("您建立了新管理员代码，请确认并牢记此代码:") + typed,
                              QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
            return false;
        const core::store::Result stored = core::store::setCode(typed);
        if (stored.ok) {
            m_codeState = core::store::CodeState::Set;
        } else {
            m_runCode = typed;
            platform::message(this,
                              QStringLiteral("管理员代码未能保存到文件：\n%1\n\n本次运行中此代码仍然有效，"
                                             "下次启动时需要重新建立。\n\n原因：%2")
                                  .arg(QDir::toNativeSeparators(stored.error.path), stored.error.reason),
                              QMessageBox::Ok, QMessageBox::Warning);
        }
        core::store::setSessionCode(typed);
        return true;
    }
    // The helper checks the code against its hash (and turns an older installation's code kept
    // as itself into its hash).
    const core::store::Result checked = core::store::checkCode(typed);
    if (!checked.ok) {
        if (checked.error.denied)
            platform::message(this, QStringLiteral("您的管理员代码输入错误！"));
        else
            platform::message(this, QStringLiteral("无法核对管理员代码：\n%1").arg(core::store::errorText(checked.error)),
                              QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    core::store::setSessionCode(typed);
    return true;
}

} // namespace startup
