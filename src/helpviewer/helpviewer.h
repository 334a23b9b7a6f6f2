#pragma once
// The program's own help viewer: a window that shows one compiled help file (.chm) with its table
// of contents, its index and a search over the pages' text beside the page, and back, forward and
// home. Each file gets one window; asking for a file that is already open brings its window to the
// front. A file that cannot be read still opens the window, which then says so in one line.

#include "chmfile.h"

#include <QMainWindow>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace help {

// The page area: loads pages, style sheets and pictures from the help file. Addresses are
// "chm:///dir/page.htm"; links written for other viewers ("ms-its:x.chm::/page.htm",
// "mk:@MSITStore:x.chm::/page.htm") lead to the same pages.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    void setFile(const ChmFile* file);
    // The path inside the help file that a link or address leads to, without its #fragment;
    // empty for addresses outside the file (http:, mailto:).
    static QString pathOf(const QUrl& url);
    static QUrl urlOf(const QString& path);

    // Resources the pages asked for that the file does not hold, since the last clear.
    const QStringList& missingResources() const { return m_missing; }
    void clearMissingResources() { m_missing.clear(); }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    const ChmFile* m_file = nullptr;
    QStringList m_missing;
};

class HelpViewer : public QMainWindow {
    Q_OBJECT
public:
    // Shows the help file at path in its own window, or brings the window already showing it to
    // the front. A missing file opens nothing and gives nullptr. The window deletes itself when
    // closed.
    static HelpViewer* showFile(const QString& path);
    // The window showing path, if any.
    static HelpViewer* viewerFor(const QString& path);
    // For the program's document opener: true when a window shows the file.
    static bool openDocument(const QString& path);

    explicit HelpViewer(const QString& path, QWidget* parent = nullptr);
    ~HelpViewer() override;

    const ChmFile& file() const { return m_file; }
    HelpBrowser* browser() const { return m_browser; }
    bool isReadable() const { return m_file.isOpen(); }
    // The path of the page shown, inside the help file.
    QString currentPage() const;

    void showPage(const QString& path);
    // Searches the pages' text for every word of the query; fills the result list and gives the
    // pages found, in the order of the contents.
    QStringList search(const QString& query);

private:
    void buildContents();
    void buildIndex();
    void filterIndex(const QString& text);
    void followLink(const QUrl& url);
    void pageChanged(const QUrl& url);
    void selectInContents(const QString& path);
    void runSearch();
    void setSearchStatus(const QString& text);
    QString pageText(const QString& path);
    QStringList pagesInOrder() const;

    QString m_path;
    QString m_key;
    ChmFile m_file;
    HelpBrowser* m_browser = nullptr;
    QTabWidget* m_side = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_indexFilter = nullptr;
    QListWidget* m_indexList = nullptr;
    QLineEdit* m_searchText = nullptr;
    QPushButton* m_searchButton = nullptr;
    QListWidget* m_searchResults = nullptr;
    QLabel* m_searchStatus = nullptr;
    QLabel* m_errorLine = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_home = nullptr;
    QHash<QString, QString> m_textCache;
    QString m_lastQuery;
};

} // namespace help
