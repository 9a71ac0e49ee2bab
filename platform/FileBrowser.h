#pragma once

// Showing a file or folder in the desktop's file browser. On Windows this is
// Explorer, which opens a file's folder with the file selected; elsewhere the
// desktop opens the folder (a file's folder for a file). Every caller goes
// through showInFileBrowser, so that tests can put a recorder in place of
// the browser.

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// nativePath: the path with the system's separators; selectItem: the path
// names a file, to be shown selected in its folder.
using FileBrowserOpener = std::function<void(const QString& nativePath, bool selectItem)>;

// Hands the request to the installed opener (the system's unless replaced).
// Any thread.
void showInFileBrowser(const QString& nativePath, bool selectItem);

// Installs an opener for the whole process and returns the one it replaces;
// a null opener puts the system's back.
FileBrowserOpener setFileBrowserOpener(FileBrowserOpener opener);

// The system's opener: Explorer started detached on Windows, the desktop's
// URL handler elsewhere.
void openInSystemFileBrowser(const QString& nativePath, bool selectItem);

// Explorer's arguments: "/select," and the path as two arguments for a file,
// the path alone for a folder.
QStringList explorerArguments(const QString& nativePath, bool selectItem);

} // namespace platform
