#pragma once

// A session host that records what its sessions ask of it, and answers with
// the preferences, data folder and sessions the test gives it.

#include "session/Session.h"
#include "session/SessionHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct RecordingHost : SessionHost {
    QList<int> aborted;
    QStringList filesOpened;
    QVariantMap preferences;
    QString folder; // empty: the host's default
    QList<Session*> sessions;
    QStringList clipboard; // the texts put on it, in order

    void abortSessionTasks(int sessionId) override { aborted.append(sessionId); }
    void sessionFileOpened(const QString& path) override { filesOpened.append(path); }
    void copyTextToClipboard(const QString& text) override { clipboard.append(text); }
    QVariant preference(const QString& key) const override { return preferences.value(key); }
    QString dataFolder() const override { return folder.isEmpty() ? SessionHost::dataFolder() : folder; }
    Session* sessionByTitle(const QString& title) const override
    {
        for (Session* session : sessions) {
            if (session->title() == title)
                return session;
        }
        return nullptr;
    }
};
