/*
 * Shows a WordDocument in a window of its own: a read-only view of renderDocument's output, laid
 * out again whenever the document signals changed, at a pace set by how long the last layout took.
 * Buttons open the saved file with the system's word processor, print through a PagedDocument, or
 * write a PDF of the same pages. Windows delete themselves on close. Static helpers list the open
 * windows, close those showing a given path, and let a function stand in for the print dialog.
 */
#include "documentwindow.h"

#include "documentpages.h"
#include "documentrender.h"
#include "worddocument.h"

#include "ui/dialogs.h"
#include "core/textfile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace wordexport {

namespace {

constexpr int kScreenMargin = 24; // pixels of white around the text on screen
// While the document changes, the view is laid out anew at most this often (milliseconds): a
// screen shows no more, and an export that types hundreds of lines is not held up by it. On a
// busy machine, where laying out takes longer, the pause grows with it, so the view never takes
// more than a fifth of the time.
constexpr int kRefreshInterval = 50;
constexpr int kRefreshShare = 4; // pause for every millisecond a refresh took
constexpr int kPdfResolution = 1200;

// One hook shared by all windows. When it tests true, print() calls it instead of showing a
// QPrintDialog.
DocumentWindow::PrintDialog& printDialog()
{
    static DocumentWindow::PrintDialog dialog;
    return dialog;
}

// The path is made absolute and cleaned, so a relative path or one with dot segments compares
// equal to the same file's absolute path.
QString samePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& accessible,
                    const QString& tip)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessible);
    b->setToolTip(tip);
    return b;
}

} // namespace

DocumentWindow::DocumentWindow(std::shared_ptr<WordDocument> document, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_document(std::move(document))
{
    setObjectName(QStringLiteral("DocumentWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(m_document->path()).fileName() + QStringLiteral(" - Tolvane考试系统"));

    m_open = button(this, "openButton", QStringLiteral("用文字处理软件打开(&W)"),
                    QStringLiteral("用文字处理软件打开"),
                    QStringLiteral("用系统中的文字处理软件打开已保存的文档"));
    m_print = button(this, "printButton", QStringLiteral("打印(&P)…"), QStringLiteral("打印"),
                     QStringLiteral("打印文档"));
    m_pdf = button(this, "pdfButton", QStringLiteral("另存为PDF(&S)…"), QStringLiteral("另存为PDF"),
                   QStringLiteral("把文档保存为PDF文件"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("documentStatus"));
    m_view = new QTextEdit(this);
    m_view->setObjectName(QStringLiteral("documentView"));
    m_view->setAccessibleName(QStringLiteral("文档内容"));
    m_view->setReadOnly(true);
    // Escape closes the window, as it closes the help.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("closeDocument"));
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width is the page's text width in pixels plus the screen margin on both sides,
    // which refresh sets on each rendered document: 9000 twips give 600 + 48 = 648.
    m_view->setLineWrapColumnOrWidth(m_document->pageLook().textWidth() / 15 + 2 * kScreenMargin);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(m_print);
    buttons->addWidget(m_pdf);
    buttons->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);

    connect(m_open, &QPushButton::clicked, this, &DocumentWindow::openInWordProcessor);
    connect(m_print, &QPushButton::clicked, this, &DocumentWindow::print);
    connect(m_pdf, &QPushButton::clicked, this, &DocumentWindow::saveAsPdf);
    connect(m_document.get(), &WordDocument::changed, this, &DocumentWindow::scheduleRefresh);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &DocumentWindow::refresh);

    resize(m_document->pageLook().textWidth() / 15 + 2 * kScreenMargin + 60, 860);
    // The first refresh fills the view and starts the clock that scheduleRefresh measures from.
    refresh();
}

// Members, m_rendered among them, are destroyed before QWidget deletes its children, the view
// included.
DocumentWindow::~DocumentWindow()
{
    // The view lets go of the layout before it is deleted.
    m_view->setDocument(nullptr);
}

DocumentWindow* DocumentWindow::showDocument(const std::shared_ptr<WordDocument>& document)
{
    // The window has no parent; WA_DeleteOnClose makes it delete itself when it is closed.
    auto* window = new DocumentWindow(document);
    window->show();
    window->raise();
    return window;
}

std::vector<DocumentWindow*> DocumentWindow::openWindows()
{
    std::vector<DocumentWindow*> out;
    // A closed window is deleted later, so only visible windows are listed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<DocumentWindow*>(w); window && window->isVisible())
            out.push_back(window);
    }
    return out;
}

void DocumentWindow::setPrintDialog(PrintDialog dialog)
{
    printDialog() = std::move(dialog);
}

void DocumentWindow::closeWindowsOf(const QString& path, const WordDocument* except)
{
    const QString target = samePath(path);
    // The window whose document is except stays open, even when it shows the same path.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<DocumentWindow*>(w);
        if (window && window->m_document.get() != except && samePath(window->m_document->path()) == target)
            window->close();
    }
}

// Changes that arrive while a refresh is pending are folded into it. The pause is the larger of 50
// ms and four times the last refresh's cost, less the time since that refresh: a 30 ms refresh
// gives 120 ms, and 40 ms after it the timer waits 80. Past the pause, the timer fires at once.
void DocumentWindow::scheduleRefresh()
{
    // The finished document is shown at once.
    if (m_document->isSaved()) {
        refresh();
        return;
    }
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    const qint64 pause = std::max<qint64>(kRefreshInterval, kRefreshShare * m_refreshCost);
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : pause;
    m_refreshTimer->start(int(std::clamp<qint64>(pause - since, 0, pause)));
}

void DocumentWindow::refresh()
{
    // Stopping the timer keeps a scheduled refresh from running again after an immediate one.
    m_refreshTimer->stop();
    m_refreshPending = false;
    QElapsedTimer cost;
    cost.start();
    int caret = 0;
    // The view's device pixel ratio sizes the pictures to its pixels.
    std::unique_ptr<QTextDocument> next = renderDocument(*m_document, &caret, m_view->devicePixelRatioF());
    next->setDocumentMargin(kScreenMargin);
    // The view switches to the new document before m_rendered releases the old one, so it never
    // holds a freed document.
    m_view->setDocument(next.get());
    m_rendered = std::move(next);
    QTextCursor cursor(m_rendered.get());
    // The caret is capped at the last position, characterCount minus 1.
    cursor.setPosition(std::min(caret, m_rendered->characterCount() - 1));
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();

    const bool saved = m_document->isSaved();
    m_open->setEnabled(saved);
    const QString path = QDir::toNativeSeparators(m_document->path());
    m_status->setText(saved ? path : path + QStringLiteral("（未保存）"));
    // The cost covers rendering, setting up the view and updating the status, and it sets the next
    // pause.
    m_refreshCost = cost.elapsed();
    m_sinceRefresh.restart();
}

void DocumentWindow::openInWordProcessor()
{
    // An unsaved document has no file to open yet, and refresh keeps the button disabled as well.
    if (!m_document->isSaved())
        return;
    if (!platform::openDocument(m_document->path()))
        platform::message(this, QStringLiteral("无法用文字处理软件打开文档：") + m_document->path(),
                          QMessageBox::Ok, QMessageBox::Warning);
}

void DocumentWindow::print()
{
    // The pages are laid out once, before the dialog, and the print range offered runs from 1 to
    // their count.
    const PagedDocument pages(*m_document);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pages.pageLayout());
    printer.setFullPage(true);
    printer.setDocName(QFileInfo(m_document->path()).fileName());
    printer.setFromTo(1, pages.pageCount());
    bool confirmed = false;
    if (printDialog()) {
        confirmed = printDialog()(printer, this);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("打印文档"));
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed)
        return;
    // Painting starts at the paper's corner whatever the dialog did; the pages bring their margins.
    printer.setFullPage(true);
    if (!pages.print(printer))
        platform::message(this, QStringLiteral("无法打印文档：") + m_document->path(), QMessageBox::Ok,
                          QMessageBox::Warning);
}

void DocumentWindow::saveAsPdf()
{
    QFileInfo info(m_document->path());
    // The proposal uses the same folder and drops only the last suffix, so a.b.docx proposes
    // a.b.pdf.
    const QString proposed = info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
    const QString path = platform::saveFileName(this, QStringLiteral("另存为PDF文件"), proposed,
                                                QStringLiteral("PDF文件(*.pdf)"));
    if (path.isEmpty())
        return;
    QByteArray pdf;
    bool painted = false;
    {
        const PagedDocument pages(*m_document);
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(info.fileName());
        writer.setCreator(QStringLiteral("Tolvane考试系统"));
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(pages.pageLayout());
        painted = pages.print(writer);
    }
    // Nothing is written when painting failed or produced no bytes; in that case the message
    // reports that no PDF content was produced.
    const core::WriteResult written = !painted || pdf.isEmpty()
        ? core::WriteResult{false, QStringLiteral("未能生成PDF内容")}
        : core::writeFileAtomic(path, pdf);
    if (!written.ok) {
        platform::message(this, QStringLiteral("无法写入PDF文件：%1（%2）").arg(path, written.error),
                          QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    platform::message(this, QStringLiteral("已另存为PDF文件：%1").arg(QDir::toNativeSeparators(path)));
}

} // namespace wordexport
