#include "app/models/LimitedRowsModel.h"

LimitedRowsModel::LimitedRowsModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void LimitedRowsModel::setRowsLimit(int limit)
{
    if (limit == m_rowsLimit)
        return;
    m_rowsLimit = limit;
    invalidateFilter();
    emit rowsLimitChanged();
}

void LimitedRowsModel::setSourceModel(QAbstractItemModel* source)
{
    for (const QMetaObject::Connection& c : m_sourceConnections)
        disconnect(c);
    m_sourceConnections.clear();
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // The filter looks at row numbers, which the base proxy takes for fixed:
    // it filters only the rows that arrive and keeps the verdict on the
    // others. Rows that come, go or move shift the numbers of the rows after
    // them, so the limit is applied again once the base has followed the
    // change (these connections run after its own).
    const auto refilter = [this] { invalidateFilter(); };
    m_sourceConnections = {
        connect(source, &QAbstractItemModel::rowsInserted, this, refilter),
        connect(source, &QAbstractItemModel::rowsRemoved, this, refilter),
        connect(source, &QAbstractItemModel::rowsMoved, this, refilter),
    };
}

bool LimitedRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const { return sourceRow < m_rowsLimit; }
