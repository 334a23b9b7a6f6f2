#include "platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <QUrl>

#include <random>
#include <vector>

namespace platform {

namespace {

struct State {
    bool scripted = false;
    std::function<double()> seconds;
    std::function<QDateTime()> now;
    QDateTime fakeNow;
    bool fakeClock = false;
    QString appFolder;
    std::function<double()> random;
    std::mt19937_64 engine{0x5eed};
    QStringList opened;
};

std::vector<std::function<void()>>& resetActions()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}

std::function<bool(const QString&)>& documentOpener()
{
    // Kept apart from State: the program sets it once, and resetting the test stand-ins keeps it.
    static std::function<bool(const QString&)> opener;
    return opener;
}

State& state()
{
    static State s;
    return s;
}

double secondsOf(const QDateTime& dt)
{
    const QTime t = dt.time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

} // namespace

double secondsSinceMidnight()
{
    State& s = state();
    if (s.fakeClock)
        return secondsOf(s.fakeNow);
    if (s.seconds)
        return s.seconds();
    return secondsOf(QDateTime::currentDateTime());
}

QDateTime currentDateTime()
{
    State& s = state();
    if (s.fakeClock)
        return s.fakeNow;
    if (s.now)
        return s.now();
    return QDateTime::currentDateTime();
}

double rnd()
{
    State& s = state();
    if (s.random)
        return s.random();
    return std::generate_canonical<double, 53>(s.engine);
}

void randomize(double seed)
{
    State& s = state();
    s.engine.seed(static_cast<std::uint64_t>(static_cast<long long>(seed)));
}

QString appFolder()
{
    State& s = state();
    if (!s.appFolder.isEmpty())
        return s.appFolder;
    return QCoreApplication::applicationDirPath();
}

namespace {

// The entry of folder that is called name when letter case is not counted; empty when none is.
// Entries come in name order, so the same one wins every time.
QString entryIgnoringCase(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

} // namespace

QString appPath(const QString& relativeWithBackslashes)
{
    QString rel = relativeWithBackslashes;
    rel.replace(u'\\', u'/');
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    const QString base = appFolder();
    const QString exact = QDir(base).filePath(parts.join(u'/'));
    if (parts.isEmpty() || QFileInfo::exists(exact))
        return exact;

    // Folders copied from Windows name their files in any letter case (DocData, P12.JPG, .XLS):
    // each part is looked up in its folder, first exactly, then ignoring case. From the first part
    // that matches nothing on, the names stay as given, so a file written there gets that name.
    QString path = base;
    bool found = true;
    for (const QString& part : parts) {
        QString name = part;
        if (found && part != u'.' && part != QStringLiteral("..")) {
            if (!QFileInfo::exists(QDir(path).filePath(part))) {
                const QString entry = entryIgnoringCase(path, part);
                if (entry.isEmpty())
                    found = false;
                else
                    name = entry;
            }
        }
        path = QDir(path).filePath(name);
    }
    return path;
}

bool saveNameAccepted(const QString& chosen)
{
    qsizetype first = 0;
    qsizetype last = chosen.size();
    while (first < last && chosen[first] == u' ')
        ++first;
    while (last > first && chosen[last - 1] == u' ')
        --last;
    return last - first >= 6;
}

bool openDocument(const QString& path)
{
    State& s = state();
    if (s.scripted) {
        s.opened.append(path);
        return true;
    }
    if (documentOpener())
        return documentOpener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setDocumentOpener(std::function<bool(const QString&)> opener)
{
    documentOpener() = std::move(opener);
}

namespace testing {

void reset()
{
    State& s = state();
    s = State();
    for (const auto& action : resetActions())
        action();
}

void whenReset(std::function<void()> action)
{
    resetActions().push_back(std::move(action));
}

void setScripted(bool on)
{
    state().scripted = on;
}

bool isScripted()
{
    return state().scripted;
}

void setClock(std::function<double()> secondsSinceMidnight, std::function<QDateTime()> now)
{
    State& s = state();
    s.fakeClock = false;
    s.seconds = std::move(secondsSinceMidnight);
    s.now = std::move(now);
}

void setFakeNow(const QDateTime& now)
{
    State& s = state();
    s.fakeClock = true;
    s.fakeNow = now;
}

void advanceFakeClock(double seconds)
{
    State& s = state();
    s.fakeClock = true;
    s.fakeNow = s.fakeNow.addMSecs(static_cast<qint64>(seconds * 1000.0));
}

void setAppFolder(const QString& folder)
{
    state().appFolder = folder;
}

void setRandom(std::function<double()> next)
{
    state().random = std::move(next);
}

const QStringList& openedDocuments()
{
    return state().opened;
}

} // namespace testing
} // namespace platform
