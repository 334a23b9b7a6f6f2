#include "exportfixture.h"

#include "export/documentwindow.h"
#include "export/worddocument.h"

#include "ui/dialogs.h"

#include <QDir>
#include <QFile>

namespace exporttest {

PaperQuestion question(const QString& text, const QString& a, const QString& b, const QString& c,
                       const QString& answer, const QString& picture)
{
    return PaperQuestion{text, a, b, c, picture, answer};
}

wordexport::DocumentWindow* windowFor(const QString& path)
{
    for (wordexport::DocumentWindow* w : wordexport::DocumentWindow::openWindows()) {
        if (w->document()->path() == path)
            return w;
    }
    return nullptr;
}

std::vector<PaperQuestion> paperOf(int n, bool withPictures)
{
    static const QString answers[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    std::vector<PaperQuestion> paper;
    for (int i = 1; i <= n; ++i) {
        paper.push_back(question(QStringLiteral("题目%1").arg(i), QStringLiteral("甲"), QStringLiteral("乙"),
                                 QStringLiteral("丙"), answers[(i - 1) % 3],
                                 withPictures && i % 5 == 0 ? QStringLiteral("p1.png") : QString()));
    }
    return paper;
}

testsupport::BankOptions ExportTest::bankOptions() const
{
    testsupport::BankOptions o;
    o.questions = 20;
    return o;
}

QString ExportTest::paperTemplate()
{
    return QStringLiteral(TOLVANE_TEMPLATE_DIR "/Tolvane考试题模板.doc");
}

QString ExportTest::answerTemplate()
{
    return QStringLiteral(TOLVANE_TEMPLATE_DIR "/Tolvane考试答题卡.doc");
}

void ExportTest::SetUp()
{
    AppFolderTest::SetUp();
    ASSERT_TRUE(m_out.isValid());
    for (const QString& t : {paperTemplate(), answerTemplate()})
        ASSERT_TRUE(QFile::copy(t, docdata(QFileInfo(t).fileName()))) << t.toStdString();
    platform::testing::setFakeNow(QDateTime(QDate(2006, 3, 5), QTime(14, 30, 0)));
    exporter = std::make_unique<wordexport::WordExport>(host);
    exporter->setViewer([this](const std::shared_ptr<wordexport::WordDocument>& doc) { shown.push_back(doc); });
}

void ExportTest::exportTo(const QString& path)
{
    platform::testing::pushSaveFileName(path);
    exporter->press();
}

QStringList ExportTest::messageTexts() const
{
    QStringList texts;
    for (const auto& m : platform::testing::shownMessages())
        texts << m.text;
    return texts;
}

QByteArray ExportTest::fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace exporttest
