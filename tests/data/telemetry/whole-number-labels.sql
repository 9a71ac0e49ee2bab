-- A telemetry database whose series print as integers: a bit field that
-- stays between 0.1 and 0.3 in hexadecimal, a flag between 0.25 and 0.75
-- as a decimal integer, and a counter beyond 2^64 in hexadecimal. Turned
-- into a file by the sqlite3 program at test time.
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
INSERT INTO Series (seriesId, name, valueType, nativeUnits) VALUES (1, 'Bits', 3, ''), (2, 'Flag', 3, ''),
  (3, 'Counter', 3, '');
INSERT INTO SeriesProperties (seriesId, name, value) VALUES (1, 'format', '0x%X'), (1, 'timeSeries', 1),
  (2, 'format', '%i'), (2, 'timeSeries', 1), (3, 'format', '0x%X'), (3, 'timeSeries', 1);
INSERT INTO SeriesData (seriesId, x, y) VALUES (1, 0, 0.1), (1, 1, 0.2), (1, 2, 0.3),
  (2, 0, 0.25), (2, 1, 0.75), (3, 0, -1e20), (3, 1, 0);
CREATE INDEX SeriesIdIndex ON SeriesData (seriesId ASC);
COMMIT;
