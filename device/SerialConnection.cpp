#include "device/SerialConnection.h"

#include "device/BlockingSerialPort.h"
#include "platform/SerialAddress.h"

#include <QFileInfo>

bool SerialConnection::isSerialAddress(const QString& address)
{
    return address.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("/dev/")) || platform::isPathAddress(address);
}

SerialConnection::SerialConnection(const QString& address, QObject* parent) : DeviceConnection(parent)
{
    // Device files are named case-sensitively; COM names are not.
    const QString given = address.startsWith(QLatin1Char('/')) ? address : address.toUpper();
    m_address = given;
    m_displayName = given;
    m_serialConfig = SerialConfig{57600, 8, 0, 1};
    parseSerialAddress(given, m_serialConfig); // a bad or missing suffix keeps 57600,8N1
    m_address = given.section(QLatin1Char(':'), 0, 0);
    m_displayName = serialDisplayName(m_address, m_serialConfig);

    m_port = new BlockingSerialPort(m_address, m_serialConfig, this);
    m_port->setLogComms(logComms());
    connect(m_port, &BlockingSerialPort::readyRead, this, &DeviceConnection::readyRead, Qt::QueuedConnection);
    connect(m_port, &BlockingSerialPort::resourceLost, this, &DeviceConnection::resourceLost, Qt::QueuedConnection);
}

SerialConnection::~SerialConnection()
{
    m_port->close();
    // The port (a child) is deleted next, and with it its thread.
}

int SerialConnection::open()
{
    clearAbort();
    // A file, a folder or a FIFO is never opened as a line: it would be
    // taken for one, or hold the open.
    if (platform::isPathAddress(m_address) && QFileInfo::exists(m_address) && !platform::isCharacterDevice(m_address))
        return NotASerialPort;
    const int error = m_port->open();
    switch (error) {
    case BlockingSerialPort::NoError:
        if (stoppedByAbort()) {
            close();
            return FailedToConnect;
        }
        return 0;
    case 1: // device not found
    case BlockingSerialPort::ResourceError:
        return AddressNotFound;
    case 2: // permission: also a port another program holds
    case 3: // open: already open
        return PortIsBusy;
    default:
        return FailedToConnect;
    }
}

void SerialConnection::close()
{
    m_port->close();
    clearAbort();
}

bool SerialConnection::isOpen() { return m_port->isOpen(); }

bool SerialConnection::hasEnded() { return m_port->hasVanished(); }

int SerialConnection::read(QByteArray& out, int maxBytes, int timeoutMs)
{
    out.clear();
    if (stoppedByAbort()) {
        logLine(QStringLiteral("read aborted"));
        return -1;
    }
    if (maxBytes <= 0)
        return 0;
    const int error = m_port->read(out, maxBytes, timeoutMs, isForcing() ? nullptr : abortFlag());
    switch (error) {
    case BlockingSerialPort::NoError:
        if (!out.isEmpty() || timeoutMs > 0)
            logTraffic("read", out);
        return int(out.size());
    case BlockingSerialPort::TimeoutError:
        logLine(QStringLiteral("read timed out"));
        return 0;
    case BlockingSerialPort::Aborted:
        logLine(QStringLiteral("read aborted"));
        return -1;
    default:
        logLine(QStringLiteral("read failed: %1").arg(error));
        return -1;
    }
}

int SerialConnection::write(const QByteArray& data)
{
    if (stoppedByAbort()) {
        logLine(QStringLiteral("write aborted"));
        return -1;
    }
    int error = BlockingSerialPort::NoError;
    if (!data.isEmpty()) {
        error = m_port->write(data);
        if (error != BlockingSerialPort::NoError)
            logLine(QStringLiteral("write error: %1").arg(error));
    }
    logTraffic("wrote", data, error != BlockingSerialPort::NoError ? " (failed)" : "");
    return error == BlockingSerialPort::NoError ? int(data.size()) : -1;
}

void SerialConnection::setSerialConfig(const SerialConfig& config)
{
    if (!m_port->reconfigure(config))
        return;
    m_serialConfig = config;
    m_displayName = serialDisplayName(m_address, m_serialConfig);
}

void SerialConnection::onAbort() { m_port->wakeReader(); }

void SerialConnection::onLogCommsChanged() { m_port->setLogComms(logComms()); }
