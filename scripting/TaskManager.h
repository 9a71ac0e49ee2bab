#pragma once

// The Lua tasks of the program: the list model of the running tasks that the
// user interface shows, and the way to stop them. The application creates
// the one manager at start-up. The worker pool that runs the tasks joins
// with the Lua engine; until then no task runs and the model stays empty.

#include <QAbstractListModel>

class TaskManager : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        TaskIdRole = Qt::UserRole, // 256 "taskId", also for the display and edit roles
        TaskNameRole,              // 257 "taskName"
        SessionIdRole,             // 258 "sessionId"
        StartTimeRole,             // 259 "startTime"
        ProgressRole,              // 260 "progress"
    };

    explicit TaskManager(QObject* parent = nullptr);

    // Set by abortAll; no task is accepted afterwards.
    bool isClosing() const { return m_closing; }

    // Shut-down: refuses later tasks and tells every running task to abort,
    // without waiting. Nothing when closing already.
    void abortAll();
    // Tells every task of the session to abort; with wait, returns once they
    // have ended.
    void abortSession(int sessionId, bool wait);

    // The number of running tasks.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool m_closing = false;
};
