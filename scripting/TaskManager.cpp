#include "scripting/TaskManager.h"

TaskManager::TaskManager(QObject* parent) : QAbstractListModel(parent) {}

void TaskManager::abortAll()
{
    if (m_closing)
        return;
    m_closing = true;
    // No worker exists that could hold a task.
}

void TaskManager::abortSession(int sessionId, bool wait)
{
    // No worker exists that could run a task of the session.
    Q_UNUSED(sessionId);
    Q_UNUSED(wait);
}

int TaskManager::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    // No worker runs a task yet.
    return 0;
}

QVariant TaskManager::data(const QModelIndex& index, int role) const
{
    // Every index is out of the (empty) list.
    Q_UNUSED(index);
    Q_UNUSED(role);
    return {};
}

QVariant TaskManager::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case TaskIdRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QStringLiteral("Task Id");
    case TaskNameRole:
        return QStringLiteral("Task Name");
    case SessionIdRole:
        return QStringLiteral("Session Id");
    case StartTimeRole:
        return QStringLiteral("Start Time");
    case ProgressRole:
        return QStringLiteral("Progress");
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskManager::roleNames() const
{
    return {
        {TaskIdRole, "taskId"},       {TaskNameRole, "taskName"}, {SessionIdRole, "sessionId"},
        {StartTimeRole, "startTime"}, {ProgressRole, "progress"},
    };
}
