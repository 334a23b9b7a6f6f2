/*
 * A help window for one help file. `HelpBrowser` serves pages, style sheets and images out of the
 * open `ChmFile` by chm: address, and `HelpViewer` builds the contents tree, a flat keyword index
 * and a full-text search around it. A static registry keyed by canonical file path lets `showFile`
 * raise the existing window for a file instead of making another. Navigation goes through
 * `showPage` or `followLink`: each checks the path against the file, shows the error line if it is
 * missing, and otherwise sets the browser's source. The browser's `sourceChanged` then keeps the
 * contents selection in step with the page shown.
 */
#include "helpviewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace help {

namespace {

// This item data role holds the page path as the sitemap gives it, in the contents, index and
// search lists alike.
constexpr int kPathRole = Qt::UserRole + 1;

// A function-local static, built on first use. Because of `QPointer`, an entry reads as null once
// its window has been deleted.
QHash<QString, QPointer<HelpViewer>>& registry()
{
    static QHash<QString, QPointer<HelpViewer>> viewers;
    return viewers;
}

QString registryKey(const QString& path)
{
    const QFileInfo info(path);
    // The canonical path resolves links and "." parts, so the same file reached two ways maps to
    // one key. A path that does not exist has no canonical form and falls back to the absolute
    // path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool isPage(const QString& path)
{
    // Search picks pages by extension alone, ignoring case: "/A.HTM" counts, "/a.xml" does not.
    return path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

} // namespace

// --- HelpBrowser ------------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("page"));
    setAccessibleName(QStringLiteral("帮助页面"));
    // Links are followed by the viewer: the browser would take chm: addresses for outside ones.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void HelpBrowser::setFile(const ChmFile* file)
{
    // Only the pointer is kept; until it is set, `loadResource` serves nothing.
    m_file = file;
}

QString HelpBrowser::pathOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // An empty or "chm" scheme takes the URL's path, normalized: "chm:/a/../b.htm" gives "/b.htm".
    if (scheme.isEmpty() || scheme == QLatin1String("chm"))
        return ChmFile::normalizePath(url.path());
    // Links written for the Windows viewer carry the file name, "::" and the path.
    const QString text = url.toString(QUrl::FullyDecoded);
    const qsizetype sep = text.indexOf(QLatin1String("::"));
    // For ms-its, mk and its, the path is the text after the first "::" with its fragment cut off:
    // "ms-its:help.chm::/a.htm#s" gives "/a.htm". Any other scheme, or these without "::", gives
    // an empty path, which callers treat as not in the file.
    if ((scheme == QLatin1String("ms-its") || scheme == QLatin1String("mk") || scheme == QLatin1String("its")) && sep >= 0) {
        QString inner = text.mid(sep + 2);
        const qsizetype hash = inner.indexOf(u'#');
        if (hash >= 0)
            inner.truncate(hash);
        return ChmFile::normalizePath(inner);
    }
    return {};
}

QUrl HelpBrowser::urlOf(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    QString p = path;
    QString fragment;
    // The fragment is split off before normalizing, so "a/b.htm#top" becomes chm:/a/b.htm with
    // fragment "top"; an empty fragment is not set.
    const qsizetype hash = p.indexOf(u'#');
    if (hash >= 0) {
        fragment = p.mid(hash + 1);
        p.truncate(hash);
    }
    url.setPath(ChmFile::normalizePath(p));
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    if (!m_file)
        return {};
    QUrl url = name;
    // Relative names resolve against the page being shown, so "img/x.png" on chm:/doc/p.htm asks
    // for /doc/img/x.png.
    if (url.isRelative() && source().isValid())
        url = source().resolved(url);
    const QString path = pathOf(url);
    // Each missing resource is noted once in `m_missing`, by its path, or by the name as written
    // when the address names no path in the file. The empty QVariant leaves it out of the page.
    if (path.isEmpty() || !m_file->contains(path)) {
        const QString shown = path.isEmpty() ? name.toString() : path;
        if (!m_missing.contains(shown))
            m_missing.append(shown);
        return {};
    }
    const QByteArray bytes = m_file->read(path);
    // HTML and style sheets are returned as text decoded by `decodePage`'s rules; images and any
    // other type are returned as raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return m_file->decodePage(bytes);
    return bytes;
}

// --- HelpViewer -------------------------------------------------------------------------------

HelpViewer* HelpViewer::viewerFor(const QString& path)
{
    // Null when no window has this file, or when its window was deleted and `QPointer` cleared the
    // entry.
    return registry().value(registryKey(path)).data();
}

HelpViewer* HelpViewer::showFile(const QString& path)
{
    // Only an existing regular file gets a window; otherwise nothing is shown and null is
    // returned.
    if (!QFileInfo(path).isFile())
        return nullptr;
    HelpViewer* viewer = viewerFor(path);
    if (!viewer) {
        viewer = new HelpViewer(path);
        // Closing the window deletes it, and its destructor then takes it out of the registry.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (viewer->isMinimized())
        viewer->showNormal();
    else
        viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

bool HelpViewer::openDocument(const QString& path)
{
    return showFile(path) != nullptr;
}

HelpViewer::HelpViewer(const QString& path, QWidget* parent)
    : QMainWindow(parent)
    , m_path(path)
    , m_key(registryKey(path))
{
    setObjectName(QStringLiteral("helpViewer"));
    // The window is registered before the file is opened, so even a window showing an error stands
    // for its file and is raised again by `showFile`.
    registry().insert(m_key, this);
    resize(980, 700);

    auto* tools = new QToolBar(QStringLiteral("浏览"), this);
    tools->setObjectName(QStringLiteral("helpTools"));
    tools->setAccessibleName(QStringLiteral("浏览工具栏"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(tools);
    m_back = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("后退"));
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setToolTip(QStringLiteral("回到上一页 (Alt+左箭头)"));
    m_back->setShortcut(QKeySequence::Back);
    m_forward = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("前进"));
    m_forward->setObjectName(QStringLiteral("forward"));
    m_forward->setToolTip(QStringLiteral("前往下一页 (Alt+右箭头)"));
    m_forward->setShortcut(QKeySequence::Forward);
    m_home = tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("主页"));
    m_home->setObjectName(QStringLiteral("home"));
    m_home->setToolTip(QStringLiteral("回到首页"));
    // Both start disabled; `backwardAvailable` and `forwardAvailable` enable them as history
    // builds up.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    // Tool buttons take their accessible names from the actions' texts.
    for (QAction* a : {m_back, m_forward, m_home}) {
        if (QWidget* w = tools->widgetForAction(a)) {
            w->setObjectName(a->objectName() + QStringLiteral("Button"));
            w->setAccessibleName(a->text());
        }
    }

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    m_errorLine = new QLabel(central);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setAccessibleName(QStringLiteral("错误提示"));
    m_errorLine->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold; padding: 6px;"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("helpSplitter"));
    column->addWidget(split, 1);

    m_side = new QTabWidget(split);
    m_side->setObjectName(QStringLiteral("sidePanel"));
    m_side->setAccessibleName(QStringLiteral("目录、索引与搜索"));

    m_contents = new QTreeWidget(m_side);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setAccessibleName(QStringLiteral("目录"));
    m_contents->setHeaderHidden(true);
    m_side->addTab(m_contents, QStringLiteral("目录"));

    auto* indexPage = new QWidget(m_side);
    auto* indexColumn = new QVBoxLayout(indexPage);
    indexColumn->setContentsMargins(2, 2, 2, 2);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setObjectName(QStringLiteral("indexFilter"));
    m_indexFilter->setAccessibleName(QStringLiteral("索引关键字"));
    m_indexFilter->setPlaceholderText(QStringLiteral("键入要查找的关键字"));
    m_indexList = new QListWidget(indexPage);
    m_indexList->setObjectName(QStringLiteral("indexList"));
    m_indexList->setAccessibleName(QStringLiteral("索引"));
    indexColumn->addWidget(m_indexFilter);
    indexColumn->addWidget(m_indexList, 1);
    m_side->addTab(indexPage, QStringLiteral("索引"));

    auto* searchPage = new QWidget(m_side);
    auto* searchColumn = new QVBoxLayout(searchPage);
    searchColumn->setContentsMargins(2, 2, 2, 2);
    auto* searchRow = new QHBoxLayout;
    m_searchText = new QLineEdit(searchPage);
    m_searchText->setObjectName(QStringLiteral("searchText"));
    m_searchText->setAccessibleName(QStringLiteral("搜索内容"));
    m_searchText->setPlaceholderText(QStringLiteral("输入要搜索的字词"));
    m_searchButton = new QPushButton(QStringLiteral("搜索"), searchPage);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setAccessibleName(QStringLiteral("搜索"));
    searchRow->addWidget(m_searchText, 1);
    searchRow->addWidget(m_searchButton);
    m_searchStatus = new QLabel(searchPage);
    m_searchStatus->setObjectName(QStringLiteral("searchStatus"));
    m_searchStatus->setAccessibleName(QStringLiteral("搜索结果数"));
    m_searchResults = new QListWidget(searchPage);
    m_searchResults->setObjectName(QStringLiteral("searchResults"));
    m_searchResults->setAccessibleName(QStringLiteral("搜索结果"));
    searchColumn->addLayout(searchRow);
    searchColumn->addWidget(m_searchStatus);
    searchColumn->addWidget(m_searchResults, 1);
    m_side->addTab(searchPage, QStringLiteral("搜索"));

    m_browser = new HelpBrowser(split);
    split->addWidget(m_side);
    split->addWidget(m_browser);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 720});
    setCentralWidget(central);

    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_home, &QAction::triggered, this, [this] { showPage(m_file.defaultTopic()); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    // The browser does not open links itself, so `anchorClicked` is the only way a click on a page
    // navigates.
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpViewer::pageChanged);
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Choosing a heading without a page changes only the selection.
        if (item && !item->data(0, kPathRole).toString().isEmpty())
            showPage(item->data(0, kPathRole).toString());
    });
    connect(m_indexFilter, &QLineEdit::textChanged, this, &HelpViewer::filterIndex);
    // Return in the keyword box opens the entry the typing chose.
    connect(m_indexFilter, &QLineEdit::returnPressed, this, [this] {
        QListWidgetItem* item = m_indexList->currentItem();
        if (item && !item->isHidden())
            showPage(item->data(kPathRole).toString());
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("closeHelp"));
    // With `WA_DeleteOnClose` set by `showFile`, Escape closes and deletes the window.
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(m_indexList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        showPage(item->data(kPathRole).toString());
    });
    connect(m_indexList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        showPage(item->data(kPathRole).toString());
    });
    connect(m_searchButton, &QPushButton::clicked, this, &HelpViewer::runSearch);
    connect(m_searchText, &QLineEdit::returnPressed, this, &HelpViewer::runSearch);
    connect(m_searchResults, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        showPage(item->data(kPathRole).toString());
        // The query is split the same way `search` splits it, and the page just opened is searched
        // for its first word.
        const QStringList words = m_lastQuery.split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty())
            m_browser->find(words.first());
    });

    const QString fileName = QFileInfo(path).fileName();
    // On failure the window stays up with the error line and a disabled side panel. The browser
    // never gets the file, so it loads nothing.
    if (!m_file.open(path)) {
        setWindowTitle(QStringLiteral("帮助 - %1").arg(fileName));
        m_errorLine->setText(m_file.errorString());
        m_errorLine->show();
        m_side->setEnabled(false);
        m_home->setEnabled(false);
        return;
    }
    m_browser->setFile(&m_file);
    setWindowTitle(m_file.title().isEmpty() ? fileName : m_file.title());
    buildContents();
    buildIndex();
    const QString home = m_file.defaultTopic();
    // An empty default topic means the file has no default topic, no contents page and no page
    // among its entries.
    if (home.isEmpty()) {
        m_errorLine->setText(QStringLiteral("帮助文件“%1”中没有可显示的页面。").arg(fileName));
        m_errorLine->show();
        return;
    }
    showPage(home);
}

HelpViewer::~HelpViewer()
{
    // The entry is removed only if it is this window or has gone null, so another window
    // registered later under the same key keeps its entry.
    if (registry().value(m_key) == this || registry().value(m_key).isNull())
        registry().remove(m_key);
}

QString HelpViewer::currentPage() const
{
    // Empty when the source is not an address in this file.
    return HelpBrowser::pathOf(m_browser->source());
}

void HelpViewer::showPage(const QString& path)
{
    if (path.isEmpty() || !m_file.isOpen())
        return;
    // A leading "/" is added if missing. `url.path()` is then the normalized path without
    // fragment, so "a/./b.htm#x" is checked as "/a/b.htm".
    const QUrl url = HelpBrowser::urlOf(path.startsWith(u'/') ? path : u'/' + path);
    if (!m_file.contains(url.path())) {
        m_errorLine->setText(QStringLiteral("帮助文件中找不到页面“%1”。").arg(url.path()));
        m_errorLine->show();
        return;
    }
    m_errorLine->hide();
    // Loading as an HTML resource goes through `loadResource` and adds the page to the browser's
    // history.
    m_browser->setSource(url, QTextDocument::HtmlResource);
}

void HelpViewer::followLink(const QUrl& link)
{
    // A relative link resolves against the page being shown.
    const QUrl url = link.isRelative() ? m_browser->source().resolved(link) : link;
    const QString scheme = url.scheme().toLower();
    // Web and mail links open outside the viewer; anything else must name an entry in this file.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    const QString path = HelpBrowser::pathOf(url);
    // An address `pathOf` cannot place, such as a file: or javascript: link, is ignored without a
    // message.
    if (path.isEmpty())
        return;
    QUrl target = HelpBrowser::urlOf(path);
    // The fragment is carried over so the browser scrolls to the anchor.
    if (url.hasFragment())
        target.setFragment(url.fragment());
    if (!m_file.contains(path)) {
        m_errorLine->setText(QStringLiteral("帮助文件中找不到页面“%1”。").arg(path));
        m_errorLine->show();
        return;
    }
    m_errorLine->hide();
    m_browser->setSource(target, QTextDocument::HtmlResource);
}

void HelpViewer::pageChanged(const QUrl& url)
{
    selectInContents(HelpBrowser::pathOf(url));
}

void HelpViewer::selectInContents(const QString& path)
{
    const QString wanted = path.toLower();
    // Paths are compared normalized, without fragment and in lower case, matching `ChmFile`'s
    // case-blind lookup: "Dir/Page.HTM#x" and "/dir/page.htm" are the same page.
    auto pageOf = [](QTreeWidgetItem* item) {
        return HelpBrowser::pathOf(HelpBrowser::urlOf(item->data(0, kPathRole).toString())).toLower();
    };
    // A chapter and its first topic often open the same page: the entry the user chose stays.
    if (m_contents->currentItem() && pageOf(m_contents->currentItem()) == wanted)
        return;
    // The first match in tree order, parents before children, is selected.
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QString local = (*it)->data(0, kPathRole).toString();
        if (!local.isEmpty() && HelpBrowser::pathOf(HelpBrowser::urlOf(local)).toLower() == wanted) {
            // Signals are blocked so that selecting the item does not fire `currentItemChanged`
            // and load the page again.
            const QSignalBlocker block(m_contents);
            m_contents->setCurrentItem(*it);
            m_contents->scrollToItem(*it);
            return;
        }
    }
}

void HelpViewer::buildContents()
{
    m_contents->clear();
    struct Step {
        const ChmTopic* topic;
        QTreeWidgetItem* parent;
    };
    // `toc` stays alive for the whole walk, since every `Step` points into it.
    const std::vector<ChmTopic> toc = m_file.contents();
    std::vector<Step> stack;
    // An explicit stack replaces recursion. Pushing each list in reverse pops it in order, so
    // items are created in sitemap order.
    for (auto it = toc.rbegin(); it != toc.rend(); ++it)
        stack.push_back({&*it, nullptr});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        auto* item = step.parent ? new QTreeWidgetItem(step.parent) : new QTreeWidgetItem(m_contents);
        // A heading without a name shows its path instead.
        item->setText(0, step.topic->name.isEmpty() ? step.topic->local : step.topic->name);
        item->setData(0, kPathRole, step.topic->local);
        item->setToolTip(0, item->text(0));
        for (auto it = step.topic->children.rbegin(); it != step.topic->children.rend(); ++it)
            stack.push_back({&*it, item});
    }
    // Only the top level starts expanded.
    m_contents->expandToDepth(0);
}

void HelpViewer::buildIndex()
{
    m_indexList->clear();
    std::vector<std::pair<QString, QString>> flat;
    std::vector<std::pair<const ChmTopic*, QString>> stack;
    const std::vector<ChmTopic> index = m_file.index();
    for (auto it = index.rbegin(); it != index.rend(); ++it)
        stack.push_back({&*it, QString()});
    while (!stack.empty()) {
        const auto [topic, prefix] = stack.back();
        stack.pop_back();
        // A keyword is joined to its parents with a full-width comma: "A" with child "B" is listed
        // as "A，B".
        const QString name = prefix.isEmpty() ? topic->name : prefix + QStringLiteral("，") + topic->name;
        // Keywords without a page are not listed, but they still pass their name on as the prefix
        // of their children.
        if (!topic->local.isEmpty())
            flat.emplace_back(name, topic->local);
        for (auto it = topic->children.rbegin(); it != topic->children.rend(); ++it)
            stack.push_back({&*it, name});
    }
    for (const auto& [name, local] : flat) {
        auto* item = new QListWidgetItem(name, m_indexList);
        item->setData(kPathRole, local);
    }
    // If no keyword leads to a page, the index tab (tab 1) is disabled.
    if (flat.empty())
        m_side->setTabEnabled(1, false);
}

void HelpViewer::filterIndex(const QString& text)
{
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < m_indexList->count(); ++i) {
        QListWidgetItem* item = m_indexList->item(i);
        // Matching is a case-blind substring test. An empty filter shows every item and leaves the
        // selection alone; otherwise the first match becomes current, so Return opens it.
        const bool match = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !first)
            first = item;
    }
    if (first && !wanted.isEmpty()) {
        m_indexList->setCurrentItem(first);
        m_indexList->scrollToItem(first);
    }
}

QString HelpViewer::pageText(const QString& path)
{
    // Each page's text is built once, from its decoded HTML through `plainTextOfHtml`, and then
    // served from the cache under the path as given.
    auto it = m_textCache.constFind(path);
    if (it != m_textCache.constEnd())
        return *it;
    const QString text = plainTextOfHtml(m_file.decodePage(m_file.read(path)));
    m_textCache.insert(path, text);
    return text;
}

QStringList HelpViewer::pagesInOrder() const
{
    QStringList pages;
    QSet<QString> seen;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QString local = HelpBrowser::pathOf(HelpBrowser::urlOf((*it)->data(0, kPathRole).toString()));
        // Contents entries without a page normalize to "/" and are skipped, as are paths not in
        // the file. Duplicates are dropped ignoring case.
        if (local == QLatin1String("/") || !m_file.contains(local))
            continue;
        if (!seen.contains(local.toLower())) {
            seen.insert(local.toLower());
            pages.append(local);
        }
    }
    // Pages not reached from the contents follow, in the sorted order of `entries()`.
    for (const QString& p : m_file.entries()) {
        if (isPage(p) && !seen.contains(p.toLower())) {
            seen.insert(p.toLower());
            pages.append(p);
        }
    }
    return pages;
}

QStringList HelpViewer::search(const QString& query)
{
    // Simplifying turns any run of white space into one space, so the query splits cleanly into
    // words. A page matches only if every word occurs in it as a case-blind substring: "open file"
    // matches a page with "Opening" and "files".
    m_lastQuery = query.simplified();
    // The search box shows the query even when `search` is called directly.
    m_searchText->setText(query);
    m_searchResults->clear();
    const QStringList words = m_lastQuery.split(u' ', Qt::SkipEmptyParts);
    QStringList found;
    if (words.isEmpty()) {
        setSearchStatus(QStringLiteral("请输入要搜索的字词。"));
        return found;
    }
    for (const QString& page : pagesInOrder()) {
        const QString text = pageText(page);
        bool all = true;
        for (const QString& w : words) {
            if (!text.contains(w, Qt::CaseInsensitive)) {
                all = false;
                break;
            }
        }
        if (!all)
            continue;
        found.append(page);
        // Results are listed under each page's title, with the path as tooltip.
        auto* item = new QListWidgetItem(m_file.pageTitle(page), m_searchResults);
        item->setData(kPathRole, page);
        item->setToolTip(page);
    }
    // The status shows the simplified query when nothing is found, and the number of pages
    // otherwise.
    setSearchStatus(found.isEmpty() ? QStringLiteral("没有找到含有“%1”的页面。").arg(m_lastQuery)
                                    : QStringLiteral("找到 %1 个页面。").arg(found.size()));
    return found;
}

// A screen reader hears the count itself, not only what the line is for.
void HelpViewer::setSearchStatus(const QString& text)
{
    m_searchStatus->setText(text);
    m_searchStatus->setAccessibleName(QStringLiteral("搜索结果数：") + text);
}

void HelpViewer::runSearch()
{
    // The button and Return in the search box both search for the box's current text.
    search(m_searchText->text());
}

} // namespace help
