#include "app/models/SessionLogProxyModel.h"

#include "session/SessionLog.h"

#include <QClipboard>
#include <QGuiApplication>

SessionLogProxyModel::SessionLogProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void SessionLogProxyModel::setVerbosity(int verbosity)
{
    if (verbosity == m_verbosity)
        return;
    // A reset rather than a filter update: a level change shows or hides
    // rows all over a long log, which the proxy rebuilds faster at once than
    // range by range.
    beginResetModel();
    m_verbosity = verbosity;
    endResetModel();
    emit verbosityChanged();
}

QDateTime SessionLogProxyModel::getTimestamp(int row) const
{
    if (row < 0 || row >= rowCount() || !qobject_cast<SessionLog*>(sourceModel()))
        return {};
    return data(index(row, 0), SessionLog::TimestampRole).toDateTime();
}

int SessionLogProxyModel::indexOfTimestamp(const QDateTime& timestamp) const
{
    int lo = 0;
    int hi = rowCount() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const QDateTime t = getTimestamp(mid);
        if (t == timestamp)
            return mid;
        if (t < timestamp)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

QStringList SessionLogProxyModel::lines(const QList<int>& rows, bool showTimestamps) const
{
    QStringList result;
    result.reserve(rows.size());
    const int count = rowCount();
    for (int row : rows) {
        if (row < 0 || row >= count)
            continue;
        const QModelIndex i = index(row, 0);
        const QString text = data(i, SessionLog::TextRole).toString();
        result.append(showTimestamps ? data(i, SessionLog::TimestrRole).toString() + QStringLiteral(" | ") + text
                                     : text);
    }
    return result;
}

void SessionLogProxyModel::copyAll(bool showTimestamps)
{
    QList<int> rows(rowCount());
    for (int r = 0; r < rows.size(); ++r)
        rows[r] = r;
    copyRows(rows, showTimestamps);
}

void SessionLogProxyModel::copyRows(const QList<int>& rows, bool showTimestamps)
{
    const QStringList made = lines(rows, showTimestamps);
    if (made.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(made.join(QStringLiteral("\r\n")));
}

bool SessionLogProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
    return sourceModel()->data(i, SessionLog::VerbosityRole).toInt() <= m_verbosity;
}

bool SessionLogProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return left.row() < right.row();
}
