#pragma once

// The start-up steps the program and its command-line tools share, so that
// a tool reads the same configuration folder, settings and packs as the
// program does. ToolEnvironment runs them for a tool; Application runs them
// as part of its own start-up.

#include "app/devices/AppDeviceServices.h"
#include "tagdb/TagDB.h"

#include <QString>

#include <memory>

namespace kest {
class NVDB;
}
class PackManager;
class Preferences;
class QObject;

namespace ProgramStart {

// The program's version, name and organisation: they decide the per-user
// configuration folder. Callable before the application object exists.
void setProgramNames();

// The program's icon theme, "oscillarium". It lies in the program's
// resources ("/icons/oscillarium/"), where Qt's own icon search path finds
// it, so no search path is added. Called before the application object is
// constructed.
void setIconTheme();

// The configuration folder: beside the program for a portable installation
// (a writable app.nvd there), else the user's, created when missing. Sets
// it for PathSupport and returns it.
QString selectConfigFolder(const QString& programFolder);

// The settings file of the configuration folder, app.nvd.
QString settingsPath();

// The settings store: the defaults beside the program (prefs/, then
// prefs/factory/), then the configuration folder's app.nvd, then the keys of
// earlier versions moved to their new names. Every message goes to the log.
kest::NVDB* loadSettings(const QString& programFolder);

// Keys of earlier versions moved to the keys that replaced them.
void migrateRetiredKeys(kest::NVDB& store);

// Every pack (beside the program and in the configuration folder) and every
// device database (the db/ folders there, the user's database folder, the
// packs' own) loaded into database, by a new manager with that parent.
PackManager* loadPacks(TagDB& database, QObject* parent);

} // namespace ProgramStart

// What a command-line tool needs to open devices as the program does: the
// settings and the published Preferences, every pack and device database,
// and the device services installed. Writes nothing back; the tool's
// QCoreApplication must exist and carry the program's names.
class ToolEnvironment
{
public:
    // The device databases go into one of its own.
    ToolEnvironment();
    // The device databases go into database (an Application's, which then
    // takes packManager() as its own), which must outlive this.
    explicit ToolEnvironment(TagDB& database);
    ~ToolEnvironment();
    ToolEnvironment(const ToolEnvironment&) = delete;
    ToolEnvironment& operator=(const ToolEnvironment&) = delete;

    PackManager* packManager() const { return m_packs.get(); }

private:
    TagDB m_ownTagDB; // unused when a database is given
    std::unique_ptr<kest::NVDB> m_settings;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<PackManager> m_packs;
    std::unique_ptr<AppDeviceServices> m_services;
};
