#pragma once

// The ticks of a chart's Y axis and the texts of their labels. Each tick is
// computed from the anchor as anchor + k * interval, never by adding the
// interval again and again, and a tick within rounding noise of zero is
// zero. Integer formats print whole numbers with a sign in front (never the
// bit pattern of a negative number), and where the format would give two
// neighbouring ticks the same text, every label gets the fewest extra
// digits that tell them apart.

#include <QList>
#include <QString>
#include <QStringList>

struct AxisTicks {
    QList<double> values; // ascending
    QStringList labels;   // one per value, each different from its neighbours
};

// The format the labels use when theirs has no single usable conversion.
inline constexpr char kFallbackLabelFormat[] = "%.7g";

// Whether the printf-style label format prints an integer (d, i, u, o, x,
// X): its axis needs whole-number ticks.
bool isIntegerLabelFormat(const QString& format);

// The ticks anchor + k * interval (k an integer) within [min, max] and their
// labels in the printf-style format. Empty for a range without width, a range
// or interval that is not finite, an interval that is not positive, and a
// range that would hold more than a few hundred ticks.
AxisTicks valueAxisTicks(double min, double max, double interval, double anchor, const QString& format);

// The ticks of a base-10 log axis over [min, max]: the powers of ten.
AxisTicks logAxisTicks(double min, double max, const QString& format);
