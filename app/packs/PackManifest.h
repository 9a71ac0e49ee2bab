#pragma once

// The "manifest.json" of a device-support pack: one map literal of the Kcl
// value syntax (a JSON object of strings is one) that names the pack,
// versions it and says which device types it serves. Packs in a packs folder
// and pack archives are checked by the same rules.

#include "core/value/Value.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace PackManifest {

// A manifest is read up to this many bytes; longer text is cut there.
inline constexpr qint64 kMaxBytes = 1048576;

// Checks a manifest's text; messagePath names it in the warnings. out is set
// to null first and receives the manifest map only when the result is true.
// Fails with a warning for a syntax error ("%s:%i %s": path, line, message),
// a name outside [-0-9a-zA-Z_.] ("%s: Name '%s' is invalid") and a version
// whose first two numbers are not this program's minor version and patch
// number ("%s: Version %s is out of date", "%s: Version %s is too modern");
// fails silently for a text that is no map, a "type" other than "packs" and
// a "name" that is not a non-empty string.
bool validate(const QString& messagePath, const QByteArray& text, kest::Value& out);

// The string under key, or empty when it is missing or no string.
QString text(const kest::Value& manifest, const char* key);

// The packed versions the running program accepts: from lowest up to, not
// including, end.
quint32 lowestVersion();
quint32 versionEnd();

} // namespace PackManifest
