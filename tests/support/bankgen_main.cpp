// Stages a generated question bank into an application folder: bankgen FOLDER [--keep-existing]
#include "bankgen.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bankgen FOLDER [--keep-existing]\n");
        return 2;
    }
    const bool keep = args.contains(QStringLiteral("--keep-existing"));
    return testsupport::makeAppFolder(args[1], {}, keep) ? 0 : 1;
}
