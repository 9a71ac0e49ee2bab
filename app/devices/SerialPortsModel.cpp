#include "app/devices/SerialPortsModel.h"

#include <QTimer>

#include <limits>

namespace {

// Rows are ordered by (port number, name): the number first, as the user
// thinks of ports, and the name to keep ports of equal number (ttyS0 and
// ttyUSB0) apart and in a fixed order.
bool orderedBefore(const QString& a, const QString& b)
{
    const quint64 na = SerialPortsModel::portNumber(a);
    const quint64 nb = SerialPortsModel::portNumber(b);
    return na != nb ? na < nb : a < b;
}

} // namespace

SerialPortsModel::SerialPortsModel(QObject* parent) : SerialPortsModel(platform::listSerialPorts, parent) {}

SerialPortsModel::SerialPortsModel(platform::SerialPortLister lister, QObject* parent)
    : QAbstractListModel(parent)
    , m_lister(std::move(lister))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &SerialPortsModel::updatePorts);
    updatePorts();
    m_timer->start();
}

quint64 SerialPortsModel::portNumber(const QString& name)
{
    qsizetype start = name.size();
    while (start > 0 && name.at(start - 1).isDigit() && name.at(start - 1).unicode() < 128)
        --start;
    if (start == 0 || start == name.size())
        return 0;
    quint64 value = 0;
    for (qsizetype i = start; i < name.size(); ++i) {
        const quint64 digit = quint64(name.at(i).unicode() - '0');
        // A number too long for 64 bits saturates rather than wraps, so it
        // still sorts after every shorter one.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::numeric_limits<quint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

int SerialPortsModel::rowCount(const QModelIndex&) const { return int(m_ports.size()); }

QVariant SerialPortsModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || index.row() < 0 || index.row() >= m_ports.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case PortNameRole:
        return m_ports.at(index.row());
    default:
        qWarning("SerialPortsModel: unrecognized role");
        return {};
    }
}

QVariant SerialPortsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == PortNameRole)
        return QStringLiteral("Port");
    return {};
}

QHash<int, QByteArray> SerialPortsModel::roleNames() const { return {{PortNameRole, "portName"}}; }

void SerialPortsModel::updatePorts()
{
    const QStringList available = m_lister ? m_lister() : QStringList();

    // Rows of ports that are gone leave one by one.
    for (qsizetype j = 0; j < m_ports.size();) {
        if (available.contains(m_ports.at(j))) {
            ++j;
            continue;
        }
        beginRemoveRows(QModelIndex(), int(j), int(j));
        m_ports.removeAt(j);
        endRemoveRows();
    }

    // New ports come in one by one at their place; a name already listed
    // (also one the system reports twice) is not added again.
    for (const QString& name : available) {
        if (m_ports.contains(name))
            continue;
        qsizetype k = 0;
        while (k < m_ports.size() && !orderedBefore(name, m_ports.at(k)))
            ++k;
        beginInsertRows(QModelIndex(), int(k), int(k));
        m_ports.insert(k, name);
        endInsertRows();
    }
}
