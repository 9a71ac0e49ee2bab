#include "device/families/Tessel3Interface.h"

#include "device/DeviceConnection.h"
#include "device/DeviceCreators.h"
#include "device/DeviceIdentity.h"
#include "device/DeviceServices.h"
#include "device/ParameterManager.h"
#include "qtvalue/QtValue.h"

#include <QMetaObject>

#include <cmath>

namespace {

// The unit id that addresses any unit.

// The model codes of the identification reply and the device types they name.
constexpr int kHollinModel = 400;
constexpr int kVardenModel = 401;
const QByteArray HollinType = QByteArrayLiteral("Hollinb");
const QByteArray VardenType = QByteArrayLiteral("varden");

// The parameters of every device type, then those of the capabilities, in
// the order in which they are defined.
const char* const kBaseParameters[] = {
    "FreqOffset",
    "ClockRamseyError",
    "ClockRabiError",
    "Deviation",
    "OCXO_CV",
    "ZeemanRamseyError",
    "ZeemanRabiError",
    "CField_CV",
    "DCLevel",
    "DACGain",
    "NumericalGain",
    "ClockSignal",
    "ZeemanSignal",
    "Microwave_CV",
    "OCXOStatus",
    "CesiumOven",
    "EMVoltage",
    "IonPump",
    "CField",
    "Ionizer",
    "MassSpec",
    "SupplyP21V",
    "SupplyP15V5",
    "SupplyN15V5",
    "SupplyP5V",
    "Temperature",
    "State",
    "Alarm1",
    "Alarm2",
    "Alarm3",
    "Alarm4",
    "Alarm5",
    "Date",
    "Time",
    "MJD",
    "SerialBaud",
    "SerialBits",
    "SerialParity",
    "SerialStop",
    "UnitId",
    "EudicsMessage",
    "ManufactureDate",
    "PowerOnHours",
    "PowerOnCycles",
    "RestartIsPersistent",
    "MassSpecNominal",
    "IonizerNominal",
    "ZeemanRabiNominal",
    "TimeConstant",
};
static_assert(std::size(kBaseParameters) == 49);
const char* const kHollinParameters[] = {"MicrowaveError", "OCXOOven"};
const char* const kTelecomParameters[] = {"E1Config", "T1Config", "TelecomCh1", "TelecomCh2"};
const char* const kSecurityParameters[] = {"SecurityEnabled"};
const char* const kFactoryParameters[] = {"Background",        "MinorAlarmLimit",   "MajorAlarmLimit",
                                          "TubeOutliersToday", "TubeOutliersTotal", "OCXOHopsToday",
                                          "OCXOHopsTotal"};

QDateTime systemNow() { return QDateTime::currentDateTimeUtc(); }

bool isDigits(const QByteArray& text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

Tessel3Interface::Tessel3Interface(QSharedPointer<ValueTable> values, DeviceConnection* connection,
                                   const QByteArray& probeReply)
    : DeviceInterface(values, connection)
    , m_pollTimer(values, this)
    , m_dispatch(*this)
    , m_probeReply(probeReply)
    , m_clock(systemNow)
{
    // Wakes the bus up; what the device answers does not matter.
    transact(buildFrame("A15", AnyUnit, "0"), false);
    identify();
    if (!m_deviceType.isEmpty()) {
        m_tagSegment = DeviceServices::current().packSegment(QString::fromUtf8(m_deviceType));
        m_app = "clock";
        applyDeviceType();
    }
}

Tessel3Interface::~Tessel3Interface() = default;

void Tessel3Interface::identify()
{
    m_unitId = AnyUnit;
    m_serialText = AnyUnit;
    m_deviceType.clear();
    kest::Value reply;
    for (int attempt = 0; attempt < kIdentifyAttempts && !reply.isString(); ++attempt)
        reply = transact(buildFrame("D*2", AnyUnit, QByteArray()), false);
    if (!reply.isString())
        return;

    // CR LF, "ID" and the unit id; maybe "TXT:" and the unit's stored text,
    // which begins with the first five digits of a ten-digit serial number.
    const QByteArray text = QtValue::toByteArray(reply);
    if (text.startsWith("\r\nID")) {
        const QByteArray id = text.mid(4, 5);
        if (id.size() == 5 && isDigits(id)) {
            m_unitId = id;
            m_serialText = id;
        }
        const qsizetype label = text.indexOf("TXT:");
        if (label >= 0) {
            const QByteArray head = text.mid(label + 4, 9).left(5);
            if (head.size() == 5 && isDigits(head))
                m_serialText = head + m_unitId;
        }
    }
    // The model code: the first three of the reply's last nine characters.
    if (text.size() >= 9) {
        bool ok = false;
        const int model = text.right(9).left(3).toInt(&ok, 10);
        if (ok && model == kHollinModel)
            m_deviceType = HollinType;
        else if (ok && model == kVardenModel)
            m_deviceType = VardenType;
    }
}

void Tessel3Interface::applyDeviceType()
{
    if (m_deviceType == HollinType) {
        m_isHollin = true;
    } else if (m_deviceType == VardenType) {
        m_hasTelecom = true;
        m_hasSecurity = true;
        m_hasFactoryCode = true;
    }
}

kest::Value Tessel3Interface::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    QByteArray code = "XXX";
    QByteArray unit = AnyUnit;
    QByteArray data;
    QByteArray text = command.trimmed();
    if (text.startsWith(Stx))
        text.remove(0, 1);
    if (text.endsWith(Etx))
        text.chop(1);
    // "<code> <unit> <data>"
    if (text.size() >= 3)
        code = text.left(3).toUpper();
    if (text.size() >= 9)
        unit = text.mid(4, 5);
    if (text.size() > 10)
        data = text.mid(10);
    if (!arguments.isEmpty())
        data = arguments.at(0).trimmed();
    if (arguments.size() >= 2)
        unit = arguments.at(1).trimmed().left(5).rightJustified(5, '0');

    UnitField unitField = UnitField::Plain;
    const kest::Value refused = guardUnit(code, unit, unitField);
    if (refused.isError())
        return refused;

    // The unit goes out as it is: a raw command may address a unit by any
    // five characters.
    QByteArray frame;
    frame.append(Stx).append(code).append(' ').append(unit).append(' ').append(data).append(Etx);
    const kest::Value result = transact(frame, true, unitField);
    // These change the security state: read it again once this call is over.
    if (m_hasSecurity && (code == "C08" || code == "C09"))
        QMetaObject::invokeMethod(
            this, [this] { poll(QStringLiteral("security")); }, Qt::QueuedConnection);
    return result;
}

void Tessel3Interface::poll(const QString& group) { m_dispatch.poll(group); }

kest::Value Tessel3Interface::setValue(const QString& name, const kest::Value& value)
{
    return m_dispatch.setValue(name, value);
}

void Tessel3Interface::shutdown() { m_pollTimer.stop(); }

void Tessel3Interface::setClock(std::function<QDateTime()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<QDateTime()>(systemNow);
    m_dispatch.setClock(m_clock);
}

bool Tessel3Interface::initialize()
{
    syncLogComms();
    if (m_deviceType.isEmpty())
        return false;
    kest::Value record = fillDeviceInfo();
    registerMetaCommand("setSerial", &Tessel3Interface::setSerial);
    if (m_hasSecurity)
        registerMetaCommand("unlock", &Tessel3Interface::unlock);
    setUpAccessControl(record);
    if (ParameterManager* parameters = parameterManager())
        parameters->setDeviceInfo(record);
    if (m_hasSecurity)
        setUpPasswordCommands();
    defineParameters();
    registerPollGroups();
    m_failedPolls = 0;

    const QString serial = QtValue::toString(record.get(kest::Value::fromStatic("serial")));
    const int baud = connection() != nullptr ? connection()->serialConfig().baud : 0;
    m_pollTimer.start(QString::fromLatin1(m_deviceType), QString::fromLatin1(m_app), serial, baud);
    connect(&m_pollTimer, &PollTimer::triggered, this, &Tessel3Interface::onPollTimer, Qt::UniqueConnection);
    // The full first poll runs once the port has finished attaching.
    QMetaObject::invokeMethod(
        this, [this] { poll(QStringLiteral("?")); }, Qt::QueuedConnection);
    return true;
}

QByteArray Tessel3Interface::firmwareVersion(const QByteArray& probeReply)
{
    static const QByteArray label = QByteArrayLiteral("Version ");
    const qsizetype at = probeReply.indexOf(label);
    QByteArray version = probeReply.mid(at >= 0 ? at + label.size() : 7).trimmed();
    // One character after the last dot; the first character without one.
    const qsizetype dot = version.lastIndexOf('.');
    version.truncate(dot >= 0 ? dot + 2 : 1);
    return version;
}

kest::Value Tessel3Interface::fillDeviceInfo() const
{
    const DeviceIdentity identity(m_deviceType);
    kest::Value record = kest::Value::makeMap();
    const auto put = [&record](const char* key, const kest::Value& item) {
        record.set(kest::Value::fromStatic(key), item, false);
    };
    put("name", QtValue::fromString(identity.name));
    put("hwRev", QtValue::fromString(identity.hwRev));
    put("type", QtValue::fromByteArray(m_deviceType));
    put("app", QtValue::fromByteArray(m_app));
    put("platform", kest::Value::fromStatic("tessel3"));
    put("part", kest::Value::fromStatic(""));
    put("serial", QtValue::fromByteArray(m_serialText));
    put("swRev", QtValue::fromByteArray(firmwareVersion(m_probeReply)));
    put("hasTimeSeries", kest::Value(true));
    put("hasTelemetry", kest::Value(true));
    return record;
}

void Tessel3Interface::defineParameters()
{
    ParameterManager* parameters = parameterManager();
    if (parameters == nullptr)
        return;
    QList<const char*> names(std::begin(kBaseParameters), std::end(kBaseParameters));
    if (m_isHollin)
        names.append(QList<const char*>(std::begin(kHollinParameters), std::end(kHollinParameters)));
    if (m_hasTelecom)
        names.append(QList<const char*>(std::begin(kTelecomParameters), std::end(kTelecomParameters)));
    if (m_hasSecurity)
        names.append(QList<const char*>(std::begin(kSecurityParameters), std::end(kSecurityParameters)));
    if (m_factoryMode)
        names.append(QList<const char*>(std::begin(kFactoryParameters), std::end(kFactoryParameters)));

    const QString type = QString::fromLatin1(m_deviceType);
    const QString app = QString::fromLatin1(m_app);
    for (const char* name : std::as_const(names)) {
        const QString key = QString::fromLatin1(name);
        const kest::Value descriptor = parameterDescriptor(key, type, app, m_factoryMode);
        if (!descriptor.isMap()) {
            qWarning("Tessel3Interface: Missing parameter definition for %s", name);
            continue;
        }
        parameters->defineParameter(key, ParameterDefinition::fromDescriptor(name, descriptor));
    }
    registerSetValueHandlers();
}

void Tessel3Interface::registerPollGroups()
{
    registerPollHandler("constants", &Tessel3Interface::pollConstants);
    registerPollHandler("nvram", &Tessel3Interface::pollNvram);
    registerPollHandler("telemetry",
                        m_isHollin ? &Tessel3Interface::pollTelemetryHollin : &Tessel3Interface::pollTelemetry);
    registerPollHandler("powerOn", &Tessel3Interface::pollPowerOn);
    registerPollHandler("time", &Tessel3Interface::pollTime);
    registerPollHandler("", &Tessel3Interface::pollAll);
    if (m_hasSecurity)
        registerPollHandler("security", &Tessel3Interface::pollSecurity);
    if (m_factoryMode)
        registerPollHandler("outliers", &Tessel3Interface::pollOutliers);
}

bool Tessel3Interface::runPollGroup(const QByteArray& group) { return m_dispatch.runPollGroup(group); }

bool Tessel3Interface::publishValue(const QString& name, const kest::Value& value)
{
    return m_dispatch.publishValue(name, value);
}

double Tessel3Interface::publishNumber(const QByteArray& name, const QByteArray& text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || std::isnan(number))
        return 0;
    publishValue(QString::fromUtf8(name), kest::Value::fromDouble(number));
    return number;
}

double Tessel3Interface::publishPrefixed(const QByteArray& name, const QByteArray& token, const QByteArray& prefix)
{
    if (!token.startsWith(prefix))
        return 0;
    return publishNumber(name, token.mid(prefix.size()));
}

double Tessel3Interface::publishSuffixed(const QByteArray& name, const QByteArray& token, const QByteArray& suffix)
{
    if (!token.endsWith(suffix))
        return 0;
    return publishNumber(name, token.left(token.size() - suffix.size()));
}

void registerTessel3Creator(DeviceCreators& creators)
{
    creators.tessel3 = [](DeviceCreators::Values values, DeviceConnection* connection,
                          const QByteArray& reply) -> DeviceInterface* {
        return new Tessel3Interface(std::move(values), connection, reply);
    };
}
