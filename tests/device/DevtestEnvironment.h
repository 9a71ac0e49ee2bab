#pragma once

// What device code sees at run time, for the tests: the device test pack
// (tests/data/packs/devtest) found in a program folder and loaded by the
// pack manager, the application's own DeviceServices over it, and
// preferences in a settings store of their own whose file lies in a
// temporary settings folder. One environment at a time: it installs the
// services and publishes the preferences for the whole process, and takes
// both back when it goes.

#include "app/devices/AppDeviceServices.h"
#include "app/packs/PackManager.h"
#include "app/settings/Preferences.h"
#include "core/nvdb/NVDB.h"
#include "tagdb/TagDB.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class DevtestEnvironment
{
public:
    DevtestEnvironment();
    // The same over another fixture pack folder.
    explicit DevtestEnvironment(const QString& packFolder);
    ~DevtestEnvironment();
    DevtestEnvironment(const DevtestEnvironment&) = delete;
    DevtestEnvironment& operator=(const DevtestEnvironment&) = delete;

    // The fixture pack's folder in the source tree.
    static QString packFolder();

    // False when the temporary folders could not be made.
    bool isValid() const { return m_valid; }
    PackManager& packs() { return m_packs; }
    Preferences& preferences() { return m_preferences; }
    const TagDB& database() const { return m_database; }

    // Writes the settings store as the program does at exit, into app.nvd
    // of the temporary settings folder, and returns the file's text (empty
    // when it could not be written).
    QByteArray savedSettings();

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
    TagDB m_database;
    PackManager m_packs{nullptr, &m_database};
    kest::NVDB m_store{nullptr};
    Preferences m_preferences{nullptr, &m_store};
    AppDeviceServices m_services{m_database, &m_packs};
};
