/*
 * Holds what both transports share: choosing serial or TCP from the address, turning serial line
 * settings into a SerialConfig and back into text, the abort flag and the logging switches. create
 * picks the subclass, and the static helpers need no connection. abort may come from any thread;
 * it only sets an atomic flag and calls the subclass hook. forceWrite lifts that flag for a single
 * write through m_forcing, which stoppedByAbort reads, and logTraffic hides payloads while
 * sensitive mode is on.
 */
#include "device/DeviceConnection.h"

#include "device/ControlChars.h"
#include "device/SerialConnection.h"
#include "device/TcpConnection.h"
#include "platform/SerialAddress.h"

#include <QtGlobal>

DeviceConnection* DeviceConnection::create(const QString& address, QObject* parent)
{
    // Any address the serial test rejects becomes a TCP connection, so a mistyped serial address
    // fails only later, on open.
    if (SerialConnection::isSerialAddress(address))
        return new SerialConnection(address, parent);
    return new TcpConnection(address, parent);
}

bool DeviceConnection::parseSerialAddress(const QString& address, SerialConfig& config)
{
    const QString text = address.trimmed();
    // The same cut as the port controller's, so that both read a Linux
    // path the same way: only "COM" and digits, or "/dev/...", before the colon.
    const qsizetype colon = platform::cutSerialSettings(text).size();
    // The cut leaves the port name, and the settings start one character after it: for "COM3" the
    // cut is the whole text, so there are no settings and the parse fails.
    if (colon >= text.size())
        return false;
    // Upper-casing lets "9600,7e2" parse like "9600,7E2".
    QString settings = text.mid(colon + 1).toUpper();
    QString frame;
    const qsizetype comma = settings.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        frame = settings.mid(comma + 1);
        // "9600,8N" and "9600,8N1X" both fail here.
        if (frame.size() != 3)
            return false;
        settings.truncate(comma);
    }
    if (settings.isEmpty())
        return false;
    // Only digits pass, so a sign or a blank is refused; a number too large for int still fails
    // through ok below.
    for (const QChar c : settings) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const int baud = settings.toInt(&ok, 10);
    if (!ok || baud <= 0)
        return false;

    // Starts from 8N1, and each frame character overrides one field: "7E2" gives 7, 2 (even), 2.
    // An unknown character keeps the default, so "9X3" gives 8N1.
    SerialConfig parsed{baud, 8, 0, 1};
    if (!frame.isEmpty()) {
        parsed.dataBits = frame.at(0) == QLatin1Char('7') ? 7 : 8;
        if (frame.at(1) == QLatin1Char('O'))
            parsed.parity = 3;
        else if (frame.at(1) == QLatin1Char('E'))
            parsed.parity = 2;
        parsed.stopBits = frame.at(2) == QLatin1Char('2') ? 2 : 1;
    }
    // config is written only here, so every failing path above leaves it as the caller had it.
    config = parsed;
    return true;
}

QString DeviceConnection::serialDisplayName(const QString& portName, const SerialConfig& config)
{
    // Parity 2, 4 and 5 all print as "E".
    const QChar parity = config.parity == 0   ? QLatin1Char('N')
                         : config.parity == 3 ? QLatin1Char('O')
                                              : QLatin1Char('E');
    return QStringLiteral("%1:%2,%3%4%5")
        .arg(portName)
        .arg(config.baud)
        .arg(config.dataBits)
        .arg(parity)
        .arg(config.stopBits);
}

DeviceConnection::DeviceConnection(QObject* parent) : QObject(parent) {}

DeviceConnection::~DeviceConnection() = default;

void DeviceConnection::setSerialConfig(const SerialConfig&) {}

bool DeviceConnection::hasEnded() { return false; }

void DeviceConnection::setLogComms(bool on)
{
    // Setting the same value again does not call the subclass hook.
    if (m_logComms == on)
        return;
    m_logComms = on;
    onLogCommsChanged();
}

void DeviceConnection::abort()
{
    // The flag is set before the hook, so a read the hook wakes already sees it.
    m_aborted.store(true);
    onAbort();
}

void DeviceConnection::forceWrite(const QByteArray& data)
{
    // m_forcing keeps a write that calls back into forceWrite from nesting.
    if (m_forcing || !m_aborted.load() || !isOpen())
        return;
    // While m_forcing is set, stoppedByAbort is false, so this one write goes through despite the
    // abort.
    m_forcing = true;
    write(data);
    m_forcing = false;
}

void DeviceConnection::logLine(const QString& line) const
{
    if (m_logComms)
        qInfo("%s", qUtf8Printable(line));
}

void DeviceConnection::logTraffic(const char* verb, const QByteArray& bytes, const char* suffix) const
{
    if (!m_logComms)
        return;
    // In sensitive mode only the byte count is logged, never the bytes.
    if (m_sensitive)
        qInfo("%s %lld bytes%s", verb, static_cast<long long>(bytes.size()), suffix);
    else
        qInfo("%s '%s'%s", verb, escapeControlChars(bytes).constData(), suffix);
}
