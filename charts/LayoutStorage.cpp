/*
 * Builds settings keys from a telemetry's device record, reads and writes them in the settings
 * store, looks up pack defaults and parses layout files into one value. A key is the stem, a
 * prefix, the sanitized device text, ".a_" with the sanitized app, then the mode suffix; an empty
 * key makes read and write do nothing. readFile opens only regular local files, names the file by
 * its file name in every warning, and turns any open, read or parse failure into an empty result.
 */
#include "charts/LayoutStorage.h"

#include "charts/DeviceRecord.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "core/nvdb/NVDB.h"
#include "device/DeviceServices.h"
#include "platform/RegularFile.h"
#include "qtvalue/QtValue.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace layoutStorage {

namespace {

// Shared by typeKey and serialKey, which differ only in the record field and the prefix; an empty
// stem or empty field text gives an empty key.
QByteArray deviceKey(const QByteArray& stem, const Telemetry* telemetry, const char* field, const char* prefix)
{
    const QString text = deviceRecord::text(telemetry, field);
    if (stem.isEmpty() || text.isEmpty())
        return {};
    return stem + prefix + sanitizeName(text, false) + ".a_" +
           sanitizeName(deviceRecord::text(telemetry, "app"), false) + modeSuffix(telemetry);
}

// Warnings show only the file name, not the whole path.
QByteArray shownName(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName().toUtf8(); }

} // namespace

QByteArray modeSuffix(const Telemetry* telemetry)
{
    // Lower-cased first, so "Customer" also gives no suffix, while a mode "Service" gives ".m_"
    // followed by the sanitized "service".
    const QString mode = deviceRecord::text(telemetry, "authMode").toLower();
    if (mode.isEmpty() || mode == QLatin1String("customer"))
        return {};
    return ".m_" + sanitizeName(mode, false);
}

QByteArray typeKey(const QByteArray& stem, const Telemetry* telemetry)
{
    return deviceKey(stem, telemetry, "type", ".d_");
}

QByteArray serialKey(const QByteArray& stem, const Telemetry* telemetry)
{
    return deviceKey(stem, telemetry, "serial", ".sn_");
}

kest::Value read(const QByteArray& key)
{
    // The store is fetched from DeviceServices on each call rather than kept.
    kest::NVDB* store = DeviceServices::current().settingsStore();
    if (key.isEmpty() || store == nullptr)
        return {};
    return store->get(QtValue::fromByteArray(key));
}

void write(const QByteArray& key, const kest::Value& value)
{
    kest::NVDB* store = DeviceServices::current().settingsStore();
    if (!key.isEmpty() && store != nullptr)
        store->set(QtValue::fromByteArray(key), value);
}

kest::Value packDefault(const Telemetry* telemetry, const QString& name)
{
    const QString type = deviceRecord::text(telemetry, "type");
    // The entry is looked up with the device type, the app and the factory flag as "1" or "0".
    const TagDB::Tags tags = {
        {"dev", type.toStdString()},
        {"app", deviceRecord::text(telemetry, "app").toStdString()},
        {"factory", deviceRecord::isFactory(telemetry) ? "1" : "0"},
    };
    kest::Value value;
    lookupDeviceEntry(DeviceServices::current().packSegment(type), name, tags, value);
    return value;
}

int positionIgnoringCase(const QStringList& list, const QString& item)
{
    for (int i = 0; i < list.size(); ++i) {
        // Linear scan; when several entries match, the first wins.
        if (list.at(i).compare(item, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<kest::Value> readFile(const QUrl& url)
{
    // A URL that is not a local file returns without a warning.
    if (!url.isLocalFile())
        return std::nullopt;
    const QByteArray shown = shownName(url);
    QFile file(url.toLocalFile());
    // A file that is not regular gets the platform's own text, and any other failed open gets a
    // generic warning.
    switch (platform::openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text)) {
    case platform::RegularFileOpen::Opened:
        break;
    case platform::RegularFileOpen::NotRegular:
        qWarning("%s: %s", shown.constData(), qUtf8Printable(platform::notRegularText()));
        return std::nullopt;
    default:
        qWarning("%s: Failed to open", shown.constData());
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    file.close();
    // An empty file is warned about like a failed read, since readAll gives empty text in both
    // cases.
    if (text.isEmpty()) {
        qWarning("%s: Failed to read", shown.constData());
        return std::nullopt;
    }
    try {
        kest::Kcl_Compiler compiler;
        // The length is clamped to INT_MAX because parseLiteral takes an int.
        return compiler.parseLiteral(text.constData(), int(qMin<qsizetype>(text.size(), INT_MAX)));
    } catch (const kest::Parse_Error& e) {
        // Parse errors report the line from the error's position.
        qWarning("%s:%i %s", shown.constData(), int(e.position().line), e.what());
    } catch (const std::exception& e) {
        // The compiler's own guards carry no position; a user's file must
        // never end the program.
        qWarning("%s:%i %s", shown.constData(), 0, e.what());
    }
    // Reached only after one of the caught exceptions.
    return std::nullopt;
}

void warnUnexpected(const QUrl& url) { qWarning("%s: Unexpected format", shownName(url).constData()); }

} // namespace layoutStorage
