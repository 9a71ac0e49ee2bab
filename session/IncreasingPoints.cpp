#include "session/IncreasingPoints.h"

#include "session/TelemetryReader.h"

#include <cmath>

namespace {

bool fits(const QPointF& p, const QPointF* previous)
{
    return std::isfinite(p.x()) && (previous == nullptr || p.x() > previous->x());
}

} // namespace

QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped)
{
    dropped = 0;
    // Files nearly always hold good points: hand the list on as it is (a
    // shared copy) unless one of them breaks the order.
    qsizetype firstBad = 0;
    while (firstBad < points.size() && fits(points[firstBad], firstBad > 0 ? &points[firstBad - 1] : nullptr))
        ++firstBad;
    if (firstBad == points.size())
        return points;
    QList<QPointF> kept;
    kept.reserve(points.size());
    kept.append(points.cbegin(), points.cbegin() + firstBad);
    for (qsizetype i = firstBad; i < points.size(); ++i) {
        const QPointF& p = points[i];
        if (!fits(p, kept.isEmpty() ? nullptr : &kept.last())) {
            ++dropped;
            continue;
        }
        kept.append(p);
    }
    return kept;
}

QList<QPointF> seriesPointsInOrder(TelemetryReader& reader, const QString& path, const QString& series,
                                   const QList<QPointF>& points)
{
    int dropped = 0;
    QList<QPointF> kept = increasingPoints(points, dropped);
    if (dropped > 0) {
        qWarning("Telemetry: %s: %d points of series '%s' do not move forward in time and were skipped",
                 qUtf8Printable(path), dropped, qUtf8Printable(series));
        reader.noteOmission(QStringLiteral("%1 of the %2 points of series '%3' were left out: they do not move "
                                           "forward in time.")
                                .arg(dropped)
                                .arg(points.size())
                                .arg(series));
    }
    return kept;
}
