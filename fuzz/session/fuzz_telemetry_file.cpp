// One telemetry file format: the input is written to a file whose suffix
// picks the reader (TELEMETRY_SUFFIX, given by the build) and read as the
// program opens a file, through the reader's dispatch. Formats the program
// also writes (TELEMETRY_WRITE_KIND) go round: what was read is written in
// the same format and read again, and every series must come back with the
// same name and the same points, in the same order.

#include "../device/QtFuzzApp.h"

#include "fuzz/ScratchFolder.h"

#include "session/Telemetry.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Removed with its files when the program ends; in memory where it can be.
QTemporaryDir& scratch()
{
    static QTemporaryDir folder(QString::fromStdString((fuzz::scratchRoot() / "osc-fuzz-XXXXXX").string()));
    return folder;
}

std::unique_ptr<Telemetry> readTelemetry(const QString& path)
{
    TelemetryReader reader;
    if (reader.read(path) != kest::StatusOk)
        return nullptr;
    return std::unique_ptr<Telemetry>(reader.takeTelemetry());
}

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Stops the run, so that the fuzzer keeps the input.
[[noreturn]] void lost(const char* what, int seriesId)
{
    std::fprintf(stderr, "round trip changed the telemetry: %s (series %d)\n", what, seriesId);
    std::abort();
}

// A series left without points (all of them out of time order) does not
// come back: the readers skip a series without points.
QList<int> seriesWithPoints(const Telemetry& telemetry)
{
    QList<int> ids;
    for (const int id : telemetry.seriesIds())
        if (!telemetry.findSeries(id)->points().isEmpty())
            ids.append(id);
    return ids;
}

[[maybe_unused]] void checkRoundTrip(Telemetry& first, const QString& path, int kind)
{
    TelemetryWriter writer;
    if (writer.write(path, &first, {}, kind) != kest::StatusOk)
        return;
    const std::unique_ptr<Telemetry> second = readTelemetry(path);
    if (!second)
        lost("the written file cannot be read", 0);
    // Series in id order: names need not be unique.
    const QList<int> before = seriesWithPoints(first);
    const QList<int> after = seriesWithPoints(*second);
    if (before.size() != after.size())
        lost("another number of series", 0);
    for (qsizetype k = 0; k < before.size(); ++k) {
        const TelemetrySeries* was = first.findSeries(before[k]);
        const TelemetrySeries* is = second->findSeries(after[k]);
        if (was->name() != is->name())
            lost("a series has another name", before[k]);
        const QList<QPointF>& a = was->points();
        const QList<QPointF>& b = is->points();
        if (a.size() != b.size())
            lost("a series has another number of points", before[k]);
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameNumber(a[i].x(), b[i].x()) || !sameNumber(a[i].y(), b[i].y()))
                lost("a point changed", before[k]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = scratch().filePath(QStringLiteral("input." TELEMETRY_SUFFIX));
    const QString again = scratch().filePath(QStringLiteral("again." TELEMETRY_SUFFIX));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        const std::unique_ptr<Telemetry> telemetry = readTelemetry(path);
#ifdef TELEMETRY_WRITE_KIND
        if (telemetry)
            checkRoundTrip(*telemetry, again, TELEMETRY_WRITE_KIND);
#endif
    }
    settleFuzzEvents();
    QFile::remove(path);
    QFile::remove(again);
    return 0;
}
