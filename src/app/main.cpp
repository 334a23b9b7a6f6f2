#include "core/platform.h"
#include "helpviewer/helpviewer.h"
#include "startup/startup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Every window of the program carries its icon: the car of the splash.
    app.setWindowIcon(QIcon(QStringLiteral(":/startup/car.png")));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own buttons and dialogs speak Chinese too ("确定", "取消", "是", "否").
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    // Help files open in the program's own viewer; other documents in the system's.
    platform::setDocumentOpener([](const QString& path) {
        if (path.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive))
            return help::HelpViewer::openDocument(path);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });

    // Splash, then the sign-in window, then the main window; the range settings window is
    // created hidden first because the main window's load fills its tables.
    startup::Startup startup;
    startup.start();
    return app.exec();
}
