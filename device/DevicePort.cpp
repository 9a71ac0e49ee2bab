#include "device/DevicePort.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceDetector.h"
#include "device/DeviceInterface.h"
#include "device/DeviceOperation.h"
#include "device/DeviceServices.h"
#include "device/ParameterManager.h"
#include "device/TerminalInterface.h"
#include "device/ValueTable.h"
#include "platform/KeepAwake.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <type_traits>

namespace {

// Result code of a failed initialise; it only selects the text below.
constexpr int InitializationFailed = 7;

const QString kConnecting = QStringLiteral("Connecting...");
const QString kDetecting = QStringLiteral("Detecting...");
const QString kInitializing = QStringLiteral("Initializing...");
const QString kDisconnected = QStringLiteral("Disconnected");

QString connectFailureText(int code)
{
    switch (code) {
    case InitializationFailed:
        return QStringLiteral("Initialization failed");
    case kest::StatusNotFound:
        return QStringLiteral("No device detected");
    case kest::StatusPortIsBusy:
        return QStringLiteral("Port open in another process");
    case kest::StatusAddressNotFound:
        return QStringLiteral("Address not found");
    case DeviceConnection::NotASerialPort:
        return QStringLiteral("Not a serial port");
    default:
        return QStringLiteral("Connect failed");
    }
}

kest::Value errorValue(int code, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return kest::Value::makeError(code, bytes.constData(), int(bytes.size()));
}

kest::Value notConnected() { return errorValue(kest::StatusNotConnected, QStringLiteral("Not connected")); }

} // namespace

DevicePort::DevicePort(QSharedPointer<ValueTable> values, const QString& address, unsigned detectHint,
                       bool useFactoryMode)
    : m_values(std::move(values))
{
    m_thread = new QThread;
    m_address = address;
    if (!m_values)
        m_values = QSharedPointer<ValueTable>(new ValueTable);
    m_values->setValue(QStringLiteral("connection.logComms"),
                       kest::Value(DeviceServices::current().preference(QStringLiteral("app.logComms")).toBool()));
    m_values->setValue(QStringLiteral("connection.detectHint"), kest::Value::fromInteger(detectHint));
    m_values->setValue(QStringLiteral("connection.useFactoryMode"), kest::Value(useFactoryMode));

    m_parameterManager = new ParameterManager(this);
    m_connection = DeviceConnection::create(address, this);
    // Settings written into the address fix the line: detection may not
    // scan other ones.
    m_allowSerialScan = m_connection->address().compare(address, Qt::CaseInsensitive) == 0;
    m_address = m_connection->address();

    // Named before it starts, so that the system sees the name too.
    m_thread->setObjectName(QStringLiteral("Device[%1]").arg(m_address));
    moveToThread(m_thread);

    connect(m_parameterManager, &ParameterManager::valuesUpdated, this, &DevicePort::forwardValues);
    connect(m_parameterManager, &ParameterManager::deviceInfoChanged, this, &DevicePort::forwardDeviceInfo);
    connect(m_thread, &QThread::finished, this, &DevicePort::closeDevice, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

DevicePort::~DevicePort()
{
    // The thread's end closed the device; an interface still here goes with
    // the port's children, the connection last.
    delete m_interface;
    m_interface = nullptr;
    delete m_connection;
    m_connection = nullptr;
    if (m_keepAwake)
        setKeepAwake(false);
}

template <class Function>
auto DevicePort::runInPortThread(Function fn)
{
    using Result = decltype(fn());
    if (QThread::currentThread() == thread())
        return fn();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::BlockingQueuedConnection);
    } else {
        // A port whose thread has ended serves nothing: the value stays an
        // error.
        // What comes back is cloned in the port's thread, so that nothing
        // the interface keeps is shared with the caller's thread.
        Result result = notConnected();
        QMetaObject::invokeMethod(
            this, [&fn]() -> Result { return fn().clone(); }, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

// ---- any thread ----

void DevicePort::abort() { m_connection->abort(); }

void DevicePort::stop()
{
    m_connection->abort();
    m_thread->quit();
}

QString DevicePort::address() const
{
    QMutexLocker lock(&m_mutex);
    return m_address;
}

kest::Value DevicePort::deviceInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_deviceInfo.clone();
}

ParameterDefinitionList DevicePort::parameters() const
{
    QMutexLocker lock(&m_mutex);
    ParameterDefinitionList copies;
    copies.reserve(m_parameters.size());
    for (const ParameterDefinition& definition : m_parameters)
        copies.append(definition.deepCopy());
    return copies;
}

// ---- connecting ----

void DevicePort::connectDevice()
{
    if (m_connection == nullptr || m_blocking) {
        emit disconnected();
        return;
    }
    if (m_connection->isOpen())
        return;
    // A line that went down by itself may have left its device behind.
    if (m_interface != nullptr)
        closeDevice();

    int code = connectAndDetect();
    if (code == 0) {
        emit stateChanged(kInitializing);
        m_parameterManager->reset(m_interface);
        if (m_interface->attach(m_parameterManager)) {
            QString name;
            {
                QMutexLocker lock(&m_mutex);
                m_deviceInfo = m_parameterManager->deviceInfo();
                m_parameters = m_parameterManager->parameters();
                const kest::Value nameValue = m_deviceInfo.get(kest::Value::fromStatic("name"));
                if (nameValue.isString())
                    name = QString::fromUtf8(nameValue.chars(), nameValue.size());
            }
            emit connectionDetailsChanged(m_connection->displayName());
            emit stateChanged(name);
            emit connected();
            return;
        }
        m_parameterManager->clear();
        m_interface->deleteLater();
        m_interface = nullptr;
        closeConnection();
        code = InitializationFailed;
    }
    emit disconnected();
    emit stateChanged(kDisconnected);
    emit stateError(connectFailureText(code));
}

int DevicePort::connectAndDetect()
{
    DeviceDetector detector(m_values, m_connection);
    m_connection->setLogComms(DeviceInterface::logCommsRequested(m_values.data()));

    const kest::Value hintValue = m_values->value(QStringLiteral("connection.detectHint"));
    unsigned hint = hintValue.isNumber() ? unsigned(hintValue.toInt64(kDefaultDetectHint)) : kDefaultDetectHint;
    if (!detector.hasStartState(hint)) {
        hint = kDefaultDetectHint;
        m_values->setValue(QStringLiteral("connection.detectHint"), kest::Value::fromInteger(hint));
    }

    emit stateChanged(kConnecting);
    const int opened = m_connection->open();
    if (opened != 0) {
        // A failed open leaves nothing behind.
        m_connection->close();
        return opened;
    }
    setKeepAwake(true);
    emit stateChanged(kDetecting);
    // The settings the unit was found at are tried first; a unit whose
    // settings changed while it was away is found by the rest of the scan.
    const int knownSetting = hint == m_foundHint ? m_foundSetting : -1;
    DeviceInterface* found = detector.detect(hint, m_allowSerialScan, knownSetting);
    if (found == nullptr) {
        closeConnection();
        return kest::StatusNotFound;
    }
    if (detector.isScanning()) {
        m_foundSetting = detector.settingIndex();
        m_foundHint = hint;
    }
    m_interface = found;
    found->setParent(this);
    connect(found, &DeviceInterface::disconnected, this, &DevicePort::onInterfaceDisconnected);
    connect(found, &DeviceInterface::announcement, this, &DevicePort::forwardAnnouncement);
    connect(found, &DeviceInterface::connectionDetailsChanged, this, &DevicePort::connectionDetailsChanged);
    connect(found, &DeviceInterface::bytesRead, this, &DevicePort::bytesRead);
    connect(found, &DeviceInterface::bytesWritten, this, &DevicePort::bytesWritten);
    connect(found, &DeviceInterface::logEntry, this, &DevicePort::logEntry);
    connect(found, &DeviceInterface::bytesAvailable, this, &DevicePort::bytesAvailable);
    if (auto* terminal = qobject_cast<TerminalInterface*>(found))
        reportTransfers(terminal);
    return 0;
}

void DevicePort::reportTransfers(TerminalInterface* terminal)
{
    // The transfer runs inside a "sendFile" meta command on this thread, so
    // it begins and finishes within one call and the operation never
    // outlives it.
    TerminalInterface::TransferReport report;
    report.began = [this](const QString& name) { m_transfer = std::make_unique<DeviceOperation>(this, name, false); };
    report.state = [this](const QString& text) {
        if (m_transfer)
            m_transfer->setState(text);
    };
    report.progress = [this](double fraction) {
        if (m_transfer)
            m_transfer->setProgress(fraction);
    };
    report.finished = [this](const kest::Value& result) {
        if (m_transfer)
            m_transfer->finish(result);
        m_transfer.reset();
    };
    terminal->setTransferReport(std::move(report));
}

void DevicePort::closeDevice()
{
    if (m_interface != nullptr) {
        DeviceInterface* closing = m_interface;
        // Dropped first: a lost device reported from inside shutdown finds
        // nothing left to close.
        m_interface = nullptr;
        closing->shutdown();
        m_parameterManager->clear();
        closing->deleteLater();
        QMutexLocker lock(&m_mutex);
        m_deviceInfo = kest::Value();
        m_parameters.clear();
    }
    closeConnection();
}

void DevicePort::closeConnection()
{
    if (m_connection->isOpen())
        m_connection->close();
    // Withdrawn whenever it was made, also when the line went down by
    // itself, so that requests and withdrawals stay in balance.
    if (m_keepAwake)
        setKeepAwake(false);
}

void DevicePort::setKeepAwake(bool on)
{
    if (on == m_keepAwake)
        return;
    m_keepAwake = on;
    platform::requestKeepAwake(on);
}

void DevicePort::onInterfaceDisconnected()
{
    // Only the current interface can lose the device: one being closed (it
    // may report the loss from its shutdown) or already dropped cannot.
    if (m_interface == nullptr || sender() != m_interface)
        return;
    closeDevice();
    if (m_blocking)
        return;
    emit stateChanged(kDisconnected);
    emit stateError(QStringLiteral("Lost device"));
    emit disconnected();
}

void DevicePort::disconnectDevice()
{
    if (!m_blocking && m_connection->isOpen()) {
        closeDevice();
        emit stateChanged(kDisconnected);
    }
    emit disconnected();
}

void DevicePort::applyAddressSettings(const QString& address)
{
    if (m_connection->serialConfig().baud == 0 || m_connection->isOpen() || m_blocking)
        return;
    SerialConfig config{0, 8, 0, 1};
    m_foundSetting = -1;
    if (DeviceConnection::parseSerialAddress(address, config)) {
        m_allowSerialScan = false;
        m_connection->setSerialConfig(config);
    } else {
        m_allowSerialScan = true;
    }
}

// ---- requests that return ----

bool DevicePort::canServe()
{
    // An open connection is not yet a device: until detection has produced
    // the interface, requests are answered as on a closed port.
    return !m_blocking && m_interface != nullptr && m_connection->isOpen();
}

kest::Value DevicePort::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    return runInPortThread([this, command, arguments]() -> kest::Value {
        if (!canServe())
            return notConnected();
        return m_interface->command(command, arguments);
    });
}

kest::Value DevicePort::metaCommand(const QByteArray& name, const QList<QVariant>& arguments)
{
    return runInPortThread([this, name, arguments]() -> kest::Value {
        if (name == "uploadFirmware")
            return uploadFirmware(arguments);
        if (!canServe())
            return notConnected();
        return m_interface->metaCommand(name, arguments);
    });
}

void DevicePort::poll(const QString& group)
{
    runInPortThread([this, group] {
        if (canServe())
            m_interface->poll(group);
    });
}

kest::Value DevicePort::setParameter(const QString& name, const kest::Value& value)
{
    // The caller's value is copied in its own thread: nothing of it is
    // shared with the port's.
    const kest::Value copy = value.clone();
    return runInPortThread([this, name, copy]() -> kest::Value {
        if (!canServe())
            return notConnected();
        ParameterDefinition definition;
        if (!m_parameterManager->findParameter(name, definition) || definition.isPrivate)
            return errorValue(kest::StatusInvalidParameter, QStringLiteral("Unknown parameter ") + name);
        const kest::Value current = m_parameterManager->value(name);
        kest::Value wanted = copy;
        if (wanted.isNumber() && current.isVector())
            wanted = kest::Value::makeVector(wanted.number(), current.vectorUnit());
        if (definition.readonly || kest::Value::compare(wanted, current) == 0)
            return current;
        return m_interface->setValue(name, wanted);
    });
}

// ---- firmware upload ----

kest::Value DevicePort::uploadFirmware(const QList<QVariant>& arguments)
{
    if (arguments.isEmpty())
        return errorValue(kest::StatusInvalidArguments, QStringLiteral("Expected path"));
    if (m_connection == nullptr)
        return errorValue(kest::StatusNotConnected, QStringLiteral("Firmware upload not possible"));
    if (m_blocking)
        return errorValue(kest::StatusRuntimeError, QStringLiteral("Device is busy"));
    // A file that cannot be an image is refused while the device is still
    // connected: nothing is closed for an upload that cannot start.
    const QString path = arguments.first().toString();
    const kest::Value usable = DeviceInterface::checkFirmwareFile(path);
    if (usable.isError())
        return usable;

    if (m_connection->isOpen()) {
        closeDevice();
        emit stateChanged(kDisconnected);
    }
    emit disconnected();

    kest::Value result;
    {
        DeviceOperation operation(this, QStringLiteral("uploadFirmware"), true);
        operation.setProgress(0.01);
        const int code = connectAndDetect();
        if (code != 0) {
            result = errorValue(kest::StatusFailedToConnect, connectFailureText(code));
        } else {
            operation.setState(QStringLiteral("Upgrading firmware..."));
            // The interface may report a lost device meanwhile, which
            // closes it; it lives on until the event loop runs again.
            QPointer<DeviceInterface> uploading = m_interface;
            uploading->setOperation(&operation);
            result = uploading->metaCommand("uploadFirmware", arguments);
            if (uploading)
                uploading->setOperation(nullptr);
            closeDevice();
        }
        operation.finish(result);
    }
    if (!m_connection->isOpen())
        emit stateChanged(kDisconnected);
    return result;
}

// ---- forwarders ----

void DevicePort::forwardAnnouncement(const QByteArray& msg)
{
    if (!m_blocking)
        emit announcement(msg);
}

void DevicePort::forwardValues(const QDateTime& timestamp, const QStringList& parameters, const QList<QtValue>& values)
{
    if (!m_blocking)
        emit valuesUpdated(timestamp, parameters, values);
}

void DevicePort::forwardDeviceInfo(const QtValue& deviceInfo)
{
    if (!m_blocking)
        emit deviceInfoChanged(QtValue(deviceInfo.value().clone()));
}
