// Function values: compiled Kcl functions. The object owns its code, its
// constants and the default values of its optional arguments.
#include "core/value/Value.h"

#include "core/value/ValueObjects.h"

#include <new>

namespace kest {

Value Value::makeFunction(int minArgs, int maxArgs, Value* defaults, int32_t* code, int codeLength, Value* constants,
                          int constantCount)
{
    assert(minArgs >= 0 && maxArgs >= minArgs && codeLength >= 0 && constantCount >= 0);
    // The object starts with one reference, its code unchecked and no execution form.
    auto* f = static_cast<FunctionObject*>(::operator new(sizeof(FunctionObject)));
    new (&f->refs) std::atomic<int32_t>(1);
    new (&f->codeCheck) std::atomic<uint8_t>(CodeUnchecked);
    new (&f->form) std::atomic<Execution_Form*>(nullptr);
    // The object takes the three arrays as its own. freeFunction releases them with delete[], so
    // each must come from new[] or be null.
    f->code = code;
    f->constants = constants;
    f->defaults = defaults;
    f->codeLength = codeLength;
    f->constantCount = constantCount;
    f->minArgs = minArgs;
    f->maxArgs = maxArgs;
    return fromObject(TagFunction, f);
}

void freeFunction(FunctionObject* f)
{
    // The execution form is read with an acquire load before it is freed.
    freeExecutionForm(f->form.load(std::memory_order_acquire));
    delete[] f->constants;
    delete[] f->code;
    delete[] f->defaults;
    ::operator delete(f);
}

Value Value::defaultArgument(int i) const
{
    if (!isFunction())
        return Value();
    const FunctionObject* f = functionObject(*this);
    // Only optional arguments have defaults, stored from minArgs on. With minArgs 1 and maxArgs 3,
    // i = 2 reads defaults[1]; any other i gives the null value.
    if (i < f->minArgs || i >= f->maxArgs || f->defaults == nullptr)
        return Value();
    return f->defaults[i - f->minArgs];
}

// Each accessor below gives nullptr or 0 for a value that is not a function.
const int32_t* Value::code() const noexcept { return isFunction() ? functionObject(*this)->code : nullptr; }

int Value::codeLength() const noexcept { return isFunction() ? functionObject(*this)->codeLength : 0; }

const Value* Value::constants() const noexcept { return isFunction() ? functionObject(*this)->constants : nullptr; }

int Value::constantCount() const noexcept { return isFunction() ? functionObject(*this)->constantCount : 0; }

int Value::minArgs() const noexcept { return isFunction() ? functionObject(*this)->minArgs : 0; }

int Value::maxArgs() const noexcept { return isFunction() ? functionObject(*this)->maxArgs : 0; }

} // namespace kest
