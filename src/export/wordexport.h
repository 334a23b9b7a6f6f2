#pragma once
// The paper export and the answer export that follows it. The main window owns one WordExport
// and calls press() for every click of Command5 and every key O while Command5 is enabled: the
// first press asks for a target and writes the paper into a copy of the paper template, a press
// during that run stops it before its next question, and a complete paper is followed by the
// offer of the answer key and answer sheet. Only one export runs at a time: a press while the
// answer export runs, or while the file choice is open, does nothing.
//
// Failures (a template or picture missing or unreadable, a target that cannot be written) end
// the export with a message box that names what failed and the file; the button and the export
// flag return to idle.

#include "exporthost.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace wordexport {

class WordDocument;
struct DocumentError;

class WordExport {
public:
    explicit WordExport(ExportHost& host);
    ~WordExport();

    void press();
    // From the press that started it until the answer export has ended.
    bool running() const { return m_running; }

    // Shows a document the moment it becomes visible. By default each document gets a document
    // window of its own.
    using Viewer = std::function<void(const std::shared_ptr<WordDocument>&)>;
    void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }

private:
    QString chooseTarget();
    void exportPaper(const QString& target);
    void exportAnswers(const QString& paperPath, const QString& number);
    void setColor(std::uint32_t bgr);
    std::shared_ptr<WordDocument> openTemplate(const QString& relative, const QString& target);
    void keepTemplateCopy(const QString& relative, const QString& target);
    void report(const QString& stage, const DocumentError& error);

    ExportHost& m_host;
    Viewer m_viewer;
    bool m_running = false;
    std::uint32_t m_color = 0;
};

} // namespace wordexport
