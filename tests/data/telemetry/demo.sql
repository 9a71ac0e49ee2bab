-- A small telemetry database written by hand, turned into demo.otdb by the
-- sqlite3 program at test time.
PRAGMA application_id = 1364153414;
PRAGMA user_version = 3;
BEGIN;
CREATE TABLE DeviceInfo (deviceInfoId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE LogEntries (logEntryId INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL, text TEXT NOT NULL, verbosity INTEGER NOT NULL, attributes INTEGER NOT NULL);
CREATE TABLE Properties (propertyId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, value TEXT DEFAULT (''));
CREATE TABLE Series (seriesId INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, valueType INTEGER NOT NULL DEFAULT (3), nativeUnits TEXT NOT NULL);
CREATE TABLE SeriesProperties (seriesPropertyId INTEGER PRIMARY KEY, seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, name STRING NOT NULL, value STRING DEFAULT (''), UNIQUE (seriesId, name));
CREATE TABLE SeriesData (seriesDataId INTEGER PRIMARY KEY AUTOINCREMENT, seriesId INTEGER REFERENCES Series (seriesId) ON DELETE CASCADE NOT NULL, x REAL NOT NULL, y REAL NOT NULL);
INSERT INTO Properties (name, value) VALUES ('company', 'Demo Labs'), ('deviceAddress', 'COM3:57600,8N1'),
  ('notes', 'bench run, door closed'), ('startTime', 1700000000000);
INSERT INTO DeviceInfo (name, value) VALUES ('app', 'clock'), ('hasTimeSeries', 1), ('serial', '00412'),
  ('swRev', '2.10'), ('type', 'nimb');
INSERT INTO LogEntries (timestamp, text, verbosity, attributes) VALUES (0, 'Connected', 2, 8),
  (1500, 'PLL locked', 3, 8), (2500, 'Temperature alarm', 1, 16);
INSERT INTO Series (seriesId, name, valueType, nativeUnits) VALUES (1, 'Locked', 1, ''),
  (2, 'Tuning', 4, '[mV]'), (3, 'Offset', 3, ''), (5, 'Setpoint', 4, '[V]'), (7, 'Spare', 3, '');
INSERT INTO SeriesProperties (seriesId, name, value) VALUES (1, 'displayUnits', ''), (1, 'format', '%b'),
  (1, 'timeSeries', 1), (2, 'displayUnits', '[V]'), (2, 'format', '%g.4[V]'), (2, 'timeSeries', 1),
  (3, 'format', '%g.9'), (5, 'displayUnits', '[V]'), (5, 'timeSeries', 0), (7, 'timeSeries', 1);
INSERT INTO SeriesData (seriesId, x, y) VALUES (1, 0, 0), (1, 1, 1), (1, 5, 1),
  (2, 0, 1250.5), (2, 1, 1250.75), (2, 2, 1250.75), (2, 4, 1250.75), (2, 5, 1249.25),
  (3, 0.5, 1.25e-9), (3, 1.5, -3.5e-10), (3, 2.5, 0),
  (5, 0, 1), (5, 1, 2);
CREATE INDEX SeriesIdIndex ON SeriesData (    seriesId ASC);
COMMIT;
