#include "session/TelemetrySeries.h"

#include "core/text/Format.h"
#include "session/Telemetry.h"
#include "session/TelemetryParameter.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>

QString unitText(const kest::Unit& unit)
{
    if (unit.isEmpty())
        return {};
    char text[kest::Unit::kMaxText + 1];
    const int length = unit.format(text);
    return QString::fromUtf8(text, length);
}

double unitScale(const kest::Unit& from, const kest::Unit& to)
{
    if (from.isEmpty() || !kest::Unit::isCompatible(from, to))
        return 1.0;
    return kest::Value::makeVector(1.0, from).toDoubleIn(to, 1.0);
}

namespace {

const char kDefaultExportFormat[] = "%g.15";

} // namespace

TelemetrySeries::TelemetrySeries(QObject* parent, int id, const QString& name, const kest::Unit& units,
                                 const QList<QPointF>& points)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
    , m_startDate(QDateTime::currentDateTimeUtc())
    , m_valueType(units.isEmpty() ? 3 : 4)
    , m_nativeUnits(units)
    , m_displayUnits(units)
    , m_exportFormat(kest::Value::fromStatic(kDefaultExportFormat))
    , m_points(points)
{
    const QSignalBlocker quiet(this);
    updateAxisTitleY();
}

TelemetrySeries::TelemetrySeries(const TelemetrySeries& other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_name(other.m_name)
    , m_startDate(other.m_startDate)
    , m_valueType(other.m_valueType)
    , m_nativeUnits(other.m_nativeUnits)
    , m_displayUnits(other.m_displayUnits)
    , m_scale(other.m_scale)
    , m_displayFormat(other.m_displayFormat)
    , m_exportFormat(other.m_exportFormat)
    , m_points(other.m_points)
    , m_axisTitleX(other.m_axisTitleX)
    , m_axisTitleY(other.m_axisTitleY)
{}

void TelemetrySeries::setId(int id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit idChanged();
}

void TelemetrySeries::setValueType(int valueType)
{
    if (valueType != 1 && valueType != 3 && valueType != 4)
        return;
    m_valueType = valueType;
    updateAxisTitleY();
}

void TelemetrySeries::updateAxisTitleY()
{
    if (!m_axisTitleY.isEmpty())
        return;
    if (!m_displayUnits.isEmpty())
        setAxisTitleY(unitText(m_displayUnits));
    else if (!m_nativeUnits.isEmpty())
        setAxisTitleY(unitText(m_nativeUnits));
    else if (m_valueType == 1)
        setAxisTitleY(QStringLiteral("On/Off"));
}

QString TelemetrySeries::units() const { return unitText(m_displayUnits); }

QString TelemetrySeries::nativeUnits() const { return unitText(m_nativeUnits); }

void TelemetrySeries::setDisplayUnits(const kest::Unit& units, bool notify)
{
    if (units == m_displayUnits || !kest::Unit::isCompatible(units, m_displayUnits))
        return;
    m_displayUnits = units;
    m_scale = kest::Value::makeVector(1.0, m_nativeUnits).toDoubleIn(units, 1.0);
    setAxisTitleY(unitText(units));
    if (notify)
        emit unitsChanged();
}

void TelemetrySeries::setAxisTitleX(const QString& title)
{
    if (title == m_axisTitleX)
        return;
    m_axisTitleX = title;
    emit axisTitleXChanged();
}

void TelemetrySeries::setAxisTitleY(const QString& title)
{
    if (title == m_axisTitleY)
        return;
    m_axisTitleY = title;
    emit axisTitleYChanged();
}

void TelemetrySeries::setStartDate(const QDateTime& date)
{
    if (date == m_startDate)
        return;
    m_startDate = date;
    emit startDateChanged();
}

void TelemetrySeries::setDisplayFormat(const QString& format)
{
    if (format == m_displayFormat)
        return;
    m_displayFormat = format;
    QString exported = format;
    const qsizetype open = format.indexOf(QLatin1Char('['));
    const qsizetype close = format.indexOf(QLatin1Char(']'));
    if (open >= 0 && open < close)
        exported = format.left(open) + format.mid(close + 1);
    const auto has = [&format](const char* directive) {
        return format.contains(QLatin1String(directive), Qt::CaseInsensitive);
    };
    if (exported.isEmpty() || has("%f") || has("%e") || has("%g"))
        m_exportFormat = kest::Value::fromStatic(kDefaultExportFormat);
    else if (has("%b"))
        m_exportFormat = kest::Value::fromStatic("%i");
    else
        m_exportFormat = QtValue::fromString(exported);
    emit displayFormatChanged();
}

double TelemetrySeries::minX() const { return m_points.isEmpty() ? 0.0 : m_points.first().x(); }

double TelemetrySeries::maxX() const { return m_points.isEmpty() ? 0.0 : m_points.last().x(); }

Telemetry* TelemetrySeries::telemetry() const { return qobject_cast<Telemetry*>(parent()); }

TelemetryParameter* TelemetrySeries::parameter() const
{
    const Telemetry* owner = telemetry();
    if (owner == nullptr || m_startDate.toMSecsSinceEpoch() <= 0)
        return nullptr;
    TelemetryParameter* found = owner->findParameterByName(m_name.toUtf8());
    return found != nullptr && found->seriesId() == m_id ? found : nullptr;
}

int TelemetrySeries::lowerBound(double x, int lo, int hi) const
{
    Q_ASSERT(hi < lo || (lo >= 0 && hi < m_points.size()));
    // Release builds keep a bad range inside the points rather than read
    // past them.
    lo = std::max(lo, 0);
    hi = std::min(hi, int(m_points.size()) - 1);
    if (hi < lo)
        return 0;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (x > m_points.at(mid).x())
            lo = mid + 1;
        else
            hi = mid;
    }
    return x > m_points.at(hi).x() ? hi + 1 : hi;
}

kest::Value TelemetrySeries::valueAt(double x) const
{
    double y = 0.0;
    if (!m_points.isEmpty()) {
        const int count = int(m_points.size());
        const int i = lowerBound(x, 0, count - 1);
        y = i < count && m_points.at(i).x() == x ? m_points.at(i).y() : m_points.at(std::max(i - 1, 0)).y();
    }
    if (m_valueType == 1)
        return kest::Value(y != 0.0);
    if (m_valueType == 4)
        return kest::Value::makeVector(y, m_nativeUnits);
    return kest::Value::fromDouble(y);
}

TelemetrySeries* TelemetrySeries::copyRange(int id, const QString& name, double from, double to, double offset) const
{
    QList<QPointF> points;
    if (from <= to) { // false for a NaN edge as well
        const int count = int(m_points.size());
        const int i = lowerBound(from, 0, count - 1);
        points.reserve(count - i + 2);
        if (i < count && m_points.at(i).x() != from)
            points.append(QPointF(from + offset, m_points.at(std::max(i - 1, 0)).y()));
        else if (i == count && count > 0)
            points.append(QPointF(from + offset, m_points.last().y()));
        for (int k = i; k < count && m_points.at(k).x() <= to; ++k)
            points.append(QPointF(m_points.at(k).x() + offset, m_points.at(k).y()));
        if (from < to && !points.isEmpty() && to > points.last().x() - offset)
            points.append(QPointF(to + offset, points.last().y()));
    }

    auto* copy = new TelemetrySeries(nullptr, id, name, m_nativeUnits, points);
    copy->setStartDate(m_startDate.addMSecs(-std::llround(offset * 1000.0)));
    copy->setValueType(m_valueType);
    copy->setDisplayUnits(m_displayUnits, false);
    copy->setDisplayFormat(m_displayFormat);
    copy->setAxisTitleX(m_axisTitleX);
    copy->setAxisTitleY(m_axisTitleY);
    return copy;
}

void TelemetrySeries::writeValueText(double value, QTextStream* stream) const
{
    const kest::Value args[] = {m_exportFormat, kest::Value::fromDouble(value)};
    const kest::Value text = kest::format(2, args);
    *stream << QString::fromUtf8(text.chars(), text.size());
}

void TelemetrySeries::refuseX()
{
    // Once per series: a broken source must not flood the log.
    if (m_refusedX)
        return;
    m_refusedX = true;
    qWarning("Telemetry: series '%s': samples whose time is not a finite number are skipped", qUtf8Printable(m_name));
}

void TelemetrySeries::appendPoint(const QPointF& point)
{
    // A NaN x would pass the order test and spoil every later search; an
    // infinite one would stay last and shut out every later sample.
    if (Q_UNLIKELY(!std::isfinite(point.x()))) {
        refuseX();
        return;
    }
    const qsizetype count = m_points.size();
    if (count > 0 && m_points.last().x() >= point.x())
        return;
    if (count >= 2 && m_points.at(count - 1).y() == point.y() && m_points.at(count - 2).y() == point.y()) {
        m_points.last() = point;
        emit pointChanged(int(count - 1));
        emit maxXChanged();
        return;
    }
    m_points.append(point);
    emit pointsAdded(int(count), int(count));
    emit maxXChanged();
    if (count == 0)
        emit minXChanged();
}

void TelemetrySeries::appendPoints(const QList<QPointF>& points)
{
    const qsizetype before = m_points.size();
    for (const QPointF& p : points) {
        if (Q_UNLIKELY(!std::isfinite(p.x()))) {
            refuseX();
            continue;
        }
        if (!m_points.isEmpty() && m_points.last().x() >= p.x())
            continue;
        m_points.append(p);
    }
    const qsizetype after = m_points.size();
    if (after == before)
        return;
    emit pointsAdded(int(before), int(after - 1));
    emit maxXChanged();
    if (before == 0)
        emit minXChanged();
}

void TelemetrySeries::appendSample(double x, const QtValue& value)
{
    appendPoint(QPointF(x, value.value().toDouble(0.0)));
}
