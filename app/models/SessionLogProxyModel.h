#pragma once

// The console's view of a session log: the rows up to a verbosity level, in
// log order, and the copying of log lines to the clipboard. The levels are
// 0 none, 1 important, 2 normal (the default), 3 information, 4 debugging.

#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class SessionLogProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int verbosity READ verbosity WRITE setVerbosity NOTIFY verbosityChanged)

public:
    explicit SessionLogProxyModel(QObject* parent = nullptr);

    int verbosity() const { return m_verbosity; }
    // A new level resets the model: every row is filtered again.
    void setVerbosity(int verbosity);

    // The row's time stamp; invalid for a row out of range or a source that
    // is not a session log.
    Q_INVOKABLE QDateTime getTimestamp(int row) const;
    // The row with that time stamp, else the first row later than it (the
    // row count when every row is earlier). The console keeps the same entry
    // on top with it when the level changes.
    Q_INVOKABLE int indexOfTimestamp(const QDateTime& timestamp) const;

public slots:
    // Every row, in order; with no rows the clipboard keeps what it holds.
    void copyAll(bool showTimestamps = false);
    // The given rows, in the given order; likewise.
    void copyRows(const QList<int>& rows, bool showTimestamps = false);

signals:
    void verbosityChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // One line per row: "timestr | text" with timestamps, else the text;
    // rows out of range give none.
    QStringList lines(const QList<int>& rows, bool showTimestamps) const;

    int m_verbosity = 2;
};
