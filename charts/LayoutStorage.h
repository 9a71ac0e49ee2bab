#pragma once

// What the chart list and the parameter layout share: settings keys made
// from the device record, the settings store and the packs' default layouts
// (both through DeviceServices), and reading a layout file with its
// warnings. GUI thread only.

#include "core/value/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Telemetry;

namespace layoutStorage {

// ".m_" and the record's "authMode" lower-cased and sanitized, unless the
// mode is empty or "customer"; else "".
QByteArray modeSuffix(const Telemetry* telemetry);

// stem + ".d_" + type (or ".sn_" + serial) + ".a_" + app + the mode suffix,
// the record's texts sanitized without dots; "" when the stem or the record
// text is empty. The stem is used as it is given.
QByteArray typeKey(const QByteArray& stem, const Telemetry* telemetry);
QByteArray serialKey(const QByteArray& stem, const Telemetry* telemetry);

// The settings store's value at the key; null for an empty key or without
// a store.
kest::Value read(const QByteArray& key);
// Stores the value at the key; nothing for an empty key or without a store.
void write(const QByteArray& key, const kest::Value& value);

// The default of the pack registered for the device type: the database
// entry name with the tags "dev", "app" and "factory"; null when none.
kest::Value packDefault(const Telemetry* telemetry, const QString& name);

// The position of the first entry equal to the item ignoring case; -1.
int positionIgnoringCase(const QStringList& list, const QString& item);

// The one literal of a local layout file; nothing (after a warning naming
// the file) when it cannot be opened, is empty or does not parse. Nothing
// without a warning for a URL that is no local file.
std::optional<kest::Value> readFile(const QUrl& url);
// The warning about a file of the wrong shape.
void warnUnexpected(const QUrl& url);

} // namespace layoutStorage
