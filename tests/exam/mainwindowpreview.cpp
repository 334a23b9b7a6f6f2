// Opens the main window straight on an application folder, for looking at it (screenshots):
//   mainwindowpreview APPDIR [study|exam|admin] [steps...]
// Steps: "answer" answers the first eight questions (some wrong), "browse" picks browse answer
// mode, "records" opens the records view, "handin" hands in (confirmed), "bank:N" shows the
// bank's question N (on its sequential set), "grab:FILE" saves a picture of the window, "quit"
// ends the program.
#include "core/platform.h"
#include "core/questionbank.h"
#include "ui/textgrid.h"
#include "exam/mainwindow.h"
#include "range/rangesettings.h"
#include "range/rangewindow.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (argc < 2)
        return 2;
    platform::testing::setAppFolder(QString::fromLocal8Bit(argv[1]));
    const QString mode = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("study");
    core::QuestionBank bank;
    range::RangeWindow form2(bank);
    exam::MainWindow form1(bank);
    form1.setOperatingMode(mode == QLatin1String("exam") ? core::OperatingMode::Exam
                           : mode == QLatin1String("admin") ? core::OperatingMode::Administration
                                                            : core::OperatingMode::Study);
    const core::BankLoad load = core::loadQuestionBank(bank, form1.paperTable());
    if (!load.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(load.message));
        return 1;
    }
    range::readsets(bank, &form1);
    form1.load();
    form1.show();
    form1.enableRecordsPopup();
    QTimer::singleShot(300, &form1, [&] {
        for (int i = 3; i < argc; ++i) {
            const QString step = QString::fromLocal8Bit(argv[i]);
            if (step == QLatin1String("answer")) {
                for (int k = 0; k < 8; ++k)
                    form1.answer(k % 3);
            } else if (step == QLatin1String("browse")) {
                form1.findChild<QRadioButton*>(QStringLiteral("Opt(1)"))->click();
            } else if (step == QLatin1String("records")) {
                form1.toggleRecordsView();
            } else if (step == QLatin1String("handin")) {
                platform::testing::setScripted(true);
                form1.handIn();
                platform::testing::setScripted(false);
            } else if (step.startsWith(QLatin1String("bank:"))) {
                const int n = step.mid(5).toInt();
                form1.findChild<QRadioButton*>(QStringLiteral("Option1(2)"))->click();
                form1.chooseSet((n - 1) / 100);
                const int q = (n - 1) % 100 + 1;
                form1.answerSheet()->setRow((q - 1) / 10 + 1);
                form1.answerSheet()->setCol((q - 1) % 10);
            } else if (step.startsWith(QLatin1String("grab:"))) {
                QApplication::processEvents();
                form1.grab().save(step.mid(5));
            } else if (step == QLatin1String("quit")) {
                QCoreApplication::exit(0); // without close requests, which would ask the exit question
            }
        }
    });
    return app.exec();
}
