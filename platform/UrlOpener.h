#pragma once

// Handing a URL to the desktop (a browser for web pages, the mail program
// for mailto:, the registered viewer for a local file). Every caller goes
// through openUrl, so that tests can record what would have been opened.

#include <QUrl>

#include <functional>

namespace platform {

// Opens the URL; true when the desktop took it.
using UrlOpener = std::function<bool(const QUrl& url)>;

// Hands the URL to the installed opener (the system's unless replaced).
// GUI thread.
bool openUrl(const QUrl& url);

// Installs an opener for the whole process and returns the one it replaces;
// a null opener puts the system's back.
UrlOpener setUrlOpener(UrlOpener opener);

// The system's opener (QDesktopServices).
bool openUrlWithDesktop(const QUrl& url);

} // namespace platform
