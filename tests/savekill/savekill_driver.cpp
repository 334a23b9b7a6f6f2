// The program's start-up on an application folder, signed in and made to save over and over, for
// the kill-during-save test:
//   savekill_driver APPDIR KIND [COUNT] [--kill-at=POINT:N --kill-log=LOG]
// KIND is what is saved:
//   range      administration mode; the range window opened, all or only the choice questions
//              selected in turn, and 确定 pressed
//   records    administration mode; the records view opened, its first record deleted, and the
//              view closed (which saves)
//   handin     exam mode from the roster; a few answers, then the hand-in (one save)
//   admincode  administration mode with no code yet; a new code "k1" created (one save)
//   export     study mode; the Word export of the paper and its answers onto export.doc
// Message boxes are answered with their Ok or Yes. Prints "ready" once signed in and "saved N"
// after each save, and ends after COUNT saves (default: never; the test kills it). "ready" comes
// just before the first save begins: for a new code before the sign-in, else after it.
// With --kill-at=POINT:N --kill-log=LOG, from "ready" on every file write begun is listed in LOG
// as "write N: FILE", the writes of the store helper it starts counted with its own; inside the
// N-th write, at POINT, the program is killed (SIGKILL): "opened" (the new file made, nothing in
// it), "part-written" (half the bytes in it) or "before-rename" (all of them on the disk, the file
// not yet in the target's place). A write of the program's own kills it; a write of the helper
// kills the program and the helper. "killed at POINT of write N" goes into LOG first.
#include "programrun.h"

#include "core/helperprocess.h"
#include "ui/dialogs.h"
#include "core/textfile.h"
#include "ui/textgrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

void say(const char* what, int n = -1)
{
    if (n >= 0)
        std::printf("%s %d\n", what, n);
    else
        std::printf("%s\n", what);
    std::fflush(stdout);
}

using core::testing::WritePoint;


// The write to be killed in, and the list of writes shared with the store helper.
struct Writes {
    bool counting = false;
    int current = 0;
    std::optional<WritePoint> killPoint;
    QString killPointName;
    int killWrite = 0;
    QString log;
};

Writes& writes()
{
    static Writes w;
    return w;
}

void logLine(const QByteArray& line)
{
    QFile f(writes().log);
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}

void ready()
{
    say("ready");
    Writes& w = writes();
    if (w.killPoint) {
        w.counting = true;
        // The helper reads it as it starts, so only the writes from here on are listed.
        qputenv("TOLVANE_KILL_AT", QStringLiteral("%1:%2:%3").arg(w.killPointName).arg(w.killWrite).arg(w.log).toLocal8Bit());
    }
}

void click(QWidget* parent, const char* name)
{
    auto* b = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    if (!b) {
        std::fprintf(stderr, "no button %s\n", name);
        std::exit(3);
    }
    QTest::mouseClick(b, Qt::LeftButton);
}

// Keys go to the main window as a user's would, with the window active. Under the offscreen
// platform nothing makes it active by itself (and a window shown over it takes the activation
// away), so it is asked to be before every key.
void key(exam::MainWindow& w, char c)
{
    if (!w.isActiveWindow()) {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w)) {
            std::fprintf(stderr, "the main window does not become active\n");
            std::exit(3);
        }
    }
    w.answerSheet()->setFocus();
    QTest::keyClick(w.answerSheet(), c);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    platform::testing::setAppFolder(QString::fromLocal8Bit(argv[1]));
    platform::testing::setScripted(true);
    core::testing::setHelperFolder(QStringLiteral(TOLVANE_HELPER_FOLDER));
    const QString kind = QString::fromLatin1(argv[2]);
    int count = 0;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        if (arg.startsWith(QLatin1String("--kill-at="))) {
            const QStringList parts = arg.mid(10).split(u':');
            Writes& w = writes();
            w.killPoint = posixfile::writePointNamed(parts.value(0).toStdString());
            w.killPointName = parts.value(0);
            w.killWrite = parts.value(1).toInt();
            if (!w.killPoint || w.killWrite < 1) {
                std::fprintf(stderr, "bad %s\n", argv[i]);
                return 2;
            }
        } else if (arg.startsWith(QLatin1String("--kill-log="))) {
            writes().log = arg.mid(11);
        } else {
            count = arg.toInt();
        }
    }
    if (writes().killPoint && writes().log.isEmpty()) {
        std::fprintf(stderr, "--kill-at needs --kill-log\n");
        return 2;
    }
    core::testing::setWriteHook([](WritePoint point, const QString& target) {
        Writes& w = writes();
        if (!w.counting)
            return;
        if (point == WritePoint::Opened) {
            QFile f(w.log);
            w.current = (f.open(QIODevice::ReadOnly) ? int(("\n" + f.readAll()).count("\nwrite ")) : 0) + 1;
            logLine("write " + QByteArray::number(w.current) + ": " + QFileInfo(target).fileName().toUtf8());
        }
        if (w.killPoint == point && w.killWrite == w.current) {
            logLine("killed at " + w.killPointName.toLatin1() + " of write " + QByteArray::number(w.current));
            std::raise(SIGKILL);
        }
    });

    testsupport::ProgramRun run;
    startup::SignInWindow& f0 = run.start();
    if (kind == QLatin1String("handin")) {
        f0.idCodeBox()->setText(QStringLiteral("320102198512120000"));
        f0.accessCodeBox()->setText(QStringLiteral("000789"));
    } else if (kind == QLatin1String("export")) {
        f0.studyOption()->setChecked(true);
    } else {
        f0.administrationOption()->setChecked(true);
        f0.adminCodeBox()->setText(kind == QLatin1String("admincode") ? QStringLiteral("k1") : QStringLiteral("boss"));
    }
    if (kind == QLatin1String("admincode"))
        ready(); // the code is saved at the sign-in
    exam::MainWindow* w = nullptr;
    try {
        w = &run.signIn(f0);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (kind == QLatin1String("admincode")) {
        say("saved", 1);
        return 0;
    }
    ready();

    const QString target = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("export.doc"));
    for (int n = 1; count == 0 || n <= count; ++n) {
        if (kind == QLatin1String("range")) {
            key(*w, 'f');
            range::RangeWindow& r = run.form2();
            click(&r, "Command3");
            if (n % 2 == 0)
                click(&r, "Command6");
            click(&r, "Command1");
        } else if (kind == QLatin1String("records")) {
            key(*w, 'v');
            w->recordsTable()->setRow(1);
            w->recordsPopup()->findChild<QAction*>(QStringLiteral("mnu_delcur"))->trigger();
            key(*w, 'v');
        } else if (kind == QLatin1String("handin")) {
            for (char c : {'a', 'b', 'a', 'c'})
                key(*w, c);
            key(*w, 'e');
            say("saved", n);
            return 0;
        } else if (kind == QLatin1String("export")) {
            platform::testing::pushSaveFileName(target);
            click(w, "Command5");
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->inherits("wordexport::DocumentWindow"))
                    top->close();
            }
        } else {
            std::fprintf(stderr, "unknown kind\n");
            return 2;
        }
        QApplication::processEvents();
        if (!platform::testing::shownMessages().isEmpty()) {
            for (const auto& m : platform::testing::shownMessages())
                std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
            platform::testing::clearShownMessages();
        }
        say("saved", n);
    }
    return 0;
}
