// Bringing a chip-scale clock to life and keeping the link honest: the
// identification, factory mode, the first full poll, the timer's telemetry
// polls and the watch for a lost, swapped or reset unit.

#include "core/text/Base64.h"
#include "device/DeviceConnection.h"
#include "device/DeviceIdentity.h"
#include "device/DeviceServices.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/NimbInterface.h"
#include "device/families/NimbParameter.h"
#include "qtvalue/QtValue.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// A unit gets at least this long between a command's reply and a poll.
constexpr qint64 kReplyGapMs = 100;
// Retries of a refused or garbled values request within one poll.
constexpr int kPollRetries = 2;
// A failed poll counts towards a lost device from this many in a row on,
// and only after the larger of kLostIntervals intervals and kLostMinimumMs.
constexpr int kLostPolls = 6;
constexpr int kLostIntervals = 4;
constexpr qint64 kLostMinimumMs = 5000;
constexpr char kFactoryConfirmation[] = "In Factory Mode";

bool confirmsFactoryMode(const kest::Value& reply)
{
    if (!reply.isString())
        return false;
    QByteArray text = QtValue::toByteArray(reply);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text == kFactoryConfirmation;
}

QByteArray decodeFactoryCommand(const kest::Value& entry)
{
    if (!entry.isString())
        return QByteArray();
    const QByteArray text = QtValue::toByteArray(entry).trimmed();
    QByteArray decoded(text.size(), '\0');
    const int length = kest::decodeBase64(text.constData(), int(text.size()),
                                          reinterpret_cast<uint8_t*>(decoded.data()), int(decoded.size()));
    return length > 0 ? decoded.left(length) : QByteArray();
}

void put(kest::Value& record, const char* key, const kest::Value& value)
{
    record.set(kest::Value::fromStatic(key), value, false);
}

kest::Value text(const QByteArray& bytes) { return QtValue::fromByteArray(bytes); }

} // namespace

QString NimbInterface::readVersion()
{
    if (m_bootLoaderProbed) {
        const kest::Value reply = transact("B", {}, false);
        if (!reply.isString())
            return QString();
        const QString line = QtValue::toString(reply);
        const qsizetype at = line.indexOf(QLatin1Char('V'));
        return at < 0 ? QString() : line.mid(at);
    }
    if (m_device != "nimb" || m_bootLoader) {
        const kest::Value reply = transact("\\{id?}", {}, false);
        if (reply.isString())
            return parseBracketReply(QtValue::toString(reply)).value(QStringLiteral("v"));
        if (reply.errorCode() == 1 && m_bootLoader && !m_bootLoaderProbed) {
            m_bootLoaderProbed = true;
            return readVersion();
        }
        return QString();
    }
    const kest::Value known = headerValue(m_factoryMode ? QStringLiteral("FWver") : QStringLiteral("Ver"));
    if (known.isString())
        return QtValue::toString(known);
    const kest::Value header = transact("6", {}, false);
    const kest::Value values = transact("^", {}, false);
    if (!header.isString() || !values.isString())
        return QString();
    const QStringList names = QtValue::toString(header).split(QLatin1Char(','));
    const QStringList fields = QtValue::toString(values).split(QLatin1Char(','));
    for (qsizetype i = 0; i < names.size() && i < fields.size(); ++i) {
        if (names.at(i) == QLatin1String("Ver"))
            return fields.at(i);
    }
    return QString();
}

bool NimbInterface::initialize()
{
    syncLogComms();
    m_failedPolls = 0;
    kest::Value record = kest::Value::makeMap();
    put(record, "type", text(m_device));
    put(record, "app", text(m_app));
    put(record, "platform", text(m_family));
    put(record, "hasTimeSeries", kest::Value(!m_bootLoader));
    put(record, "hasTelemetry", kest::Value(true));
    m_version = readVersion().toUtf8();
    put(record, "swRev", text(m_version));
    put(record, "hwRev", text(m_device));
    put(record, "name", text("Quellstar " + m_device));

    if (!m_bootLoader) {
        kest::Value entry;
        if (lookupDeviceEntry(m_segment, QStringLiteral("nimb.factory"), {}, entry))
            m_factoryCommand = decodeFactoryCommand(entry);
        const bool wanted = values()->value(QStringLiteral("connection.useFactoryMode")).toBool(false);
        if (!m_factoryCommand.isEmpty() && wanted)
            m_factoryMode = confirmsFactoryMode(transact(m_factoryCommand, {"1"}, false));
        if (!m_factoryMode)
            transact(m_factoryCommand, {"0"}, false);
        setupTelemetry();
        poll(QString());
        m_serial = columnText(QStringLiteral("SN")).toUtf8();
        const int baud = connection()->serialConfig().baud;
        m_pollTimer.start(QString::fromUtf8(m_device), QString::fromUtf8(m_app), QString::fromUtf8(m_serial), baud);
        connect(&m_pollTimer, &PollTimer::triggered, this, &NimbInterface::onPollTimer, Qt::UniqueConnection);
    }

    const kest::Value type = headerValue(QStringLiteral("Type"));
    const DeviceIdentity identity =
        type.isNumber() ? DeviceIdentity(int(std::lround(type.number()))) : DeviceIdentity(m_device);
    if (identity.found) {
        put(record, "hwRev", QtValue::fromString(identity.hwRev));
        put(record, "name", QtValue::fromString(identity.name));
    }
    put(record, "serial", text(m_serial));
    QByteArray part;
    if (!m_bootLoader) {
        const kest::Value reply = transact("p", {"?"}, false);
        part = reply.isString() ? QtValue::toByteArray(reply) : QByteArray();
        const qsizetype at = part.indexOf(": ");
        if (at >= 1)
            part = part.mid(at + 2);
    }
    put(record, "part", text(part));
    put(record, "authMode",
        QtValue::fromString(m_factoryMode ? QStringLiteral("Factory") : QStringLiteral("Customer")));
    if (!m_bootLoader)
        connect(connection(), &DeviceConnection::readyRead, this, &NimbInterface::onReadyRead,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (parameterManager())
        parameterManager()->setDeviceInfo(record);
    return true;
}

void NimbInterface::poll(const QString& group)
{
    syncLogComms();
    const QDateTime started = now();
    ParameterManager* manager = parameterManager();
    if (group == QLatin1String("?")) {
        if (manager)
            manager->publishAll(started);
        return;
    }
    if (group.isEmpty()) {
        // One query often captures several parameters: each runs once.
        QSet<QByteArray> asked;
        for (NimbParameter* parameter : std::as_const(m_byName)) {
            if (parameter->queryCommand.isEmpty() || asked.contains(parameter->queryCommand))
                continue;
            asked.insert(parameter->queryCommand);
            queryParameter(parameter);
        }
        pollTelemetry();
        if (manager)
            manager->publishAll(started);
        return;
    }
    for (const QString& item : group.split(QLatin1Char(','))) {
        if (item == QLatin1String("Telemetry")) {
            pollTelemetry();
        } else if (NimbParameter* parameter = m_byName.value(item)) {
            queryParameter(parameter);
        }
    }
    if (manager)
        manager->publishChanged(started);
}

void NimbInterface::onPollTimer()
{
    syncLogComms();
    if (m_lastReply > m_lastTelemetry) {
        const qint64 since = std::max<qint64>(0, m_lastReply.msecsTo(now()));
        if (since < kReplyGapMs)
            QThread::msleep(static_cast<unsigned long>(kReplyGapMs - since));
    }
    if (pollTelemetry()) {
        if (parameterManager())
            parameterManager()->publishChanged(m_lastTelemetry);
        if (m_failedPolls > 0) {
            m_failedPolls = 0;
            if (columnText(QStringLiteral("SN")).toUtf8() != m_serial)
                disconnectWith("Disconnecting; Detected new device");
        }
        return;
    }
    ++m_failedPolls;
    const qint64 limit = std::max<qint64>(qint64(kLostIntervals) * m_pollTimer.interval(), kLostMinimumMs);
    if (m_failedPolls >= kLostPolls && m_lastTelemetry.msecsTo(now()) > limit)
        disconnectWith("Disconnecting; Lost device");
}

bool NimbInterface::pollTelemetry()
{
    int retries = kPollRetries;
    bool reentered = false;
    bool applicable = true;
    for (;;) {
        const kest::Value reply = transact(m_factoryMode ? "}" : "^", {}, false);
        if (reply.isString())
            return applicable && applyTelemetryLine(reply);
        const int code = reply.errorCode();
        if (code == 1 && m_factoryMode) {
            if (retries > 0) {
                --retries;
                continue;
            }
            // One re-entry per poll: a unit that keeps refusing after it
            // ends the poll rather than looping on.
            if (reentered)
                return false;
            if (!sameDeviceAfterRefusal()) {
                m_failedPolls = 0;
                disconnectWith("Disconnecting; Detected device discontinuity");
                return false;
            }
            applicable = reenterFactoryMode();
            reentered = true;
            continue;
        }
        if (code == 3 && retries > 0) {
            --retries;
            continue;
        }
        return false;
    }
}

bool NimbInterface::applyTelemetryLine(const kest::Value& reply)
{
    const QStringList fields = QtValue::toString(reply).split(QLatin1Char(','));
    if (fields.size() != m_headers.size())
        return false;
    m_lastTelemetry = now();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (NimbParameter* parameter = parameterByHeader(m_headers.at(i)))
            applyParameterText(parameter, fields.at(i).toUtf8());
    }
    return true;
}

bool NimbInterface::sameDeviceAfterRefusal()
{
    const kest::Value timeOfDay = headerValue(QStringLiteral("TimeOfDay"));
    if (timeOfDay.isNull())
        return false;
    const kest::Value header = transact("6", {}, false);
    const kest::Value values = transact("^", {}, false);
    if (!header.isString() || !values.isString())
        return false;
    const QStringList names = QtValue::toString(header).split(QLatin1Char(','));
    const QStringList fields = QtValue::toString(values).split(QLatin1Char(','));
    if (names.size() != fields.size())
        return false;
    const qsizetype tod = names.indexOf(QStringLiteral("TOD"));
    if (tod >= 0) {
        bool read = false;
        const double seen = fields.at(tod).toDouble(&read);
        if (read && seen < timeOfDay.toDouble(0.0))
            logMessage(QStringLiteral("Detected device reset"), 0, LogVerbosity::Error);
    }
    // Without the serial or the version there is no telling it is the same
    // unit.
    const qsizetype sn = names.indexOf(QStringLiteral("SN"));
    const qsizetype ver = names.indexOf(QStringLiteral("Ver"));
    if (sn < 0 || ver < 0)
        return false;
    return fields.at(sn).toUtf8() == m_serial && fields.at(ver).toUtf8() == m_version;
}

bool NimbInterface::reenterFactoryMode()
{
    if (m_factoryCommand.isEmpty())
        return false;
    return confirmsFactoryMode(transact(m_factoryCommand, {"1"}, false));
}

void NimbInterface::disconnectWith(const char* reason)
{
    logMessage(QString::fromLatin1(reason), LogAttributes::NotStored | LogAttributes::Error, LogVerbosity::Message);
    m_pollTimer.stop();
    emit disconnected();
}

QString NimbInterface::columnText(const QString& header) const
{
    const NimbParameter* parameter = parameterByHeader(header);
    if (!parameter || parameter->definition.value.isNull())
        return QString();
    if (parameter->definition.value.isString())
        return QtValue::toString(parameter->definition.value);
    QByteArray written;
    return parameter->formatValue(parameter->definition.value, written) ? QString::fromUtf8(written) : QString();
}
