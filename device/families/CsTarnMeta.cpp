// The Tarn meta commands: scheduling a leap second, and changing the
// device's serial settings with the connection following them. Arguments
// are checked before anything is sent.

#include "device/families/PollDispatch.h"
#include "device/families/CsTarnInterface.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600};

// The argument as a whole number in [low, high].
bool wholeNumber(const QVariant& argument, int low, int high, int& out)
{
    const kest::Value value = QtValue::fromVariant(argument);
    if (!value.isNumber())
        return false;
    const double number = value.number();
    if (number != std::floor(number) || number < low || number > high)
        return false;
    out = int(number);
    return true;
}

bool isNull(const QVariant& argument) { return QtValue::fromVariant(argument).isNull(); }

} // namespace

kest::Value CsTarnInterface::setLeap(const QList<QVariant>& arguments)
{
    if (arguments.size() != 2)
        return invalidArgument("Invalid args");
    int mjd = 0;
    int duration = 0;
    if (!wholeNumber(arguments.at(0), 0, 99999, mjd))
        return invalidArgument("Invalid date");
    // The length of the last minute of the leap day.
    if (!wholeNumber(arguments.at(1), 59, 61, duration))
        return invalidArgument("Invalid duration");

    QByteArray line = "PTIM:LEAP:MJD " + QByteArray::number(mjd) + ";MJD?;DUR " + QByteArray::number(duration);
    if (duration != 60)
        line += ";:PTIM:LEAP 1;LEAP?";
    line += "\r\n";
    const kest::Value reply = transact(line, true);
    if (!reply.isString())
        return reply;

    const QList<QByteArray> answers = QtValue::toByteArray(reply).split(';');
    const auto leapMjd = int32_t(std::llround(answers.at(0).toDouble()));
    const bool enabled = answers.size() > 1 ? answers.at(1) == "1" : duration != 60;
    if (ParameterManager* parameters = parameterManager()) {
        parameters->setValue(QStringLiteral("LeapMJD"), kest::Value(leapMjd));
        // Through the typed store, so that the duration keeps its unit.
        publishValue(QStringLiteral("LeapDuration"), kest::Value(int32_t(duration)));
        parameters->setValue(QStringLiteral("LeapEnabled"), kest::Value(enabled));
        parameters->publishChanged(now());
    }
    return kest::Value(enabled);
}

kest::Value CsTarnInterface::setSerial(const QList<QVariant>& arguments)
{
    if (arguments.size() != 4)
        return invalidArgument("Invalid args");
    DeviceConnection* link = connection();
    const SerialConfig current = link->serialConfig();

    int baud = current.baud;
    if (!isNull(arguments.at(0)) && !wholeNumber(arguments.at(0), 0, 1 << 30, baud))
        baud = -1;
    if (std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) == std::end(kBaudRates))
        return invalidArgument("Unsupported baud rate");

    int dataBits = current.dataBits;
    if (!isNull(arguments.at(1)) && !wholeNumber(arguments.at(1), 7, 8, dataBits))
        return invalidArgument("Unsupported data bits");
    if (dataBits != 7 && dataBits != 8)
        return invalidArgument("Unsupported data bits");

    QByteArray parity = parityName(current.parity);
    if (!isNull(arguments.at(2))) {
        const kest::Value text = QtValue::fromVariant(arguments.at(2));
        parity = text.isString() ? QtValue::toByteArray(text).toUpper() : QByteArray();
    }
    if (parity != "NONE" && parity != "ODD" && parity != "EVEN")
        return invalidArgument("Unsupported parity");

    int stopBits = current.stopBits;
    if (!isNull(arguments.at(3)) && !wholeNumber(arguments.at(3), 1, 2, stopBits))
        return invalidArgument("Unsupported stop bits");
    if (stopBits != 1 && stopBits != 2)
        return invalidArgument("Unsupported stop bits");

    // The device may answer at its new settings already: no reply is no
    // failure here.
    const QByteArray line = "SYST:COMM:SER:BAUD " + QByteArray::number(baud) + ";BITS " + QByteArray::number(dataBits) +
                            ";PAR " + parity + ";SBIT " + QByteArray::number(stopBits) + "\r\n";
    m_replyOptional = true;
    const kest::Value reply = transact(line, true);
    m_replyOptional = false;
    if (reply.isError())
        return reply;

    const SerialConfig wanted{baud, dataBits == 7 ? 7 : 8,
                              parity.startsWith('O')   ? 3
                              : parity.startsWith('E') ? 2
                                                       : 0,
                              stopBits == 2 ? 2 : 1};
    link->setSerialConfig(wanted);
    emit connectionDetailsChanged(link->displayName());
    m_pollTimer.setBaud(link->serialConfig().baud);

    // Over TCP (no baud of our own) the line behind the terminal server is
    // not ours to follow: the device has switched, and that is the success.
    const SerialConfig inForce = link->serialConfig();
    const bool followed = inForce == wanted || inForce.baud == 0;
    ParameterManager* parameters = parameterManager();
    if (parameters != nullptr) {
        if (followed) {
            // What the device took.
            parameters->setValue(QStringLiteral("SerialBaud"), kest::Value(int32_t(baud)));
            parameters->setValue(QStringLiteral("SerialBits"), kest::Value(int32_t(dataBits)));
            parameters->setValue(QStringLiteral("SerialParity"), QtValue::fromByteArray(parity));
            parameters->setValue(QStringLiteral("SerialStop"), kest::Value(int32_t(stopBits)));
        } else {
            // The line kept settings of its own: those are the ones in force.
            pollSerial();
        }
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
