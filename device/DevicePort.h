#pragma once

// One opened device address: the only door to the device of a session. The
// port owns the byte connection, runs the detector to recognise the family,
// holds the family's interface and the parameter manager, and does all of
// it in a thread of its own, "Device[<address>]". The rest of the program
// drives it with queued requests (connect, disconnect, address settings)
// and with calls that run in the port's thread while the caller waits
// (commands, meta commands, parameter writes, polls); it hears from the port
// only through the signals below.
//
// Lifetime: the session makes the port on its thread and calls stop when it
// goes; the end of the thread closes the device and deletes the port, and
// the thread deletes itself afterwards (deferred, on the thread that made
// the port).

#include "core/value/Value.h"
#include "device/ParameterDefinition.h"
#include "qtvalue/QtValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class DeviceConnection;
class DeviceInterface;
class DeviceOperation;
class ParameterManager;
class QThread;
class TerminalInterface;
class ValueTable;

class DevicePort : public QObject
{
    Q_OBJECT

public:
    // The hint every family but the terminal answers to; detection falls
    // back to it for a hint the detector does not know.
    static constexpr unsigned kDefaultDetectHint = 47;

    // Called on the session's thread: writes "connection.logComms" (the
    // preference "app.logComms"), "connection.detectHint" and
    // "connection.useFactoryMode" into values, makes the connection for the
    // address and starts the port's thread.
    DevicePort(QSharedPointer<ValueTable> values, const QString& address, unsigned detectHint, bool useFactoryMode);
    ~DevicePort() override;

    // ---- requests, run in the port's thread (post them queued) ----
    // Opens, detects and initialises; emits the state texts on the way and
    // connected, or disconnected with stateError. Nothing when open already.
    // Once a scan of the serial settings has found the device, every later
    // attempt (a reconnection) tries the settings it was found at alone,
    // whatever line settings the attempt before it left: an attempt that
    // begins while the unit is silent ends in seconds, instead of scanning
    // every setting for minutes while the unit answers again.
    void connectDevice();
    // Closes an open device (unless a blocking operation runs); emits
    // disconnected in every case.
    void disconnectDevice();
    // New serial settings for the next connect ("COM3:9600,7E2"; a bare
    // port name lets detection scan the settings again, all of them). Only
    // on a closed serial connection while no blocking operation runs.
    void applyAddressSettings(const QString& address);

    // ---- requests that return: from another thread the caller waits while
    // the port's thread runs them; on the port's thread they run at once ----
    // 81 "Not connected" without a device.
    kest::Value command(const QByteArray& command, const QList<QByteArray>& arguments);
    // "uploadFirmware" (the image's path first) runs the port's firmware
    // upload in every state, once the file passes
    // DeviceInterface::checkFirmwareFile (a file that does not is refused
    // with that error, and the device stays as it was); other names go to
    // the device's interface, 81 "Not connected" without a device.
    kest::Value metaCommand(const QByteArray& name, const QList<QVariant>& arguments);
    // Nothing without a device.
    void poll(const QString& group);
    // Writes a public parameter unless it already holds the value (a plain
    // number takes the unit of the current value) or is read-only; the value
    // in force afterwards, or an error value.
    kest::Value setParameter(const QString& name, const kest::Value& value);

    // ---- any thread ----
    // Makes the running transaction fail at once (the connection's abort
    // flag).
    void abort();
    // Aborts and ends the thread; the device is closed and the port deleted
    // when it has ended.
    void stop();
    // The connection's address (serial: the port name alone).
    QString address() const;
    // Deep copies of what the device reported when it connected; null and
    // empty while disconnected.
    kest::Value deviceInfo() const;
    ParameterDefinitionList parameters() const;

signals:
    void connected();
    void connectionDetailsChanged(QString details);
    void deviceInfoChanged(QtValue deviceInfo);
    void disconnected();
    void logEntry(QString text, uint attributes, int verbosity);
    void valuesUpdated(QDateTime timestamp, QStringList parameters, QList<QtValue> values);
    void announcement(QByteArray msg);
    void operationBegan(QString name, bool blocking);
    void operationComplete(bool success);
    void progress(double percent);
    void stateChanged(QString state);
    void stateError(QString msg);
    void bytesAvailable();
    void bytesRead(QByteArray bytes);
    void bytesWritten(QByteArray bytes);

private:
    friend class DeviceOperation;

    // Runs fn in the port's thread and waits for it (at once when called
    // there).
    template <class Function>
    auto runInPortThread(Function fn);

    // 0, or the code of the failure: opens the connection and detects the
    // family; on success the interface is the port's.
    int connectAndDetect();
    void closeDevice();
    void closeConnection();
    void onInterfaceDisconnected();
    kest::Value uploadFirmware(const QList<QVariant>& arguments);
    // A device is there to serve requests: open, detected, and no blocking
    // operation.
    bool canServe();

    void forwardAnnouncement(const QByteArray& msg);
    void forwardValues(const QDateTime& timestamp, const QStringList& parameters, const QList<QtValue>& values);
    void forwardDeviceInfo(const QtValue& deviceInfo);

    void setKeepAwake(bool on);
    // Shows the terminal's file transfers as the port's non-blocking
    // operation "sendFile".
    void reportTransfers(TerminalInterface* terminal);

    QSharedPointer<ValueTable> m_values;
    ParameterManager* m_parameterManager = nullptr;
    DeviceConnection* m_connection = nullptr;
    bool m_allowSerialScan = true;
    // The row of the detector's serial settings table a scan found the
    // device at, and the hint it was found with; -1 before that, and again
    // once the address settings change.
    int m_foundSetting = -1;
    unsigned m_foundHint = 0;
    DeviceInterface* m_interface = nullptr;
    QThread* m_thread = nullptr;
    mutable QMutex m_mutex; // guards the three below
    QString m_address;
    kest::Value m_deviceInfo;
    ParameterDefinitionList m_parameters;
    DeviceOperation* m_currentOperation = nullptr;
    bool m_blocking = false;
    // The operation of a running terminal "sendFile"; port thread only.
    std::unique_ptr<DeviceOperation> m_transfer;
    bool m_keepAwake = false; // the request to keep the machine awake is made
};
