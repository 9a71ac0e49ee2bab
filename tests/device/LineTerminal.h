#pragma once

// A terminal over a real connection to an address, set up as the device
// port sets up the interface it adopts: connection opened, parameter
// manager reset with the interface, interface attached.

#include "device/DeviceConnection.h"
#include "device/ParameterManager.h"
#include "device/TerminalInterface.h"
#include "device/ValueTable.h"

#include <QSharedPointer>

#include <memory>

struct LineTerminal {
    explicit LineTerminal(const QString& address)
        : connection(DeviceConnection::create(address))
        , values(new ValueTable)
        , terminal(values, connection.get())
    {}

    bool open()
    {
        if (connection->open() != 0)
            return false;
        manager.reset(&terminal);
        return terminal.attach(&manager);
    }

    kest::Value meta(const char* name, const QList<QVariant>& arguments)
    {
        return terminal.metaCommand(name, arguments);
    }

    std::unique_ptr<DeviceConnection> connection;
    QSharedPointer<ValueTable> values;
    ParameterManager manager;
    TerminalInterface terminal;
};
