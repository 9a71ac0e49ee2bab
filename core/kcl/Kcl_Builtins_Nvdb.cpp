// "$set_nvdb" (value, path): the assignment to a name that no block
// declares, a write into the settings store.
#include "core/kcl/Kcl_Builtins.h"

#include "core/nvdb/NVDB.h"

namespace kest {

void builtinSetNvdb(Builtin_Call& call)
{
    const Value& path = call.args[1];
    // Not a path (or no store to write to): nothing is stored.
    if (!path.isString() || call.store == nullptr) {
        call.result = Value();
        return;
    }
    // The value now in force at the key: the store may convert or refuse
    // what it was given, and it runs the key's write handlers.
    call.result = call.store->set(path, call.args[0]);
}

} // namespace kest
