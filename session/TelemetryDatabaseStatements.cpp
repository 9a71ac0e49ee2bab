// The statements that read and write the rows of a telemetry database. Every
// value is bound; only the decimal series id is formatted into a statement.

#include "qtvalue/QtValue.h"
#include "session/TelemetryDatabase.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {

// Progress is reported once every 8192 points. The native insert's static_assert requires this to
// be a multiple of kRowsPerInsert, so each report falls on the first row of a statement.
constexpr int kProgressStep = 8192;
// Each full statement of the native insert carries 64 rows, which means 128 bound parameters.
// Fewer remaining points go through a one-row statement. For example, 130 points run as two 64-row
// statements and then two one-row statements.
constexpr int kRowsPerInsert = 64;

// SQLite stores a bound NaN as NULL, which the NOT NULL point columns
// refuse; as text it is kept, and QVariant::toDouble reads it back as NaN.
QVariant coordinate(double v)
{
    // Only NaN is turned into text. Infinities and every other double are bound as reals.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    return v;
}

// The same for SQLite's own binding.
int bindCoordinate(sqlite3_stmt* statement, int column, double v)
{
    // SQLITE_STATIC fits here because the literal outlives the statement. The length 3 leaves out
    // the terminator.
    if (std::isnan(v))
        return sqlite3_bind_text(statement, column, "NaN", 3, SQLITE_STATIC);
    return sqlite3_bind_double(statement, column, v);
}

// A QDateTime is stored as an integer of milliseconds since the epoch. Any other kind passes
// through unchanged. Only the two property writers use this; device info values are not converted.
QVariant dateAsMilliseconds(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toMSecsSinceEpoch();
    return value;
}

// The driver binds a null text as NULL, which NOT NULL columns refuse.
QString nonNull(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }

// Both a null QVariant and a QVariant holding a null string become empty text, so such a property
// is stored as '' and not as NULL.
QVariant emptyWhenNull(const QVariant& value)
{
    if (value.isNull() || (value.metaType().id() == QMetaType::QString && value.toString().isNull()))
        return nonNull(QString());
    return value;
}

// Only an integer is formatted into %1, so no stored text ever becomes part of the statement. For
// example, seriesId 7 gives "... VALUES (7, ?, ?);".
QString withSeriesId(const char* statement, qint64 seriesId) { return QString::fromLatin1(statement).arg(seriesId); }

// The kinds of value a column may hold. SQLite keeps whatever kind a row
// was given, so a file made by other hands can hold, say, bytes where a
// name belongs or text where a point's x does; read on, such a file would
// open as series that are not in it. The reads fail instead.
// (The driver gives SQL NULL as a null value, bytes as QByteArray, integers
// as qlonglong, floating point as double, text as QString.)
bool isText(const QVariant& v) { return !v.isNull() && v.metaType().id() == QMetaType::QString; }

// Only a qlonglong counts as an integer. A real such as 3.0 is refused.
bool isInteger(const QVariant& v) { return !v.isNull() && v.metaType().id() == QMetaType::LongLong; }

// Accepts both integers and reals, because SQLite may hand back a whole-valued REAL column either
// way.
bool isNumber(const QVariant& v)
{
    return !v.isNull() && (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Double);
}

// Any kind the columns of names and values hold as text, a number or
// nothing: all but bytes.
bool isPlain(const QVariant& v) { return v.isNull() || v.metaType().id() != QMetaType::QByteArray; }

// A point's coordinate: a number, or a text that reads as one (the "NaN"
// that stands for a NaN, which SQLite cannot store as a number).
bool readCoordinate(const QVariant& v, double& out)
{
    // Numbers are taken as they are. Text is accepted only when it parses fully as a double, such
    // as "NaN" or "1.5". Null, bytes and text like "abc" fail.
    if (isNumber(v)) {
        out = v.toDouble();
        return true;
    }
    bool ok = false;
    if (isText(v))
        out = v.toString().toDouble(&ok);
    return ok;
}

// A series id the telemetry can hold.
bool isSeriesId(const QVariant& v)
{
    // Series ids are ints in the telemetry, so a stored 2147483648 is refused even though SQLite
    // can hold it.
    return isInteger(v) && v.toLongLong() >= std::numeric_limits<int>::min() &&
           v.toLongLong() <= std::numeric_limits<int>::max();
}

// For example, "Series holds a value of the wrong kind".
QString wrongKind(const char* table)
{
    return QStringLiteral("%1 holds a value of the wrong kind").arg(QLatin1String(table));
}

} // namespace

// An absent name yields a default QVariant, whose text is empty. A value that numeric affinity
// stored as a number comes back here as its text.
QString SeriesRecord::property(const QString& propertyName) const { return properties.value(propertyName).toString(); }

bool SeriesRecord::hasProperty(const QString& propertyName) const { return properties.contains(propertyName); }

// A negative seriesId means the statement has no :seriesId placeholder; the callers pass -1 for
// the tables without one. Success clears the last error.
bool TelemetryDatabase::writeNamedValue(const QString& statement, const QString& name, const QVariant& value,
                                        qint64 seriesId)
{
    QSqlQuery query(m_database);
    if (!query.prepare(statement))
        return fail(query.lastError());
    if (seriesId >= 0)
        query.bindValue(QStringLiteral(":seriesId"), seriesId);
    query.bindValue(QStringLiteral(":name"), name);
    query.bindValue(QStringLiteral(":value"), value);
    if (!execute(query))
        return false;
    return succeed();
}

// REPLACE removes the old row with the same unique name before inserting, so writing a name twice
// leaves one row holding the newer value.
bool TelemetryDatabase::writeProperty(const QString& name, const QVariant& value)
{
    return writeNamedValue(QStringLiteral("REPLACE INTO Properties (name, value) VALUES (:name, :value);"), name,
                           dateAsMilliseconds(value), -1);
}

// The pair (seriesId, name) is unique, so REPLACE overwrites only that series' property of that
// name.
bool TelemetryDatabase::writeSeriesProperty(int seriesId, const QString& name, const QVariant& value)
{
    return writeNamedValue(
        QStringLiteral("REPLACE INTO SeriesProperties (seriesId, name, value) VALUES (:seriesId, :name, :value);"),
        name, dateAsMilliseconds(value), seriesId);
}

// The value is bound as it comes, with no date conversion.
bool TelemetryDatabase::writeDeviceInfoEntry(const QString& name, const QVariant& value)
{
    return writeNamedValue(QStringLiteral("REPLACE INTO DeviceInfo (name, value) VALUES (:name, :value);"), name, value,
                           -1);
}

bool TelemetryDatabase::writeDeviceInfo(const kest::Value& record)
{
    // The whole record goes in one transaction, or nests inside the caller's. abandonTransaction
    // resets the depth to 0 and rolls back, so a failure here also discards an enclosing
    // transaction's work.
    if (!beginTransaction())
        return false;
    const kest::Value keys = record.keys();
    for (int i = 1; i <= keys.size(); ++i) { // list positions count from 1
        const kest::Value key = keys.at(i);
        // Keys are written as text and values through QtValue::toVariant. Rows whose names are not
        // in the record stay in the table.
        if (!writeDeviceInfoEntry(QtValue::toString(key), QtValue::toVariant(record.get(key)))) {
            abandonTransaction();
            return false;
        }
    }
    // At depth above 1, commit only decrements the depth. The outermost commit reaches SQLite, and
    // if it fails everything is rolled back.
    if (!commitTransaction()) {
        abandonTransaction();
        return false;
    }
    return succeed();
}

bool TelemetryDatabase::appendLogEntry(const LogRecord& entry)
{
    QSqlQuery query(m_database);
    if (!query.prepare(QStringLiteral("INSERT INTO LogEntries (    timestamp,      text,           attributes,     "
                                      "verbosity   ) VALUES (?, ?, ?, ?);")))
        return fail(query.lastError());
    query.addBindValue(entry.timestamp);
    // The text column is NOT NULL, so a null QString is stored as empty text.
    query.addBindValue(nonNull(entry.text));
    query.addBindValue(entry.attributes);
    query.addBindValue(entry.verbosity);
    if (!execute(query))
        return false;
    return succeed();
}

bool TelemetryDatabase::addSeries(const SeriesRecord& record, const QList<QPointF>& points, const Progress& progress)
{
    // The series row, its properties and its points share one transaction, so any failure leaves
    // none of them behind.
    if (!beginTransaction())
        return false;
    auto abandon = [this] {
        abandonTransaction();
        return false;
    };
    QSqlQuery series(m_database);
    if (!series.prepare(QStringLiteral("INSERT INTO Series (    seriesId,           name,               valueType,    "
                                       "      nativeUnits     ) VALUES (              :seriesId,          :name,     "
                                       "         :valueType,         :nativeUnits    );")))
        return fail(series.lastError()) || abandon();
    // The series keeps the caller's id. A taken id or name breaks the key or the UNIQUE rule, and
    // the whole series is rolled back.
    series.bindValue(QStringLiteral(":seriesId"), record.seriesId);
    series.bindValue(QStringLiteral(":name"), record.name);
    series.bindValue(QStringLiteral(":valueType"), record.valueType);
    series.bindValue(QStringLiteral(":nativeUnits"), nonNull(record.nativeUnits));
    if (!execute(series))
        return abandon();

    QSqlQuery property(m_database);
    if (!property.prepare(withSeriesId(
            "INSERT INTO SeriesProperties (seriesId, name, value) VALUES (%1, :name, :value);", record.seriesId)))
        return fail(property.lastError()) || abandon();
    // The QMap is walked in key order. Null values are stored as empty text.
    for (auto it = record.properties.cbegin(); it != record.properties.cend(); ++it) {
        property.bindValue(QStringLiteral(":name"), it.key());
        property.bindValue(QStringLiteral(":value"), emptyWhenNull(it.value()));
        if (!execute(property))
            return abandon();
    }

    qint64 lastRowId = 0;
    if (!insertPoints(record.seriesId, points, progress, lastRowId))
        return abandon();
    if (!commitTransaction())
        return abandon();
    // The base is recorded only after the commit, so a rolled-back series leaves none. held is
    // false, so an equal next sample adds a row instead of moving this one. With no points, no
    // base is made and the first appended sample is a plain insert.
    if (!points.isEmpty())
        m_lastRows[record.seriesId] = LastRow{lastRowId, points.last().x(), points.last().y(), false};
    return succeed();
}

sqlite3* TelemetryDatabase::nativeConnection()
{
    // The handle must be a sqlite3* before the versions are compared.
    const QVariant handle = m_database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // A driver built with a copy of SQLite of its own would hand over a
    // connection that this library must not touch: the driver's SQLite and
    // the linked one have to be the same version (on Debian they are one
    // shared library).
    QSqlQuery version(m_database);
    if (!version.exec(QStringLiteral("SELECT sqlite_version();")) || !version.next() ||
        version.value(0).toString() != QLatin1String(sqlite3_libversion()))
        return nullptr;
    // The QVariant holds the pointer itself; constData points at that pointer.
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool TelemetryDatabase::insertPoints(qint64 seriesId, const QList<QPointF>& points, const Progress& progress,
                                     qint64& lastRowId)
{
    // The native path is used when the connection can be shared. Otherwise each point runs through
    // one prepared Qt query.
    if (sqlite3* connection = nativeConnection())
        return insertPointsNative(connection, seriesId, points, progress, lastRowId);
    QSqlQuery point(m_database);
    if (!point.prepare(withSeriesId("INSERT INTO SeriesData (seriesId, x, y) VALUES (%1, ?, ?);", seriesId)))
        return fail(point.lastError());
    for (int i = 0; i < points.size(); ++i) {
        point.bindValue(0, coordinate(points[i].x()));
        point.bindValue(1, coordinate(points[i].y()));
        if (!execute(point))
            return false;
        // Reports are made after points 0, 8192, 16384 and so on, passing the index of the point
        // just inserted.
        if (i % kProgressStep == 0 && progress)
            progress(i);
        // Taken only after the last point, so an empty list leaves lastRowId untouched.
        if (i + 1 == points.size())
            lastRowId = point.lastInsertId().toLongLong();
    }
    return true;
}

// The points through SQLite's own interface, kRowsPerInsert rows per
// statement: Qt's per-row binding (a QVariant per value, a result per
// execution) and, with the table's AUTOINCREMENT key, the sequence update
// that ends every statement cost several times the rows themselves. The rows
// get the same keys in the same order as one statement per point; values
// are stored as the driver stores them: reals, and NaN as the text "NaN".
bool TelemetryDatabase::insertPointsNative(sqlite3* connection, qint64 seriesId, const QList<QPointF>& points,
                                           const Progress& progress, qint64& lastRowId)
{
    static_assert(kProgressStep % kRowsPerInsert == 0, "a progress point starts a statement's rows");
    // Builds a StatementError from SQLite's message and code; fail makes it return false.
    auto error = [this, connection](const char* what, int code) {
        return fail(QSqlError(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(connection)),
                              QSqlError::StatementError, QString::number(code)));
    };
    // For rows = 2 and seriesId 7, the text is "INSERT INTO SeriesData (seriesId, x, y) VALUES (7,
    // ?, ?), (7, ?, ?);".
    auto prepare = [connection, seriesId](int rows, sqlite3_stmt** statement) {
        QByteArray text = "INSERT INTO SeriesData (seriesId, x, y) VALUES ";
        const QByteArray row = "(" + QByteArray::number(seriesId) + ", ?, ?)";
        for (int r = 0; r < rows; ++r)
            text += (r == 0 ? "" : ", ") + row;
        text += ';';
        return sqlite3_prepare_v2(connection, text.constData(), int(text.size()), statement, nullptr);
    };
    sqlite3_stmt* many = nullptr;
    sqlite3_stmt* one = nullptr;
    // sqlite3_finalize accepts a null statement, so finish works whether or not either statement
    // was prepared.
    auto finish = [&many, &one] {
        sqlite3_finalize(many);
        sqlite3_finalize(one);
    };
    // Both statements are prepared before any row is written, so a failed prepare inserts nothing.
    int code = prepare(kRowsPerInsert, &many);
    if (code == SQLITE_OK)
        code = prepare(1, &one);
    if (code != SQLITE_OK) {
        const bool failed = error("Unable to execute statement", code);
        finish();
        return failed;
    }
    qsizetype i = 0;
    while (i < points.size()) {
        // The full statement is used while at least 64 points remain. With 130 points, i = 0 and
        // 64 use many, then i = 128 and 129 use one.
        sqlite3_stmt* statement = points.size() - i >= kRowsPerInsert ? many : one;
        const int rows = statement == many ? kRowsPerInsert : 1;
        code = SQLITE_OK;
        for (int r = 0; r < rows && code == SQLITE_OK; ++r) {
            const QPointF& p = points[i + r];
            // SQLite parameters count from 1: row r's x is 2r+1 and its y is 2r+2, so r = 63 binds
            // 127 and 128.
            code = bindCoordinate(statement, 2 * r + 1, p.x());
            if (code == SQLITE_OK)
                code = bindCoordinate(statement, 2 * r + 2, p.y());
        }
        if (code == SQLITE_OK)
            code = sqlite3_step(statement);
        // Anything other than SQLITE_DONE fails. The reset's code is reported when it names an
        // error; otherwise the step's code is.
        if (code != SQLITE_DONE) {
            const int reset = sqlite3_reset(statement);
            const bool failed = error("Unable to fetch row", reset != SQLITE_OK ? reset : code);
            finish();
            return failed;
        }
        // The reset readies the statement for the next step. Every parameter is bound again before
        // that step.
        sqlite3_reset(statement);
        if (i % kProgressStep == 0 && progress)
            progress(int(i));
        i += rows;
    }
    // The connection's last insert rowid is the id of the final row of the last statement, which
    // is the last point.
    if (!points.isEmpty())
        lastRowId = sqlite3_last_insert_rowid(connection);
    finish();
    return true;
}

bool TelemetryDatabase::appendPoints(const QList<int>& seriesIds, const QList<QPointF>& points)
{
    // A size mismatch fails before any transaction starts.
    if (seriesIds.size() != points.size())
        return fail(QSqlError(QString(), QStringLiteral("Invalid arguments"), QSqlError::StatementError));
    if (!beginTransaction())
        return false;
    auto abandon = [this] {
        abandonTransaction();
        return false;
    };
    QSqlQuery insert(m_database);
    QSqlQuery moveEnd(m_database);
    if (!insert.prepare(QStringLiteral("INSERT INTO SeriesData (seriesId, x, y) VALUES (?, ?, ?);")))
        return fail(insert.lastError()) || abandon();
    if (!moveEnd.prepare(QStringLiteral("UPDATE SeriesData SET x = ? WHERE SeriesDataId = ?;")))
        return fail(moveEnd.lastError()) || abandon();

    // The fold works on a copy. m_lastRows takes it only after the commit, so a failed batch
    // leaves the base as it was.
    QMap<qint64, LastRow> rows = m_lastRows;
    for (int i = 0; i < seriesIds.size(); ++i) {
        const qint64 s = seriesIds[i];
        const double x = points[i].x();
        const double y = points[i].y();
        bool held = false;
        auto last = rows.find(s);
        // NaN never equals itself, so a NaN sample never folds.
        if (last != rows.end() && x > last->x && y == last->y) {
            // An example for series 5 with base (1.0, 3) not held: (1.5, 3) inserts a row marked
            // held. (2.0, 3) then moves that row's x to 2.0. (2.5, 4) inserts a plain row. The
            // flat run ends up as (1.0, 3) and (2.0, 3).
            if (last->held) {
                moveEnd.bindValue(0, x);
                moveEnd.bindValue(1, last->rowId);
                if (!execute(moveEnd))
                    return abandon();
                last->x = x;
                // No row is added. The moved row stays the base and remains held.
                continue;
            }
            held = true;
        }
        insert.bindValue(0, s);
        insert.bindValue(1, coordinate(x));
        insert.bindValue(2, coordinate(y));
        if (!execute(insert))
            return abandon();
        // Each inserted row becomes its series' new base, flagged held when it opened a flat run.
        rows[s] = LastRow{insert.lastInsertId().toLongLong(), x, y, held};
    }
    if (!commitTransaction())
        return abandon();
    m_lastRows = rows;
    return succeed();
}

bool TelemetryDatabase::readProperties(QMap<QString, QVariant>& out)
{
    out.clear();
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT name, value FROM Properties")))
        return fail(query.lastError());
    while (query.next()) {
        // A name must be text, and a value may be any kind but bytes. Values stored as numbers
        // come back as numbers.
        if (!isText(query.value(0)) || !isPlain(query.value(1)))
            return fail(wrongKind("Properties"));
        out[query.value(0).toString()] = query.value(1);
    }
    return succeed();
}

kest::Value TelemetryDatabase::readDeviceInfo()
{
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT name,value FROM DeviceInfo"))) {
        fail(query.lastError());
        // Failure returns a null Value, with the reason in lastError.
        return kest::Value();
    }
    kest::Value map = kest::Value::makeMap();
    while (query.next()) {
        if (!isText(query.value(0)) || !isPlain(query.value(1))) {
            fail(wrongKind("DeviceInfo"));
            return kest::Value();
        }
        const QString name = query.value(0).toString();
        // Only "hasTimeSeries" is read as a bool. Every other value is rebuilt from its text by
        // QtValue::fromString.
        const kest::Value item = name == QLatin1String("hasTimeSeries")
                                     ? kest::Value(query.value(1).toBool())
                                     : QtValue::fromString(query.value(1).toString());
        map.set(QtValue::fromString(name), item, false);
    }
    succeed();
    return map;
}

bool TelemetryDatabase::readLogEntries(QList<LogRecord>& out)
{
    out.clear();
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT              timestamp,      text,           attributes,     verbosity   "
                                   "FROM LogEntries;")))
        return fail(query.lastError());
    while (query.next()) {
        // Each column must be exactly its kind. The first wrong row empties out and ends the read.
        if (!isInteger(query.value(0)) || !isText(query.value(1)) || !isInteger(query.value(2)) ||
            !isInteger(query.value(3))) {
            out.clear();
            return fail(wrongKind("LogEntries"));
        }
        out.append(LogRecord{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toUInt(),
                             query.value(3).toInt()});
    }
    return succeed();
}

bool TelemetryDatabase::readSeriesList(QList<SeriesRecord>& out)
{
    out.clear();
    QSqlQuery series(m_database);
    // The read takes two passes. First all Series rows are read; then one prepared query, bound
    // again per series, reads each series' properties.
    if (!series.exec(QStringLiteral("SELECT               seriesId,        name,            valueType,       "
                                    "nativeUnits  FROM Series;     ")))
        return fail(series.lastError());
    while (series.next()) {
        if (!isSeriesId(series.value(0)) || !isText(series.value(1)) || !isInteger(series.value(2)) ||
            !isText(series.value(3))) {
            out.clear();
            return fail(wrongKind("Series"));
        }
        SeriesRecord record;
        record.seriesId = series.value(0).toLongLong();
        record.name = series.value(1).toString();
        record.valueType = series.value(2).toInt();
        record.nativeUnits = series.value(3).toString();
        out.append(record);
    }
    // finish releases the first result before the properties query runs.
    series.finish();
    QSqlQuery properties(m_database);
    if (!properties.prepare(QStringLiteral("SELECT                    name,                 value             FROM "
                                           "SeriesProperties WHERE seriesId = (:seriesId);")))
        return fail(properties.lastError());
    for (SeriesRecord& record : out) {
        properties.bindValue(QStringLiteral(":seriesId"), record.seriesId);
        if (!execute(properties))
            return false;
        while (properties.next()) {
            // Numeric affinity can turn a name into a number, so any non-null kind but bytes is
            // accepted and toString gives text back.
            if (!isPlain(properties.value(0)) || properties.value(0).isNull() || !isPlain(properties.value(1))) {
                out.clear();
                return fail(wrongKind("SeriesProperties"));
            }
            record.properties[properties.value(0).toString()] = properties.value(1);
        }
    }
    return succeed();
}

bool TelemetryDatabase::readSeriesPoints(qint64 seriesId, QList<QPointF>& out, const Progress& progress)
{
    out.clear();
    QSqlQuery query(m_database);
    // Forward-only reading spares the driver from keeping rows for backward moves.
    query.setForwardOnly(true);
    // Ordering by row id gives the points in insertion order. A moved end keeps its id and so
    // keeps its place.
    if (!query.exec(withSeriesId("SELECT seriesDataId, x, y FROM SeriesData WHERE seriesId = (%1) ORDER BY "
                                 "seriesDataId ASC;",
                                 seriesId)))
        return fail(query.lastError());
    while (query.next()) {
        double x = 0, y = 0;
        if (!readCoordinate(query.value(1), x) || !readCoordinate(query.value(2), y)) {
            out.clear();
            return fail(wrongKind("SeriesData"));
        }
        out.append(QPointF(x, y));
        // Reports come with the count read so far, at every multiple of 8192.
        if (out.size() % kProgressStep == 0 && progress)
            progress(int(out.size()));
    }
    return succeed();
}

qint64 TelemetryDatabase::countPoints()
{
    QSqlQuery query(m_database);
    // Counts the points of every series. Failure also returns 0, so lastError is what tells it
    // apart from an empty file.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM SeriesData")) || !query.next()) {
        fail(query.lastError());
        return 0;
    }
    succeed();
    return query.value(0).toLongLong();
}
