#pragma once

// A device protocol that does nothing: the base's own behaviour, for tests
// that need an interface object but no device.

#include "device/DeviceInterface.h"

class IdleInterface : public DeviceInterface
{
public:
    IdleInterface() : DeviceInterface({}, nullptr) {}
    kest::Value command(const QByteArray&, const QList<QByteArray>&) override { return kest::Value(); }
    void poll(const QString&) override {}
    kest::Value setValue(const QString&, const kest::Value&) override { return kest::Value(); }
};
