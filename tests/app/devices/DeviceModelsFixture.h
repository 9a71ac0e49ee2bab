#pragma once

// The device database and pack of the device-model tests: the default
// segment from tests/data/devicemodels/db, the pack "orbit" (device types
// "orb*") with its own segment, and helpers that give a session a device.

#include "app/packs/PackManager.h"
#include "tagdb/TagDB.h"
#include "qtvalue/QtValue.h"
#include "session/Session.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace devicemodels {

inline QString fixturePath(const char* relative)
{
    return QStringLiteral(OSC_DEVICEMODELS_DIR "/") + QLatin1String(relative);
}

// The database and the pack manager that knows the orbit pack, filled as
// start-up fills the program's: the fixture folder stands for the program
// folder (its "db" and "packs") and for the configuration folder.
struct Database {
    TagDB tagDB;
    PackManager packs{nullptr, &tagDB};

    Database()
    {
        const QString root = QStringLiteral(OSC_DEVICEMODELS_DIR);
        packs.refresh({root, root, fixturePath("no-user-db")});
    }
};

// A device record as the session's port reports it; entries with empty
// texts are left out.
inline kest::Value deviceRecord(std::initializer_list<std::pair<const char*, QString>> fields)
{
    kest::Value record = kest::Value::makeMap();
    for (const auto& [key, text] : fields) {
        if (!text.isEmpty())
            record.set(kest::Value::fromStatic(key), QtValue::fromString(text), false);
    }
    return record;
}

} // namespace devicemodels
