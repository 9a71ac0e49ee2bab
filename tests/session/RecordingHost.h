#pragma once

// A session host that records what its sessions ask of it.

#include "session/SessionHost.h"

#include <QList>
#include <QString>
#include <QStringList>

struct RecordingHost : SessionHost {
    QList<int> aborted;
    QStringList filesOpened;
    void abortSessionTasks(int sessionId) override { aborted.append(sessionId); }
    void sessionFileOpened(const QString& path) override { filesOpened.append(path); }
};
