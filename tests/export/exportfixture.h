#pragma once
// A stand-in main window for the exports and a test fixture around it: an application folder
// with the built templates in docdata\ and pictures in picdata\, a fixed clock (5 March 2006,
// 14:30:00, paper number 3878160416), scripted message boxes and dialogs, and a record of every
// document the exports make visible instead of windows.

#include "export/exporthost.h"
#include "export/wordexport.h"

#include "appfolder.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace wordexport {
class DocumentWindow;
class WordDocument;
}

namespace exporttest {

using wordexport::PaperQuestion;

struct FakeHost : wordexport::ExportHost {
    std::vector<PaperQuestion> paper;
    int mode = 0;
    QString set = QStringLiteral("第01套");
    QString vehicle = QStringLiteral("C1车型");
    QString name = QStringLiteral("Ruvelo");
    QString id = QStringLiteral("110101199001011234");
    QString score;
    QMap<int, QString> sheet; // cells that hold more than their number
    bool running = false; // the paper export's flag
    std::vector<std::uint32_t> colors;
    QStringList captions;
    std::vector<int> shownQuestions;
    int processCalls = 0;
    std::function<void()> onProcessEvents;

    QWidget* dialogParent() override { return nullptr; }
    int questionCount() override { return int(paper.size()); }
    PaperQuestion question(int number) override { return paper.at(number - 1); }
    int paperMode() override { return mode; }
    QString setText() override { return set; }
    QString vehicleClass() override { return vehicle; }
    QString candidateName() override { return name; }
    QString candidateId() override { return id; }
    QString scoreText() override { return score; }
    QString sheetCellText(int number) override { return sheet.value(number, QString::number(number)); }
    void showSheetQuestion(int number) override { shownQuestions.push_back(number); }
    bool paperExportRunning() override { return running; }
    void setPaperExportRunning(bool r) override { running = r; }
    void setExportButtonColor(std::uint32_t bgr) override { colors.push_back(bgr); }
    void setExportButtonCaption(const QString& caption) override { captions << caption; }
    void processEvents() override
    {
        ++processCalls;
        if (onProcessEvents)
            onProcessEvents();
    }
};

PaperQuestion question(const QString& text, const QString& a, const QString& b, const QString& c = {},
                       const QString& answer = QStringLiteral("A"), const QString& picture = {});
// n short questions; question i's answer is "A", "B" or "C" in turn, every fifth has picture
// p1.png when withPictures.
std::vector<PaperQuestion> paperOf(int n, bool withPictures = false);

// The document window on screen showing the document at path (nullptr: none).
wordexport::DocumentWindow* windowFor(const QString& path);

class ExportTest : public testsupport::AppFolderTest {
protected:
    void SetUp() override;
    testsupport::BankOptions bankOptions() const override;

    QString out(const QString& name) const { return m_out.filePath(name); }
    // One press of the export button with the save dialog answering path.
    void exportTo(const QString& path);
    QStringList messageTexts() const;
    static QByteArray fileBytes(const QString& path);
    static QString paperTemplate();
    static QString answerTemplate();

    FakeHost host;
    std::unique_ptr<wordexport::WordExport> exporter;
    std::vector<std::shared_ptr<wordexport::WordDocument>> shown;

private:
    QTemporaryDir m_out;
};

} // namespace exporttest
