#include "app/devices/SavedPortsModel.h"

#include "app/settings/ProgramStore.h"
#include "qtvalue/QtValue.h"

namespace {

const kest::Value& nameKey()
{
    static const kest::Value key = kest::Value::fromStatic("name");
    return key;
}

const kest::Value& addressKey()
{
    static const kest::Value key = kest::Value::fromStatic("address");
    return key;
}

} // namespace

SavedPortsModel::SavedPortsModel(QObject* parent) : SavedPortsModel(programStore(), parent) {}

SavedPortsModel::SavedPortsModel(kest::NVDB* store, QObject* parent)
    : QAbstractListModel(parent)
    , m_key(store, this, [this] { reload(); })
{}

void SavedPortsModel::setPrefName(const QString& name)
{
    if (!m_key.setName(name))
        return;
    reload();
    emit prefNameChanged();
}

int SavedPortsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_ports.size()); }

QVariant SavedPortsModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_ports.size())
        return {};
    const Port& port = m_ports.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case NameRole:
        return port.name;
    case AddressRole:
        return port.address;
    default:
        qWarning("SavedPortsModel: unrecognized role");
        return {};
    }
}

bool SavedPortsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_ports.size())
        return false;
    if (role != Qt::EditRole && role != NameRole)
        return false;
    const QString name = value.toString();
    Port& port = m_ports[index.row()];
    if (name == port.name)
        return true;
    port.name = name;
    // Reported before the save: the key's listeners, this model among them,
    // reload during it, and views should see the row change before that.
    emit dataChanged(index, index, {NameRole});
    save();
    return true;
}

QVariant SavedPortsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case NameRole:
        return QStringLiteral("Name");
    case AddressRole:
        return QStringLiteral("Address");
    default:
        return {};
    }
}

QHash<int, QByteArray> SavedPortsModel::roleNames() const { return {{NameRole, "name"}, {AddressRole, "address"}}; }

void SavedPortsModel::addPort(const QString& address)
{
    for (const Port& port : std::as_const(m_ports))
        if (port.name.isEmpty() && port.address == address)
            return;
    const int row = int(m_ports.size());
    beginInsertRows(QModelIndex(), row, row);
    m_ports.append({QString(), address});
    endInsertRows();
    save();
}

void SavedPortsModel::remove(int index)
{
    if (index < 0 || index >= m_ports.size())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_ports.removeAt(index);
    endRemoveRows();
    save();
}

void SavedPortsModel::reload()
{
    QList<Port> ports;
    if (m_key.bound()) {
        const kest::Value list = m_key.load();
        for (int i = 1; i <= list.size(); ++i) {
            const kest::Value item = list.at(i);
            if (!item.isMap())
                continue;
            Port port{QtValue::toString(item.get(nameKey())), QtValue::toString(item.get(addressKey()))};
            if (!port.address.isEmpty())
                ports.append(std::move(port));
        }
    }
    // The store's notice of the model's own write finds the rows it has:
    // no reset, so that the insertions and removals reported stand for views.
    if (ports == m_ports)
        return;
    beginResetModel();
    m_ports = std::move(ports);
    endResetModel();
}

void SavedPortsModel::save()
{
    if (!m_key.bound())
        return;
    kest::Value list = kest::Value::makeList(int(m_ports.size()));
    for (const Port& port : std::as_const(m_ports)) {
        kest::Value item = kest::Value::makeMap();
        item.set(nameKey(), QtValue::fromString(port.name), true);
        item.set(addressKey(), QtValue::fromString(port.address), true);
        list.append(item, true);
    }
    m_key.save(list);
}
