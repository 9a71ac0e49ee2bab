/*
 * Exports one telemetry series as a text file. The file has three "#" header lines (type, local
 * start time and the file's base name), then one "x,value" line per point. choose walks the
 * parameters in ascending id and takes the first linked series whose name and data pass phaseRule
 * or frequencyRule. It returns that series with a factor that scales phase values to seconds.
 * writeFile then streams the points and reports progress against the telemetry's duration.
 */
#include "session/TelemetryFileDriftscope.h"

#include "core/units/Unit.h"
#include "session/Telemetry.h"
#include "session/TelemetryOutputFile.h"
#include "session/TelemetryParameter.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cmath>

namespace {

// Progress is reported on every 4096th point, starting with the first.
constexpr qsizetype kProgressPoints = 4096;
// A series needs more than this many points, so at least three, to pass either rule.
constexpr int kMinPointsExclusive = 2;

struct Choice {
    const TelemetrySeries* series = nullptr;
    double factor = 1.0;
    bool phase = false;
};

// True only when unit reduces to plain seconds with an in-range power. factor becomes 10 raised to
// that power, so a base power of -9 gives 1e-9 and multiplying by it yields seconds.
bool isPlainSeconds(const kest::Unit& unit, double& factor)
{
    kest::Unit seconds;
    kest::Unit::parse("[s]", 3, seconds);
    if (!kest::Unit::isCompatible(unit, seconds))
        return false;
    const kest::ScaledUnit base = unit.toBase();
    if (base.outOfRange || !(base.unit == seconds))
        return false;
    factor = std::pow(10.0, base.power);
    return true;
}

// Accepts only value type 3 or 4. With a display unit, that unit must be seconds-based, and factor
// comes from isPlainSeconds.
bool phaseRule(const TelemetrySeries& s, double& factor)
{
    if (s.points().size() <= kMinPointsExclusive || (s.valueType() != 3 && s.valueType() != 4))
        return false;
    if (!s.displayUnit().isEmpty())
        return isPlainSeconds(s.displayUnit(), factor);
    // Without a unit: values beyond half a second can only be nanoseconds.
    factor = 1.0;
    // Example: a scaled value of 250 lies outside ±0.5, so the whole series gets factor 1e-9 and
    // 250 is written as 2.5e-7.
    for (const QPointF& p : s.points()) {
        const double v = p.y() * s.scale();
        if (v < -0.5 || v > 0.5) {
            factor = 1e-9;
            break;
        }
    }
    return true;
}

// Checks the raw y, not the scaled value. Every y must lie strictly between -1 and 1, and a NaN
// fails the test.
bool frequencyRule(const TelemetrySeries& s)
{
    if (s.points().size() <= kMinPointsExclusive || s.valueType() != 3 || !s.displayUnit().isEmpty())
        return false;
    for (const QPointF& p : s.points()) {
        if (!(p.y() > -1.0 && p.y() < 1.0))
            return false;
    }
    return true;
}

Choice choose(const Telemetry& telemetry)
{
    for (int id : telemetry.parameterIds()) { // ascending
        const TelemetryParameter* parameter = telemetry.findParameter(id);
        const TelemetrySeries* s = parameter ? telemetry.findSeries(parameter->seriesId()) : nullptr;
        if (s == nullptr)
            continue;
        Choice c{s, 1.0, false};
        // The phase test comes first: a name containing both "phase" and "freq" that fails
        // phaseRule is not tried as frequency, and the loop moves on.
        if (s->name().contains(QLatin1String("phase"), Qt::CaseInsensitive)) {
            if (phaseRule(*s, c.factor)) {
                c.phase = true;
                return c;
            }
        } else if (s->name().contains(QLatin1String("freq"), Qt::CaseInsensitive) && frequencyRule(*s)) {
            return c;
        }
    }
    // A null series tells writeFile that no parameter qualifies.
    return {};
}

} // namespace

kest::Status WriterDriftscope::writeFile(TelemetryWriter& writer, const QString& path)
{
    writer.setProgress(0);
    if (writer.telemetry() == nullptr)
        return kest::StatusException;
    const Telemetry& telemetry = *writer.telemetry();
    const Choice choice = choose(telemetry);
    if (choice.series == nullptr)
        return kest::StatusInvalidParameter;

    const QFileInfo target(path);
    TelemetryOutputFile file(target.absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return kest::StatusReadonlyParameter;
    const double seconds = double(telemetry.startTime().secsTo(telemetry.lastUpdate()));
    // A span of at least one second keeps the progress division finite when the start and last
    // update coincide or are in reverse order.
    const double span = seconds < 1.0 ? 1.0 : seconds;
    {
        // The stream lives in its own scope, so it is destroyed, and flushed, before file.finish
        // is called.
        QTextStream out(&file);
        out.setEncoding(QStringConverter::Utf8);
        out << "#Type: " << (choice.phase ? "Phase" : "Freq") << kTextFileEol;
        out << "#Start: " << telemetry.startTime().toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
            << kTextFileEol;
        out << "#Title: " << target.completeBaseName() << kTextFileEol;
        const TelemetrySeries& s = *choice.series;
        const QList<QPointF>& points = s.points();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF& p = points[i];
            // x is written in scientific notation with the fewest digits that read back to the
            // same double.
            out << QString::number(p.x(), 'E', QLocale::FloatingPointShortest) << ',';
            // The value is scaled by the series' own scale and then by the choice's factor; for
            // frequency the factor stays 1.0.
            s.writeValueText(p.y() * s.scale() * choice.factor, &out);
            out << kTextFileEol;
            // Progress compares x with the span in seconds, capped at 1.
            if (i % kProgressPoints == 0)
                writer.setProgress(std::min(p.x() / span, 1.0));
        }
        out.flush();
        // On a stream error the output is cancelled before commit, and finish is never reached.
        if (out.status() != QTextStream::Ok) {
            file.cancelWriting();
            file.commit();
            return kest::StatusException;
        }
    }
    if (!file.finish())
        return kest::StatusException;
    writer.setProgress(1.0);
    return kest::StatusOk;
}
