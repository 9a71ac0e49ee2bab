#include "session/TelemetryFileOTDB.h"

#include "qtvalue/QtValue.h"
#include "session/IncreasingPoints.h"
#include "session/Telemetry.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryReader.h"
#include "session/TelemetrySeries.h"
#include "session/TelemetryWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

WriterOTDB::BuildHook& buildHook()
{
    static WriterOTDB::BuildHook hook;
    return hook;
}

QString buildPathFor(const QString& path)
{
    for (;;) {
        const QString candidate = QStringLiteral("%1.%2.tmp")
                                      .arg(path)
                                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + QStringLiteral("-journal")))
            return candidate;
    }
}

// A bracketed unit text; anything that does not parse is dimensionless.
kest::Unit parsedUnit(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    kest::Unit unit;
    kest::Unit::parse(bytes.constData(), int(bytes.size()), unit);
    return unit;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Everything of the telemetry inside the store's one open transaction.
bool writeContent(TelemetryDatabase& db, TelemetryWriter& writer)
{
    const Telemetry& telemetry = *writer.telemetry();
    if (!db.writeProperty(QStringLiteral("company"), telemetry.organization()) ||
        !db.writeProperty(QStringLiteral("deviceAddress"), telemetry.address()) ||
        !db.writeProperty(QStringLiteral("notes"), telemetry.notes()) ||
        !db.writeProperty(QStringLiteral("startTime"), telemetry.startTime().toLocalTime()))
        return false;

    const kest::Value record = telemetry.deviceInfo();
    const kest::Value keys = record.keys();
    for (int i = 1; i <= keys.size(); ++i) { // list positions count from 1
        const kest::Value key = keys.at(i);
        if (!db.writeDeviceInfoEntry(QtValue::toString(key), QtValue::toVariant(record.get(key))))
            return false;
    }

    for (const LogEntry& entry : writer.log()) {
        if (!db.appendLogEntry(LogRecord{entry.timestamp, entry.text, entry.attributes, entry.verbosity}))
            return false;
    }

    const QList<int> ids = telemetry.seriesIds(); // ascending
    qint64 total = 0;
    for (int id : ids)
        total += telemetry.findSeries(id)->points().size();
    const double denominator = total < 2 ? 1.0 : double(total);
    qint64 done = 0;
    for (int id : ids) {
        const TelemetrySeries& series = *telemetry.findSeries(id);
        SeriesRecord r;
        r.seriesId = id;
        r.name = series.name();
        r.valueType = series.valueType();
        r.nativeUnits = series.nativeUnitsText();
        r.properties = {{QStringLiteral("displayUnits"), series.displayUnitsText()},
                        {QStringLiteral("format"), series.displayFormat()},
                        {QStringLiteral("timeSeries"), 1}};
        auto progress = [&writer, done, denominator](int n) { writer.setProgress(double(done + n) / denominator); };
        if (!db.addSeries(r, series.points(), progress))
            return false;
        done += series.points().size();
        writer.setProgress(double(done) / denominator);
    }
    return db.commitTransaction();
}

} // namespace

WriterOTDB::BuildHook WriterOTDB::setBuildHook(BuildHook hook)
{
    BuildHook previous = std::move(buildHook());
    buildHook() = std::move(hook);
    return previous;
}

kest::Status WriterOTDB::writeFile(TelemetryWriter& writer, const QString& path)
{
    writer.setProgress(0);
    if (writer.telemetry() == nullptr)
        return kest::StatusException;
    const QString building = buildPathFor(path);
    auto db = std::make_unique<TelemetryDatabase>(building);
    if (!db->create()) {
        db.reset();
        removeWithJournal(building);
        return kest::StatusReadonlyParameter;
    }
    if (buildHook())
        buildHook()(building);
    // The index is made before the rows: series go in by ascending id and
    // their points in order, so each entry lands at the index's end. Made
    // afterwards it sorts every row once more, which cost more than the
    // rows themselves and a page cache the size of the file.
    if (!db->beginTransaction() || !db->createIndex() || !writeContent(*db, writer)) {
        db.reset(); // the open transaction goes with the connection
        removeWithJournal(building);
        return kest::StatusException;
    }
    db.reset();
    if (QFileInfo::exists(building + QStringLiteral("-journal"))) {
        // The store switches its journal off when it closes; a journal file
        // still there means the file may not be complete.
        removeWithJournal(building);
        return kest::StatusException;
    }
    // A rollback journal of an older file by the target's name would be
    // played back into the new one.
    QFile::remove(path + QStringLiteral("-journal"));
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(building.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        removeWithJournal(building);
        return kest::StatusException;
    }
    writer.setProgress(1.0);
    return kest::StatusOk;
}

kest::Status ReaderOTDB::readFile(TelemetryReader& reader, QFile& file)
{
    reader.setProgress(0);
    file.close();
    const QString path = reader.path();
    // An intact file is opened read-only; only one whose writer died inside
    // a transaction needs the write that rolls the transaction back.
    const bool hot = TelemetryDatabase::hasHotJournal(path);
    TelemetryDatabase db(path);
    if (!db.open(hot ? TelemetryDatabase::Access::Recover : TelemetryDatabase::Access::Read)) {
        if (hot)
            qWarning("Telemetry: %s: Failed to roll back the interrupted write - %s", qUtf8Printable(path),
                     qUtf8Printable(db.lastError().text()));
        return kest::StatusInvalidFileFormat;
    }
    if (db.recovered())
        qWarning("Telemetry: %s: Recovered: the write interrupted there was rolled back", qUtf8Printable(path));

    // A table that cannot be read, or holds values of the wrong kinds,
    // refuses the file: read on, it would open as series it does not hold.
    auto refused = [&db, &path] {
        qWarning("Telemetry: %s: %s", qUtf8Printable(path), qUtf8Printable(db.lastError().text()));
        return kest::StatusInvalidFileFormat;
    };
    QMap<QString, QVariant> properties;
    if (!db.readProperties(properties))
        return refused();
    if (properties.contains(QStringLiteral("company")))
        reader.setOrganization(properties.value(QStringLiteral("company")).toString());
    if (properties.contains(QStringLiteral("deviceAddress")))
        reader.setAddress(properties.value(QStringLiteral("deviceAddress")).toString());
    if (properties.contains(QStringLiteral("notes")))
        reader.setNotes(properties.value(QStringLiteral("notes")).toString());
    if (properties.contains(QStringLiteral("startTime"))) {
        // Milliseconds as an integer; the column keeps it as its text.
        bool ok = false;
        const qint64 ms = properties.value(QStringLiteral("startTime")).toLongLong(&ok);
        if (!ok) {
            qWarning("Telemetry: %s: The start time is no number of milliseconds", qUtf8Printable(path));
            return kest::StatusInvalidFileFormat;
        }
        reader.setStartTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime));
    }

    const kest::Value record = db.readDeviceInfo();
    if (!record.isMap())
        return refused();
    reader.setDeviceInfo(record);

    const qint64 total = db.countPoints();
    const double denominator = total < 2 ? 1.0 : double(total);
    qint64 done = 0;
    QList<SeriesRecord> list;
    if (!db.readSeriesList(list))
        return refused();
    for (const SeriesRecord& r : list) {
        const kest::Unit native = parsedUnit(r.nativeUnits);
        const bool timeSeries = !r.hasProperty(QStringLiteral("timeSeries")) ||
                                r.property(QStringLiteral("timeSeries")) == QLatin1String("1");
        const kest::Unit display = parsedUnit(r.property(QStringLiteral("displayUnits")));
        QList<QPointF> points;
        auto progress = [&reader, done, denominator](int n) { reader.setProgress(double(done + n) / denominator); };
        if (!db.readSeriesPoints(r.seriesId, points, progress))
            return refused();
        if (points.isEmpty())
            continue;
        if (timeSeries) {
            const QList<QPointF> kept = seriesPointsInOrder(reader, path, r.name, points);
            const int type = r.valueType == 1 || r.valueType == 4 ? r.valueType : 3;
            reader.addSeriesParameter(0, int(r.seriesId), r.name.toUtf8(), type, native, display,
                                      r.property(QStringLiteral("format")), kept);
        }
        done += points.size();
        reader.setProgress(double(done) / denominator);
    }

    // The log is kept apart from the data: one that cannot be read is left
    // out, and the data opens without it.
    QList<LogRecord> entries;
    if (!db.readLogEntries(entries))
        qWarning("Telemetry: %s: The log entries were left out - %s", qUtf8Printable(path),
                 qUtf8Printable(db.lastError().text()));
    for (const LogRecord& e : entries)
        reader.appendLogEntry(LogEntry{e.timestamp, e.attributes, e.verbosity, e.text});
    reader.setProgress(1.0);
    return kest::StatusOk;
}
