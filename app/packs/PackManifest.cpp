#include "app/packs/PackManifest.h"

#include "app/packs/PackInfo.h"
#include "app/Version.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "qtvalue/QtValue.h"

#include <QRegularExpression>
#include <QtDebug>

namespace PackManifest {

namespace {

// A pack's name becomes part of a folder name: no separators, no blanks.
// Anchored at the very end: "$" alone also matches before a final line feed.
const QRegularExpression& namePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[-0-9a-zA-Z_\\.]+")));
    return pattern;
}

} // namespace

quint32 lowestVersion()
{
    const quint32 minor = quint32(Version::versionMinor());
    const quint32 patch = quint32(Version::versionPatch());
    return ((minor << 8) + patch) << 16;
}

quint32 versionEnd()
{
    const quint32 minor = quint32(Version::versionMinor());
    const quint32 patch = quint32(Version::versionPatch());
    return ((minor << 8) + (patch + 1) % 256) << 16;
}

QString text(const kest::Value& manifest, const char* key)
{
    return QtValue::toString(manifest.get(kest::Value::fromStatic(key)));
}

bool validate(const QString& messagePath, const QByteArray& text, kest::Value& out)
{
    out = kest::Value();
    kest::Value manifest;
    try {
        kest::Kcl_Compiler compiler;
        manifest = compiler.parseLiteral(text.constData(), int(text.size()));
    } catch (const kest::Parse_Error& error) {
        qWarning("%s:%i %s", qUtf8Printable(messagePath), int(error.position().line), error.what());
        return false;
    }
    if (!manifest.isMap())
        return false;
    const kest::Value type = manifest.get(kest::Value::fromStatic("type"));
    if (!type.isString() || QtValue::toString(type) != QLatin1String("packs"))
        return false;
    const kest::Value name = manifest.get(kest::Value::fromStatic("name"));
    if (!name.isString() || name.size() == 0)
        return false;
    const QString nameText = QtValue::toString(name);
    if (!namePattern().match(nameText).hasMatch()) {
        qWarning("%s: Name '%s' is invalid", qUtf8Printable(messagePath), qUtf8Printable(nameText));
        return false;
    }
    const QString versionText = PackManifest::text(manifest, "version");
    const quint32 version = parsePackVersion(versionText);
    if (version < lowestVersion()) {
        qWarning("%s: Version %s is out of date", qUtf8Printable(messagePath), qUtf8Printable(versionText));
        return false;
    }
    if (version >= versionEnd()) {
        qWarning("%s: Version %s is too modern", qUtf8Printable(messagePath), qUtf8Printable(versionText));
        return false;
    }
    out = manifest;
    return true;
}

} // namespace PackManifest
