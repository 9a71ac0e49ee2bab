#include "device/families/CsTarnInterface.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceCreators.h"
#include "device/LogEntry.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QMetaObject>

#include <algorithm>
#include <iterator>

namespace {

// The device's parameters, defined in this order.
constexpr const char* kParameterNames[] = {
    "GlobalStatus",
    "ContinuousOp",
    "PowerSource",
    "Remote",
    "OperationStatus",
    "QuestionableStatus",
    "Port1Freq",
    "Port2Freq",
    "FrequencyOffset",
    "DisplayEnabled",
    "SerialBaud",
    "SerialBits",
    "SerialParity",
    "SerialStop",
    "Standby",
    "LeapEnabled",
    "LeapDuration",
    "LeapMJD",
    "MJD",
    "Time",
    "SignalGain",
    "RFAmplitude1",
    "RFAmplitude2",
    "OscFreqControl",
    "OscOvenMonitor",
    "Temperature",
    "BeamCurrent",
    "CFieldCurrent",
    "IonPump",
    "CBTOven",
    "EMultiplier",
    "HWIonizer",
    "MassSpec",
    "PLL9GHz",
    "PLL87MHz",
    "PLL9MHz",
    "SupplyP5V",
    "SupplyP12V",
    "SupplyN12V",
};
static_assert(std::size(kParameterNames) == 39);

constexpr char kOpeningLine[] = "SYST:REM 1;:DIAG:LOG:VERB DIS\r\n";
// CAN drops whatever the device has of a line; then local operation.
constexpr char kLocalLine[] = "\x18SYST:REM 0\r\n";

const char* const kNormalName = "Quellstar Tarn";
const char* const kHighPerformanceName = "Quellstar Tarn High Performance";

QDateTime systemNow() { return QDateTime::currentDateTimeUtc(); }

// Whether the character five places before the last ">" is "E": the device
// had an error queued when it gave that prompt.
bool promptCarriesError(const QByteArray& text)
{
    const qsizetype last = text.lastIndexOf('>');
    return last >= 5 && text.at(last - 5) == 'E';
}

} // namespace

CsTarnInterface::CsTarnInterface(QSharedPointer<ValueTable> values, DeviceConnection* connection,
                                 const QByteArray& idnReply, Clock clock)
    : DeviceInterface(values, connection)
    , m_pollTimer(values)
    , m_dispatch(*this)
    , m_deviceType("Tarn")
    , m_app("metronome")
    , m_idnReply(idnReply)
    , m_clock(clock ? std::move(clock) : Clock(systemNow))
{
    m_dispatch.setClock([this] { return now(); });
    m_lastSuccess = m_lastStatusPoll = m_lastTimePoll = now();
    registerMetaCommand("setSerial", &CsTarnInterface::setSerial);
    registerMetaCommand("setLeap", &CsTarnInterface::setLeap);
    registerPollGroups();
    registerWriteHandlers();

    // Remote mode, and the device's own log lines off, so that nothing but
    // replies comes back; an error queued during identification is cleared.
    QByteArray opening = kOpeningLine;
    if (promptCarriesError(m_idnReply))
        opening.prepend("*CLS;");
    transact(opening, false);
}

CsTarnInterface::~CsTarnInterface() = default;

QDateTime CsTarnInterface::now() const { return m_clock(); }

// ---- raw commands ----

kest::Value CsTarnInterface::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    QByteArray line = command.trimmed();
    for (const QByteArray& argument : arguments)
        line += ' ' + argument.trimmed();
    line += "\r\n";
    const kest::Value result = transact(line, true);
    const int code = result.errorCode();
    if (code == kest::StatusTimedOut || code == kest::StatusCommunicationFailed)
        return result;

    const QByteArray upper = line.toUpper();
    qsizetype remoteAt = -1;
    for (const char* form : {";REMOTE ", ":REMOTE ", ";REM ", ":REM "})
        remoteAt = std::max(remoteAt, upper.lastIndexOf(form));
    if (remoteAt >= 0) {
        const QByteArray argument = upper.mid(upper.indexOf(' ', remoteAt) + 1);
        if (argument.startsWith('1') || argument.startsWith("ON"))
            storeRemote(true);
        else if (argument.startsWith('0') || argument.startsWith("OFF"))
            storeRemote(false);
    }
    // Leaving standby or a reset changes the status: read it at the next tick.
    if (upper.contains(":RES") || upper.contains(";RES") || upper.contains("STAN ") || upper.contains("STANDBY "))
        m_lastStatusPoll = m_lastStatusPoll.addMSecs(-kStatusRecheckMs);
    return result;
}

void CsTarnInterface::storeRemote(bool on)
{
    ParameterManager* parameters = parameterManager();
    if (parameters == nullptr)
        return;
    parameters->setValue(QStringLiteral("Remote"), kest::Value(on));
    parameters->publishChanged(now());
}

// ---- identification and start-up ----

kest::Value CsTarnInterface::identify()
{
    kest::Value record = kest::Value::makeMap();
    const auto put = [&record](const char* key, const kest::Value& item) {
        record.set(kest::Value::fromStatic(key), item, false);
    };
    const auto text = [](const QByteArray& bytes) { return QtValue::fromByteArray(bytes); };

    QByteArray hwRev;
    if (m_idnReply.contains("TarnA,"))
        hwRev = "TarnA";
    else if (m_idnReply.contains("TarnB,"))
        hwRev = "TarnB";

    // The identity line (after the echo) ends with the firmware version.
    QByteArray swRev;
    const QList<QByteArray> lines = m_idnReply.split('\n');
    if (lines.size() > 1)
        swRev = lines.at(1).mid(lines.at(1).lastIndexOf(',') + 1).trimmed();

    // The beam tube's serial comes in quotes; "(H)" marks the high
    // performance tube.
    QByteArray serial;
    const char* name = kNormalName;
    const kest::Value tube = transact("DIAG:CBTS?\r\n", false);
    if (tube.isString()) {
        const QByteArray quoted = QtValue::toByteArray(tube);
        serial = quoted.size() >= 2 ? quoted.mid(1, quoted.size() - 2) : QByteArray();
        if (serial.indexOf("(H)", 1) >= 0)
            name = kHighPerformanceName;
    }

    put("name", kest::Value::fromStatic(name));
    put("type", text(m_deviceType));
    put("app", text(m_app));
    put("platform", kest::Value::fromStatic("Tarn"));
    put("part", kest::Value::fromStatic(""));
    put("serial", text(serial));
    put("hwRev", text(hwRev));
    put("swRev", text(swRev));
    put("hasTimeSeries", kest::Value(true));
    put("hasTelemetry", kest::Value(true));
    return record;
}

void CsTarnInterface::defineParameters()
{
    ParameterManager* parameters = parameterManager();
    const QString type = QString::fromLatin1(m_deviceType);
    const QString app = QString::fromLatin1(m_app);
    for (const char* name : kParameterNames) {
        const QString key = QString::fromLatin1(name);
        const kest::Value descriptor = parameterDescriptor(key, type, app, false);
        if (descriptor.isNull()) {
            qWarning("CsTarnInterface: Missing parameter definition for %s", name);
            continue;
        }
        parameters->defineParameter(key, ParameterDefinition::fromDescriptor(name, descriptor));
    }
    // The opening line switched the device to remote mode.
    parameters->setValue(QStringLiteral("Remote"), kest::Value(true));
}

bool CsTarnInterface::initialize()
{
    syncLogComms();
    const kest::Value record = identify();
    if (ParameterManager* parameters = parameterManager()) {
        parameters->setDeviceInfo(record);
        defineParameters();
    }
    m_lastSuccess = now();
    m_failures = 0;

    const int baud = connection() != nullptr ? connection()->serialConfig().baud : 0;
    m_pollTimer.start(QString::fromLatin1(m_deviceType), QString::fromLatin1(m_app), QString(), baud);
    connect(&m_pollTimer, &PollTimer::triggered, this, &CsTarnInterface::periodicPoll, Qt::UniqueConnection);
    // The full first poll runs once the port has finished attaching.
    QMetaObject::invokeMethod(
        this, [this] { poll(QStringLiteral("?")); }, Qt::QueuedConnection);
    return true;
}

// ---- polling and writes ----

void CsTarnInterface::poll(const QString& group) { m_dispatch.poll(group); }

bool CsTarnInterface::runPollGroup(const QByteArray& group) { return m_dispatch.runPollGroup(group); }

bool CsTarnInterface::publishValue(const QString& name, const kest::Value& value)
{
    return m_dispatch.publishValue(name, value);
}

kest::Value CsTarnInterface::setValue(const QString& name, const kest::Value& value)
{
    return m_dispatch.setValue(name, value);
}

void CsTarnInterface::periodicPoll()
{
    syncLogComms();
    const bool diagnosticsRead = pollDiagnostics();
    const QDateTime tick = now();

    // The status every 30 s and the time every 60 s; at short intervals
    // never both in one tick, so that no tick takes much longer than the rest.
    const qint64 sinceStatus = m_lastStatusPoll.msecsTo(tick);
    const qint64 sinceTime = m_lastTimePoll.msecsTo(tick);
    const bool timeDue = sinceTime >= kTimePollDueMs;
    if (sinceStatus < kStatusPollDueMs) {
        if (timeDue)
            pollTime();
    } else if (timeDue && m_pollTimer.interval() < kStatusPollDueMs) {
        pollTime();
    } else {
        pollStatus();
        if (timeDue)
            pollTime();
    }

    if (diagnosticsRead) {
        m_lastSuccess = tick;
        m_failures = 0;
    } else {
        ++m_failures;
        if (m_failures > kMaxPollFailures && m_lastSuccess.msecsTo(now()) > 2 * qint64(m_pollTimer.interval())) {
            logMessage(QStringLiteral("Disconnecting; Lost device"), LogAttributes::NotStored | LogAttributes::Error,
                       LogVerbosity::Message);
            m_pollTimer.stop();
            emit disconnected();
            return;
        }
    }
    if (ParameterManager* parameters = parameterManager())
        parameters->publishChanged(now());
}

// ---- shutdown ----

void CsTarnInterface::shutdown()
{
    m_pollTimer.stop();
    ParameterManager* parameters = parameterManager();
    const bool remote = parameters == nullptr ||
                        kest::Value::compare(parameters->value(QStringLiteral("Remote")), kest::Value(true)) == 0;
    // The port aborted the connection before it shuts the device down: only
    // a forced write still goes out.
    if (remote && connection() != nullptr)
        connection()->forceWrite(QByteArray(kLocalLine));
}

// ---- the detector's table ----

void registerTarnCreator(DeviceCreators& creators)
{
    creators.tarn = [](DeviceCreators::Values values, DeviceConnection* connection,
                       const QByteArray& reply) -> DeviceInterface* {
        return new CsTarnInterface(std::move(values), connection, reply);
    };
}
