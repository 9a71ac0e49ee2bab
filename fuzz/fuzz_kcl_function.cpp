// Function text, as settings files, device database files and scripts hand
// it to the compiler: compiled, checked and run the way the settings store
// runs its handlers (a store of its own, 64 slots, the evaluator's step
// budget). What the compiler makes always passes the byte-code check.

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kcl_Verifier.h"
#include "core/kcl/Kest_Exception.h"
#include "core/nvdb/NVDB.h"
#include "core/value/Value.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Arguments of every kind the store hands its handlers.
std::vector<kest::Value> argumentsFor(int count)
{
    std::vector<kest::Value> args;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            args.emplace_back(i + 1);
            break;
        case 1:
            args.push_back(kest::Value::makeString("ab"));
            break;
        case 2:
            args.push_back(kest::Value::fromDouble(2.5));
            break;
        case 3:
            args.push_back(kest::Value::makeList(0));
            break;
        default:
            args.emplace_back();
            break;
        }
    }
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kest::Kcl_Compiler compiler;
    kest::Value function;
    try {
        function = compiler.compileFunction(reinterpret_cast<const char*>(data), int(size));
    } catch (const kest::Kest_Exception&) {
        return 0;
    }
    fuzz::check(function.isFunction(), "a compiled text is a function");
    fuzz::check(kest::verifyFunction(function), "compiled code passes the byte-code check");
    (void)fuzz::typedTextOf(function);

    kest::NVDB store;
    kest::Evaluator evaluator(&store, 64);
    // One call, with the defaults filling the optional parameters: a text
    // that loops runs the whole step budget, which is most of the time this
    // target takes.
    const std::vector<kest::Value> args = argumentsFor(function.minArgs());
    const kest::Value result = evaluator.call(function, function.minArgs(), args.data());
    fuzz::check(!evaluator.isBusy(), "a call ends its run");
    (void)fuzz::printedTextOf(result);
    return 0;
}
