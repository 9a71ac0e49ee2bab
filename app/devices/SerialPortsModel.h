#pragma once

// The serial ports the system offers, for the start page's port box: one row
// per port, ordered by the number at the end of the name (COM3, COM4, COM10),
// refreshed every 2000 ms so that adapters plugged in or out show at once.
// Rows change one at a time, so a view keeps its selection on ports that stay.

#include "platform/SerialPortList.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QTimer;

class SerialPortsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Roles { PortNameRole = Qt::UserRole };

    // Lists the ports of the installed lister (platform::listSerialPorts:
    // the system's unless a test replaced it), asked afresh at each refresh.
    explicit SerialPortsModel(QObject* parent = nullptr);
    // Lists the ports `lister` gives (a fake one in tests).
    explicit SerialPortsModel(platform::SerialPortLister lister, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The decimal value of the digits that end `name` (COM12 gives 12); a
    // name without trailing digits, or of digits only, gives 0.
    static quint64 portNumber(const QString& name);

private slots:
    void updatePorts();

private:
    platform::SerialPortLister m_lister;
    QTimer* m_timer = nullptr;
    QStringList m_ports;
};
