// The sign-in window: options and boxes, placeholders, the sign-in steps with their messages,
// the administrator code file and the roster that forces exam mode; up to a loaded main window.
#include "appfolder.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "core/store.h"
#include "ui/dialogs.h"
#include "ui/textgrid.h"
#include "core/gridtable.h"
#include "core/helperprocess.h"
#include "startup/roster.h"
#include "core/units.h"
#include "exam/mainwindow.h"
#include "range/rangewindow.h"
#include "startup/admincode.h"
#include "startup/signinsteps.h"
#include "startup/signinwindow.h"
#include "startup/splashwindow.h"
#include "startup/startup.h"
#include "xlsxwriter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/resource.h>

namespace {

using platform::testing::shownMessages;
using startup::AdminCode;
using startup::SignInWindow;

// These are the texts the window shows, and they are compared whole. kNewCode is followed by the
// typed code with its outer spaces removed, as "  管理01 " shows.
const QString kWrongRoster = QStringLiteral("您的身份识别码或考试激活码错误！");
const QString kWrongCode = QStringLiteral("您的管理员代码输入错误！");
const QString kNewCode = QStringLiteral("您建立了新管理员代码，请确认并牢记此代码:");

// A missing or unreadable file gives an empty array, the same as an empty file. Tests that must
// tell these apart use QFile::exists.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The QFile closes when it goes out of scope, so the bytes are on disk when this returns. A failed
// open fails the test but returns only from this helper.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test builds its own Startup. Its stop handler records the exit status instead of ending the
// process, so cancels and failed loads can be checked afterwards.
class SignInTest : public testsupport::AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        m_startup = std::make_unique<startup::Startup>();
        m_startup->setStopHandler([this](int code) { stops.push_back(code); });
    }
    void TearDown() override
    {
        // The Startup and its windows are destroyed before the base class's teardown runs.
        m_startup.reset();
        AppFolderTest::TearDown();
    }
    // The splash's hand-over: the sign-in window loaded and shown.
    SignInWindow& form0()
    {
        // The hand-over runs only on the first call. When a test has started the splash and
        // pressed a key on it, the window that key made is returned instead.
        if (!m_startup->form0())
            m_startup->handOver();
        return *m_startup->form0();
    }
    // The text is set directly, with no key or focus events, so the placeholder handling does not
    // run.
    void type(QLineEdit* box, const QString& text) { box->setText(text); }
    void clickOk() { QTest::mouseClick(form0().okButton(), Qt::LeftButton); }
    exam::MainWindow* form1() const { return m_startup->form1(); }
    // The administrator code file sits in the application folder itself, not in docdata.
    QString codePath() const { return QDir(folder()).filePath(QStringLiteral("Tolvane考试系统.dat")); }
    void writeRoster(const xlsxwriter::XlsxRows& rows)
    {
        // The roster is written under its .XLS name in docdata. The window reads it when it loads,
        // so the file must exist before form0 is called or be followed by load().
        ASSERT_TRUE(xlsxwriter::writeXlsx(docdata(QStringLiteral("Tolvane备考档案.XLS")), rows));
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : shownMessages())
            texts << m.text;
        return texts;
    }

    std::vector<int> stops;
    std::unique_ptr<startup::Startup> m_startup;
};

TEST_F(SignInTest, OptionsSwitchTheCodeBoxes)
{
    SignInWindow& f = form0();
    // vbColor takes the value with blue first and red last, so 0x0000FF is red and 0x00C000 is
    // green.
    const QColor green = core::vbColor(0x00C000);
    const QColor red = core::vbColor(0x0000FF);
    // text2 and text3 say whether the access code box and the administrator code box are enabled
    // under that option.
    struct Case {
        QRadioButton* option;
        bool text2;
        bool text3;
    };
    // Chosen by hand, in an order that visits each switch from each other state.
    for (const Case& c : {Case{f.administrationOption(), false, true}, Case{f.examOption(), true, false}, Case{f.studyOption(), false, false},
                          Case{f.examOption(), true, false}, Case{f.administrationOption(), false, true}, Case{f.studyOption(), false, false}}) {
        // A real mouse click 8 pixels from the left edge and half way down, rather than
        // setChecked, so the window reacts as it would to a user.
        QTest::mouseClick(c.option, Qt::LeftButton, {}, QPoint(8, c.option->height() / 2));
        ASSERT_TRUE(c.option->isChecked()) << c.option->objectName().toStdString();
        EXPECT_EQ(f.accessCodeBox()->isEnabled(), c.text2);
        EXPECT_EQ(f.adminCodeBox()->isEnabled(), c.text3);
        // An enabled box has the green base and a disabled one the red.
        EXPECT_EQ(f.accessCodeBox()->palette().color(QPalette::Base), c.text2 ? green : red);
        EXPECT_EQ(f.adminCodeBox()->palette().color(QPalette::Base), c.text3 ? green : red);
        EXPECT_TRUE(f.idCodeBox()->isEnabled());
        EXPECT_EQ(f.idCodeBox()->palette().color(QPalette::Base), green);
    }
    // A disabled box keeps its text.
    EXPECT_EQ(f.accessCodeBox()->text(), SignInWindow::kAccessPlaceholder);
    // After the last case, study is chosen and no roster is required.
    EXPECT_EQ(f.operatingMode(), core::OperatingMode::Study);
    EXPECT_FALSE(f.rosterRequired());
}

TEST_F(SignInTest, PlaceholdersLeaveOnFocusAndComeBackOnlyIntoEmptyBoxes)
{
    SignInWindow& f = form0();
    // Sends a focus event straight to the box without moving the real focus, so the handlers run
    // even when the window is not active.
    auto focus = [](QLineEdit* box, QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &event);
    };
    focus(f.idCodeBox(), QEvent::FocusIn);
    EXPECT_EQ(f.idCodeBox()->text(), QString());
    focus(f.idCodeBox(), QEvent::FocusOut);
    EXPECT_EQ(f.idCodeBox()->text(), SignInWindow::kIdPlaceholder);

    // Only the exact placeholder is emptied; typed text survives both ways.
    type(f.idCodeBox(), SignInWindow::kIdPlaceholder + u' ');
    focus(f.idCodeBox(), QEvent::FocusIn);
    EXPECT_EQ(f.idCodeBox()->text(), SignInWindow::kIdPlaceholder + u' ');
    type(f.idCodeBox(), QStringLiteral(" "));
    focus(f.idCodeBox(), QEvent::FocusOut);
    EXPECT_EQ(f.idCodeBox()->text(), QStringLiteral(" "));

    // The administrator box is enabled only under the administration option, so that option is
    // chosen before the box gets focus.
    f.administrationOption()->setChecked(true);
    focus(f.adminCodeBox(), QEvent::FocusIn);
    EXPECT_EQ(f.adminCodeBox()->text(), QString());
    focus(f.adminCodeBox(), QEvent::FocusOut);
    EXPECT_EQ(f.adminCodeBox()->text(), startup::kAdminPlaceholder);
}

TEST_F(SignInTest, StudySignInOpensTheMainWindowInOrder)
{
    // start shows the splash; the space key pressed on it hands over to the sign-in window.
    m_startup->start();
    startup::SplashWindow* splash = m_startup->form3();
    ASSERT_TRUE(splash && splash->isVisible());
    QTest::keyClick(splash, Qt::Key_Space);
    SignInWindow& f = form0();
    EXPECT_TRUE(f.isVisible());
    type(f.idCodeBox(), QStringLiteral("  3201 "));
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_TRUE(form1()->isVisible());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(splash->isVisible());
    // The splash is deleted later, not at once: form3() returns null only after the deferred
    // deletions have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_startup->form3(), nullptr);
    // The range window is made but not shown.
    EXPECT_FALSE(m_startup->form2().isVisible());
    EXPECT_EQ(form1()->operatingMode(), core::OperatingMode::Study);
    // No roster row matched: the sample name stays; the ID is copied as typed.
    EXPECT_EQ(form1()->candidateNameBox()->text(), QStringLiteral("Ruvelo"));
    EXPECT_EQ(form1()->candidateIdBox()->text(), QStringLiteral("  3201 "));
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_TRUE(stops.empty());
}

// Return signs in from each box and from 确 定 as a click does; on 取 消 it cancels. A screen reader
// hears what each box is for even once its placeholder has gone.
TEST_F(SignInTest, ReturnSignsInFromEveryBoxAndTheBoxesHaveNames)
{
    {
        SignInWindow& f = form0();
        EXPECT_EQ(f.idCodeBox()->accessibleName(), QStringLiteral("身份识别码"));
        EXPECT_EQ(f.accessCodeBox()->accessibleName(), QStringLiteral("考试激活码"));
        EXPECT_EQ(f.adminCodeBox()->accessibleName(), QStringLiteral("管理员代码"));
    }
    // focus prepares the window where the case needs it and returns the widget that gets the key.
    // The Text2 case first chooses the exam option, because the access code box is disabled
    // otherwise.
    struct Case {
        const char* where;
        std::function<QWidget*(SignInWindow&)> focus;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Text1", [](SignInWindow& f) { return static_cast<QWidget*>(f.idCodeBox()); }, Qt::Key_Return},
        {"Text2", [](SignInWindow& f) { f.examOption()->setChecked(true); return static_cast<QWidget*>(f.accessCodeBox()); }, Qt::Key_Enter},
        {"Option1", [](SignInWindow& f) { return static_cast<QWidget*>(f.studyOption()); }, Qt::Key_Return},
        {"OKButton", [](SignInWindow& f) { return static_cast<QWidget*>(f.okButton()); }, Qt::Key_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A new Startup for each case, since a successful sign-in leaves the main window open.
        // Replacing the pointer destroys the old Startup.
        m_startup = std::make_unique<startup::Startup>();
        m_startup->setStopHandler([this](int code) { stops.push_back(code); });
        SignInWindow& f = form0();
        f.show();
        QWidget* box = c.focus(f);
        box->setFocus();
        QTest::keyClick(box, c.key);
        ASSERT_TRUE(form1());
        EXPECT_TRUE(form1()->isVisible());
        EXPECT_TRUE(messageTexts().isEmpty());
    }
    // A wrong administrator code asks once for one Return.
    m_startup = std::make_unique<startup::Startup>();
    m_startup->setStopHandler([this](int code) { stops.push_back(code); });
    // A hashed code is on file before the window loads, so the typed code is checked against it.
    writeBytes(codePath(), AdminCode::hash(QStringLiteral("secret1")) + "\r\n");
    SignInWindow& admin = form0();
    admin.administrationOption()->setChecked(true);
    type(admin.adminCodeBox(), QStringLiteral("wrong"));
    admin.adminCodeBox()->setFocus();
    QTest::keyClick(admin.adminCodeBox(), Qt::Key_Return);
    EXPECT_EQ(messageTexts(), QStringList{kWrongCode});
    EXPECT_FALSE(form1());
    // Return on 取 消 cancels.
    admin.cancelButton()->setFocus();
    QTest::keyClick(admin.cancelButton(), Qt::Key_Return);
    // The earlier cases stopped nothing; this cancel is the only stop.
    EXPECT_EQ(stops, std::vector<int>{0});
}

TEST_F(SignInTest, AClickOnTheSplashBringsTheSignInWindowBackOnTop)
{
    m_startup->start();
    startup::SplashWindow* splash = m_startup->form3();
    QTest::keyClick(splash, Qt::Key_Space);
    SignInWindow& f = form0();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // The user clicks the splash: it becomes the active window, in front of the sign-in window.
    splash->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(splash));
    // The click lands on the splash's label, not on the sign-in window, yet the sign-in window
    // comes back in front.
    QTest::mouseClick(splash->label2(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(splash->isVisible());
}

TEST_F(SignInTest, WithoutRosterTheBlankRowMatchesEmptyCodes)
{
    SignInWindow& f = form0();
    f.examOption()->setChecked(true);
    // Spaces only and an empty access code: once trimmed, both match the empty codes of the blank
    // row setupFG made.
    type(f.idCodeBox(), QStringLiteral("   "));
    type(f.accessCodeBox(), QString());
    clickOk();
    ASSERT_TRUE(form1());
    // Row 1 is that blank row, so the name and the vehicle class taken from it are empty.
    EXPECT_EQ(f.matchedRow(), 1);
    EXPECT_EQ(form1()->operatingMode(), core::OperatingMode::Exam);
    EXPECT_EQ(form1()->candidateNameBox()->text(), QString());
    EXPECT_EQ(form1()->vehicleClassBox()->currentText(), QString());
    EXPECT_EQ(form1()->candidateIdBox()->text(), QStringLiteral("   "));
}

TEST_F(SignInTest, WithoutRosterExamModeTakesAnyCodesAndKeepsTheSampleIdBehindThePlaceholder)
{
    SignInWindow& f = form0();
    f.examOption()->setChecked(true);
    // The ID box is left holding its placeholder. The main window gets the sample ID instead of
    // the placeholder text.
    type(f.accessCodeBox(), QStringLiteral("whatever"));
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_EQ(form1()->candidateIdBox()->text(), QStringLiteral("123456789012345678"));
    EXPECT_TRUE(messageTexts().isEmpty());
}

TEST_F(SignInTest, RosterForcesExamModeAndSuppliesTheCandidate)
{
    // In rosterRows(4), index 2 is sheet row 3, the first candidate, and index 3 is the second.
    // Column 1 is the access code, column 2 the ID code and column 4 the vehicle class.
    xlsxwriter::XlsxRows rows = xlsxwriter::rosterRows(4);
    rows[3][1] = rows[2][1]; // row 4 repeats row 3's codes: the first one signs in
    rows[3][2] = rows[2][2];
    // The lower-case b2 is upper-cased on its way to the main window.
    rows[2][4] = QStringLiteral("b2车型");
    writeRoster(rows);
    SignInWindow& f = form0();
    // A roster on file forces exam mode and disables the other two options as the window loads.
    EXPECT_TRUE(f.examOption()->isChecked());
    EXPECT_FALSE(f.studyOption()->isEnabled());
    EXPECT_FALSE(f.administrationOption()->isEnabled());
    EXPECT_TRUE(f.rosterRequired());
    // The roster stays with the store helper: nothing of it is in this process.
    EXPECT_EQ(f.rosterTable()->rows(), 2);
    EXPECT_TRUE(f.rosterTable()->textMatrix(1, startup::RIdCode).isEmpty());
    // 0 means no row has matched yet.
    EXPECT_EQ(f.matchedRow(), 0);

    // Wrong access code, then the placeholders: refused, the window and its texts stay.
    const QString id = rows[2][2];
    // 100002 is not the access code of the ID typed, so it is refused. The two placeholders are
    // refused as well.
    for (const auto& [typedId, access] : {std::pair{id, QStringLiteral("100002")}, std::pair{SignInWindow::kIdPlaceholder, SignInWindow::kAccessPlaceholder}}) {
        type(f.idCodeBox(), typedId);
        type(f.accessCodeBox(), access);
        clickOk();
        EXPECT_EQ(form1(), nullptr);
        ASSERT_EQ(messageTexts(), QStringList{kWrongRoster});
        EXPECT_EQ(shownMessages().first().title, QStringLiteral("提示"));
        // A refusal leaves both boxes as they were typed.
        EXPECT_EQ(f.idCodeBox()->text(), typedId);
        EXPECT_EQ(f.accessCodeBox()->text(), access);
        // The messages are cleared so the next round's list holds only its own message.
        platform::testing::clearShownMessages();
    }

    // The spaces around both codes are trimmed for the match, while the main window's ID box keeps
    // them.
    type(f.idCodeBox(), u' ' + id + QStringLiteral("  "));
    type(f.accessCodeBox(), QStringLiteral(" 100001 "));
    clickOk();
    ASSERT_TRUE(form1());
    // Row 1: of the two rows carrying these codes, the first one wins.
    EXPECT_EQ(f.matchedRow(), 1);
    EXPECT_EQ(form1()->operatingMode(), core::OperatingMode::Exam);
    EXPECT_EQ(form1()->candidateNameBox()->text(), QStringLiteral("考生1"));
    EXPECT_EQ(form1()->vehicleClassBox()->currentText(), QStringLiteral("B2车型"));
    EXPECT_EQ(form1()->candidateIdBox()->text(), u' ' + id + QStringLiteral("  "));
}

TEST_F(SignInTest, RosterWithNoCandidatesLetsOnlyBlankCodesIn)
{
    xlsxwriter::XlsxRows rows = xlsxwriter::rosterRows(2);
    // The only candidate's ID code is emptied, so the roster ends before any candidate. A roster
    // still exists and is still required.
    rows[2][2].clear();
    writeRoster(rows);
    SignInWindow& f = form0();
    ASSERT_TRUE(f.rosterRequired());
    type(f.idCodeBox(), QStringLiteral("1101011990"));
    clickOk();
    EXPECT_EQ(messageTexts(), QStringList{kWrongRoster});
    // A space and an empty access code match the blank row.
    type(f.idCodeBox(), QStringLiteral(" "));
    type(f.accessCodeBox(), QString());
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_EQ(form1()->candidateNameBox()->text(), QString());
}

// A roster rules the sign-in, and the store helper cannot be asked at 确 定: no candidate gets in
// unchecked, and the user is told why.
TEST_F(SignInTest, RosterThatCannotBeCheckedLetsNobodyIn)
{
    xlsxwriter::XlsxRows rows = xlsxwriter::rosterRows(2);
    writeRoster(rows);
    SignInWindow& f = form0();
    ASSERT_TRUE(f.rosterRequired());
    type(f.idCodeBox(), rows[2][2]);
    type(f.accessCodeBox(), QStringLiteral("100001"));
    QTemporaryDir noHelpers;
    // With an empty folder as the helper folder, the store helper cannot be started when OK is
    // pressed.
    core::testing::setHelperFolder(noHelpers.path());
    clickOk();
    // The folder is put back at once, before any check can end the test, and in time for the
    // second press below.
    core::testing::setHelperFolder(QStringLiteral(TOLVANE_HELPER_FOLDER));
    EXPECT_EQ(form1(), nullptr);
    ASSERT_EQ(shownMessages().size(), 1);
    EXPECT_TRUE(shownMessages()[0].text.startsWith(QStringLiteral("无法核对备考档案："))) << shownMessages()[0].text.toStdString();
    // The message offers only the OK button.
    EXPECT_EQ(shownMessages()[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(f.matchedRow(), 0);

    platform::testing::clearShownMessages();
    // With the helpers back, the same codes sign in.
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_TRUE(messageTexts().isEmpty());
}

TEST_F(SignInTest, FirstAdministratorCodeIsAskedForThenStoredHashed)
{
    SignInWindow& f = form0();
    f.administrationOption()->setChecked(true);
    // The spaces around the new code are dropped, as the message shows.
    type(f.adminCodeBox(), QStringLiteral("  管理01 "));
    // The confirmation is answered with Cancel, so no main window opens and no file is written.
    platform::testing::pushAnswer(QMessageBox::Cancel);
    clickOk();
    ASSERT_EQ(messageTexts(), QStringList{kNewCode + QStringLiteral("管理01")});
    EXPECT_EQ(shownMessages().first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(form1(), nullptr);
    EXPECT_FALSE(QFile::exists(codePath()));

    platform::testing::clearShownMessages();
    clickOk(); // OK this time
    ASSERT_TRUE(form1());
    EXPECT_EQ(messageTexts(), QStringList{kNewCode + QStringLiteral("管理01")});
    const QByteArray stored = fileBytes(codePath());
    // The code is stored as one Argon2id hash line ending in CRLF.
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.constData();
    EXPECT_TRUE(stored.endsWith("\r\n"));
    EXPECT_EQ(stored.count('\n'), 1);
    // The code's GBK bytes appear nowhere in the file.
    EXPECT_FALSE(stored.contains(core::encodeGbk(u"管理01")));
    AdminCode reread;
    // A new AdminCode reads the file back and accepts the code.
    reread.read(codePath());
    EXPECT_TRUE(reread.matches(QStringLiteral("管理01")));
    EXPECT_EQ(form1()->operatingMode(), core::OperatingMode::Administration);
}

TEST_F(SignInTest, NoAdministratorCodeAndThePlaceholderSignsInWithoutCreatingOne)
{
    SignInWindow& f = form0();
    f.administrationOption()->setChecked(true);
    // With no code on file, the placeholder opens administration and writes no file.
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_FALSE(QFile::exists(codePath()));
}

TEST_F(SignInTest, StoredCodeIsCheckedTrimmed)
{
    AdminCode code;
    ASSERT_TRUE(code.create(QStringLiteral("abc"), codePath()));
    SignInWindow& f = form0();
    f.administrationOption()->setChecked(true);
    // Each of these is refused: the placeholder, a longer code, another letter case, and a code
    // led by U+3000. U+3000 is not removed the way the ASCII spaces of "  abc " are.
    for (const QString& wrong : {startup::kAdminPlaceholder, QStringLiteral("abcd"), QStringLiteral("ABC"), QStringLiteral("\u3000abc")}) {
        type(f.adminCodeBox(), wrong);
        clickOk();
        EXPECT_EQ(form1(), nullptr);
        EXPECT_EQ(messageTexts(), QStringList{kWrongCode}) << wrong.toStdString();
        platform::testing::clearShownMessages();
    }
    type(f.adminCodeBox(), QStringLiteral("  abc "));
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_TRUE(messageTexts().isEmpty());
}

TEST_F(SignInTest, PlainCodeOfAnOlderInstallationSignsInAndIsRewrittenHashed)
{
    // A plain code line in GBK with spaces around it, as an older installation stored it.
    writeBytes(codePath(), core::encodeGbk(u" 老代码 ") + "\r\n");
    SignInWindow& f = form0();
    f.administrationOption()->setChecked(true);
    type(f.adminCodeBox(), QStringLiteral("老代码"));
    clickOk();
    ASSERT_TRUE(form1());
    EXPECT_TRUE(messageTexts().isEmpty());
    const QByteArray stored = fileBytes(codePath());
    EXPECT_TRUE(stored.startsWith("$argon2id$"));
    AdminCode reread;
    reread.read(codePath());
    EXPECT_FALSE(reread.isPlainInFile());
    // The typed code is trimmed before the check, so " 老代码" matches while a different code does
    // not.
    EXPECT_TRUE(reread.matches(QStringLiteral(" 老代码")));
    EXPECT_FALSE(reread.matches(QStringLiteral("新代码")));
}

// A code file that cannot be read is no "no code": administration stays locked, and the user is
// told which file to look at. (Taken as no code, it let anyone set a code of their own.)
TEST_F(SignInTest, UnreadableCodeFileLocksAdministration)
{
    // A folder where the file should be: it cannot be read.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Tolvane考试系统.dat")));
    // The folder is found at load, so the lock is known before anything is typed.
    SignInWindow& f = form0();
    EXPECT_TRUE(f.administrationLocked());
    f.administrationOption()->setChecked(true);
    // The placeholder gets the same lock message as a typed code.
    for (const QString& typed : {QStringLiteral("k1"), startup::kAdminPlaceholder}) {
        type(f.adminCodeBox(), typed);
        clickOk();
        EXPECT_EQ(form1(), nullptr);
        ASSERT_EQ(shownMessages().size(), 1);
        EXPECT_TRUE(shownMessages().at(0).text.startsWith(QStringLiteral("管理模式已锁定"))) << shownMessages().at(0).text.toStdString();
        // The message names the full path of the code file.
        EXPECT_TRUE(shownMessages().at(0).text.contains(codePath()));
        platform::testing::clearShownMessages();
    }
    // Nothing replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(codePath()).isDir());
    // The other modes are not concerned.
    f.studyOption()->setChecked(true);
    clickOk();
    EXPECT_TRUE(form1());
}

TEST_F(SignInTest, UnwritableCodeFileIsReportedAndTheCodeHoldsForTheRun)
{
    SignInWindow& f = form0();
    f.administrationOption()->setChecked(true);
    type(f.adminCodeBox(), QStringLiteral("k1"));
    // A file-size limit the store helper inherits: the new code's file cannot be written (root
    // writes a read-only folder all the same).
    rlimit old {};
    // The current limit is saved so it can be restored after the click.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // 8 bytes is shorter than the "$argon2id$" prefix of a hash line alone, which is 10 bytes, so
    // the code file cannot be written.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    clickOk();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(form1());
    ASSERT_EQ(shownMessages().size(), 2);
    // The new code is confirmed first. The save failure follows as a second message that names the
    // file.
    EXPECT_EQ(shownMessages().at(0).text, kNewCode + QStringLiteral("k1"));
    EXPECT_TRUE(shownMessages().at(1).text.startsWith(QStringLiteral("管理员代码未能保存到文件"))) << shownMessages().at(1).text.toStdString();
    EXPECT_TRUE(shownMessages().at(1).text.contains(codePath()));
    EXPECT_FALSE(QFile::exists(codePath()));
    // The typed code still holds for the rest of the run, which SignInSteps treats as the run
    // code.
    EXPECT_EQ(core::store::sessionCode(), QStringLiteral("k1"));
}

TEST_F(SignInTest, CancelStopsTheProgramAndAFailedMainWindowLoadStopsItWithStatusOne)
{
    // The stop handler only records 0, so the window stays and OK can still be pressed.
    QTest::mouseClick(form0().cancelButton(), Qt::LeftButton);
    EXPECT_EQ(stops, std::vector<int>{0});

    // Without the question bank the main window cannot load.
    ASSERT_TRUE(QFile::remove(docdata(QStringLiteral("Tolvane考试题库.dat"))));
    clickOk();
    EXPECT_EQ(form1(), nullptr);
    // The failed load stops with 1, after the earlier 0.
    EXPECT_EQ(stops, (std::vector<int>{0, 1}));
    EXPECT_EQ(shownMessages().size(), 1); // the main window's own report of the bank
}

TEST_F(SignInTest, ACloseRequestIsRefused)
{
    SignInWindow& f = form0();
    ASSERT_TRUE(f.isVisible());
    // What Alt+F4 or the window manager's close button sends.
    EXPECT_FALSE(f.close());
    // A close event sent straight to the window is left unaccepted too.
    QCloseEvent request;
    QApplication::sendEvent(&f, &request);
    EXPECT_FALSE(request.isAccepted());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(stops.empty());
    EXPECT_EQ(form1(), nullptr);
}

TEST_F(SignInTest, EverySignInMessageHasItsTitleAndButtons)
{
    // act prepares the window before OK. text and buttons are what the single message must show.
    struct Case {
        const char* name;
        std::function<void(SignInWindow&)> act;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {"no roster row matches",
         [this](SignInWindow& f) {
             writeRoster(xlsxwriter::rosterRows(2));
             // The window has already loaded when act runs. The roster and the code file written
             // here are seen only after load().
             f.load();
             type(f.idCodeBox(), QStringLiteral("nobody"));
             type(f.accessCodeBox(), QStringLiteral("000000"));
         },
         kWrongRoster, QMessageBox::Ok},
        {"a first administrator code",
         [this](SignInWindow& f) {
             f.administrationOption()->setChecked(true);
             type(f.adminCodeBox(), QStringLiteral("新代码"));
             // Cancel on the confirmation keeps the main window closed.
             platform::testing::pushAnswer(QMessageBox::Cancel);
         },
         kNewCode + QStringLiteral("新代码"), QMessageBox::Ok | QMessageBox::Cancel},
        {"a wrong administrator code",
         [this](SignInWindow& f) {
             ASSERT_TRUE(AdminCode().create(QStringLiteral("abc"), codePath()));
             f.load();
             f.administrationOption()->setChecked(true);
             type(f.adminCodeBox(), QStringLiteral("xyz"));
         },
         kWrongCode, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old Startup and its windows are destroyed before the new one is made.
        m_startup.reset();
        m_startup = std::make_unique<startup::Startup>();
        m_startup->setStopHandler([this](int code) { stops.push_back(code); });
        // The files an earlier case wrote are removed, so each case starts with no code and no
        // roster.
        QFile::remove(codePath());
        QFile::remove(docdata(QStringLiteral("Tolvane备考档案.XLS")));
        platform::testing::clearShownMessages();
        c.act(form0());
        clickOk();
        EXPECT_EQ(form1(), nullptr);
        ASSERT_EQ(shownMessages().size(), 1);
        EXPECT_EQ(shownMessages()[0].text, c.text);
        EXPECT_EQ(shownMessages()[0].title, QStringLiteral("提示"));
        EXPECT_EQ(shownMessages()[0].buttons, c.buttons);
    }
}

// Every outcome of 确 定 from what the window knows when it is pressed: the roster's answer,
// the mode, the administrator code's state and the code typed.
TEST(SignInSteps, FromTheRosterAnswerAndTheAdministratorCode)
{
    using core::OperatingMode;
    using core::store::CodeState;
    using startup::SignInStep;
    // The placeholder stands for a box left untouched.
    const QString none = startup::kAdminPlaceholder;
    // The facts in their order: mode, roster required, answered, matched; code state, locked,
    // the code that holds for the run, the code typed.
    struct Case {
        const char* what;
        startup::SignInFacts facts;
        SignInStep step;
    };
    // With no roster required, exam mode opens whether the helper answered or not; with one, a
    // silent helper and a miss lead to different steps. A run code is the only code accepted, and
    // the placeholder is refused. The locked flag locks even when the state is None. With a code
    // set, even the placeholder goes to the check rather than opening.
    const Case cases[] = {
        {"study", {OperatingMode::Study, false, true, false, CodeState::None, false, {}, none}, SignInStep::Open},
        {"exam, no roster, no match", {OperatingMode::Exam, false, true, false, CodeState::Set, false, {}, none}, SignInStep::Open},
        {"exam, no roster, helper silent", {OperatingMode::Exam, false, false, false, CodeState::Set, false, {}, none}, SignInStep::Open},
        {"roster, helper silent", {OperatingMode::Exam, true, false, false, CodeState::Set, false, {}, none}, SignInStep::RosterUnavailable},
        {"roster, no match", {OperatingMode::Exam, true, true, false, CodeState::Set, false, {}, none}, SignInStep::RosterRefused},
        {"roster, match", {OperatingMode::Exam, true, true, true, CodeState::Set, false, {}, none}, SignInStep::Open},
        {"run code typed", {OperatingMode::Administration, false, true, false, CodeState::None, false, QStringLiteral("k1"), QStringLiteral("k1")}, SignInStep::OpenWithRunCode},
        {"run code mistyped", {OperatingMode::Administration, false, true, false, CodeState::None, false, QStringLiteral("k1"), QStringLiteral("k2")}, SignInStep::WrongRunCode},
        {"run code, placeholder", {OperatingMode::Administration, false, true, false, CodeState::None, false, QStringLiteral("k1"), none}, SignInStep::WrongRunCode},
        {"unreadable code file", {OperatingMode::Administration, false, true, false, CodeState::Unreadable, true, {}, QStringLiteral("k1")}, SignInStep::Locked},
        {"unreadable, placeholder", {OperatingMode::Administration, false, true, false, CodeState::Unreadable, true, {}, none}, SignInStep::Locked},
        {"installation without code", {OperatingMode::Administration, false, true, false, CodeState::None, true, {}, none}, SignInStep::Locked},
        {"no code, placeholder", {OperatingMode::Administration, false, true, false, CodeState::None, false, {}, none}, SignInStep::OpenWithoutCode},
        {"no code, a new one", {OperatingMode::Administration, false, true, false, CodeState::None, false, {}, QStringLiteral("管理01")}, SignInStep::ConfirmNewCode},
        {"code set, typed", {OperatingMode::Administration, false, true, false, CodeState::Set, false, {}, QStringLiteral("abc")}, SignInStep::CheckCode},
        {"code set, placeholder", {OperatingMode::Administration, false, true, false, CodeState::Set, false, {}, none}, SignInStep::CheckCode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::signInStep(c.facts), c.step) << c.what;
}

TEST(AdminCodeFile, ReadAndWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.dat"));
    AdminCode code;
    // A missing file means no code, and then the placeholder matches.
    code.read(path); // missing
    EXPECT_TRUE(code.isNone());
    EXPECT_TRUE(code.matches(startup::kAdminPlaceholder));

    // Nothing, an empty line, or the placeholder itself (no code yet): nothing to upgrade either.
    for (const QByteArray& empty :
         {QByteArray(), QByteArray("\r\n"), core::encodeGbk(u" 请输入管理员代码") + "\r\n"}) {
        writeBytes(path, empty);
        code.read(path);
        EXPECT_TRUE(code.isNone()) << empty.constData();
        EXPECT_FALSE(code.isPlainInFile()) << empty.constData();
    }

    // Spaces only: stored empty, no code at the next start.
    ASSERT_TRUE(code.create(QStringLiteral("   "), path));
    EXPECT_EQ(fileBytes(path), QByteArray("\r\n"));
    EXPECT_FALSE(code.isNone());
    EXPECT_TRUE(code.matches(QStringLiteral(" ")));
    code.read(path);
    EXPECT_TRUE(code.isNone());

    // Two hashes of one code differ (salted); both verify.
    const QByteArray a = AdminCode::hash(QStringLiteral("x"));
    const QByteArray b = AdminCode::hash(QStringLiteral("x"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(AdminCode::verify(a, QStringLiteral("x")));
    EXPECT_TRUE(AdminCode::verify(b, QStringLiteral("x")));
    EXPECT_FALSE(AdminCode::verify(a, QStringLiteral("y")));

    // A hash line whose stated costs are not ours is refused without being worked through (four
    // billion passes would hold the sign-in for hours).
    const QByteArray costly = QByteArray(a).replace(QByteArray(",t=2,"), QByteArray(",t=4294967295,"));
    ASSERT_NE(costly, a);
    EXPECT_FALSE(AdminCode::verify(costly, QStringLiteral("x")));
    // A memory cost raised from 65536 to 4194304 KiB, that is from 64 MiB to 4 GiB, is refused the
    // same way.
    EXPECT_FALSE(AdminCode::verify(QByteArray(a).replace(QByteArray("m=65536"), QByteArray("m=4194304")), QStringLiteral("x")));
}

} // namespace
