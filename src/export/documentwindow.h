#pragma once
// The program's window on one exported document. It shows the document as it is being written
// (the view follows the insertion point, laid out anew at most every 50 ms while the document
// changes, less often where that takes long, and at once when it is saved) and stays open for the user after the export, with
// buttons to open the saved file in the system's word processor, to print it and to save it as
// PDF; printing and PDF lay the document out on its pages (PagedDocument). Each document has a
// window of its own; closing one closes no other.

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPrinter;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QTimer;

namespace wordexport {

class WordDocument;

class DocumentWindow : public QWidget {
    Q_OBJECT
public:
    explicit DocumentWindow(std::shared_ptr<WordDocument> document, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    // A new window on the document, shown at once and deleted when closed.
    static DocumentWindow* showDocument(const std::shared_ptr<WordDocument>& document);
    // The document windows on screen, in the order the application lists its windows.
    static std::vector<DocumentWindow*> openWindows();

    const std::shared_ptr<WordDocument>& document() const { return m_document; }
    // The layout now on screen.
    const QTextDocument* rendered() const { return m_rendered.get(); }
    // A change of the document not yet on screen.
    bool refreshPending() const { return m_refreshPending; }

    void openInWordProcessor();
    void print();
    void saveAsPdf();

    // The print dialog: true when the user confirms printing on the printer it has set up.
    // Tests put a stand-in here; nullptr restores QPrintDialog.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void setPrintDialog(PrintDialog dialog);

    // Closes the windows on documents other than except whose file is path: the file holds
    // another document now.
    static void closeWindowsOf(const QString& path, const WordDocument* except = nullptr);

private:
    void scheduleRefresh();
    void refresh();

    std::shared_ptr<WordDocument> m_document;
    std::unique_ptr<QTextDocument> m_rendered;
    QTextEdit* m_view = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_pdf = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QElapsedTimer m_sinceRefresh; // since the last refresh ended
    qint64 m_refreshCost = 0; // milliseconds the last refresh took
    bool m_refreshPending = false;
};

} // namespace wordexport
