#pragma once

// The sessions a page lists, taken from the application's session list: the
// main window's tab strip shows the visible ones (requireVisible), the
// overview page the device sessions (requireConnectable). Setting both flags
// of a pair leaves no row. Rows keep the order of creation until a view asks
// for sorting: by device address (role deviceAddress, with the proxy's case
// sensitivity), otherwise by session id.

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class Application;

class ApplicationProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(
        bool requireConnectable READ requireConnectable WRITE setRequireConnectable NOTIFY requireConnectableChanged)
    Q_PROPERTY(bool requireVisible READ requireVisible WRITE setRequireVisible NOTIFY requireVisibleChanged)
    Q_PROPERTY(bool rejectConnectable READ rejectConnectable WRITE setRejectConnectable NOTIFY rejectConnectableChanged)
    Q_PROPERTY(bool rejectVisible READ rejectVisible WRITE setRejectVisible NOTIFY rejectVisibleChanged)

public:
    // Over the program's application object (Application::instance).
    explicit ApplicationProxyModel(QObject* parent = nullptr);
    // Over the given session list (tests).
    explicit ApplicationProxyModel(Application* application, QObject* parent = nullptr);

    bool requireConnectable() const { return m_requireConnectable; }
    bool requireVisible() const { return m_requireVisible; }
    bool rejectConnectable() const { return m_rejectConnectable; }
    bool rejectVisible() const { return m_rejectVisible; }
    void setRequireConnectable(bool on);
    void setRequireVisible(bool on);
    void setRejectConnectable(bool on);
    void setRejectVisible(bool on);

signals:
    void requireConnectableChanged();
    void requireVisibleChanged();
    void rejectConnectableChanged();
    void rejectVisibleChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // Stores a changed flag, filters again and announces it.
    void setFlag(bool& flag, bool on, void (ApplicationProxyModel::*changed)());

    bool m_requireConnectable = false;
    bool m_requireVisible = false;
    bool m_rejectConnectable = false;
    bool m_rejectVisible = false;
};
