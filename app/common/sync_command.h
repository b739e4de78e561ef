#pragma once

#include <QStringList>

namespace korvane {

// The program's command line for IT staff:
//   korvane --sync [--projects NAME,…] [--share PATH] [--source LABEL] [--quiet]
//   korvane --help
// It runs without a window and without a display (a QCoreApplication: no X server, a
// scheduled task as SYSTEM), takes none of the window's locks, is never handed to a running
// window and writes nothing but the share: no settings, caches or log of the working folder.
// One JSON line per event on standard output, progress and trouble on standard error.
// Exit status 0 when everything succeeded, 1 when something failed, 2 for arguments it
// cannot take (with a usage line on standard error).

// Whether the arguments (without the program's name) ask for this mode rather than the
// window: any of its options.
bool isWindowlessStart(const QStringList &arguments);

// The whole run, from the application object to the exit status.
int runWindowless(int argc, char *argv[]);

} // namespace korvane
