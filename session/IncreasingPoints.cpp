#include "session/IncreasingPoints.h"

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
