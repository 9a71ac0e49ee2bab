/*
 * Holds one capture or loaded recording of a device's values: parameters keyed by id and by name,
 * each optionally feeding a time series. createFromPort builds a live capture from a port's
 * parameter definitions and hears the port through queued signals. Each onPollResult updates
 * parameters by name and moves a sample mark on a grid of half the poll interval, emitting
 * sampleIntervalElapsed so that capturing parameters sample into their series. stopCapture cuts
 * the port off and makes every parameter read-only, after which setSeriesHistoricX can replay
 * series values at a chosen x.
 */
#include "session/Telemetry.h"

#include "device/DevicePort.h"
#include "platform/PathCompare.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Used when connection.pollInterval is missing or not numeric.
constexpr int kDefaultPollIntervalMs = 1000;
// Half of it is the grid step, which must be at least 1 ms.
constexpr int kMinPollIntervalMs = 2;
// addLinkedParameter tries at most this many numbered names before giving up.
constexpr int kMaxNameSuffix = 1000;

kest::Value blankDeviceInfo()
{
    kest::Value info = kest::Value::makeMap();
    // Every listed key starts as an empty string.
    for (const char* key : {"type", "name", "hwRev", "serial", "swRev", "app", "platform", "part", "authMode"})
        info.set(kest::Value::fromStatic(key), kest::Value::fromStatic(""), false);
    info.set(kest::Value::fromStatic("hasTimeSeries"), kest::Value(true), false);
    return info;
}

template <class T>
T* ownedByProgram(T* object)
{
    // A QML engine that receives the object then never deletes it; ownership stays with the Qt
    // parent or the holder.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

// Non-vector values carry no unit.
kest::Unit unitOf(const kest::Value& value) { return value.isVector() ? value.vectorUnit() : kest::Unit(); }

} // namespace

// Only value types 1, 3, 4 and 6 get a format; for 3 and 4 the display unit's text follows it, and
// any other type gets an empty format.
QString defaultDisplayFormat(int valueType, const kest::Unit& display)
{
    switch (valueType) {
    case 1:
        return QStringLiteral("%b");
    case 3:
    case 4:
        return QStringLiteral("%g.7") + unitText(display);
    case 6:
        return QStringLiteral("%s");
    default:
        return {};
    }
}

// Start time, sample mark and last update all begin at the moment of construction.
Telemetry::Telemetry()
    : m_deviceInfo(blankDeviceInfo())
    , m_startTime(QDateTime::currentDateTimeUtc())
    , m_sampleMark(m_startTime)
    , m_lastUpdate(m_startTime)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Copies only the description: no parameters, series, path or port, and no parent. The sample
// marks restart at the copied start time.
Telemetry::Telemetry(const Telemetry& other)
    : QObject(nullptr)
    , m_address(other.m_address)
    , m_deviceInfo(other.m_deviceInfo.clone())
    , m_organization(other.m_organization)
    , m_startTime(other.m_startTime)
    , m_notes(other.m_notes)
    , m_sampleMark(other.m_startTime)
    , m_lastUpdate(other.m_startTime)
{
    // The copy holds no series, so hasTimeSeries is cleared when the info is a map.
    if (m_deviceInfo.isMap())
        m_deviceInfo.set(kest::Value::fromStatic("hasTimeSeries"), kest::Value(false), false);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

Telemetry::~Telemetry()
{
    if (m_capturing)
        qWarning("Telemetry destructed during capture");
}

// Returns null, making nothing, for a null port or device info that is not a map; the result has
// no parent.
Telemetry* Telemetry::createFromPort(QSharedPointer<ValueTable> vars, DevicePort* port)
{
    if (port == nullptr)
        return nullptr;
    const kest::Value info = port->deviceInfo();
    const ParameterDefinitionList definitions = port->parameters();
    if (!info.isMap())
        return nullptr;

    auto* telemetry = new Telemetry();
    telemetry->m_vars = std::move(vars);
    telemetry->m_port = port;
    telemetry->m_address = port->address();
    telemetry->m_deviceInfo = info;
    telemetry->m_organization = QCoreApplication::organizationName();
    // Set before any parameter is added, so each one is connected to sampleIntervalElapsed.
    telemetry->m_capturing = true;
    // Queued, so these slots run in this object's thread whichever thread emits them.
    connect(port, &DevicePort::deviceInfoChanged, telemetry, &Telemetry::onDeviceInfoChanged, Qt::QueuedConnection);
    connect(port, &DevicePort::valuesUpdated, telemetry, &Telemetry::onPollResult, Qt::QueuedConnection);
    connect(port, &DevicePort::disconnected, telemetry, &Telemetry::stopCapture, Qt::QueuedConnection);

    for (const ParameterDefinition& definition : definitions) {
        const kest::Unit native = unitOf(definition.archetype);
        const kest::Unit display = unitOf(definition.displayUnits);
        // Values are scaled from the native to the display unit; with no native unit the scale is
        // 1.
        const double scale = native.isEmpty() ? 1.0 : unitScale(native, display);
        const QString format =
            definition.format.isEmpty() ? defaultDisplayFormat(definition.valueType, display) : definition.format;
        const int id = telemetry->addParameter(0, definition.name, definition.valueType, definition.readonly, scale,
                                               display, format);
        // Only definitions marked as time series get a series, empty at first.
        if (id != 0 && definition.timeSeries)
            telemetry->addSeries(id, 0, native, {});
    }

    // The first values at once rather than at the first tick of the timer.
    QMetaObject::invokeMethod(
        port, [port] { port->poll(QStringLiteral("?")); }, Qt::QueuedConnection);
    return telemetry;
}

// Unlike the copy constructor, this copies parameters, series, path, counters and sample state.
// Parameters are made read-only, and no port or signal connection is carried over. Series are
// entered directly, so no seriesAdded is emitted.
Telemetry* Telemetry::clone() const
{
    auto* copy = new Telemetry();
    copy->m_address = m_address;
    copy->m_organization = m_organization;
    copy->m_startTime = m_startTime;
    copy->m_path = m_path;
    copy->m_notes = m_notes;
    copy->m_sampleCount = m_sampleCount;
    copy->m_sampleMark = m_sampleMark;
    copy->m_lastUpdate = m_lastUpdate;
    copy->m_nextSeriesId = m_nextSeriesId;
    copy->m_nextParameterId = m_nextParameterId;
    copy->m_deviceInfo = m_deviceInfo.clone();
    for (const TelemetryParameter* parameter : m_parameters) {
        auto* p = ownedByProgram(new TelemetryParameter(*parameter));
        p->setParent(copy);
        p->setReadonly();
        copy->m_parameters.insert(p->id(), p);
        copy->m_parametersByName.insert(p->name(), p);
    }
    for (const TelemetrySeries* series : m_series) {
        auto* s = ownedByProgram(new TelemetrySeries(*series));
        s->setParent(copy);
        copy->enterSeries(s);
    }
    return copy;
}

void Telemetry::setPath(const QString& path)
{
    // Compared after cleaning and with the platform's path rule, so "a/./b" and "a/b" count as the
    // same and emit nothing.
    if (platform::samePath(QDir::cleanPath(path), QDir::cleanPath(m_path)))
        return;
    m_path = path;
    emit pathChanged();
}

void Telemetry::setNotes(const QString& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

void Telemetry::setStartTime(const QDateTime& time)
{
    if (time == m_startTime)
        return;
    m_startTime = time;
    emit startTimeChanged();
}

double Telemetry::captureLength() const
{
    // Whole seconds, truncated and never negative; a mark 2500 ms after the start gives 2.
    return double(std::max<qint64>(0, m_startTime.msecsTo(m_sampleMark) / 1000));
}

int Telemetry::addParameter(int parameterId, const QByteArray& name, int valueType, bool readonly, double scale,
                            const kest::Unit& units, const QString& displayFormat)
{
    // An explicit id that is already taken yields 0; an id of 0 takes the next counter value.
    if (parameterId != 0 && m_parameters.contains(parameterId))
        return 0;
    const int id = parameterId != 0 ? parameterId : m_nextParameterId;
    // The counter always moves past the largest id used: with next 3 and an explicit 10, the next
    // free id becomes 11.
    m_nextParameterId = std::max(id, m_nextParameterId) + 1;
    auto* parameter =
        ownedByProgram(new TelemetryParameter(this, id, name, valueType, readonly, scale, units, displayFormat));
    m_parameters.insert(id, parameter);
    // A repeated name replaces the by-name entry while both stay in the id map.
    m_parametersByName.insert(name, parameter);
    // Only parameters added while capturing sample on each grid step.
    if (m_capturing)
        connect(this, &Telemetry::sampleIntervalElapsed, parameter, &TelemetryParameter::sample);
    emit parameterAdded(id);
    return id;
}

// Registers without checks or signals; the series counter is moved past the series' id.
void Telemetry::enterSeries(TelemetrySeries* series)
{
    m_nextSeriesId = std::max(series->id(), m_nextSeriesId) + 1;
    m_series.insert(series->id(), series);
    m_seriesByName.insert(series->name(), series);
}

// Adopts the series as its child; a null series or one whose id is taken yields 0 and is not
// adopted.
int Telemetry::insertSeries(TelemetrySeries* series)
{
    if (series == nullptr)
        return 0;
    const int id = series->id() != 0 ? series->id() : m_nextSeriesId;
    if (m_series.contains(id))
        return 0;
    series->setId(id);
    series->setParent(this);
    enterSeries(series);
    // A series with a start date after the epoch marks the device info as having time series.
    if (series->startDate().toMSecsSinceEpoch() > 0)
        m_deviceInfo.set(kest::Value::fromStatic("hasTimeSeries"), kest::Value(true), false);
    emit seriesAdded(id);
    return id;
}

int Telemetry::addSeries(int parameterId, int seriesId, const kest::Unit& units, const QList<QPointF>& points)
{
    TelemetryParameter* parameter = findParameter(parameterId);
    // Each parameter has at most one series; an unknown parameter or one that already has a series
    // yields 0.
    if (parameter == nullptr || parameter->seriesId() != 0)
        return 0;
    const int id = seriesId != 0 ? seriesId : m_nextSeriesId;
    if (m_series.contains(id))
        return 0;
    auto* series = ownedByProgram(new TelemetrySeries(this, id, QString::fromUtf8(parameter->name()), units, points));
    series->setValueType(parameter->valueType());
    series->setDisplayUnits(parameter->units(), false);
    series->setDisplayFormat(parameter->displayFormat());
    series->setAxisTitleX(QStringLiteral("[s]"));
    series->setStartDate(m_startTime);
    // The id was checked free above, so the result is not needed.
    insertSeries(series);
    // Connected whether or not capturing; samples reach it only while sampleIntervalElapsed drives
    // the parameter.
    connect(parameter, &TelemetryParameter::sampled, series, &TelemetrySeries::appendSample);
    parameter->setSeriesId(id);
    return id;
}

bool Telemetry::addLinkedParameter(TelemetryParameter* source, const QByteArray& name)
{
    if (source == nullptr)
        return false;
    static const QRegularExpression kNamePattern(QStringLiteral("\\A[a-zA-Z][0-9a-zA-Z_]*\\z"));
    // A given name must start with a letter, followed by letters, digits or underscores; an empty
    // name takes the source's name unchecked.
    if (!name.isEmpty() && !kNamePattern.match(QString::fromUtf8(name)).hasMatch())
        return false;
    const QByteArray base = name.isEmpty() ? source->name() : name;
    QByteArray unique = base;
    // Avoids names of both parameters and series: with "speed" taken, "speed_1", then "speed_2",
    // and so on up to the cap.
    for (int suffix = 1; m_parametersByName.contains(unique) || m_seriesByName.contains(QString::fromUtf8(unique));
         ++suffix) {
        if (suffix > kMaxNameSuffix)
            return false;
        unique = base + '_' + QByteArray::number(suffix);
    }

    const int id =
        addParameter(0, unique, source->valueType(), true, source->scale(), source->units(), source->displayFormat());
    if (id == 0)
        return false;
    TelemetryParameter* parameter = findParameter(id);
    connect(source, &TelemetryParameter::valueUpdated, parameter, &TelemetryParameter::updateFrom);

    const Telemetry* sourceTelemetry = source->telemetry();
    const TelemetrySeries* sourceSeries = sourceTelemetry != nullptr && source->isTimeSeries()
                                              ? sourceTelemetry->findSeries(source->seriesId())
                                              : nullptr;
    if (sourceSeries != nullptr) {
        // Seconds from this start to the source series' start. Example: this starts at 10:00:00,
        // the source at 10:00:04, so offset is 4. An own span of 0 to 60 then maps to -4 to 56 in
        // the source's x before clipping.
        const double offset = double(m_startTime.msecsTo(sourceSeries->startDate())) / 1000.0;
        double low = 0.0;
        double high = 0.0;
        // The span covers every series of this telemetry and always includes 0.
        for (const TelemetryParameter* p : m_parameters) {
            if (const TelemetrySeries* s = findSeries(p->seriesId())) {
                low = std::min(low, s->minX());
                high = std::max(high, s->maxX());
            }
        }
        double from = std::max(low - offset, sourceSeries->minX());
        double to = std::min(high - offset, sourceSeries->maxX());
        // With no overlap the window shrinks to a single point at the end nearer this telemetry's
        // start.
        if (from > to) {
            if (m_startTime <= sourceSeries->startDate())
                to = from;
            else
                from = to;
        }
        TelemetrySeries* series =
            ownedByProgram(sourceSeries->copyRange(m_nextSeriesId, QString::fromUtf8(unique), from, to, offset));
        series->setParent(this);
        series->setStartDate(m_startTime);
        enterSeries(series);
        // A loaded, non-capturing telemetry keeps the copied points but gets no live samples.
        if (m_capturing)
            connect(parameter, &TelemetryParameter::sampled, series, &TelemetrySeries::appendSample);
        parameter->setSeriesId(series->id());
        emit seriesAdded(series->id());
    }
    return true;
}

int Telemetry::pollInterval()
{
    // A missing variable table or key gives an invalid value, which falls to the default below.
    const kest::Value value = m_vars ? m_vars->value(QStringLiteral("connection.pollInterval")) : kest::Value();
    if (value.isNumber() || value.isVector() || value.type() == kest::Value::TypeBoolean) {
        const int interval = value.toInt(kDefaultPollIntervalMs);
        // A non-positive number keeps the previous interval; a positive one is raised to at least
        // 2, so 1 becomes 2. Any non-numeric value resets it to 1000.
        if (interval > 0)
            m_lastPollInterval = std::max(interval, kMinPollIntervalMs);
    } else {
        m_lastPollInterval = kDefaultPollIntervalMs;
    }
    return m_lastPollInterval;
}

void Telemetry::onPollResult(const QDateTime& timestamp, const QStringList& names, const QList<QtValue>& values)
{
    if (!m_capturing)
        return;
    // The first poll moves the start time and mark to its own time, so x = 0 is the first sample.
    if (m_sampleCount == 0) {
        m_sampleMark = timestamp;
        setStartTime(timestamp);
    }
    ++m_sampleCount;
    // Names and values pair up by position; extra entries and unknown names are skipped.
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) {
        if (TelemetryParameter* parameter = m_parametersByName.value(names.at(i).toUtf8()))
            parameter->update(values.at(i).value());
    }

    const double half = pollInterval() * 0.5;
    const qint64 elapsed = m_sampleMark.msecsTo(timestamp);
    // Rounds the elapsed time to the nearest half-interval step. Example: interval 1000, so half
    // is 500. 740 ms gives (740 + 250) / 500 = 1.98, so one step and the mark advances 500 ms; 200
    // ms gives 0 steps and no sample.
    const qint64 n = qint64((double(elapsed) + half * 0.5) / half);
    // The very first poll samples at 0 s, and later polls sample only when at least one step has
    // passed.
    if (timestamp == m_startTime || n > 0) {
        m_sampleMark = m_sampleMark.addMSecs(std::max<qint64>(n, 0) * qint64(half));
        emit captureLengthChanged();
        const double seconds = double(m_startTime.msecsTo(m_sampleMark)) / 1000.0;
        emit sampleIntervalElapsed(seconds);
        emit samplesTaken(seconds);
    }
    // Updated on every poll, even one that falls between grid steps.
    m_lastUpdate = timestamp;
    emit lastUpdateChanged();
}

void Telemetry::onDeviceInfoChanged(const QtValue& info)
{
    // Info that is not a map is ignored.
    if (!info.value().isMap())
        return;
    m_deviceInfo = info.value().clone();
    emit deviceInfoChanged(QtValue(m_deviceInfo.clone()));
}

void Telemetry::stopCapture()
{
    // Calling it again does nothing; capturingChanged fires only once.
    if (!m_capturing)
        return;
    if (m_port) {
        // Later values and disconnect notices from the port no longer reach this object.
        disconnect(m_port, &DevicePort::valuesUpdated, this, &Telemetry::onPollResult);
        disconnect(m_port, &DevicePort::disconnected, this, &Telemetry::stopCapture);
    }
    for (TelemetryParameter* parameter : std::as_const(m_parameters))
        parameter->setReadonly();
    m_port = nullptr;
    m_capturing = false;
    // capturingChanged comes before captureStopped; the session log writes its stop note on the
    // first.
    emit capturingChanged();
    emit captureStopped();
}

void Telemetry::setSeriesHistoricX(double x)
{
    // Only a stopped or loaded recording replays; during capture the live values stand.
    if (m_capturing)
        return;
    for (TelemetryParameter* parameter : std::as_const(m_parameters)) {
        // Each parameter with a series shows that series' value at x.
        if (const TelemetrySeries* series = findSeries(parameter->seriesId()))
            parameter->setHistoricValue(series->valueAt(x));
    }
}
