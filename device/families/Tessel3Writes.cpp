// The Tessel3 parameter writes and the device's serial settings. Every
// request goes through the raw command, so that it shows as traffic and a
// guarded code carries its secret. A write the device refuses, or a value
// that cannot be sent, leaves the parameter as it was: the handler returns
// the current value, never an error.

#include "core/time/Calendar.h"
#include "device/families/PollDispatch.h"
#include "device/families/Tessel3Interface.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// The years the device's two-digit dates can hold.
constexpr int kFirstYear = 1999;
constexpr int kLastYear = 2098;
// The days from the Modified Julian Day epoch to 1970-01-01.
constexpr int kSecondsPerDay = 86400;
// The frequency offset the device takes, either way.
constexpr int kMaxFreqOffset = 999999;
// The time constant lies strictly between 0 and this.
constexpr double kTimeConstantLimit = 99.9;
constexpr int kMaxUnitId = 99999;
// The stored text: this many printable bytes, padded with dots.
constexpr int kMessageBytes = 9;

constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

QByteArray twoDigits(int number) { return QByteArray::number(number).rightJustified(2, '0'); }

// The text of a string value trimmed; empty for any other value.
QByteArray trimmedText(const kest::Value& value)
{
    return value.isString() ? QtValue::toByteArray(value).trimmed() : QByteArray();
}

// An unsigned decimal; 0 when the text is none.
int unsignedOf(const QByteArray& text)
{
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    return ok && number <= uint(std::numeric_limits<int>::max()) ? int(number) : 0;
}

} // namespace

bool Tessel3Interface::wholeNumber(const QVariant& argument, qint64& out)
{
    const kest::Value value = QtValue::fromVariant(argument);
    if (value.isNumber()) {
        const double number = value.number();
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e15)
            return false;
        out = qint64(number);
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        out = QtValue::toByteArray(value).trimmed().toLongLong(&ok, 10);
        return ok;
    }
    return false;
}

kest::Value Tessel3Interface::send(const QByteArray& code, const QByteArray& data) { return command(code, {data}); }

void Tessel3Interface::queueTimePoll()
{
    QMetaObject::invokeMethod(
        this, [this] { poll(QStringLiteral("time")); }, Qt::QueuedConnection);
}

void Tessel3Interface::registerSetValueHandlers()
{
    registerSetValueHandler("Date", &Tessel3Interface::setDate);
    registerSetValueHandler("FreqOffset", &Tessel3Interface::setFreqOffset);
    registerSetValueHandler("MJD", &Tessel3Interface::setMjd);
    registerSetValueHandler("RestartIsPersistent", &Tessel3Interface::setRestartIsPersistent);
    registerSetValueHandler("Time", &Tessel3Interface::setTime);
    if (m_factoryMode) {
        registerSetValueHandler("UnitId", &Tessel3Interface::setUnitId);
        registerSetValueHandler("EudicsMessage", &Tessel3Interface::setEudicsMessage);
        registerSetValueHandler("TimeConstant", &Tessel3Interface::setTimeConstant);
        registerSetValueHandler("ManufactureDate", &Tessel3Interface::setManufactureDate);
    }
}

namespace {

// "year/month/day" (for the current date also "year-month-day") as the
// device's MM/DD/YY; empty when it is no date the device can hold.
QByteArray deviceDate(const QByteArray& text, bool dashesToo)
{
    if (text.size() <= 7)
        return QByteArray();
    QList<QByteArray> parts = text.split('/');
    if (dashesToo && parts.size() <= 2)
        parts = text.split('-');
    if (parts.size() != 3)
        return QByteArray();
    const int year = unsignedOf(parts.at(0));
    const int month = unsignedOf(parts.at(1));
    const int day = unsignedOf(parts.at(2));
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return QByteArray();
    return twoDigits(month) + '/' + twoDigits(day) + '/' + twoDigits(year % 100);
}

} // namespace

kest::Value Tessel3Interface::setDate(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
{
    const QByteArray text = trimmedText(requested);
    const QByteArray data = deviceDate(text, true);
    if (data.isEmpty() || send("A06", data).isError())
        return current;
    const kest::Value written = QtValue::fromByteArray(text);
    publishValue(QString::fromUtf8(name), written);
    // The time and MJD follow the new date: read them back.
    queueTimePoll();
    return written;
}

kest::Value Tessel3Interface::setManufactureDate(const QByteArray& name, const kest::Value& requested,
                                                 const kest::Value& current)
{
    const QByteArray text = trimmedText(requested);
    const QByteArray data = deviceDate(text, false);
    if (data.isEmpty() || send("A17", data).isError())
        return current;
    const kest::Value written = QtValue::fromByteArray(text);
    publishValue(QString::fromUtf8(name), written);
    return written;
}

kest::Value Tessel3Interface::setTime(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
{
    const QByteArray text = trimmedText(requested);
    if (text.size() <= 4)
        return current;
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3)
        return current;
    const int hours = unsignedOf(parts.at(0));
    const int minutes = unsignedOf(parts.at(1));
    const int seconds = unsignedOf(parts.at(2));
    // A leap second (and the device's own 60 minutes) goes through.
    if (hours > 23 || minutes > 60 || seconds > 60)
        return current;
    const QByteArray data = twoDigits(hours) + ':' + twoDigits(minutes) + ':' + twoDigits(seconds);
    if (send("A07", data).isError())
        return current;
    const kest::Value written = QtValue::fromByteArray(text);
    publishValue(QString::fromUtf8(name), written);
    queueTimePoll();
    return written;
}

kest::Value Tessel3Interface::setMjd(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
{
    if (!requested.isNumber() || !(requested.number() >= kest::calendar::kEpochMjd))
        return current;
    const double seconds = std::trunc((requested.number() - kest::calendar::kEpochMjd) * kSecondsPerDay);
    if (seconds > 9.0e15)
        return current;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
    if (at.date().year() < kFirstYear || at.date().year() > kLastYear)
        return current;
    if (send("A06", at.toString(QStringLiteral("MM/dd/yy")).toLatin1()).isError())
        return current;
    const QByteArray time = at.toString(QStringLiteral("HH:mm:ss")).toLatin1();
    if (send("A07", time).isError())
        return current;
    publishValue(QStringLiteral("Date"), QtValue::fromByteArray(at.toString(QStringLiteral("yyyy/MM/dd")).toLatin1()));
    publishValue(QStringLiteral("Time"), QtValue::fromByteArray(time));
    publishValue(QString::fromUtf8(name), requested);
    return requested;
}

kest::Value Tessel3Interface::setFreqOffset(const QByteArray& name, const kest::Value& requested,
                                            const kest::Value& current)
{
    if (!requested.isNumber() || !std::isfinite(requested.number()))
        return current;
    const double rounded = std::round(requested.number());
    if (rounded < -kMaxFreqOffset || rounded > kMaxFreqOffset)
        return current;
    const auto offset = int32_t(rounded);
    if (send("W01", QString::asprintf("%+.6i", offset).toLatin1()).isError())
        return current;
    const kest::Value written(offset);
    publishValue(QString::fromUtf8(name), written);
    return written;
}

kest::Value Tessel3Interface::setRestartIsPersistent(const QByteArray& name, const kest::Value& requested,
                                                     const kest::Value& current)
{
    if (requested.type() != kest::Value::TypeBoolean)
        return current;
    const bool persistent = requested.word() == kest::Value::kTrueWord;
    if (send("A18", persistent ? "1" : "0").isError())
        return current;
    publishValue(QString::fromUtf8(name), requested);
    return requested;
}

kest::Value Tessel3Interface::setTimeConstant(const QByteArray& name, const kest::Value& requested,
                                              const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    const double seconds = requested.number();
    if (!(seconds > 0 && seconds < kTimeConstantLimit))
        return current;
    if (send("A18", "1," + QByteArray::number(seconds, 'f', 1)).isError())
        return current;
    publishValue(QString::fromUtf8(name), requested);
    return requested;
}

kest::Value Tessel3Interface::setUnitId(const QByteArray& name, const kest::Value& requested,
                                        const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    const double rounded = std::round(requested.number());
    if (!(rounded >= 0 && rounded <= kMaxUnitId))
        return current;
    const auto id = int32_t(rounded);
    const QByteArray digits = QByteArray::number(id);
    const kest::Value reply = send("C01", digits);
    // The device confirms the id it took, to the digit.
    const QByteArray text = reply.isString() ? QtValue::toByteArray(reply) : QByteArray();
    if (!text.startsWith("Setting UnitId to") || !text.contains(' ' + digits + "\r\n"))
        return current;
    const kest::Value written(id);
    publishValue(QString::fromUtf8(name), written);
    m_unitId = digits.rightJustified(5, '0');
    return written;
}

kest::Value Tessel3Interface::setEudicsMessage(const QByteArray& name, const kest::Value& requested,
                                               const kest::Value& current)
{
    if (requested.isNull() || requested.isError())
        return current;
    QByteArray text =
        requested.isString() ? QtValue::toByteArray(requested) : QtValue::toDisplayString(requested).toUtf8();
    text.truncate(kMessageBytes);
    for (char& byte : text) {
        if (byte < 0x20 || byte > 0x7E)
            byte = '.';
    }
    text = text.leftJustified(kMessageBytes, '.');
    if (send("C06", text).isError())
        return current;
    const kest::Value written = QtValue::fromByteArray(text);
    publishValue(QString::fromUtf8(name), written);
    return written;
}

kest::Value Tessel3Interface::setSerial(const QList<QVariant>& arguments)
{
    if (arguments.size() != 4)
        return invalidArgument("Invalid args");
    qint64 baud = 0;
    if (!wholeNumber(arguments.at(0), baud) ||
        std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) == std::end(kBaudRates))
        return invalidArgument("Unsupported baud rate");
    qint64 dataBits = 0;
    if (!wholeNumber(arguments.at(1), dataBits) || (dataBits != 7 && dataBits != 8))
        return invalidArgument("Unsupported data bits");
    const kest::Value parityValue = QtValue::fromVariant(arguments.at(2));
    const QByteArray parity = parityValue.isString() ? QtValue::toByteArray(parityValue).toUpper() : QByteArray();
    if (parity != "NONE" && parity != "ODD" && parity != "EVEN")
        return invalidArgument("Unsupported parity");
    qint64 stopBits = 0;
    if (!wholeNumber(arguments.at(3), stopBits) || (stopBits != 1 && stopBits != 2))
        return invalidArgument("Unsupported stop bits");
    // Seven bits need a parity or a second stop bit; eight with a parity
    // take one stop bit only.
    const bool none = parity == "NONE";
    if ((dataBits == 7 && none && stopBits == 1) || (dataBits == 8 && !none && stopBits == 2))
        return invalidArgument("Unsupported serial configuration");

    const QByteArray settings = QByteArray::number(baud).rightJustified(5, '0') + ',' + QByteArray::number(dataBits) +
                                ',' + parity.left(1) + ',' + QByteArray::number(stopBits);
    const kest::Value reply = send("C05", settings);
    if (reply.isError())
        return reply;

    // The device has switched: the program's end follows.
    DeviceConnection* link = connection();
    const SerialConfig before = link->serialConfig();
    const SerialConfig wanted{int(baud), int(dataBits), parity == "ODD" ? 3 : parity == "EVEN" ? 2 : 0, int(stopBits)};
    link->setSerialConfig(wanted);
    emit connectionDetailsChanged(link->displayName());
    const SerialConfig inForce = link->serialConfig();
    m_pollTimer.setBaud(inForce.baud);
    // A connection without a line of its own (TCP to a terminal server)
    // has nothing to follow; the device's settings are the news.
    const bool ownLine = before.baud != 0;
    const bool followed = !ownLine || inForce == wanted;
    if (ParameterManager* parameters = parameterManager()) {
        const SerialConfig shown = followed ? wanted : inForce;
        static const char* const kParities[] = {"NONE", "NONE", "EVEN", "ODD"};
        parameters->setValue(QStringLiteral("SerialBaud"), kest::Value(int32_t(shown.baud)));
        parameters->setValue(QStringLiteral("SerialBits"), kest::Value(int32_t(shown.dataBits)));
        parameters->setValue(QStringLiteral("SerialParity"),
                             kest::Value::fromStatic(kParities[std::clamp(shown.parity, 0, 3)]));
        parameters->setValue(QStringLiteral("SerialStop"), kest::Value(int32_t(shown.stopBits)));
        parameters->publishChanged(now());
    }
    if (!followed) {
        const kest::Value error =
            kest::Value::makeError(kest::StatusCommunicationFailed, "Port could not follow the new serial settings");
        logError(error, LogVerbosity::Error);
        return error;
    }
    return kest::Value(true);
}
