#pragma once

// One simulated chip-scale clock for a test: the simulator's nimb
// personality on loopback TCP, a real connection open to it, the interface
// built over that connection, and what the interface logged and announced.

#include "QtPrinters.h"
#include "SimProcess.h"

#include "TestClock.h"
#include "device/DeviceConnection.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/NimbInterface.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

class NimbRig
{
public:
    struct Logged {
        QString text;
        uint attributes = 0;
    };

    NimbRig() = default;
    ~NimbRig();
    NimbRig(const NimbRig&) = delete;
    NimbRig& operator=(const NimbRig&) = delete;

    // Starts the simulator with these options, opens the connection and
    // builds the interface; false with errorString when a step fails.
    bool start(const QStringList& options, const QByteArray& app = "clock", bool checksums = false,
               const QByteArray& device = "nimb");
    QString errorString() const { return m_error; }

    // One control line to the simulator; true when it was carried out.
    bool control(const QJsonObject& command);
    bool set(const QString& key, const QJsonValue& value);
    // What the device received since the last call (all of it at first).
    QByteArray receivedSinceLastLook();

    NimbInterface* device() const { return m_device.get(); }
    // Hands the interface the rig's parameter manager and clock, as the
    // port does, and runs its initialisation.
    bool attach();
    // The session-log lines that read exactly this.
    int loggedCount(const QString& text) const;

    SimProcess sim;
    QSharedPointer<ValueTable> values = QSharedPointer<ValueTable>::create();
    std::unique_ptr<DeviceConnection> connection;
    QList<Logged> logged;
    QList<QByteArray> announcements;
    ParameterManager parameters;
    TestClock clock;

private:
    std::unique_ptr<NimbInterface> m_device; // goes before the connection
    QString m_error;
    qsizetype m_seen = 0;
};

// The error a result must be, for EXPECT_EQ on its code and text.
QString errorText(const kest::Value& value);
