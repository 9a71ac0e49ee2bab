#include "device/families/T3Interface.h"

#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceCreators.h"
#include "device/DeviceServices.h"
#include "device/ParameterDefinition.h"
#include "device/ParameterManager.h"
#include "device/link/LinkLineFilter.h"
#include "qtvalue/QtValue.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

constexpr int kIdentifySends = 6;
constexpr int kIdentifyRetryMs = 1000;
constexpr int kLostAfterFailures = 5;
constexpr int kLostMinMs = 5000;
constexpr int kNameBytes = static_cast<int>(kLinkNameLimit) + 1;
constexpr int kMaxArguments = 8;

QByteArray textOf(const char* reply) { return reply ? QByteArray(reply) : QByteArray(); }

kest::Value stringValue(const QByteArray& bytes) { return QtValue::fromByteArray(bytes); }

void setKey(kest::Value& record, const char* key, const kest::Value& item)
{
    record.set(kest::Value::fromStatic(key), item, false);
}

// Whether the typed text is exactly one braced frame as the unit reads it.
bool isSingleFrame(const QByteArray& command)
{
    QByteArray copy = command;
    if (!copy.startsWith('\\') && !copy.startsWith('{'))
        copy = '{' + copy + '}';
    char buffer[kLinkFrameLimit];
    LinkLineFilter filter(linkFilterTable, kLinkFilterRowCount, buffer, int(sizeof buffer), kLinkClassBraced);
    uint8_t last = 0;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        last = feed(filter, copy.at(i));
        if (last != 0 && i + 1 < copy.size())
            return false;
    }
    return last == 1;
}

} // namespace

T3Interface::T3Interface(QSharedPointer<ValueTable> values, DeviceConnection* connection)
    : DeviceInterface(values, connection)
    , m_client(&T3Interface::writeCallback, &T3Interface::readCallback)
    , m_browser(&m_client)
    , m_session(&m_client)
    , m_pollTimer(values, this)
{
    setBuffer(m_client, kLinkBufferBytes, nullptr);
    setChecksum(m_client, true);
    setSequenceNumbers(m_client, true);
    setUserData(m_client, this);
    setAnnouncementHandler(m_client, &T3Interface::announcementCallback);
    setUserData(m_browser, this);
    connect(&m_xmodem, &XModem::progressChanged, this, &T3Interface::onXModemProgress);
    registerMetaCommand("uploadFirmware", &T3Interface::uploadFirmware);
}

T3Interface::~T3Interface() = default;

// ---- the client's callbacks ----

bool T3Interface::writeCallback(void* context, const char* data, int length)
{
    auto* self = static_cast<T3Interface*>(context);
    self->m_lastFrame = QByteArray(data, length);
    return self->connection()->write(self->m_lastFrame) == length;
}

int T3Interface::readCallback(void* context, char* buffer, int maxLength, int timeoutMs)
{
    auto* self = static_cast<T3Interface*>(context);
    QByteArray in;
    const int got = self->connection()->read(in, maxLength, timeoutMs);
    if (got > 0)
        std::copy_n(in.constData(), std::min<qsizetype>(got, in.size()), buffer);
    return got;
}

void T3Interface::announcementCallback(void* context, const char* text)
{
    emit static_cast<T3Interface*>(context)->announcement(QByteArray(text));
}

void T3Interface::changeCallback(void* context, int id, double value)
{
    static_cast<T3Interface*>(context)->onValueChanged(id, value);
}

// ---- results ----

kest::Value T3Interface::errorValue(int code)
{
    if (code < 0)
        code = kest::StatusUnknownError;
    const char* text = kest::errorText(code);
    if (text && *text)
        return kest::Value::makeError(code, text);
    const QByteArray fallback = "Error #" + QByteArray::number(code);
    return kest::Value::makeError(code, fallback.constData(), int(fallback.size()));
}

kest::Unit T3Interface::decodeUnit(int attributes)
{
    using U = kest::Unit;
    struct Code {
        int code;
        U::Factor first;
        U::Factor second;
    };
    static const Code kCodes[] = {
        {0x0400, {4, 12, 1}, {}},         {0x0800, {3, 12, 1}, {}}, {0x0C00, {2, 12, 1}, {}},
        {0x1000, {1, 12, 1}, {}},         {0x1400, {0, 12, 1}, {}}, {0x1800, {2, 13, 1}, {}},
        {0x1C00, {1, 13, 1}, {}},         {0x2000, {2, 1, 1}, {}},  {0x2400, {1, 1, 1}, {}},
        {0x2800, {1, 2, 1}, {}},          {0x3400, {0, 6, 1}, {}},  {0x3800, {-1, 6, 1}, {}},
        {0x3C00, {-2, 6, 1}, {}},         {0x4000, {0, 11, 1}, {}}, {0x4800, {1, 8, 1}, {}},
        {0x4C00, {1, 8, 1}, {0, 12, -1}}, {0x5000, {0, 8, 1}, {}},  {0x5400, {0, 8, 1}, {0, 12, -1}},
        {0x6000, {2, 2, 1}, {}},          {0x7400, {2, 14, 1}, {}}, {0x7800, {1, 14, 1}, {}},
    };
    const int code = attributes & kUnitMask;
    for (const Code& entry : kCodes) {
        if (entry.code == code)
            return U::fromFactors(entry.first, entry.second);
    }
    return U();
}

// ---- transactions ----

kest::Value T3Interface::sendCommand(const QByteArray& command, const QList<QByteArray>& arguments, int timeoutMs,
                                     bool log)
{
    syncLogComms();
    const bool raw = command.contains('{') || command.contains(',');
    if (raw)
        setSequenceNumbers(m_client, false);
    beginCommand(m_client, command.constData(), int(command.size()));
    for (qsizetype i = 0; i < arguments.size() && i < kMaxArguments; ++i)
        addArgument(m_client, arguments.at(i).constData(), int(arguments.at(i).size()));
    const char* reply = nullptr;
    const int result = execute(m_client, &reply, timeoutMs);
    setSequenceNumbers(m_client, true);
    const QString tag = QString::fromLatin1(m_deviceType);
    if (log)
        logMessage(QStringLiteral("[%1] << %2").arg(tag, QString::fromLatin1(m_lastFrame.trimmed())), 0, 3);
    if (result != 0) {
        const kest::Value error = errorValue(result);
        if (log) {
            if (result == kest::StatusTimedOut || result == kest::StatusCommunicationFailed)
                logError(error, 3);
            else
                logMessage(QStringLiteral("[%1] >> Error %2").arg(tag).arg(result), 0x10, 3);
        }
        return error;
    }
    const QByteArray text = textOf(reply);
    if (log)
        logMessage(QStringLiteral("[%1] >> %2").arg(tag, QString::fromLatin1(text)), 0, 3);
    return stringValue(text);
}

kest::Value T3Interface::command(const QByteArray& command, const QList<QByteArray>& arguments)
{
    const QByteArray trimmed = command.trimmed();
    const bool printable = std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (trimmed.isEmpty() || !printable)
        return errorValue(kest::StatusInvalidCommand);
    const bool raw = trimmed.contains('{') || trimmed.contains('\\') || trimmed.contains(',');
    if (raw && !isSingleFrame(trimmed))
        return errorValue(kest::StatusInvalidCommand);
    return sendCommand(trimmed, raw ? QList<QByteArray>() : arguments, kCommandTimeoutMs, true);
}

QByteArray T3Interface::queryText(const char* request, int timeoutMs)
{
    const char* reply = nullptr;
    return ::command(m_client, &reply, timeoutMs, request) == 0 ? textOf(reply) : QByteArray();
}

// ---- identification ----

void T3Interface::identify(kest::Value& record)
{
    record = kest::Value::makeMap();
    const char* reply = nullptr;
    int result = kest::StatusTimedOut;
    for (int send = 0; send < kIdentifySends; ++send) {
        if (send > 0)
            waitMs(kIdentifyRetryMs);
        result = ::command(m_client, &reply, kQueryTimeoutMs, "id?");
        if (result != kest::StatusTimedOut)
            break;
    }
    if (result == 0) {
        for (const QByteArray& item : textOf(reply).split(',')) {
            if (item.startsWith("d:"))
                setKey(record, "type", stringValue(item.mid(2)));
            else if (item.startsWith("a:"))
                setKey(record, "app", stringValue(item.mid(2)));
            else if (item.startsWith("h:"))
                setKey(record, "hwRev", stringValue(item.mid(2)));
        }
        setKey(record, "platform", stringValue(queryText("platform?")));
    } else if (result == kest::StatusInvalidCommand) {
        const kest::Value typed = sendCommand("type?", {}, kQueryTimeoutMs, false);
        const QByteArray type = typed.isString() ? QtValue::toByteArray(typed) : QByteArray();
        const TagDB::Tags tags{{"type", type.toStdString()}};
        for (const char* key : {"type", "app", "platform"}) {
            kest::Value entry;
            const QString name = QStringLiteral("t3.") + QLatin1String(key == QByteArray("type") ? "device" : key);
            if (!lookupDeviceEntry(QString(), name, tags, entry) || !entry.isString())
                entry = stringValue(type);
            setKey(record, key, entry);
        }
    } else {
        return;
    }
    QString name = QString::fromLatin1(queryText("describe?"));
    name.replace(QRegularExpression(QStringLiteral("brandvale"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("Quellstar"));
    setKey(record, "name", QtValue::fromString(name));
    setKey(record, "swRev", stringValue(queryText("swrev?")));
    if (!record.contains(kest::Value::fromStatic("hwRev")))
        setKey(record, "hwRev", stringValue(queryText("hwrev?")));
    setKey(record, "serial", stringValue(queryText("serial?")));
    setKey(record, "part", stringValue(queryText("pn?")));
    setKey(record, "authMode", kest::Value::fromStatic("Customer"));
    setKey(record, "hasTimeSeries", kest::Value(false));
    setKey(record, "hasTelemetry", kest::Value(true));
}

bool T3Interface::initialize()
{
    syncLogComms();
    kest::Value record;
    identify(record);
    const auto field = [&record](const char* key) {
        return QtValue::toByteArray(record.isMap() ? record.get(kest::Value::fromStatic(key)) : kest::Value());
    };
    m_deviceType = field("type");
    m_app = field("app");
    m_serial = QString::fromLatin1(field("serial"));
    m_segment = DeviceServices::current().packSegment(QString::fromLatin1(m_deviceType));
    if (m_deviceType.isEmpty()) {
        qWarning("Failed to determine T3 device type");
        return false;
    }
    authenticate();
    if (m_authLevel == 1)
        setKey(record, "authMode", kest::Value::fromStatic("Extended"));
    else if (m_authLevel == 2)
        setKey(record, "authMode", kest::Value::fromStatic("Factory"));
    setChangeHandler(m_browser, nullptr);
    if (update(m_browser) == 0) {
        setKey(record, "hasTimeSeries", kest::Value(true));
        m_lastGoodUpdate = QDateTime::currentDateTimeUtc();
        m_failedUpdates = 0;
        defineParameters();
        connect(&m_pollTimer, &PollTimer::triggered, this, &T3Interface::onPollTimer, Qt::UniqueConnection);
        m_pollTimer.start(QString::fromLatin1(m_deviceType), QString::fromLatin1(m_app), m_serial,
                          connection()->serialConfig().baud);
        if (m_authLevel >= 2)
            m_pollTimer.setMaxInterval(kSessionLifeMs);
    }
    if (!m_readyReadConnected) {
        connect(connection(), &DeviceConnection::readyRead, this, &T3Interface::onReadyRead, Qt::QueuedConnection);
        m_readyReadConnected = true;
    }
    if (parameterManager())
        parameterManager()->setDeviceInfo(record);
    return true;
}

// ---- parameters ----

void T3Interface::defineParameters()
{
    QList<QByteArray> formats;
    const char* reply = nullptr;
    if (::command(m_client, &reply, kQueryTimeoutMs, "browse", "'Format") == 0 && reply)
        formats = textOf(reply).mid(1).split(',');
    std::vector<int> list(count(m_browser));
    ids(m_browser, list.data(), 0, list.size());
    const QString type = QString::fromLatin1(m_deviceType);
    const QString application = QString::fromLatin1(m_app);
    for (size_t k = 0; k < list.size(); ++k) {
        const int id = list[k];
        char nameBuffer[kNameBytes] = {};
        nameOf(m_browser, id, nameBuffer, sizeof nameBuffer);
        const QByteArray name(nameBuffer);
        const QString qname = QString::fromLatin1(name);
        const int attributeWord = attributes(m_browser, id);
        const int code = attributeWord & kUnitMask;
        const int width = code == 0x6800 ? 8 : code == 0x6C00 ? 16 : code == 0x7000 ? 32 : 0;
        const kest::Unit unit = decodeUnit(attributeWord);
        ParameterDefinition definition;
        definition.name = name;
        definition.archetype = parameterNativeUnits(type, application, qname, kest::Value::makeVector(1.0, unit));
        QString format = k < size_t(formats.size()) ? QString::fromLatin1(formats.at(qsizetype(k))) : QString();
        if (format.isEmpty() && code == kBooleanCode)
            format = QStringLiteral("%B");
        else if (format.isEmpty() && width > 0)
            format = QStringLiteral("0x%X.") + QString::number(width / 4);
        definition.format = parameterFormat(type, application, qname, format);
        definition.displayUnits = parameterUnits(type, application, qname, definition.archetype, definition.format);
        const double number = get(m_browser, id);
        if (code == kBooleanCode) {
            definition.valueType = kest::Value::TypeBoolean;
            definition.value = kest::Value(number != 0);
        } else if (width > 0 || unit.isEmpty()) {
            definition.valueType = kest::Value::TypeNumber;
            definition.value = kest::Value::fromDouble(number);
        } else {
            definition.valueType = kest::Value::TypeVector;
            definition.value = kest::Value::makeVector(definition.archetype.vectorMagnitude() * number,
                                                       definition.archetype.vectorUnit());
        }
        definition.timeSeries = true;
        definition.isPrivate = false;
        definition.readonly = (attributeWord & kReadOnlyBit) || ((attributeWord & kFactoryWriteBit) && m_authLevel < 2);
        if (parameterManager())
            parameterManager()->defineParameter(qname, definition);
    }
}

kest::Value T3Interface::typedValue(int id, double number)
{
    const int attributeWord = attributes(m_browser, id);
    const int code = attributeWord & kUnitMask;
    if (code == kBooleanCode)
        return kest::Value(number != 0);
    const kest::Unit unit = decodeUnit(attributeWord);
    if (code == 0 || unit.isEmpty())
        return kest::Value::fromDouble(number);
    return kest::Value::makeVector(number, unit);
}

bool T3Interface::toDeviceNumber(int id, const kest::Value& value, double& out)
{
    bool truth = false;
    if (value.type() == kest::Value::TypeBoolean && value.truthValue(truth)) {
        out = truth ? 1 : 0;
        return true;
    }
    if (value.isNumber()) {
        out = value.number();
        return true;
    }
    if (value.isVector()) {
        const kest::Unit unit = decodeUnit(attributes(m_browser, id));
        if (!kest::Unit::isCompatible(value.vectorUnit(), unit))
            return false;
        return value.magnitudeIn(unit, &out);
    }
    return false;
}

void T3Interface::onValueChanged(int id, double value)
{
    char nameBuffer[kNameBytes] = {};
    nameOf(m_browser, id, nameBuffer, sizeof nameBuffer);
    if (nameBuffer[0] != 0 && parameterManager())
        parameterManager()->setValue(QString::fromLatin1(nameBuffer), typedValue(id, value));
}

void T3Interface::poll(const QString& group)
{
    syncLogComms();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (group.isEmpty()) {
        setChangeHandler(m_browser, nullptr);
        if (update(m_browser) != 0)
            return;
        std::vector<int> list(count(m_browser));
        ids(m_browser, list.data(), 0, list.size());
        for (const int id : list)
            onValueChanged(id, get(m_browser, id));
        if (parameterManager())
            parameterManager()->publishAll(now);
    } else if (group == QLatin1String("?")) {
        if (parameterManager())
            parameterManager()->publishAll(now);
    } else {
        onPollTimer();
    }
}

kest::Value T3Interface::setValue(const QString& name, const kest::Value& value)
{
    syncLogComms();
    const QByteArray bytes = name.toLatin1();
    const int id = idOf(m_browser, bytes.constData());
    if (id <= 0)
        return kest::Value();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    kest::Value result = parameterManager() ? parameterManager()->value(name) : kest::Value();
    double number = 0;
    if (!toDeviceNumber(id, value, number) || number == get(m_browser, id))
        return result;
    double readBack = 0;
    const int outcome = set(m_browser, id, number, &readBack);
    const QString tag = QString::fromLatin1(m_deviceType);
    logMessage(QStringLiteral("[%1] << %2").arg(tag, QString::fromLatin1(m_lastFrame.trimmed())), 0, 3);
    if (outcome != 0) {
        result = errorValue(lastError(m_client));
        logMessage(QStringLiteral("[%1] >> %2").arg(tag, QtValue::toDisplayString(result)), 0x10, 3);
        return result;
    }
    result = typedValue(id, readBack);
    logMessage(QStringLiteral("[%1] >> %2").arg(tag, QtValue::toDisplayString(result)), 0, 3);
    if (parameterManager()) {
        parameterManager()->setValue(name, result);
        parameterManager()->publishChanged(when);
    }
    return result;
}

// ---- supervision ----

void T3Interface::onPollTimer()
{
    syncLogComms();
    setChangeHandler(m_browser, &T3Interface::changeCallback);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (update(m_browser) != 0) {
        ++m_failedUpdates;
        const qint64 silentMs = m_lastGoodUpdate.msecsTo(now);
        const qint64 lostAfterMs = std::max<qint64>(kLostMinMs, 4 * qint64(m_pollTimer.interval()));
        if (m_failedUpdates > kLostAfterFailures && silentMs > lostAfterMs)
            disconnectWith(QStringLiteral("Disconnecting; Lost device"));
        else if (m_authLevel > 0 && silentMs > kSessionLifeMs)
            disconnectWith(QStringLiteral("Disconnecting; Authenticated session expired"));
        return;
    }
    m_lastGoodUpdate = now;
    if (parameterManager())
        parameterManager()->publishChanged(m_lastGoodUpdate);
    if (m_failedUpdates == 0)
        return;
    m_failedUpdates = 0;
    if (QString::fromLatin1(queryText("serial?")) != m_serial)
        disconnectWith(QStringLiteral("Disconnecting; Detected new device"));
    else if (query(m_session) != m_authLevel)
        disconnectWith(QStringLiteral("Disconnecting; Detected device reset"));
}

void T3Interface::disconnectWith(const QString& text)
{
    logMessage(text, 0x10000010, 2);
    m_pollTimer.stop();
    emit disconnected();
}

void T3Interface::onReadyRead() { pollAnnouncements(m_client, 1000, 0); }

void T3Interface::shutdown() { m_pollTimer.stop(); }

void T3Interface::waitMs(int ms)
{
    if (m_pause)
        m_pause(ms);
    else
        QThread::msleep(ulong(ms));
}

void registerT3Creator(DeviceCreators& creators)
{
    creators.t3 = [](DeviceCreators::Values values, DeviceConnection* connection) -> DeviceInterface* {
        return new T3Interface(std::move(values), connection);
    };
}
