#include "app/models/ApplicationProxyModel.h"

#include "app/Application.h"
#include "session/Session.h"

namespace {

Session* sessionAt(const QModelIndex& index) { return qvariant_cast<Session*>(index.data(Application::SessionRole)); }

} // namespace

ApplicationProxyModel::ApplicationProxyModel(QObject* parent) : ApplicationProxyModel(Application::instance(), parent)
{}

ApplicationProxyModel::ApplicationProxyModel(Application* application, QObject* parent) : QSortFilterProxyModel(parent)
{
    setSourceModel(application);
}

void ApplicationProxyModel::setRequireConnectable(bool on)
{
    setFlag(m_requireConnectable, on, &ApplicationProxyModel::requireConnectableChanged);
}

void ApplicationProxyModel::setRequireVisible(bool on)
{
    setFlag(m_requireVisible, on, &ApplicationProxyModel::requireVisibleChanged);
}

void ApplicationProxyModel::setRejectConnectable(bool on)
{
    setFlag(m_rejectConnectable, on, &ApplicationProxyModel::rejectConnectableChanged);
}

void ApplicationProxyModel::setRejectVisible(bool on)
{
    setFlag(m_rejectVisible, on, &ApplicationProxyModel::rejectVisibleChanged);
}

void ApplicationProxyModel::setFlag(bool& flag, bool on, void (ApplicationProxyModel::*changed)())
{
    if (flag == on)
        return;
    flag = on;
    invalidateFilter();
    emit(this->*changed)();
}

bool ApplicationProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const Session* session = sessionAt(sourceModel()->index(sourceRow, 0, sourceParent));
    if (!session)
        return false;
    const bool connectable = session->device()->connectable();
    const bool visible = session->visible();
    return (!m_requireConnectable || connectable) && (!m_rejectConnectable || !connectable) &&
           (!m_requireVisible || visible) && (!m_rejectVisible || !visible);
}

bool ApplicationProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (sortRole() == Application::DeviceAddressRole) {
        const QString a = left.data(Application::DeviceAddressRole).toString();
        const QString b = right.data(Application::DeviceAddressRole).toString();
        return a.compare(b, sortCaseSensitivity()) < 0;
    }
    const Session* a = sessionAt(left);
    const Session* b = sessionAt(right);
    if (!a || !b)
        return a == nullptr && b != nullptr;
    return a->sessionId() < b->sessionId();
}
