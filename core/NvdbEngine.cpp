// The store's own handler evaluator: the Kcl evaluator of the program, with
// a stack of 64 values, built with the store it serves. Handler code reads
// the store through push store value (NVDB::get) and writes it through
// "$set_nvdb" (NVDB::set), which run further handlers on temporary
// evaluators while this one is busy.
#include "core/NvdbHandlers.h"

#include "core/Evaluator.h"

namespace kest {
namespace {

constexpr int kStoreStackSlots = 64;

class Kcl_Handler_Evaluator final : public Handler_Evaluator {
public:
    explicit Kcl_Handler_Evaluator(NVDB& store)
        : evaluator_(&store, kStoreStackSlots)
    {
    }

    Value call(const Value& function, int argc, const Value* args) override
    {
        return evaluator_.call(function, argc, args);
    }

private:
    Evaluator evaluator_;
};

} // namespace

std::unique_ptr<Handler_Evaluator> makeHandlerEvaluator(NVDB& store)
{
    return std::make_unique<Kcl_Handler_Evaluator>(store);
}

} // namespace kest
