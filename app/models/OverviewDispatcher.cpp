#include "app/models/OverviewDispatcher.h"

#include <QQmlEngine>
#include <QSet>

OverviewDispatcher::OverviewDispatcher(QObject* parent) : QObject(parent) {}

void OverviewDispatcher::setModel(ListSelectionModel* model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &OverviewDispatcher::prune);
        connect(model, &QAbstractItemModel::modelReset, this, &OverviewDispatcher::prune);
        connect(model, &QObject::destroyed, this, &OverviewDispatcher::prune);
    }
    prune();
    emit modelChanged();
}

void OverviewDispatcher::setConnectModes(ConnectModesModel* modes)
{
    if (modes == m_connectModes)
        return;
    m_connectModes = modes;
    for (OverviewSessionActions* actions : std::as_const(m_actions))
        actions->setConnectModes(modes);
    emit connectModesChanged();
}

OverviewSessionActions* OverviewDispatcher::actionsFor(Session* session)
{
    if (!session)
        return nullptr;
    if (OverviewSessionActions* known = m_actions.value(session))
        return known;
    auto* actions = new OverviewSessionActions(session, m_connectModes, this);
    // Rows hold it; QML must never collect it.
    QQmlEngine::setObjectOwnership(actions, QQmlEngine::CppOwnership);
    m_actions.insert(session, actions);
    // A session deleted while listed (shut-down) leaves no stale key.
    connect(session, &QObject::destroyed, this, [this, session] {
        if (OverviewSessionActions* gone = m_actions.take(session))
            gone->deleteLater();
    });
    return actions;
}

int OverviewDispatcher::sessionRole() const
{
    return m_model ? m_model->roleNames().key(QByteArrayLiteral("session"), -1) : -1;
}

QList<Session*> OverviewDispatcher::selectedSessions() const
{
    QList<Session*> sessions;
    const int role = sessionRole();
    if (role < 0)
        return sessions;
    for (int row : m_model->selectedRows()) {
        if (auto* session = m_model->data(m_model->index(row, 0), role).value<Session*>())
            sessions.append(session);
    }
    return sessions;
}

void OverviewDispatcher::applyToSelected(const std::function<bool(OverviewSessionActions&)>& action)
{
    QList<QPointer<Session>> targets;
    for (Session* session : selectedSessions())
        targets.append(session);
    for (const QPointer<Session>& session : std::as_const(targets)) {
        if (!session)
            continue;
        OverviewSessionActions* actions = actionsFor(session);
        if (action(*actions))
            emit actions->flashRequested();
    }
}

void OverviewDispatcher::prune()
{
    QSet<Session*> listed;
    const int role = sessionRole();
    if (role >= 0) {
        for (int row = 0; row < m_model->rowCount(); ++row)
            listed.insert(m_model->data(m_model->index(row, 0), role).value<Session*>());
    }
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
        // A row may still read it while the list takes the row away.
        it.value()->deleteLater();
        it = m_actions.erase(it);
    }
}

void OverviewDispatcher::close()
{
    applyToSelected([](OverviewSessionActions& actions) {
        actions.close();
        return false;
    });
}

void OverviewDispatcher::reconnect()
{
    applyToSelected([](OverviewSessionActions& actions) { return actions.startReconnect(); });
}

void OverviewDispatcher::runDeviceCommand(const QString& command)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.deviceCommand(command); });
}

void OverviewDispatcher::runLua(const QString& source)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.runLua(source); });
}

void OverviewDispatcher::setParameterName(const QString& name)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.setParameterName(name); });
}

void OverviewDispatcher::setConnectMode(int modeIndex)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.setConnectMode(modeIndex); });
}

void OverviewDispatcher::setPollInterval(int interval)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.setPollInterval(interval); });
}

void OverviewDispatcher::uploadFirmware(const QString& filePath)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.uploadFirmware(filePath); });
}

void OverviewDispatcher::useFactoryMode(bool useIt)
{
    applyToSelected([&](OverviewSessionActions& actions) { return actions.useFactoryMode(useIt); });
}
