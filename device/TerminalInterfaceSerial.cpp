// The terminal's "setSerial": new line settings, each kept when not given,
// checked before the line is touched, and reported back as the settings
// actually in force when the port refuses one of them.

#include "device/TerminalInterface.h"

#include "core/value/Status.h"
#include "device/TerminalArguments.h"

namespace {

kest::Value unsupported(const char* what) { return kest::Value::makeError(kest::StatusInvalidArguments, what); }

// The message for the first setting the port did not take.
const char* firstRefused(const SerialConfig& wanted, const SerialConfig& inForce)
{
    if (wanted.baud != inForce.baud)
        return "Unsupported baud rate";
    if (wanted.dataBits != inForce.dataBits)
        return "Unsupported data bits";
    if (wanted.parity != inForce.parity)
        return "Unsupported parity";
    return "Unsupported stop bits";
}

} // namespace

const QList<int>& TerminalInterface::supportedBauds()
{
    static const QList<int> bauds{921600, 460800, 230400, 115200, 57600, 38400, 19200,
                                  14400,  9600,   4800,   2400,   1200,  600,   300};
    return bauds;
}

kest::Value TerminalInterface::setSerial(const QList<QVariant>& arguments)
{
    using namespace TerminalArguments;
    if (arguments.size() < 4)
        return kest::Value::makeError(kest::StatusInsufficientArguments, "Expected 4 arguments");
    DeviceConnection* line = connection();
    const SerialConfig previous = line->serialConfig();

    int baud = previous.baud;
    if (!isNull(arguments.at(0)) && (!wholeNumber(arguments.at(0), baud) || !supportedBauds().contains(baud)))
        return unsupported("Unsupported baud rate");
    int dataBits = previous.dataBits;
    if (!isNull(arguments.at(1)) && (!wholeNumber(arguments.at(1), dataBits) || (dataBits != 7 && dataBits != 8)))
        return unsupported("Unsupported data bits");
    const QString parity = isNull(arguments.at(2)) ? parityName(previous.parity) : arguments.at(2).toString().toUpper();
    static const QStringList parities{QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN"),
                                      QStringLiteral("MARK"), QStringLiteral("SPACE")};
    if (!parities.contains(parity))
        return unsupported("Unsupported parity");
    int stopBits = previous.stopBits;
    if (!isNull(arguments.at(3)) && (!wholeNumber(arguments.at(3), stopBits) || (stopBits != 1 && stopBits != 2)))
        return unsupported("Unsupported stop bits");

    SerialConfig wanted;
    wanted.baud = baud;
    wanted.dataBits = dataBits >= 5 && dataBits <= 7 ? dataBits : 8;
    wanted.parity = parityCode(parity);
    wanted.stopBits = stopBits == 2 ? 2 : 1;
    line->setSerialConfig(wanted);

    // The connection reports no failure; a port that refused a setting
    // shows it in the settings it keeps. It may have taken those before the
    // refused one, so the old ones go back on as a whole.
    const SerialConfig taken = line->serialConfig();
    if (taken != wanted) {
        line->setSerialConfig(previous);
        const SerialConfig inForce = line->serialConfig();
        storeSerialParameters(inForce.baud, inForce.dataBits, parityName(inForce.parity), inForce.stopBits, true);
        return unsupported(firstRefused(wanted, taken));
    }

    emit connectionDetailsChanged(line->displayName());
    storeSerialParameters(baud, dataBits, parity, stopBits, true);
    return kest::Value(true);
}
