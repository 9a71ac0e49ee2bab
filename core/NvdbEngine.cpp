// The store's own handler evaluator. Handler functions are compiled Kcl; the
// Kcl engine attaches here, so that the store and its callers do not change
// when it does: a Handler_Evaluator that owns a Kcl_Compiler (made first, as
// making it fills the builtin table) and an Evaluator built with the store
// and a stack of 64 values, whose call it forwards. Until then a handler's
// result is the error value 23 "Not implemented", which get returns and set
// stores like any handler result.
#include "core/NvdbHandlers.h"

#include "core/Status.h"

namespace kest {
namespace {

class Unattached_Evaluator final : public Handler_Evaluator {
public:
    Value call(const Value&, int, const Value*) override { return Value::makeError(StatusNotImplemented); }
};

} // namespace

std::unique_ptr<Handler_Evaluator> makeHandlerEvaluator(NVDB&)
{
    return std::make_unique<Unattached_Evaluator>();
}

} // namespace kest
