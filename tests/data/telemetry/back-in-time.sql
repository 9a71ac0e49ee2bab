-- A telemetry database of two series of 200 points, one a second, in which
-- every tenth point's x lies 50 s back in time. Turned into a file by the
-- sqlite3 program at test time; the readers keep the 180 points of each
-- series that move forward in time and say what they left out.
PRAGMA application_id = 1364153414;
PRAGMA user_version = 3;
BEGIN;
CREATE TABLE DeviceInfo (deviceInfoId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE LogEntries (logEntryId INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, text TEXT NOT NULL, verbosity INTEGER NOT NULL, attributes INTEGER NOT NULL);
CREATE TABLE Properties (propertyId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE Series (seriesId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, valueType INTEGER NOT NULL DEFAULT (3), nativeUnits TEXT NOT NULL);
CREATE TABLE SeriesProperties (seriesPropertyId INTEGER PRIMARY KEY, seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, name STRING NOT NULL, value STRING DEFAULT (''), UNIQUE (seriesId, name));
CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY AUTOINCREMENT, seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, x REAL NOT NULL, y REAL NOT NULL);
INSERT INTO Properties (name, value) VALUES ('company', 'Demo Labs'), ('startTime', 1700000000000);
INSERT INTO DeviceInfo (name, value) VALUES ('hasTimeSeries', 1), ('type', 'nimb');
INSERT INTO Series (seriesId, name, valueType, nativeUnits) VALUES (1, 'Freq', 3, ''), (2, 'Phase', 3, '');
INSERT INTO SeriesProperties (seriesId, name, value) VALUES (1, 'timeSeries', 1), (2, 'timeSeries', 1);
INSERT INTO SeriesData (seriesId, x, y)
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)
  SELECT s.id, CASE WHEN n.i % 10 = 9 THEN n.i - 50 ELSE n.i END, n.i * 0.25 FROM (SELECT 1 AS id UNION ALL SELECT 2) AS s, n
  ORDER BY s.id, n.i;
CREATE INDEX SeriesIdIndex ON SeriesData (seriesId ASC);
COMMIT;
