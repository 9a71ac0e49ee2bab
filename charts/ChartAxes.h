#pragma once

// Making the value and log axes the chart models lay, and fitting a view
// between limits.

#include <QString>

class QAbstractAxis;
class QObject;

// A value axis (tick anchor 0, interval 1, dynamic ticks) or a base-10 log
// axis, with the label format and shades off. When lookFrom is given the
// new axis copies its pens, colours, fonts and title; withVisibility also
// copies whether labels and title are shown.
QAbstractAxis* makeChartAxis(bool log, const QString& labelFormat, const QAbstractAxis* lookFrom, bool withVisibility,
                             QObject* parent);

// A span of the given width moved to start at lo or later and end at hi or
// earlier; when it cannot fit, its left edge is cut to lo.
struct Span {
    double start;
    double width;
};
Span fitSpan(double start, double width, double lo, double hi);
