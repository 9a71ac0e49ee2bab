// The Tarn parameter writes. Each handler starts from the current value: a
// requested value of the wrong kind sends nothing and reports it; a refused
// or unanswered line reports the transaction's error and stores nothing.
// Writes that the device confirms with a query store its answer.

#include "device/families/CsTarnInterface.h"

#include "core/units/Unit.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kSecondsPerDay = 86400;

// 1 or 0 for a switch.
QByteArray bit(const kest::Value& on) { return on.toBool(false) ? "1" : "0"; }

QByteArray integerText(double value) { return QByteArray::number(qint64(std::llround(value))); }

// The quantity's magnitude in the bracketed unit, 0 when it is none or does
// not convert.
double magnitudeIn(const kest::Value& quantity, const char* unit)
{
    kest::Unit target;
    if (!quantity.isVector() || !kest::Unit::parse(unit, int(std::strlen(unit)), target))
        return 0;
    return quantity.toDoubleIn(target, 0);
}

} // namespace

void CsTarnInterface::registerWriteHandlers()
{
    const auto handler = [this](const char* name, auto member) {
        m_dispatch.registerSetValueHandler(
            name,
            [this, member](const QByteArray& parameter, const kest::Value& requested, const kest::Value& current) {
                return (this->*member)(parameter, requested, current);
            });
    };
    handler("DisplayEnabled", &CsTarnInterface::writeSwitch);
    handler("FrequencyOffset", &CsTarnInterface::writeFrequencyOffset);
    handler("LeapDuration", &CsTarnInterface::writeLeapDuration);
    handler("LeapEnabled", &CsTarnInterface::writeLeapEnabled);
    handler("LeapMJD", &CsTarnInterface::writeLeapMjd);
    handler("MJD", &CsTarnInterface::writeMjd);
    handler("Port1Freq", &CsTarnInterface::writePortFrequency);
    handler("Port2Freq", &CsTarnInterface::writePortFrequency);
    handler("Remote", &CsTarnInterface::writeSwitch);
    handler("Standby", &CsTarnInterface::writeSwitch);
    handler("Time", &CsTarnInterface::writeTime);
}

kest::Value CsTarnInterface::writeAndRead(const QByteArray& name, const QByteArray& line)
{
    const kest::Value reply = transact(line, true);
    if (reply.isError())
        return reply;
    const QString key = QString::fromLatin1(name);
    publishNumber(key, QtValue::toByteArray(reply));
    return parameterManager()->value(key);
}

kest::Value CsTarnInterface::writeSwitch(const QByteArray& name, const kest::Value& requested,
                                         const kest::Value& current)
{
    if (requested.type() != kest::Value::TypeBoolean)
        return current;
    QByteArray line;
    if (name == "DisplayEnabled")
        line = "DISP:ENAB ";
    else if (name == "Remote")
        line = "SYST:REM ";
    else
        line = "PTIM:STAN ";
    const kest::Value reply = transact(line + bit(requested) + "\r\n", true);
    if (reply.isError())
        return reply;
    parameterManager()->setValue(QString::fromLatin1(name), requested);
    if (name == "Standby")
        m_lastStatusPoll = m_lastStatusPoll.addMSecs(-kStatusRecheckMs);
    return requested;
}

kest::Value CsTarnInterface::writeFrequencyOffset(const QByteArray& name, const kest::Value& requested,
                                                  const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    return writeAndRead(name, "ROSC:STE " + QByteArray::number(requested.number(), 'e', 6) + ";STE?\r\n");
}

kest::Value CsTarnInterface::writeLeapDuration(const QByteArray& name, const kest::Value& requested,
                                               const kest::Value& current)
{
    const double seconds = magnitudeIn(requested, "[s]");
    if (!(seconds > 0))
        return current;
    const kest::Value reply = transact("PTIM:LEAP:DUR " + integerText(seconds) + ";DUR?\r\n", true);
    if (reply.isError())
        return reply;
    const QByteArray answer = QtValue::toByteArray(reply);
    publishNumber(QString::fromLatin1(name), answer);
    // A leap day of 60 s has no leap second.
    bool ok = false;
    if (answer.toDouble(&ok) == 60 && ok)
        publishValue(QStringLiteral("LeapEnabled"), kest::Value(false));
    return parameterManager()->value(QString::fromLatin1(name));
}

kest::Value CsTarnInterface::writeLeapEnabled(const QByteArray& name, const kest::Value& requested,
                                              const kest::Value& current)
{
    if (requested.type() != kest::Value::TypeBoolean)
        return current;
    const kest::Value reply = transact("PTIM:LEAP " + bit(requested) + ";LEAP?\r\n", true);
    if (reply.isError())
        return reply;
    publishValue(QStringLiteral("LeapEnabled"), kest::Value(QtValue::toByteArray(reply) == "1"));
    return parameterManager()->value(QString::fromLatin1(name));
}

kest::Value CsTarnInterface::writeLeapMjd(const QByteArray& name, const kest::Value& requested,
                                          const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    return writeAndRead(name, "PTIM:LEAP:MJD " + integerText(requested.number()) + ";MJD?\r\n");
}

kest::Value CsTarnInterface::writeMjd(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    const kest::Value result = writeAndRead(name, "PTIM:MJD " + integerText(requested.number()) + ";MJD?\r\n");
    if (result.isError())
        return result;
    // A leap second scheduled for a day that has passed moves to today.
    ParameterManager* parameters = parameterManager();
    const kest::Value mjd = parameters->value(QStringLiteral("MJD"));
    if (parameters->value(QStringLiteral("LeapMJD")).roundToInt() < mjd.roundToInt())
        parameters->setValue(QStringLiteral("LeapMJD"), mjd);
    return result;
}

kest::Value CsTarnInterface::writePortFrequency(const QByteArray& name, const kest::Value& requested,
                                                const kest::Value& current)
{
    const double hertz = magnitudeIn(requested, "[Hz]");
    if (!(hertz > 0))
        return current;
    const QByteArray port = name.contains('1') ? "1" : "2";
    return writeAndRead(name, "ROSC:FREQ" + port + ' ' + QByteArray::number(hertz, 'E', 1) + ";FREQ" + port + "?\r\n");
}

kest::Value CsTarnInterface::writeTime(const QByteArray& name, const kest::Value& requested, const kest::Value& current)
{
    if (!requested.isNumber())
        return current;
    // Seconds of the day; a negative time names no time of day.
    const qint64 rounded = std::llround(requested.number());
    if (rounded < 0)
        return current;
    const qint64 seconds = rounded % kSecondsPerDay;
    const QByteArray line = "PTIM " + QByteArray::number(seconds / 3600) + ',' +
                            QByteArray::number(seconds % 3600 / 60) + ',' + QByteArray::number(seconds % 60) +
                            ";PTIM?\r\n";
    const kest::Value reply = transact(line, true);
    if (reply.isError())
        return reply;
    const QList<QByteArray> clock = QtValue::toByteArray(reply).split(',');
    if (clock.size() != 3)
        return parameterManager()->value(QString::fromLatin1(name));
    const auto confirmed =
        int32_t(std::llround(clock.at(0).toDouble() * 3600 + clock.at(1).toDouble() * 60 + clock.at(2).toDouble()));
    const kest::Value value(confirmed);
    parameterManager()->setValue(QString::fromLatin1(name), value);
    return value;
}
