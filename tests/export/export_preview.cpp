// Runs a paper and answer export with a stand-in main window in a temporary application folder
// and saves pictures of the two document windows, with copies of the two documents, into a
// folder: export_preview <folder> [number of questions, 30 unless given].
// Run it with QT_SCALE_FACTOR=2 to see the windows at twice the size.
#include "exportfixture.h"

#include "export/documentwindow.h"
#include "export/worddocument.h"

#include "bankgen.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: export_preview <folder> [questions]\n");
        return 2;
    }
    const QString shots = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(shots);
    QTemporaryDir folder;
    testsupport::BankOptions bank;
    bank.questions = 20;
    if (!testsupport::makeAppFolder(folder.path(), bank))
        return 1;
    for (const char* name : {"Tolvane考试题模板.doc", "Tolvane考试答题卡.doc"})
        QFile::copy(QStringLiteral(TOLVANE_TEMPLATE_DIR "/") + QString::fromUtf8(name),
                    folder.filePath(QStringLiteral("docdata/") + QString::fromUtf8(name)));
    platform::testing::setScripted(true);
    platform::testing::setAppFolder(folder.path());
    platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(14, 30, 0)));

    exporttest::FakeHost host;
    host.paper = exporttest::paperOf(argc == 3 ? std::max(1, std::atoi(argv[2])) : 30, true);
    host.paper[0] = exporttest::question(QStringLiteral("驾驶机动车在道路上行驶，应当遵守的是什么？"),
                                         QStringLiteral("右侧通行"), QStringLiteral("左侧通行"),
                                         QStringLiteral("中间通行"), QStringLiteral("A"));
    host.score = QStringLiteral("27/30=90%");
    host.sheet[4] = QStringLiteral("A/B");
    host.onProcessEvents = [] { QApplication::processEvents(); };
    wordexport::WordExport exporter(host);
    platform::testing::pushSaveFileName(folder.filePath(QStringLiteral("Tolvane考试题-排列第01套.doc")));
    exporter.press();
    QApplication::processEvents();

    int saved = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<wordexport::DocumentWindow*>(w);
        if (!window || !window->isVisible())
            continue;
        const bool answers = window->document()->path().contains(QStringLiteral("答案"));
        const QString file = shots + (answers ? QStringLiteral("/answer-window.png") : QStringLiteral("/paper-window.png"));
        if (window->grab().save(file))
            ++saved;
        const QString copy = shots + u'/' + QFileInfo(window->document()->path()).fileName();
        QFile::remove(copy);
        QFile::copy(window->document()->path(), copy);
        std::printf("%s\n", qPrintable(file));
    }
    return saved == 2 ? 0 : 1;
}
