#pragma once

// What a session needs from the program that holds it. The application
// implements it and hands itself to every session it creates; a session
// without a host (a test's) simply skips these calls. Kept here, below the
// application, so that sessions never reach up into it.

#include <QString>

class SessionHost
{
public:
    // Tells the running scripts of the session to abort, without waiting.
    virtual void abortSessionTasks(int sessionId) = 0;
    // A telemetry file has been opened (GUI thread): the recent files learn
    // of it.
    virtual void sessionFileOpened(const QString& path) = 0;
    // Puts a text on the system clipboard (GUI thread); a telemetry export
    // to "clipboard://" ends here. Without a clipboard nothing happens.
    virtual void copyTextToClipboard(const QString& text) { Q_UNUSED(text); }

protected:
    ~SessionHost() = default;
};
