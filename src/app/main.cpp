#include "startup/startup.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

    // Splash, then the sign-in window, then the main window; the range settings window is
    // created hidden first because the main window's load fills its tables.
    startup::Startup startup;
    startup.start();
    return app.exec();
}
