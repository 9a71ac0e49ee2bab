#pragma once

// A device for the Device module's tests: it answers a command with the name
// and the text arguments it received, as a list of strings, and notes what
// reached it. Meta commands: "announce" sends each argument as an
// announcement, "say" writes its argument as a log line of the device,
// "fail" answers the error 44 "Refused". It defines the
// writable parameter "Freq" (4 Hz) and the read-only "Level". Built by the
// detector through the program's creator table under the terminal hint.

#include "device/DeviceCreators.h"
#include "device/DeviceInterface.h"

#include <QMutex>
#include <QStringList>

// What reached the device, any thread: "poll:G", "set:Freq=5[Hz]",
// "meta:fail", in order.
class EchoLog
{
public:
    QStringList calls() const;
    void note(const QString& call);

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

class EchoDevice : public DeviceInterface
{
public:
    EchoDevice(QSharedPointer<ValueTable> values, DeviceConnection* connection, EchoLog& log);

    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments) override;
    void poll(const QString& group) override;
    kest::Value setValue(const QString& name, const kest::Value& value) override;
    bool initialize() override;

private:
    EchoLog& m_log;
};

// Puts the echo device into the program's table under the terminal entry
// and restores the table when it goes.
class EchoCreators
{
public:
    explicit EchoCreators(EchoLog& log);
    ~EchoCreators();
    EchoCreators(const EchoCreators&) = delete;
    EchoCreators& operator=(const EchoCreators&) = delete;

private:
    DeviceCreators m_saved;
};
