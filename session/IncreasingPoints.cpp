#include "session/IncreasingPoints.h"

#include <cmath>

QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped)
{
    QList<QPointF> kept;
    kept.reserve(points.size());
    dropped = 0;
    for (const QPointF& p : points) {
        if (std::isnan(p.x()) || (!kept.isEmpty() && !(p.x() > kept.last().x()))) {
            ++dropped;
            continue;
        }
        kept.append(p);
    }
    return kept;
}
