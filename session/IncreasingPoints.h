#pragma once

// The points a telemetry series may take from a file: a series only ever
// grows forward in x, and a file may hold what it cannot show.

#include <QList>
#include <QPointF>
#include <QString>

class TelemetryReader;

// The points whose x is a finite number greater than the x kept before them,
// in their order; dropped counts the others.
QList<QPointF> increasingPoints(const QList<QPointF>& points, int& dropped);

// The points of the named series of the file at path as increasingPoints
// keeps them; how many were left out, and why, goes to the log and to the
// reader's omissions, which the user is shown.
QList<QPointF> seriesPointsInOrder(TelemetryReader& reader, const QString& path, const QString& series,
                                   const QList<QPointF>& points);
