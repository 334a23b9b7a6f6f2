// tolvane-examiner: the examiner's console of an exam room, beside the station program.
#include "examinerwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvane-examiner"));
    examiner::ExaminerWindow window;
    window.resize(window.sizeHint().expandedTo(QSize(1000, 720)));
    window.show();
    return app.exec();
}
