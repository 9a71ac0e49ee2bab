#pragma once
// How the settings store runs its handler attributes ("OnRead", "OnWrite",
// "OnUpdate"): through this one call, so that the store does not depend on
// how Kcl code is run. The store owns one Handler_Evaluator for its whole
// life; the program's is made by makeHandlerEvaluator (NvdbEngine.cpp),
// tests hand the store one of their own.

#include "core/value/Value.h"

#include <memory>

namespace kest {

class NVDB;

class Handler_Evaluator
{
public:
    virtual ~Handler_Evaluator() = default;

    // Runs the function value with argc arguments args[0] .. args[argc-1]
    // and returns its result, or an error value; never throws. The store
    // calls it inside its lock on the reading or writing thread. The
    // function may read and write the store again, which calls back in here
    // on the same thread while this call is still running, so an
    // implementation must accept nested calls.
    virtual Value call(const Value& function, int argc, const Value* args) = 0;
};

// The store's own evaluator, made once by NVDB::NVDB() with the store it
// serves; the store owns the result and deletes it in its destructor, before
// the tree.
std::unique_ptr<Handler_Evaluator> makeHandlerEvaluator(NVDB& store);

} // namespace kest
