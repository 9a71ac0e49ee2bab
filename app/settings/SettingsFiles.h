#pragma once
// The settings files: the persistence of the settings store. Default files
// ("*.nvs", beside the program) give keys their "Default" attribute; the
// user's file ("app.nvd", in the configuration folder) holds what the user
// changed and is written back at exit.
//
// Both hold UTF-8 statements `key := value`, the value in the Kcl literal
// syntax or a Kcl function definition. A line that is neither empty nor
// indented starts a statement; every following empty or indented line
// continues it. A statement that begins with "//" is ignored whole;
// `#include "name"` (the keyword in any letter case) reads the named file,
// relative to the including one, at that point.
//
// Reading never throws and never stops at a bad statement: every problem is
// one text in the message list and the rest of the file loads. Files are
// read in one of the store's load modes, so values are stored as the file
// says (no validators, handlers or listeners).

#include "core/value/Value.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace kest {
class NVDB;
}

// Reads one file into the store and appends its messages to the list (a
// list value, changed in place). With defaults, a key without "'" is stored
// as its "Default" attribute. A file that cannot be opened changes nothing
// and gives no message. The caller chooses the store's load mode.
void loadSettingsFile(kest::NVDB* store, const QString& path, kest::Value messages, bool defaults);

// One default file, read with the store in its defaults mode for the
// duration of the call. Returns the message list.
kest::Value loadDefaults(kest::NVDB* store, const QString& path);

// The user's file, read with the store in its settings mode for the
// duration of the call. Returns the message list.
kest::Value loadSettings(kest::NVDB* store, const QString& path);

class NVDB_Writer
{
public:
    // Writes every persisted entry of the store, one `key := value` line
    // each in the store's forEach order (values in typed text, so that they
    // read back). The whole text is made first; then a new file replaces
    // the old one in one step, readable by its owner only (it may hold
    // secrets). Where the folder takes no new file but the old file may be
    // written (a portable installation in a read-only folder), the old file
    // is rewritten where it stands and keeps its mode. Returns false, and
    // leaves any old file as it was, when the file cannot be written
    // completely.
    static bool store_data(kest::NVDB* nvdb, const QString& path);

    // Tests only: store_data with the bytes going through the device that
    // `through` puts in front of the open file (null: straight into it);
    // with inPlace, the old file is rewritten where it stands as when its
    // folder takes no new file.
    using Through = std::function<std::unique_ptr<QIODevice>(QIODevice& file)>;
    static bool storeThrough(kest::NVDB* nvdb, const QString& path, const Through& through, bool inPlace);
};
