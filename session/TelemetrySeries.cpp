#include "session/TelemetrySeries.h"

#include <algorithm>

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
    double scale = 1.0;
    if (!kest::Value::makeVector(1.0, from).magnitudeIn(to, &scale))
        return 1.0;
    return scale;
}

TelemetrySeries::TelemetrySeries(QObject* parent, int id, const QString& name, const kest::Unit& units,
                                 const QList<QPointF>& points)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
    , m_valueType(units.isEmpty() ? 3 : 4)
    , m_nativeUnits(units)
    , m_displayUnits(units)
    , m_startDate(QDateTime::currentDateTimeUtc())
    , m_points(points)
{}

TelemetrySeries::TelemetrySeries(const TelemetrySeries& other)
    : QObject(nullptr)
    , m_id(other.m_id)
    , m_name(other.m_name)
    , m_valueType(other.m_valueType)
    , m_nativeUnits(other.m_nativeUnits)
    , m_displayUnits(other.m_displayUnits)
    , m_scale(other.m_scale)
    , m_displayFormat(other.m_displayFormat)
    , m_axisTitleX(other.m_axisTitleX)
    , m_axisTitleY(other.m_axisTitleY)
    , m_startDate(other.m_startDate)
    , m_points(other.m_points)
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
    if (valueType == m_valueType)
        return;
    m_valueType = valueType;
    emit valueTypeChanged();
}

QString TelemetrySeries::nativeUnitsText() const { return unitText(m_nativeUnits); }

QString TelemetrySeries::displayUnitsText() const { return unitText(m_displayUnits); }

void TelemetrySeries::setDisplayUnits(const kest::Unit& units, bool notify)
{
    if (!kest::Unit::isCompatible(units, m_nativeUnits) || units == m_displayUnits)
        return;
    m_displayUnits = units;
    m_scale = unitScale(m_nativeUnits, m_displayUnits);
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
    emit displayFormatChanged();
}

double TelemetrySeries::minX() const { return m_points.isEmpty() ? 0.0 : m_points.first().x(); }

double TelemetrySeries::maxX() const { return m_points.isEmpty() ? 0.0 : m_points.last().x(); }

namespace {

// Index of the last point at or before x; the first point when x lies
// before all of them. The list must not be empty.
qsizetype pointAtOrBefore(const QList<QPointF>& points, double x)
{
    const auto after =
        std::upper_bound(points.begin(), points.end(), x, [](double v, const QPointF& p) { return v < p.x(); });
    return after == points.begin() ? 0 : (after - points.begin()) - 1;
}

} // namespace

kest::Value TelemetrySeries::valueAt(double x) const
{
    const double y = m_points.isEmpty() ? 0.0 : m_points.at(pointAtOrBefore(m_points, x)).y();
    if (m_valueType == 1)
        return kest::Value(y != 0.0);
    if (m_valueType == 4)
        return kest::Value::makeVector(y, m_nativeUnits);
    return kest::Value::fromDouble(y);
}

TelemetrySeries* TelemetrySeries::copyRange(int id, const QString& name, double x1, double x2, double shift) const
{
    auto* copy = new TelemetrySeries(nullptr, id, name, m_nativeUnits);
    copy->m_valueType = m_valueType;
    copy->m_displayUnits = m_displayUnits;
    copy->m_scale = m_scale;
    copy->m_startDate = m_startDate.addMSecs(qint64(-shift * 1000.0));
    QList<QPointF> points;
    for (const QPointF& p : m_points) {
        if (p.x() >= x1 && p.x() <= x2)
            points.append(QPointF(p.x() + shift, p.y()));
    }
    // The value in force at x1 when x1 falls between two points.
    if (!m_points.isEmpty() && x1 > m_points.first().x() && (points.isEmpty() || points.first().x() > x1 + shift))
        points.prepend(QPointF(x1 + shift, m_points.at(pointAtOrBefore(m_points, x1)).y()));
    // The last value carried on to x2.
    if (!points.isEmpty() && x2 + shift > points.last().x())
        points.append(QPointF(x2 + shift, points.last().y()));
    copy->m_points = points;
    return copy;
}

void TelemetrySeries::appendSample(double x, const QtValue& value)
{
    const double y = value.value().toDouble(0.0);
    const qsizetype n = m_points.size();
    if (n > 0 && x <= m_points.last().x())
        return;
    if (n >= 2 && m_points.at(n - 1).y() == y && m_points.at(n - 2).y() == y) {
        m_points[n - 1].setX(x);
        emit pointChanged(int(n - 1));
        emit maxXChanged();
        return;
    }
    m_points.append(QPointF(x, y));
    emit pointsAdded(int(n), int(n));
    emit maxXChanged();
}
