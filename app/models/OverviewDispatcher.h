#pragma once

// The device overview's bulk actions, applied to every session that the
// page's list marks selected, whether its row is built or not: the list
// builds rows only around what shows, and a selected session out of view
// must take the action all the same. Each session's action object
// (OverviewSessionActions) is made on first need and kept while the session
// is listed; its row, once built, reads it and flashes on its request.
//
// The model is the page's selection model: a list with the role "session"
// (a Session) and the selection of ListSelectionModel; connectModes the
// connect modes whose rows setConnectMode names. GUI thread only.

#include "app/devices/ConnectModesModel.h"
#include "app/models/ListSelectionModel.h"
#include "app/models/OverviewSessionActions.h"
#include "session/Session.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class OverviewDispatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ListSelectionModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ConnectModesModel* connectModes READ connectModes WRITE setConnectModes NOTIFY connectModesChanged)

public:
    explicit OverviewDispatcher(QObject* parent = nullptr);

    ListSelectionModel* model() const { return m_model; }
    void setModel(ListSelectionModel* model);
    ConnectModesModel* connectModes() const { return m_connectModes; }
    void setConnectModes(ConnectModesModel* modes);

    // The session's action object, made when missing; null without a
    // session. The same object for as long as the session is listed.
    Q_INVOKABLE OverviewSessionActions* actionsFor(Session* session);
    // The sessions of the selected rows, in row order.
    QList<Session*> selectedSessions() const;

public slots:
    // The bulk actions, each applied to every selected session; a session
    // that took it is asked to flash (closing never flashes).
    void close();
    void reconnect();
    void runDeviceCommand(const QString& command);
    void runLua(const QString& source);
    void setParameterName(const QString& name);
    void setConnectMode(int modeIndex);
    void setPollInterval(int interval);
    void uploadFirmware(const QString& filePath);
    void useFactoryMode(bool useIt);

signals:
    void modelChanged();
    void connectModesChanged();

private:
    // Applies the action to each selected session in turn; the list is
    // taken first, as an action may change it.
    void applyToSelected(const std::function<bool(OverviewSessionActions&)>& action);
    // Drops the action objects of sessions no longer listed.
    void prune();
    int sessionRole() const;

    QPointer<ListSelectionModel> m_model;
    QPointer<ConnectModesModel> m_connectModes;
    QHash<Session*, OverviewSessionActions*> m_actions; // children
};
