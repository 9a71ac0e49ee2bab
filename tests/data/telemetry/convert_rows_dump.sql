-- Every row of a telemetry database in key order; reals as their eight bytes
-- (the sqlite3 program's ieee754_to_blob).
SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;
SELECT 'seq', name, seq FROM sqlite_sequence ORDER BY name;
SELECT 'prop', propertyId, name, quote(value) FROM Properties ORDER BY propertyId;
SELECT 'dev', deviceInfoId, name, quote(value) FROM DeviceInfo ORDER BY deviceInfoId;
SELECT 'log', logEntryId, timestamp, quote(text), verbosity, attributes FROM LogEntries ORDER BY logEntryId;
SELECT 'series', seriesId, quote(name), valueType, quote(nativeUnits) FROM Series ORDER BY seriesId;
SELECT 'sprop', seriesPropertyId, seriesId, name, quote(value) FROM SeriesProperties ORDER BY seriesPropertyId;
SELECT 'row', seriesDataId, seriesId,
       CASE typeof(x) WHEN 'real' THEN hex(ieee754_to_blob(x)) ELSE typeof(x) || ' ' || quote(x) END,
       CASE typeof(y) WHEN 'real' THEN hex(ieee754_to_blob(y)) ELSE typeof(y) || ' ' || quote(y) END
  FROM SeriesData ORDER BY seriesDataId;
PRAGMA application_id;
PRAGMA user_version;
PRAGMA integrity_check;
