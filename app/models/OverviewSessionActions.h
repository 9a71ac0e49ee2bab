#pragma once

// What the device overview's bulk actions do to one listed session, and the
// state they keep for it: the script task of the Lua actions (one pending
// task at a time) and the flash request of the session's row. It lives as
// long as the session is listed, not as long as its row: the list builds
// rows only where they show, so a row built later finds a task still
// pending. Each action decides from the session itself whether it applies
// and returns true when it took effect. GUI thread only.

#include "app/devices/ConnectModesModel.h"
#include "scripting/ScriptTask.h"
#include "session/Session.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class OverviewSessionActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the overview's dispatcher")

    Q_PROPERTY(Session* session READ session CONSTANT)
    Q_PROPERTY(ScriptTask* scriptTask READ scriptTask CONSTANT)
    Q_PROPERTY(bool canReconnect READ canReconnect NOTIFY conditionsChanged)
    Q_PROPERTY(bool canChangeFactoryMode READ canChangeFactoryMode NOTIFY conditionsChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY conditionsChanged)

public:
    // modes: the connect modes whose row numbers setConnectMode takes.
    OverviewSessionActions(Session* session, const ConnectModesModel* modes, QObject* parent);

    // Null once the session is gone.
    Session* session() const { return m_session; }
    ScriptTask* scriptTask() const { return m_task; }
    void setConnectModes(const ConnectModesModel* modes) { m_modes = modes; }

    // The connection settings may change and reconnecting may start: the
    // session exists, no device operation runs, it neither reconnects on
    // its own nor tries to connect. The row's connection controls are
    // enabled by the same rules.
    bool canReconnect() const;
    // ... and the device is not connected.
    bool canChangeFactoryMode() const;
    bool canClose() const;

    // Switches reconnecting on while canReconnect.
    Q_INVOKABLE bool startReconnect();
    // The connect mode of that row for the next connection, while
    // canReconnect and another mode is chosen: the one whose hint the
    // session holds, else the first, as the row's box shows it.
    Q_INVOKABLE bool setConnectMode(int modeIndex);
    // The factory setting of the next connection, while
    // canChangeFactoryMode and it differs.
    Q_INVOKABLE bool useFactoryMode(bool useIt);
    // Closes the session while canClose.
    Q_INVOKABLE bool close();

    // Unless a device operation runs: disconnects the port, then starts the
    // upload task with the file (the port stays disconnected when the task
    // is refused).
    Q_INVOKABLE bool uploadFirmware(const QString& filePath);
    // While connected: the text as a device command of the session.
    Q_INVOKABLE bool deviceCommand(const QString& command);
    // The text as a Lua line of the session, connected or not.
    Q_INVOKABLE bool runLua(const QString& source);
    // While connected with telemetry: a task that sets the parameter the
    // overview's parameter column shows, or the poll interval.
    Q_INVOKABLE bool setParameterName(const QString& name);
    Q_INVOKABLE bool setPollInterval(int interval);

signals:
    // A bulk action took effect on the session: its row, when built, flashes.
    void flashRequested();
    void conditionsChanged();

private:
    bool connectedWithTelemetry() const;

    QPointer<Session> m_session;
    QPointer<const ConnectModesModel> m_modes;
    ScriptTask* m_task; // child
};
