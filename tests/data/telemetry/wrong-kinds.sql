-- A telemetry database whose tables are all there but, declared without
-- types, hold values of the wrong kinds: series ids and points' x as text,
-- a name as bytes, a value type as a word. Turned into a file by the sqlite3
-- program at test time; the readers refuse it.
PRAGMA application_id = 1364153414;
PRAGMA user_version = 3;
BEGIN;
CREATE TABLE DeviceInfo (deviceInfoId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE LogEntries (logEntryId INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, text TEXT NOT NULL, verbosity INTEGER NOT NULL, attributes INTEGER NOT NULL);
CREATE TABLE Properties (propertyId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE Series (seriesId, name, valueType, nativeUnits);
CREATE TABLE SeriesProperties (seriesPropertyId INTEGER PRIMARY KEY, seriesId, name, value);
CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY AUTOINCREMENT, seriesId, x, y);
INSERT INTO Properties (name, value) VALUES ('company', 'Other Tool'), ('startTime', 1700000000000);
INSERT INTO DeviceInfo (name, value) VALUES ('type', 'csv'), ('hasTimeSeries', 1);
INSERT INTO Series (seriesId, name, valueType, nativeUnits) VALUES (1, 'Freq', 3, ''), ('two', 'Phase', 3, ''),
  (3, X'C328FF00', 3, ''), (-1, '', 'number', '');
INSERT INTO SeriesData (seriesId, x, y)
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19)
  SELECT s.id, 't+' || n.i, n.i * 0.5 FROM n, (SELECT 1 AS id UNION ALL SELECT 'two' UNION ALL SELECT 3 UNION ALL SELECT -1) AS s;
COMMIT;
