#pragma once

// Making the value and log axes the chart models lay, and fitting a view
// between limits.

#include <QString>

class QAbstractAxis;
class QObject;

// The axes the chart models lay: a value axis that writes its own tick
// labels (the X axis), a value axis whose labels its owner writes, one per
// category ending at its tick (the Y axes), and a base-10 log axis.
enum class ChartAxisKind { Value, Labelled, Log };

// An axis of that kind: the value kinds with tick anchor 0, interval 1 and
// dynamic ticks; the label format set and shades off. When lookFrom is given
// the new axis copies its pens, colours, fonts and title; withVisibility also
// copies whether labels and title are shown.
QAbstractAxis* makeChartAxis(ChartAxisKind kind, const QString& labelFormat, const QAbstractAxis* lookFrom,
                             bool withVisibility, QObject* parent);

// A span of the given width moved to start at lo or later and end at hi or
// earlier; when it cannot fit, its left edge is cut to lo.
struct Span {
    double start;
    double width;
};
Span fitSpan(double start, double width, double lo, double hi);
