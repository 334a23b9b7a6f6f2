// tolvane-examiner: the examiner's console of an exam room, beside the station program.
#include "examinerwindow.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvane-examiner"));
    examiner::ExaminerWindow window;
    // Room for the tables, yet never past a small or highly scaled screen.
    const QSize room = window.screen()->availableGeometry().size() * 0.9;
    window.resize(window.sizeHint().expandedTo(QSize(1000, 720)).boundedTo(room));
    window.show();
    return app.exec();
}
