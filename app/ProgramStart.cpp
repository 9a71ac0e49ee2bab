#include "app/ProgramStart.h"

#include "app/PathSupport.h"
#include "app/Version.h"
#include "app/packs/PackManager.h"
#include "app/settings/Preferences.h"
#include "app/settings/SettingsFiles.h"
#include "core/nvdb/NVDB.h"
#include "qtvalue/QtValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QtDebug>

namespace {

// Every message of a settings file goes to the log, one warning each.
void logMessages(const kest::Value& messages)
{
    for (int position = 1; position <= messages.size(); ++position)
        qWarning().noquote() << QtValue::toString(messages.at(position));
}

// The default settings files of one folder, readable "*.nvs" files in name
// order regardless of case. A missing folder has none.
void loadDefaultsFolder(kest::NVDB* store, const QString& folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.nvs")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        logMessages(loadDefaults(store, dir.filePath(name)));
}

} // namespace

namespace ProgramStart {

void setProgramNames()
{
    QCoreApplication::setApplicationVersion(Version::versionBare());
    QCoreApplication::setApplicationName(QStringLiteral("Oscillarium"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quellstar Technology"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quellstar.example"));
}

void setIconTheme() { QIcon::setThemeName(QStringLiteral("oscillarium")); }

QString selectConfigFolder(const QString& programFolder)
{
    const QFileInfo portable(programFolder + QStringLiteral("/app.nvd"));
    if (portable.exists() && portable.isWritable()) {
        PathSupport::setConfigFolder(programFolder);
        return programFolder;
    }
    const QString folder = PathSupport::appConfig();
    QDir().mkpath(folder);
    PathSupport::setConfigFolder(folder);
    return folder;
}

QString settingsPath()
{
    return QDir::cleanPath(PathSupport::configFolder() + QDir::separator() + QStringLiteral("app.nvd"));
}

kest::NVDB* loadSettings(const QString& programFolder)
{
    auto* store = new kest::NVDB;
    const QString prefs = QDir::cleanPath(programFolder + QDir::separator() + QStringLiteral("prefs"));
    loadDefaultsFolder(store, prefs);
    loadDefaultsFolder(store, QDir::cleanPath(prefs + QDir::separator() + QStringLiteral("factory")));
    logMessages(::loadSettings(store, settingsPath()));
    migrateRetiredKeys(*store);
    return store;
}

void migrateRetiredKeys(kest::NVDB& store)
{
    const auto key = [](const char* name) { return kest::Value::fromStatic(name); };
    const kest::Value null;

    const kest::Value recent = store.get(key("app.recentPorts"));
    if (!recent.isNull())
        store.set(key("app.auto.recentPorts"), recent);
    store.set(key("app.recentPorts"), null);
    store.set(key("app.favoritePorts"), null);
    store.set(key("app.savedPorts"), null);
    const kest::Value lightDarkAuto = store.get(key("app.lightDarkAuto"));
    if (lightDarkAuto.type() == kest::Value::TypeBoolean && lightDarkAuto.toBool(false))
        store.set(key("app.lightDarkTheme"), kest::Value(int32_t(2)));
    store.set(key("app.lightDarkAuto"), null);
}

PackManager* loadPacks(TagDB& database, QObject* parent)
{
    auto* packs = new PackManager(parent, &database);
    packs->refresh();
    return packs;
}

} // namespace ProgramStart

ToolEnvironment::ToolEnvironment() : ToolEnvironment(m_ownTagDB) {}

ToolEnvironment::ToolEnvironment(TagDB& database)
{
    const QString programFolder = PathSupport::executable();
    ProgramStart::selectConfigFolder(programFolder);
    m_settings.reset(ProgramStart::loadSettings(programFolder));
    m_preferences = std::make_unique<Preferences>(nullptr, m_settings.get());
    Preferences::setInstance(m_preferences.get());
    m_packs.reset(ProgramStart::loadPacks(database, nullptr));
    m_services = std::make_unique<AppDeviceServices>(database, m_packs.get());
    DeviceServices::install(m_services.get());
}

ToolEnvironment::~ToolEnvironment()
{
    DeviceServices::withdraw(m_services.get());
    if (Preferences::instance() == m_preferences.get())
        Preferences::setInstance(nullptr);
}
