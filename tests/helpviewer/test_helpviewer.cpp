// The help viewer window on the two shipped help files: the contents tree, every page rendered
// with its pictures and with links that lead somewhere, back, forward and home, the search, one
// window per file, missing and damaged files, and the program's document opener.
#include "helpviewer/helpviewer.h"

#include "core/platform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTreeWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using help::HelpBrowser;
using help::HelpViewer;

namespace {

// Both paths are joined at compile time from the help folder macro; every window test opens one of
// these two files.
const QString kManual = QStringLiteral(TOLVANE_HELP_DIR "/Tolvane考试系统说明.chm");
const QString kReference = QStringLiteral(TOLVANE_HELP_DIR "/Tolvane学习参考.chm");

// Only visible top-level HelpViewer windows are collected, so a closed window that still awaits
// deletion does not count toward the sizes checked below.
QList<HelpViewer*> openViewers()
{
    QList<HelpViewer*> list;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<HelpViewer*>(w); v && v->isVisible())
            list.append(v);
    }
    return list;
}

// After closing each window, pending deferred deletions are delivered, so any deletion a close
// posted happens before the next test runs.
void closeAll()
{
    for (HelpViewer* v : openViewers())
        v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class HelpViewerTest : public ::testing::Test {
protected:
    // Runs after every test, even one that stopped at a failed ASSERT, so each test starts with no
    // viewer shown.
    void TearDown() override { closeAll(); }
};

// Links and pictures of the page shown, as written in the page.
void linksAndPictures(const QTextDocument* doc, QStringList* links, QStringList* pictures)
{
    // Every fragment carries one character format, so a link whose text spans fragments with
    // different formats is appended once per fragment, which only repeats its check.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Anchors without an href are named targets, not links, and are skipped.
            if (f.isAnchor() && !f.anchorHref().isEmpty())
                links->append(f.anchorHref());
            if (f.isImageFormat())
                pictures->append(f.toImageFormat().name());
        }
    }
    // Cells of tables are blocks of the document too; the walk above sees them.
}

// One help file and what the parameterised test expects of it: pages that must be among its
// entries, a word to search for, and the page path, with a leading slash, that must be among the
// hits.
struct FileCase {
    QString path;
    QStringList pagesThatMustExist;
    QString searchWord;
    QString pageWithWord;
};

class EveryPage : public HelpViewerTest, public ::testing::WithParamInterface<FileCase> {};

} // namespace

TEST_P(EveryPage, ContentsMatchTheFileAndEveryPageRendersWithPicturesAndLiveLinks)
{
    const FileCase& c = GetParam();
    HelpViewer* viewer = HelpViewer::showFile(c.path);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isReadable());
    // A readable file keeps the error line hidden.
    EXPECT_FALSE(viewer->findChild<QLabel*>(QStringLiteral("errorLine"))->isVisible());
    EXPECT_EQ(viewer->windowTitle(), viewer->file().title());
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/index.html"));

    auto* tree = viewer->findChild<QTreeWidget*>(QStringLiteral("contents"));
    ASSERT_NE(tree, nullptr);
    int items = 0;
    int fileTopics = 0;
    // The lambda is held in a std::function so it can call itself for the children; two top-level
    // topics with three children between them give fileTopics 5.
    std::function<void(const std::vector<help::ChmTopic>&)> count = [&](const std::vector<help::ChmTopic>& ts) {
        for (const auto& t : ts) {
            ++fileTopics;
            count(t.children);
        }
    };
    count(viewer->file().contents());
    // The iterator visits items at every depth, so the totals match only if the tree shows each
    // topic of the file once.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++items;
    EXPECT_EQ(items, fileTopics);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), viewer->file().title());

    // Clicking a contents entry shows its page.
    QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    // Setting the current item plays the part of a click; the page stored under Qt::UserRole + 1
    // is compared after normalizePath and lower-casing, so case differences between the stored
    // path and the entry do not fail it.
    tree->setCurrentItem(last);
    EXPECT_EQ(viewer->currentPage().toLower(), help::ChmFile::normalizePath(last->data(0, Qt::UserRole + 1).toString()).toLower());

    QStringList pages;
    // Pages come from the file's entries, not the tree, so pages that no contents entry reaches
    // are checked too.
    for (const QString& p : viewer->file().entries()) {
        if (p.endsWith(QLatin1String(".html")))
            pages.append(p);
    }
    for (const QString& wanted : c.pagesThatMustExist)
        EXPECT_TRUE(pages.contains(wanted)) << wanted.toStdString();

    HelpBrowser* browser = viewer->browser();
    for (const QString& page : pages) {
        // Cleared for each page so missingResources names only what this page failed to load.
        browser->clearMissingResources();
        viewer->showPage(page);
        ASSERT_EQ(viewer->currentPage(), page);
        EXPECT_FALSE(browser->document()->toPlainText().trimmed().isEmpty()) << page.toStdString();
        // The shared style sheet is applied: the page heading has its colour.
        QTextBlock heading = browser->document()->begin();
        // The first level-1 heading must exist; its first fragment's colour is compared with the
        // colour the shared style sheet gives headings.
        while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
            heading = heading.next();
        ASSERT_TRUE(heading.isValid()) << page.toStdString();
        EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(), QColor(0xa0, 0x10, 0x10)) << page.toStdString();
        // The shared style sheet and every picture came from the file.
        EXPECT_TRUE(browser->missingResources().isEmpty())
            << page.toStdString() << ": " << browser->missingResources().join(u' ').toStdString();
        QStringList links, pictures;
        linksAndPictures(browser->document(), &links, &pictures);
        for (const QString& picture : pictures) {
            // Picture names are resolved against the page's URL, so relative names in pages inside
            // subfolders reach the right entry; pathOf turns the URL into the entry path that
            // contains and read take.
            const QUrl url = browser->source().resolved(QUrl(picture));
            const QVariant image = browser->document()->resource(QTextDocument::ImageResource, url);
            EXPECT_TRUE(viewer->file().contains(HelpBrowser::pathOf(url))) << page.toStdString() << " " << picture.toStdString();
            // Decoding the entry's bytes with QImage shows the entry is a picture Qt can load, not
            // just a name that exists.
            EXPECT_FALSE(QImage::fromData(viewer->file().read(HelpBrowser::pathOf(url))).isNull()) << picture.toStdString();
            Q_UNUSED(image);
        }
        for (const QString& link : links) {
            const QUrl url = browser->source().resolved(QUrl(link));
            EXPECT_TRUE(viewer->file().contains(HelpBrowser::pathOf(url)))
                << "dead link on " << page.toStdString() << ": " << link.toStdString();
            // Only fragments into the same page are checked for a target, by looking for
            // name="..." in the HTML that toHtml produces.
            if (url.hasFragment() && HelpBrowser::pathOf(url) == page) {
                EXPECT_TRUE(browser->document()->toHtml().contains(QStringLiteral("name=\"%1\"").arg(url.fragment())))
                    << "no anchor " << link.toStdString() << " on " << page.toStdString();
            }
        }
    }

    // Search finds the page that holds the word, and a click on the result shows it.
    const QStringList found = viewer->search(c.searchWord);
    EXPECT_TRUE(found.contains(c.pageWithWord)) << found.join(u' ').toStdString();
    auto* results = viewer->findChild<QListWidget*>(QStringLiteral("searchResults"));
    // The list must hold one row per returned page in the same order, because the row clicked is
    // found by its index in found.
    ASSERT_EQ(results->count(), found.size());
    const int row = int(found.indexOf(c.pageWithWord));
    QListWidgetItem* hit = results->item(row);
    const QRect rect = results->visualItemRect(hit);
    // The tab at index 2 is selected before clicking so the results list is shown and its item
    // rectangles are real.
    viewer->findChild<QTabWidget*>(QStringLiteral("sidePanel"))->setCurrentIndex(2);
    // Scrolling first keeps the hit inside the viewport when it lies far down the list; its
    // rectangle is taken again after the scroll.
    results->scrollToItem(hit);
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(hit).center());
    Q_UNUSED(rect);
    EXPECT_EQ(viewer->currentPage(), c.pageWithWord);
    // Besides showing the page, a click on a result leaves the search word selected in the
    // browser.
    EXPECT_EQ(browser->textCursor().selectedText(), c.searchWord);
}

// One parameter set per shipped file.
INSTANTIATE_TEST_SUITE_P(Shipped, EveryPage,
                         ::testing::Values(FileCase{kManual,
                                                    {QStringLiteral("/index.html"), QStringLiteral("/roster.html"), QStringLiteral("/admin.html"),
                                                     QStringLiteral("/files.html")},
                                                    QStringLiteral("备考档案样例"),
                                                    QStringLiteral("/roster.html")},
                                           FileCase{kReference,
                                                    {QStringLiteral("/index.html"), QStringLiteral("/points.html"), QStringLiteral("/speed.html"),
                                                     QStringLiteral("/dashboard.html")},
                                                    QStringLiteral("满分学习"),
                                                    QStringLiteral("/points.html")}));

TEST_F(HelpViewerTest, BackForwardAndHomeFollowTheVisitedPages)
{
    HelpViewer* viewer = HelpViewer::showFile(kManual);
    ASSERT_NE(viewer, nullptr);
    auto* back = viewer->findChild<QAction*>(QStringLiteral("back"));
    auto* forward = viewer->findChild<QAction*>(QStringLiteral("forward"));
    auto* home = viewer->findChild<QAction*>(QStringLiteral("home"));
    // On the home page with no history, both history actions start disabled.
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    // A link on the page, as a user would click it.
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("roster.html")));
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/roster.html"));
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("admin.html")));
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/admin.html"));
    EXPECT_TRUE(back->isEnabled());

    back->trigger();
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/roster.html"));
    EXPECT_TRUE(forward->isEnabled());
    back->trigger();
    // Two steps back from /admin.html reach the first page shown, where back is disabled again.
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/index.html"));
    EXPECT_FALSE(back->isEnabled());
    forward->trigger();
    forward->trigger();
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/admin.html"));
    EXPECT_FALSE(forward->isEnabled());
    // Home goes to /index.html whatever the history holds.
    home->trigger();
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/index.html"));

    // The contents follow the page shown.
    auto* tree = viewer->findChild<QTreeWidget*>(QStringLiteral("contents"));
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("files.html")));
    // Following a link also moves the contents tree's current item to that page's entry.
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("程序文件夹中的文件"));

    // A link to a page the file lacks leaves the page and says so.
    emit viewer->browser()->anchorClicked(QUrl(QStringLiteral("nosuchpage.html")));
    // A link to a page the file lacks keeps the previous page rather than showing an empty one.
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/files.html"));
    auto* error = viewer->findChild<QLabel*>(QStringLiteral("errorLine"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("找不到页面")));
}

TEST_F(HelpViewerTest, IndexFilterFindsAKeywordAndOpensItsPage)
{
    HelpViewer* viewer = HelpViewer::showFile(kManual);
    ASSERT_NE(viewer, nullptr);
    auto* filter = viewer->findChild<QLineEdit*>(QStringLiteral("indexFilter"));
    auto* list = viewer->findChild<QListWidget*>(QStringLiteral("indexList"));
    ASSERT_GT(list->count(), 10);
    // setText emits textChanged, which drives the filter; exactly one keyword must stay visible
    // and become the current item.
    filter->setText(QStringLiteral("重置"));
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("重置管理员代码"));
    int shown = 0;
    for (int i = 0; i < list->count(); ++i)
        shown += list->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    // Activating the item is what opens its page.
    emit list->itemActivated(list->currentItem());
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/admin.html"));

    // Typed and confirmed with Return in the box itself.
    viewer->showPage(QStringLiteral("/index.html"));
    filter->setFocus();
    filter->clear();
    filter->setText(QStringLiteral("备考档案"));
    // Return in the filter box opens the current keyword's page without touching the list.
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_NE(viewer->currentPage(), QStringLiteral("/index.html"));
    EXPECT_EQ(viewer->currentPage(), QStringLiteral("/roster.html"));
}

// The search's count is what a screen reader hears; Escape closes the window.
TEST_F(HelpViewerTest, SearchCountIsSpokenAndEscapeCloses)
{
    HelpViewer* viewer = HelpViewer::showFile(kManual);
    ASSERT_NE(viewer, nullptr);
    auto* text = viewer->findChild<QLineEdit*>(QStringLiteral("searchText"));
    auto* status = viewer->findChild<QLabel*>(QStringLiteral("searchStatus"));
    viewer->findChild<QTabWidget*>(QStringLiteral("sidePanel"))->setCurrentIndex(2);
    text->setFocus();
    text->setText(QStringLiteral("备考档案样例"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_TRUE(status->text().startsWith(QStringLiteral("找到")));
    // Checked with contains, so the accessible name may add words around the status text.
    EXPECT_TRUE(status->accessibleName().contains(status->text())) << status->accessibleName().toStdString();

    // QPointer turns null if the window is deleted, so the check after Escape passes whether
    // Escape hides the window or deletes it.
    QPointer<HelpViewer> alive(viewer);
    viewer->activateWindow();
    // Key events reach only a widget in the active window, so the test waits for activation;
    // sending Escape to the search box shows the box does not consume it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(text, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!alive || !alive->isVisible());
}

TEST_F(HelpViewerTest, OneWindowPerFileAndAMissingFileShowsNothing)
{
    HelpViewer* first = HelpViewer::showFile(kManual);
    ASSERT_NE(first, nullptr);
    first->showPage(QStringLiteral("/keys.html"));
    HelpViewer* again = HelpViewer::showFile(kManual);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->currentPage(), QStringLiteral("/keys.html")); // the same window, where the user left it
    // A minimised window is restored by the next showFile for its file.
    first->showMinimized();
    EXPECT_EQ(HelpViewer::showFile(kManual), first);
    EXPECT_FALSE(first->isMinimized());

    HelpViewer* other = HelpViewer::showFile(kReference);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(openViewers().size(), 2);

    // Closing the window forgets it; the next request opens a fresh one on the home page.
    first->close();
    // Deferred deletions are delivered first; only then must viewerFor have forgotten the closed
    // window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HelpViewer::viewerFor(kManual), nullptr);
    HelpViewer* reopened = HelpViewer::showFile(kManual);
    ASSERT_NE(reopened, nullptr);
    // The reopened window is new, so it starts at home rather than on /keys.html.
    EXPECT_EQ(reopened->currentPage(), QStringLiteral("/index.html"));

    QTemporaryDir dir;
    EXPECT_EQ(HelpViewer::showFile(dir.filePath(QStringLiteral("没有.chm"))), nullptr);
    EXPECT_FALSE(HelpViewer::openDocument(dir.filePath(QStringLiteral("没有.chm"))));
    // The missing path opened nothing, so the two viewers are still the reopened manual and the
    // reference window.
    EXPECT_EQ(openViewers().size(), 2);
}

TEST_F(HelpViewerTest, ADamagedFileShowsTheWindowWithAChineseLine)
{
    // The damaged file copies the first bytes of the shipped manual and pads the rest with
    // repeated filler bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("坏文件.chm"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QFile good(kManual);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.read(0x58);
    bytes.append(QByteArray(3000, char(0xA5)));
    f.write(bytes);
    f.close();

    // Unlike a missing file, a damaged one still gets a visible window, marked unreadable, with an
    // empty contents tree and the error line.
    HelpViewer* viewer = HelpViewer::showFile(path);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isReadable());
    auto* error = viewer->findChild<QLabel*>(QStringLiteral("errorLine"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("无法读取帮助文件“坏文件.chm”：文件已损坏，或不是帮助文件。"));
    EXPECT_EQ(viewer->findChild<QTreeWidget*>(QStringLiteral("contents"))->topLevelItemCount(), 0);
    // Nothing in it does harm.
    viewer->findChild<QAction*>(QStringLiteral("home"))->trigger();
    viewer->search(QStringLiteral("考试"));
    viewer->showPage(QStringLiteral("/index.html"));
    EXPECT_TRUE(viewer->currentPage().isEmpty() || viewer->currentPage() == QStringLiteral("/"));
}

TEST_F(HelpViewerTest, EveryControlHasAChineseAccessibleName)
{
    HelpViewer* viewer = HelpViewer::showFile(kManual);
    ASSERT_NE(viewer, nullptr);
    QStringList unnamed;
    const auto widgets = viewer->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Buttons, line edits, item views, text browsers and tab widgets count as controls; hidden
        // ones and Qt's internal children, whose object names start with qt_, are skipped.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
            || (qobject_cast<QAbstractItemView*>(w) && !w->objectName().startsWith(QLatin1String("qt_")))
            || qobject_cast<QTextBrowser*>(w) || qobject_cast<QTabWidget*>(w);
        if (!control || !w->isVisibleTo(viewer) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString name = w->accessibleName();
        // A name passes only if it holds at least one character from U+4E00 to U+9FFF; a failing
        // control is listed by class and object name.
        if (name.isEmpty() || !name.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            unnamed.append(QString::fromLatin1(w->metaObject()->className()) + u':' + w->objectName());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
}

TEST_F(HelpViewerTest, TheProgramsOpenerIsUsedOutsideScriptedRuns)
{
    QStringList handed;
    // The opener records each path handed to it and succeeds only for .chm paths, so the two calls
    // below return true and false.
    platform::setDocumentOpener([&](const QString& path) {
        handed.append(path);
        return path.endsWith(QLatin1String(".chm"));
    });
    // With scripting off, openDocument hands the path to the opener; with it on, the path goes to
    // openedDocuments instead, as the final checks confirm.
    platform::testing::setScripted(false);
    EXPECT_TRUE(platform::openDocument(kManual));
    EXPECT_FALSE(platform::openDocument(QStringLiteral("/tmp/x.pdf")));
    platform::testing::setScripted(true);
    EXPECT_TRUE(platform::openDocument(kReference)); // scripted: recorded, not opened
    platform::setDocumentOpener({});
    EXPECT_EQ(handed, (QStringList{kManual, QStringLiteral("/tmp/x.pdf")}));
    EXPECT_EQ(platform::testing::openedDocuments(), QStringList{kReference});
    // Reset clears the recorded state, and scripting is switched back on for the tests that
    // follow.
    platform::testing::reset();
    platform::testing::setScripted(true);
}
