#pragma once

// The points a telemetry series may take from a file: a series only ever
// grows forward in x, and a file may hold what it cannot show.

#include <QList>
#include <QPointF>

// The points whose x is a finite number greater than the x kept before them,
// in their order; dropped counts the others.
QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped);
