// Tessel3 access control and the factory commands. Some command codes are
// guarded: their frame carries the factory code or the user's five-digit
// password in the unit field instead of the unit id. The codes and the lists
// of guarded commands come from the device database of the device type's
// pack; none is built in. A frame that carries either secret is masked in
// every log and in the echo handed back; only the wire sees it.

#include "device/families/PollDispatch.h"
#include "device/families/Tessel3Interface.h"

#include "core/text/Base64.h"
#include "core/value/Status.h"
#include "device/DeviceConnection.h"
#include "device/DeviceServices.h"
#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>

namespace {

constexpr int kCodeLength = 5;

// The microwave synthesizer: its tuning word per hertz, and the frequency
// that the offset of a sweep is counted from.
constexpr double kWordsPerHz = 6254999.48246;
constexpr double kSweepCentreHz = 12631771.872;
constexpr double kMaxSweepOffsetHz = 500000;
// The largest tuning word a double converts to without overflowing.
constexpr double kMaxWord = 1.8e19;
// Before the first point the synthesizer settles: queries that take this
// long mean it has not, and settling may take this long in all.
constexpr qint64 kSlowQueryMs = 300;
constexpr qint64 kSettleLimitMs = 10000;
// The synthesizer's time to move to the next word.
constexpr unsigned long kStepMs = 65;

constexpr int kLastTest = 3;

kest::Value notAuthorized() { return kest::Value::makeError(kest::StatusUnauthorized, "Not authorized"); }

QByteArray decodeCode(const QByteArray& text)
{
    QByteArray decoded(text.size(), '\0');
    const int length = kest::decodeBase64(text.constData(), int(text.size()),
                                          reinterpret_cast<uint8_t*>(decoded.data()), int(decoded.size()));
    return length < 0 ? QByteArray() : decoded.left(length);
}

bool isDecimal(const QByteArray& text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.isEmpty();
}

QByteArray tuningWord(quint64 word) { return QByteArray::number(word, 16).toUpper().rightJustified(12, '0'); }

// A reply that reads as a number: the signal of the synthesizer's step.
bool isSignal(const kest::Value& reply)
{
    if (!reply.isString())
        return false;
    bool ok = false;
    QtValue::toByteArray(reply).trimmed().toDouble(&ok);
    return ok;
}

} // namespace

kest::Value Tessel3Interface::deviceEntry(const char* name) const
{
    kest::Value entry;
    const TagDB::Tags tags{{"dev", m_deviceType.toStdString()}};
    if (!lookupDeviceEntry(m_tagSegment, QString::fromLatin1(name), tags, entry))
        return kest::Value();
    return entry;
}

QList<QByteArray> Tessel3Interface::deviceCodeList(const char* name) const
{
    QList<QByteArray> codes;
    const kest::Value entry = deviceEntry(name);
    if (!entry.isList())
        return codes;
    for (int i = 1; i <= entry.size(); ++i) {
        const kest::Value item = entry.at(i);
        codes.append(item.isString() ? QtValue::toByteArray(item) : QtValue::toDisplayString(item).toUtf8());
    }
    return codes;
}

QByteArray Tessel3Interface::storedFactoryCode() const
{
    const kest::Value entry = deviceEntry("tessel3.factory");
    return entry.isString() ? decodeCode(QtValue::toByteArray(entry)) : QByteArray();
}

void Tessel3Interface::setUpAccessControl(kest::Value& record)
{
    m_factoryCode = m_hasFactoryCode ? storedFactoryCode() : m_unitId;
    const kest::Value wanted = values() ? values()->value(QStringLiteral("connection.useFactoryMode")) : kest::Value();
    bool factory = false;
    m_factoryMode = wanted.truthValue(factory) && factory && m_factoryCode.size() == kCodeLength;
    if (m_factoryMode) {
        m_factoryCommands = deviceCodeList("tessel3.fcmd");
        registerMetaCommand("setSN", &Tessel3Interface::setSerialNumber);
        registerMetaCommand("startTest", &Tessel3Interface::startTest);
        registerMetaCommand("stopTest", &Tessel3Interface::stopTest);
        registerMetaCommand("sweepuwf", &Tessel3Interface::sweepMicrowave);
    } else {
        // Outside factory mode the unit id stands in for the code.
        m_factoryCode = m_unitId;
    }
    record.set(kest::Value::fromStatic("authMode"), kest::Value::fromStatic(m_factoryMode ? "Factory" : "Customer"),
               false);
}

void Tessel3Interface::setUpPasswordCommands()
{
    m_passwordCommands = deviceCodeList("tessel3.pcmd");
    // In factory mode the factory code opens these as well.
    if (m_factoryMode)
        m_factoryCommands.append(m_passwordCommands);
}

Tessel3Interface::UnitField Tessel3Interface::unitFieldOf(const QByteArray& unit) const
{
    if (m_factoryMode && m_hasFactoryCode && unit == m_factoryCode)
        return UnitField::Secret;
    if (m_hasSecurity && values()) {
        const QByteArray password = QtValue::toByteArray(values()->value(QStringLiteral("connection.password")));
        if (password.size() == kCodeLength && unit == password)
            return UnitField::Secret;
    }
    return UnitField::Plain;
}

kest::Value Tessel3Interface::guardUnit(const QByteArray& code, QByteArray& unit, UnitField& unitField)
{
    // A unit typed explicitly is never replaced.
    if (unit != AnyUnit) {
        unitField = unitFieldOf(unit);
        return kest::Value();
    }
    if (m_factoryMode) {
        if (m_factoryCommands.contains(code)) {
            unit = m_factoryCode;
            unitField = UnitField::Secret;
        }
        return kest::Value();
    }
    if (!m_hasSecurity || !m_passwordCommands.contains(code))
        return kest::Value();
    const kest::Value enabled =
        parameterManager() != nullptr ? parameterManager()->value(QStringLiteral("SecurityEnabled")) : kest::Value();
    if (enabled.word() != kest::Value::kTrueWord)
        return kest::Value();
    const QByteArray password =
        values() ? QtValue::toByteArray(values()->value(QStringLiteral("connection.password"))) : QByteArray();
    if (password.size() != kCodeLength || !isDecimal(password) || password.toInt() == 0)
        return kest::Value::makeError(kest::StatusUnauthorized, "User password required");
    unit = password;
    unitField = UnitField::Secret;
    return kest::Value();
}

kest::Value Tessel3Interface::unlock(const QList<QVariant>&)
{
    // Unlocking is the factory's business: a customer session may not send
    // the factory code at all.
    if (!m_factoryMode)
        return notAuthorized();
    const kest::Value entry = deviceEntry("tessel3.factory");
    if (!entry.isString() || QtValue::toByteArray(entry).isEmpty())
        return notAuthorized();
    const QByteArray code = decodeCode(QtValue::toByteArray(entry));
    return transact(buildFrame("C09", code.size() == kCodeLength ? code : AnyUnit, QByteArray()), false,
                    UnitField::Secret);
}

kest::Value Tessel3Interface::setSerialNumber(const QList<QVariant>& arguments)
{
    if (arguments.size() != 1)
        return invalidArgument("Invalid args");
    QByteArray digits = arguments.at(0).toString().toUtf8();
    const qsizetype dot = digits.indexOf('.');
    if (dot > 0)
        digits.truncate(dot);
    if (!isDecimal(digits) || digits.size() > 10)
        return invalidArgument("Invalid serial number");
    digits = digits.rightJustified(10, '0');

    // The unit id holds the last five digits, the stored text the first
    // five; both must take.
    const kest::Value id = setUnitId("UnitId", kest::Value(int32_t(digits.right(5).toInt())), kest::Value());
    if (id.isNull())
        return kest::Value::makeError(kest::StatusRuntimeError, "Failed to set serial number");
    const kest::Value text = setEudicsMessage("EudicsMessage", QtValue::fromByteArray(digits.left(5)), kest::Value());
    if (text.isNull())
        return kest::Value::makeError(kest::StatusRuntimeError, "Failed to set serial number");
    m_serialText = digits;
    if (ParameterManager* parameters = parameterManager())
        parameters->setDeviceInfoValue(QStringLiteral("serial"), QtValue::fromByteArray(digits));
    return kest::Value(true);
}

kest::Value Tessel3Interface::startTest(const QList<QVariant>& arguments)
{
    if (arguments.size() < 2)
        return invalidArgument("Invalid args");
    qint64 test = 0;
    if (!wholeNumber(arguments.at(0), test) || test < 1 || test > kLastTest)
        return invalidArgument("Unsupported test");
    qint64 argument = 0;
    if (!wholeNumber(arguments.at(1), argument))
        return invalidArgument("Invalid args");
    // One test at a time: another one running is stopped first.
    if (m_runningTest > 0 && m_runningTest != test) {
        const kest::Value stopped = stopTest({m_runningTest});
        if (stopped.word() != kest::Value::kTrueWord)
            return stopped;
    }
    const int before = m_runningTest;
    m_runningTest = int(test);
    const kest::Value reply = send("A0" + QByteArray::number(test), QByteArray::number(argument));
    if (!reply.isString()) {
        m_runningTest = before;
        return reply;
    }
    const QByteArray said = QtValue::toByteArray(reply).trimmed();
    if (!said.isEmpty())
        logMessage(QString::fromUtf8(said), 0, kDeviceLineVerbosity);
    return kest::Value(true);
}

kest::Value Tessel3Interface::stopTest(const QList<QVariant>& arguments)
{
    if (arguments.size() > 1)
        return invalidArgument("Invalid args");
    qint64 test = 0;
    if (!arguments.isEmpty() && (!wholeNumber(arguments.at(0), test) || test < 0 || test > kLastTest))
        return invalidArgument("Unsupported test");
    if (test == 0)
        test = m_runningTest > 0 ? m_runningTest : kLastTest;
    const kest::Value reply = send("A0" + QByteArray::number(test), "0");
    if (!reply.isString())
        return reply;
    const QByteArray said = QtValue::toByteArray(reply).trimmed();
    if (!said.isEmpty())
        logMessage(QString::fromUtf8(said), 0, kDeviceLineVerbosity);
    m_runningTest = 0;
    return kest::Value(true);
}

bool Tessel3Interface::syncClock()
{
    if (m_clockSet)
        return false;
    const double mjd = double(now().toSecsSinceEpoch()) / 86400.0 + 40587;
    m_clockSet = setMjd("MJD", kest::Value::fromDouble(mjd), kest::Value()).isNumber();
    return m_clockSet;
}

kest::Value Tessel3Interface::sweepMicrowave(const QList<QVariant>& arguments)
{
    if (arguments.size() < 2)
        return invalidArgument("Invalid args");
    // Whole numbers: a width below 0 or no step would leave nothing to
    // step through (and the step would divide by zero).
    qint64 width = 0;
    qint64 steps = 0;
    if (!wholeNumber(arguments.at(0), width) || width < 0 || !wholeNumber(arguments.at(1), steps) || steps < 1 ||
        steps > std::numeric_limits<int>::max() - 1)
        return invalidArgument("Invalid args");
    double offset = -double(width) / 2;
    if (arguments.size() > 2) {
        const kest::Value given = QtValue::fromVariant(arguments.at(2));
        if (!given.isNumber() || !std::isfinite(given.number()))
            return invalidArgument("Invalid args");
        offset = given.number();
    }
    if (double(width) * kWordsPerHz >= kMaxWord)
        return invalidArgument("Invalid args");
    return runSweep(double(width), int(steps), std::clamp(offset, -kMaxSweepOffsetHz, kMaxSweepOffsetHz));
}

kest::Value Tessel3Interface::runSweep(double widthHz, int steps, double offsetHz)
{
    quint64 word = quint64(std::llround((offsetHz + kSweepCentreHz) * kWordsPerHz));
    const quint64 step = quint64(std::round(widthHz * kWordsPerHz)) / quint64(steps);
    const QByteArray unit = m_factoryCode.size() == kCodeLength ? m_factoryCode : AnyUnit;
    const auto query = [&](const QByteArray& data) {
        return transact(buildFrame("A04", unit, data), false, UnitField::Secret);
    };
    const auto switchOff = [&] { query("off"); };

    kest::Value reply = query(tuningWord(word));
    if (reply.errorCode() == kest::StatusTimedOut)
        reply = query("?");
    if (!isSignal(reply)) {
        switchOff();
        return kest::Value::makeError(kest::StatusUnknownError, "Unrecognized device response");
    }
    const auto number = [](double x) { return QByteArray::number(x, 'g', 6); };
    emit announcement("UF,Signal,Index,nPoints=" + QByteArray::number(steps + 1) + ",WidthHz=" + number(widthHz) +
                      ",OffsetHz=" + number(offsetHz));

    kest::Value result(true);
    qint64 settlingMs = 0;
    QElapsedTimer watch;
    for (int point = -1; point <= steps;) {
        const kest::Value abort = values() ? values()->value(QStringLiteral("spectrum.abort")) : kest::Value();
        if (abort.word() == kest::Value::kTrueWord) {
            result = kest::Value::makeError(kest::StatusAborted, "Sweep aborted");
            break;
        }
        watch.restart();
        reply = query("?");
        if (reply.isError() && reply.errorCode() != kest::StatusTimedOut) {
            result = reply;
            break;
        }
        if (point < 0) {
            // Settling: nothing is measured until a query comes back quickly.
            const qint64 took = watch.elapsed();
            settlingMs += took;
            if (settlingMs > kSettleLimitMs) {
                result = kest::Value::makeError(kest::StatusTimedOut, "Timed out");
                break;
            }
            if (took < kSlowQueryMs)
                point = 0;
            continue;
        }
        if (isSignal(reply))
            emit announcement("UF," + QtValue::toByteArray(reply) + ',' + QByteArray::number(point));
        if (point == steps) {
            emit announcement("UF");
            break;
        }
        word += step;
        writeOnly(buildFrame("A04", unit, tuningWord(word)), UnitField::Secret);
        QThread::msleep(kStepMs);
        ++point;
    }
    switchOff();
    return result;
}
