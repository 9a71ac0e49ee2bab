// Device database files (".tdb"), as packs bring them, read into a database
// of their own; the entries read are then looked up as device threads do.

#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"
#include "tagdb/TagDB.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchFolder folder;
    const std::filesystem::path input = folder.input("device.tdb", data, size);

    TagDB db;
    const kest::Value errors = db.loadFile("pack", input.string());
    fuzz::check(errors.isList(), "loading gives a list of error texts");
    std::set<std::string> names;
    db.keys("pack", "*", names);
    const TagDB::Tags tags{{"model", "A1"}, {"firmware", "2.0"}};
    for (const std::string& name : names) {
        kest::Value value;
        (void)db.lookup("pack", name, tags, value);
        (void)db.lookup("pack", name, {}, value);
    }
    return 0;
}
