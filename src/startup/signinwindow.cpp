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
    setFixedSize(core::twipsToPixels(5850), core::twipsToPixels(3540));
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, core::color::kBlue);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Frame1"));
    m_layout.place(m_panel, 90, 0, 5655, 3435);
    m_panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_panel->setAutoFillBackground(true);
    setColour(m_panel, QPalette::Window, core::color::kBlue);

    m_modeCaption = new QLabel(QStringLiteral("请选择操作模式"), m_panel);
    m_modeCaption->setObjectName(QStringLiteral("Label0"));
    m_modeCaption->setFont(core::vbFont(QStringLiteral("宋体"), 15, true));
    m_modeCaption->setAlignment(Qt::AlignCenter);
    setColour(m_modeCaption, QPalette::WindowText, core::color::kYellow);
    m_layout.place(m_modeCaption, 1380, 240, 2715, 315);

    m_rule = new QFrame(m_panel);
    m_rule->setObjectName(QStringLiteral("Line1"));
    m_rule->setAutoFillBackground(true);
    setColour(m_rule, QPalette::Window, core::color::kRed);
    m_rule->setGeometry(core::twipsToPixels(-180), core::twipsToPixels(660) - 2, core::twipsToPixels(5700 + 180), 5);

    const QFont optionFont = core::vbFont(QStringLiteral("宋体"), 14.25, true);
    auto makeOption = [&](const char* name, const QString& text, int top) {
        auto* option = new QRadioButton(text, m_panel);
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
    m_studyOption = makeOption("Option1", QStringLiteral("学习模式"), 960);
    m_examOption = makeOption("Option2", QStringLiteral("考试模式"), 1500);
    m_administrationOption = makeOption("Option3", QStringLiteral("管理模式"), 2040);

    const QFont boxFont = core::vbFont(QStringLiteral("宋体"), 12);
    auto makeBox = [&](const char* name, const QString& placeholder, int top) {
        auto* edit = new QLineEdit(placeholder, m_panel);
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
    m_idCodeBox = makeBox("Text1", kIdPlaceholder, 960);
    m_accessCodeBox = makeBox("Text2", kAccessPlaceholder, 1500);
    m_adminCodeBox = makeBox("Text3", kAdminPlaceholder, 2040);

    const QFont buttonFont = core::vbFont(QStringLiteral("宋体"), 14.25, true);
    auto makeButton = [&](const char* name, const QString& text, int left) {
        auto* button = new QPushButton(text, m_panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(buttonFont);
        setColour(button, QPalette::Button, core::color::kOlive);
        m_layout.place(button, left, 2700, 1095, 435);
        return button;
    };
    m_okButton = makeButton("OKButton", QStringLiteral("确 定"), 960);
    m_cancelButton = makeButton("CancelButton", QStringLiteral("取 消"), 2280);
    connect(m_okButton, &QPushButton::clicked, this, &SignInWindow::signIn);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.stopProgram)
            m_hooks.stopProgram(0);
    });

    m_rosterTable = new core::GridTable(this);
    m_rosterTable->setObjectName(QStringLiteral("FG"));
    setupFG(*m_rosterTable);

    setBox(m_idCodeBox, true);
    m_studyOption->setChecked(true);
    optionChosen();
    QWidget* order[] = {m_studyOption, m_examOption, m_administrationOption, m_idCodeBox, m_accessCodeBox, m_adminCodeBox, m_okButton, m_cancelButton};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    m_studyOption->setFocus();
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
        m_examOption->setChecked(true);
        m_studyOption->setEnabled(false);
        m_administrationOption->setEnabled(false);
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
    if (m_examOption->isChecked())
        return core::OperatingMode::Exam;
    if (m_administrationOption->isChecked())
        return core::OperatingMode::Administration;
    return core::OperatingMode::Study;
}

bool SignInWindow::rosterRequired() const
{
    return !m_studyOption->isEnabled() && !m_administrationOption->isEnabled();
}

void SignInWindow::setBox(QLineEdit* edit, bool enabled)
{
    edit->setEnabled(enabled);
    setColour(edit, QPalette::Base, enabled ? core::color::kDarkGreen : core::color::kRed);
}

void SignInWindow::optionChosen()
{
    const core::OperatingMode mode = operatingMode();
    setBox(m_accessCodeBox, mode == core::OperatingMode::Exam);
    setBox(m_adminCodeBox, mode == core::OperatingMode::Administration);
}

void SignInWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void SignInWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->modifiers().testFlag(Qt::AltModifier)) {
        event->accept();
        if (focusWidget() == m_cancelButton)
            m_cancelButton->click();
        else
            signIn();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SignInWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QString* placeholder = watched == m_idCodeBox ? &kIdPlaceholder
            : watched == m_accessCodeBox                        ? &kAccessPlaceholder
            : watched == m_adminCodeBox                        ? &kAdminPlaceholder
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
    if (m_mainWindow)
        return;

    // The roster's rows stay with the store helper; it answers with the one row these codes match.
    m_matchedRow = 0;
    m_rosterTable->clear();
    setupFG(*m_rosterTable);
    const core::store::Match match = core::store::rosterMatch(trimSpaces(m_idCodeBox->text()), trimSpaces(m_accessCodeBox->text()));
    SignInFacts facts;
    facts.mode = operatingMode();
    facts.rosterRequired = rosterRequired();
    facts.rosterAnswered = match.ok;
    facts.rosterMatched = match.matched;
    facts.codeState = m_codeState;
    facts.administrationLocked = administrationLocked();
    facts.runCode = m_runCode;
    facts.typedCode = trimSpaces(m_adminCodeBox->text());
    const SignInStep step = signInStep(facts);
    if (step == SignInStep::RosterUnavailable) {
        platform::message(this, QStringLiteral("无法核对备考档案：\n%1").arg(core::store::errorText(match.error)),
                          QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (match.matched) {
        m_rosterTable->setRowTexts(1, 0, match.row);
        m_matchedRow = 1;
    }
    if (step == SignInStep::RosterRefused) {
        platform::message(this, QStringLiteral("您的身份识别码或考试激活码错误！"));
        return;
    }
    if (!administratorStep(step, facts.typedCode))
        return;

    exam::MainWindow* form1 = m_hooks.openMainWindow ? m_hooks.openMainWindow(operatingMode()) : nullptr;
    if (!form1)
        return;
    m_mainWindow = form1;
    hide();
    if (m_hooks.unloadSplash)
        m_hooks.unloadSplash();
    form1->enableRecordsPopup();
    const bool matched = m_matchedRow > 0;
    std::optional<QString> name, vehicleClass, idCode;
    if (matched) {
        name = m_rosterTable->textMatrix(m_matchedRow, RName);
        vehicleClass = m_rosterTable->textMatrix(m_matchedRow, RVehicleClass);
    }
    if (trimSpaces(m_idCodeBox->text()) != kIdPlaceholder)
        idCode = m_idCodeBox->text();
    form1->setCandidate(name, vehicleClass, idCode);
}

bool SignInWindow::administratorStep(SignInStep step, const QString& typed)
{
    switch (step) {
    case SignInStep::Open:
    case SignInStep::OpenWithoutCode:
        core::store::setSessionCode(QString());
        return true;
    case SignInStep::OpenWithRunCode:
        core::store::setSessionCode(typed);
        return true;
    case SignInStep::WrongRunCode:
        platform::message(this, QStringLiteral("您的管理员代码输入错误！"));
        return false;
    case SignInStep::Locked:
        platform::message(this, lockedText(), QMessageBox::Ok, QMessageBox::Warning);
        return false;
    case SignInStep::ConfirmNewCode:
        return createFirstCode(typed);
    case SignInStep::CheckCode:
        break;
    case SignInStep::RosterUnavailable:
    case SignInStep::RosterRefused:
        return false;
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

bool SignInWindow::createFirstCode(const QString& typed)
{
    // A lone station's first administration sign-in creates the code.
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

} // namespace startup
