#pragma once

// Passes only the first rows of its source, in source order: the start page
// shows the three most recent ports and files of longer lists through it.

#include <QList>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class LimitedRowsModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int rowsLimit READ rowsLimit WRITE setRowsLimit NOTIFY rowsLimitChanged)

public:
    explicit LimitedRowsModel(QObject* parent = nullptr);

    int rowsLimit() const { return m_rowsLimit; }
    // A new limit applies at once.
    void setRowsLimit(int limit);

    void setSourceModel(QAbstractItemModel* source) override;

signals:
    void rowsLimitChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_rowsLimit = 1;
    QList<QMetaObject::Connection> m_sourceConnections;
};
