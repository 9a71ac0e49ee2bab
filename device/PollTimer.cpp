#include "device/PollTimer.h"

#include "device/DeviceServices.h"
#include "device/ValueTable.h"
#include "qtvalue/QtValue.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kIntervalVariable = QStringLiteral("connection.pollInterval");
constexpr char kMinimumVariable[] = "connection.pollIntervalMin";
constexpr char kMaximumVariable[] = "connection.pollIntervalMax";

// What the database says when it says nothing, and the floor of every
// minimum.
constexpr int kDefaultMinimum = 100;
constexpr int kDefaultMaximum = 100000;
constexpr int kDefaultInterval = 1000;
constexpr int kLowestMinimum = 10;

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

// A number as whole milliseconds, held to the int range (a huge number is a
// very long interval, never a wrapped-around short one); the fallback for
// anything that is no number.
int millisecondsOf(const kest::Value& value, int fallback)
{
    if (!value.isNumber())
        return fallback;
    const double rounded = std::round(value.toDouble(fallback));
    return int(std::clamp(rounded, double(INT_MIN), double(INT_MAX)));
}

QString identifierOf(const QString& text) { return QString::fromLatin1(sanitizeName(text, false)); }

} // namespace

PollTimer::PollTimer(QSharedPointer<ValueTable> values, QObject* parent)
    : QObject(parent)
    , m_timer(this)
    , m_values(std::move(values))
{
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::onExpired);
    // Queued when another thread changed the variable, at once when this
    // one did.
    if (m_values)
        connect(m_values.data(), &ValueTable::valueChanged, this, &PollTimer::onVariableChanged);
}

void PollTimer::start(const QString& deviceType, const QString& app, const QString& serial, int baud)
{
    if (m_timer.isActive())
        return;
    m_segment = DeviceServices::current().packSegment(deviceType);
    m_deviceType = deviceType;
    m_app = app;
    m_serial = serial;
    m_baud = baud;

    int minimum = kDefaultMinimum;
    lookup(kMinimumVariable, kDefaultMinimum, minimum);
    m_minimum = std::max(minimum, kLowestMinimum);
    writeVariable(kMinimumVariable, m_minimum);

    int maximum = kDefaultMaximum;
    lookup(kMaximumVariable, kDefaultMaximum, maximum);
    m_maximum = std::max(maximum, m_minimum);
    writeVariable(kMaximumVariable, m_maximum);

    bool remembered = false;
    int wanted = DeviceServices::current().preference(preferenceKey()).toInt(&remembered);
    if (!remembered) {
        const int fallback = std::max(kDefaultInterval, m_minimum);
        wanted = fallback;
        lookup("connection.pollInterval", fallback, wanted);
    }
    m_interval = clamp(wanted);
    writeVariable("connection.pollInterval", m_interval);
    // So that the key exists from the first start on.
    saveInterval(m_interval);

    m_timer.start(m_interval);
    m_lastTrigger = now();
}

void PollTimer::setBaud(int baud)
{
    if (baud == m_baud)
        return;
    m_baud = baud;

    int minimum = m_minimum;
    if (lookup(kMinimumVariable, m_minimum, minimum)) {
        m_minimum = std::max(minimum, kLowestMinimum);
        if (m_interval < m_minimum) {
            m_interval = m_minimum;
            writeVariable("connection.pollInterval", m_interval);
            saveInterval(m_interval);
        }
        writeVariable(kMinimumVariable, m_minimum);
    }
    int maximum = m_maximum;
    if (lookup(kMaximumVariable, m_maximum, maximum)) {
        m_maximum = std::max(std::min(m_maximum, maximum), m_minimum);
        writeVariable(kMaximumVariable, m_maximum);
    }
}

void PollTimer::setMaxInterval(int ms)
{
    m_maximum = std::max(ms, m_minimum);
    writeVariable(kMaximumVariable, m_maximum);
    if (m_interval > m_maximum) {
        m_interval = m_maximum;
        writeVariable("connection.pollInterval", m_interval);
    }
}

void PollTimer::stop() { m_timer.stop(); }

QString PollTimer::preferenceKey() const
{
    const QString app = identifierOf(m_app);
    if (!m_serial.isEmpty())
        return QStringLiteral("app.pollInterval.sn_%1.a_%2").arg(identifierOf(m_serial), app);
    if (m_baud <= 0)
        return QStringLiteral("app.pollInterval.d_%1.a_%2").arg(identifierOf(m_deviceType), app);
    return QStringLiteral("app.pollInterval.d_%1.a_%2.baud_%3")
        .arg(identifierOf(m_deviceType), app, QString::number(m_baud));
}

void PollTimer::saveInterval(int ms) { DeviceServices::current().setPreference(preferenceKey(), ms); }

void PollTimer::onExpired()
{
    m_lastTrigger = now();
    const int wanted = clamp(wantedFromVariable());
    if (wanted != m_timer.interval() || !m_timer.isActive()) {
        if (!m_timer.isActive())
            m_lastTrigger = now();
        m_interval = wanted;
        m_timer.start(m_interval);
        writeVariable("connection.pollInterval", m_interval);
        saveInterval(m_interval);
    }
    emit triggered();
}

void PollTimer::onVariableChanged(const QString& name)
{
    if (name != kIntervalVariable || !m_timer.isActive())
        return;
    const int period = clamp(wantedFromVariable());
    const qint64 elapsed = now() - m_lastTrigger;
    if (elapsed < period) {
        // The next poll comes one new period after the last one; interval
        // and variable catch up at that expiry. (A clock set back makes
        // elapsed negative: the wait is still at most one period.)
        m_timer.start(int(std::min<qint64>(period - elapsed, period)));
        saveInterval(period);
    } else {
        onExpired();
    }
}

int PollTimer::clamp(int wanted) const { return std::min(m_maximum, std::max(m_minimum, wanted)); }

int PollTimer::wantedFromVariable() const
{
    return m_values ? millisecondsOf(m_values->value(kIntervalVariable), m_interval) : m_interval;
}

void PollTimer::writeVariable(const char* name, int ms)
{
    if (m_values)
        m_values->setValue(QString::fromLatin1(name), kest::Value(int32_t(ms)));
}

bool PollTimer::lookup(const char* name, int fallback, int& out) const
{
    const TagDB::Tags tags = {
        {"dev", m_deviceType.toStdString()},
        {"app", m_app.toStdString()},
        {"baud", m_baud > 0 ? std::to_string(m_baud) : std::string("0")},
    };
    kest::Value entry;
    if (!lookupDeviceEntry(m_segment, QString::fromLatin1(name), tags, entry))
        return false;
    out = millisecondsOf(entry, fallback);
    return true;
}
