// The store's own handler evaluator: the Kcl evaluator of the program, with
// a stack of 64 values, built with the store it serves. Handler code reads
// the store through push store value (NVDB::get) and writes it through
// "$set_nvdb" (NVDB::set), which run further handlers on temporary
// evaluators while this one is busy.
//
// The store also owns a Kcl compiler, made before the evaluator: it compiles
// nothing, but making the first one at start-up, on the main thread, fills
// the builtin table before any other thread compiles or evaluates.
#include "core/nvdb/NVDB_Handlers.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Compiler.h"

namespace kest {
namespace {

constexpr int kStoreStackSlots = 64;

class Kcl_Handler_Evaluator final : public Handler_Evaluator
{
public:
    explicit Kcl_Handler_Evaluator(NVDB& store) : evaluator_(&store, kStoreStackSlots) {}
    Kcl_Handler_Evaluator(const Kcl_Handler_Evaluator&) = delete;
    Kcl_Handler_Evaluator& operator=(const Kcl_Handler_Evaluator&) = delete;

    Value call(const Value& function, int argc, const Value* args) override
    {
        return evaluator_.call(function, argc, args);
    }

private:
    Kcl_Compiler compiler_; // first: see above
    Evaluator evaluator_;
};

} // namespace

std::unique_ptr<Handler_Evaluator> makeHandlerEvaluator(NVDB& store)
{
    return std::make_unique<Kcl_Handler_Evaluator>(store);
}

} // namespace kest
