#pragma once
// Everything the program takes from its surroundings goes through here, so tests can stand in
// for it: the clock, the random generator, the help opener and the application folder. The
// dialogs (message boxes, the save-file dialog, the beep) are the window toolkit's: ui/dialogs.h.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Time of day in seconds since midnight, with fractions.
double secondsSinceMidnight();
QDateTime currentDateTime();

// Uniform in [0, 1); randomize reseeds.
double rnd();
void randomize(double seed);

// Folder of the executable, or the one a test set.
QString appFolder();
// The application folder followed by a relative path written with backslashes ("\docdata\x.dat").
// Where that exact path does not exist, each of its parts is the entry of its folder with the same
// name ignoring letter case (DocData, P12.JPG, Tolvane备考档案.xls), an exact name first; from a part
// that matches nothing on, the names stay as given.
QString appPath(const QString& relativeWithBackslashes);

// Opens a document (a help file) with the opener the program set, else with the viewer the
// system has. False when none could start.
bool openDocument(const QString& path);

// The rule both exports apply to a name chosen in the save-file dialog: shorter than 6 characters
// once leading and trailing spaces are gone, it is refused.
bool saveNameAccepted(const QString& chosen);
// The program's own document opener (its help viewer); an empty function goes back to the
// system's viewer. Scripted tests keep recording the paths instead.
void setDocumentOpener(std::function<bool(const QString&)> opener);

// Test stand-ins. Nothing here is used by the program itself.
namespace testing {

// Back to the real platform, with every queue and counter emptied (the dialogs' too).
void reset();
// Seams kept elsewhere (the dialogs) empty their own stand-ins at each reset this way.
void whenReset(std::function<void()> action);

// Scripted mode: message boxes and dialogs are not shown; answers come from the queues.
void setScripted(bool on);
bool isScripted();

void setClock(std::function<double()> secondsSinceMidnight, std::function<QDateTime()> now);
// A settable clock: both functions read this one moment.
void setFakeNow(const QDateTime& now);
void advanceFakeClock(double seconds);

void setAppFolder(const QString& folder);

void setRandom(std::function<double()> next);

// Paths handed to openDocument while scripted.
const QStringList& openedDocuments();

} // namespace testing
} // namespace platform
