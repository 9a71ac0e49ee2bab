#pragma once

// What a session needs from the program that holds it. The application
// implements it and hands itself to every session it creates; a session
// without a host (a test's) simply skips these calls. Kept here, below the
// application, so that sessions never reach up into it.
//
// Calls added later have a harmless body here, so that hosts written before
// them keep working.

#include <QDir>
#include <QObject>
#include <QString>
#include <QVariant>

class Session;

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

    // The user's preference, an invalid variant when it has none.
    virtual QVariant preference(const QString& key) const
    {
        (void)key;
        return {};
    }
    // Where captures and exports given by a bare name are written.
    virtual QString dataFolder() const { return QDir::currentPath(); }
    // The first listed session whose title equals title exactly, else null.
    virtual Session* sessionByTitle(const QString& title) const
    {
        (void)title;
        return nullptr;
    }
    // Makes the session's Lua interface, parented to the session; null when the
    // program has no scripting (tests).
    virtual QObject* createSessionLuaApi(Session& session)
    {
        (void)session;
        return nullptr;
    }

protected:
    ~SessionHost() = default;
};
