#pragma once
// Where the store helper finds the files it keeps, and with what rights it runs.
//
// The helper's own folder is the application folder. When that folder holds tolvane-store.conf, a
// regular file owned by root that nobody else may write, its first line names the state folder
// (the package installs one naming /var/lib/tolvane); the files there have fixed names. Otherwise
// the files are those of the application folder, found whatever their letter case, as the program
// finds them.
//
// Privileged: the helper runs with other rights than its caller's (installed setgid to a group
// that has no human members). Only then do the checks that guard shared files apply; a helper
// running with its caller's own rights (a lone station) can do nothing its caller could not.

#include <string>

namespace store {

enum class StateFile { AdminCode, Range, Records, Roster };

struct Place {
    std::string helperFolder; // where the helper itself and the reader it starts are
    std::string appFolder;
    std::string stateFolder; // empty: the application folder's own files
    bool privileged = false;
    bool root = false; // the caller is root
};

// folderArg: the application folder the caller names, or null for the helper's own. A privileged
// helper takes no folder from its caller. False with a Chinese reason when the folder cannot be
// used.
bool locatePlace(const char* folderArg, Place* place, std::string* reason);

// The file's path: in the state folder by its fixed name, or in the application folder, each part
// of its relative path found ignoring letter case (from the first part that matches nothing on, the
// names stay as given).
std::string statePath(const Place& place, StateFile file);

// The helper's own folder (readlink /proc/self/exe).
std::string ownFolder();

} // namespace store
