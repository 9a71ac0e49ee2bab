// The code generator's own machinery: a run over one definition, constants,
// names, labels and linking. The lowering of each node kind is in
// Kcl_Code_Generator_Nodes.cpp.
#include "core/kcl/Kcl_Code_Generator.h"

#include "core/kcl/Evaluator.h"
#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Hash.h"

#include <memory>

namespace kest {
namespace {

// First capacities: functions in settings and device files are small.
constexpr size_t kCodeCapacity = 50;
constexpr size_t kConstantCapacity = 20;
constexpr size_t kLabelCapacity = 16;

constexpr uint32_t kLabelPositionMask = 0xFFFFFF;

uint32_t labelKind(uint32_t label) { return label >> 24; }
uint32_t labelPosition(uint32_t label) { return label & kLabelPositionMask; }

} // namespace

Kcl_Code_Generator::Kcl_Code_Generator()
{
    Evaluator::registerBuiltins();
    code_.reserve(kCodeCapacity);
    constants_.reserve(kConstantCapacity);
    labels_.reserve(kLabelCapacity);
}

Kcl_Code_Generator::~Kcl_Code_Generator() = default;

void Kcl_Code_Generator::clear()
{
    code_.clear();
    constants_.clear();
    labels_.clear();
    currentBlock_ = nullptr;
    topBlock_ = nullptr;
    tooLarge_ = false;
}

void Kcl_Code_Generator::generate(Ast_Node* node)
{
    if (node != nullptr)
        node->accept(*this);
}

Value Kcl_Code_Generator::generateFunction(Ast_Function_Definition& definition)
{
    clear();
    parameterCount_ = definition.parameterCount();
    topBlock_ = definition.body();

    const Value builtin = definition.builtinName();
    if (builtin.isString()) {
        // The ":" form: the parameters go to the named builtin as they are.
        for (int i = 0; i < parameterCount_; ++i)
            emitBiased(OpLoadLocal, parameterSlot(i, parameterCount_));
        emitBuiltinCall(builtinIndex(hashName(builtin.chars(), size_t(builtin.size()))), parameterCount_);
        emitWord(OpReturn);
    } else if (topBlock_ != nullptr) {
        // The parser ends every body with a return, so control never runs
        // past the last word.
        generate(topBlock_);
    } else {
        emitLiteral(Value());
        emitWord(OpReturn);
    }

    if (tooLarge_ || position() > maxCodeWords_ || constants_.size() > size_t(kMaxConstants)) {
        // Operands would not fit their fields: refused, not truncated.
        clear();
        nested_.reset();
        return Value();
    }

    const int codeLength = position();
    std::unique_ptr<int32_t[]> code(codeLength > 0 ? new int32_t[size_t(codeLength)] : nullptr);
    for (int i = 0; i < codeLength; ++i)
        code[size_t(i)] = code_[size_t(i)];
    link(code.get());

    const int constantCount = int(constants_.size());
    std::unique_ptr<Value[]> constants(constantCount > 0 ? new Value[size_t(constantCount)] : nullptr);
    for (int i = 0; i < constantCount; ++i)
        constants[size_t(i)] = constants_[size_t(i)];

    // One default per parameter from the first that has one; the analyser
    // has made sure every later one has one too, and that each is a literal.
    std::vector<Value> defaults;
    for (int i = 0; i < parameterCount_; ++i) {
        Ast_Expression* d = definition.entrySecond(i);
        if (d == nullptr)
            continue;
        defaults.push_back(d->kind() == AstLiteral ? static_cast<Ast_Literal*>(d)->value() : Value());
    }
    const int defaultCount = int(defaults.size());
    std::unique_ptr<Value[]> defaultValues(defaultCount > 0 ? new Value[size_t(defaultCount)] : nullptr);
    for (int i = 0; i < defaultCount; ++i)
        defaultValues[size_t(i)] = defaults[size_t(i)];

    clear();
    nested_.reset();
    return Value::makeFunction(parameterCount_ - defaultCount, parameterCount_, defaultValues.release(), code.release(),
                               codeLength, constants.release(), constantCount);
}

void Kcl_Code_Generator::emitBuiltinCall(int builtin, int argumentCount)
{
    emitWord(callInstruction(OpCallBuiltin, argumentCount, builtin));
}

uint32_t Kcl_Code_Generator::constantIndex(const Value& value)
{
    // Linear: the functions of settings and device files are small. Values
    // that compare equal share an entry, an integer and an equal double too.
    const size_t n = constants_.size();
    for (size_t i = 0; i < n; ++i) {
        if (Value::compare(constants_[i], value) == 0)
            return uint32_t(i);
    }
    constants_.push_back(value);
    return uint32_t(n);
}

void Kcl_Code_Generator::emitLiteral(const Value& value)
{
    // Every literal is entered, also those pushed as integers, so that the
    // constants list each literal the function uses.
    const uint32_t index = constantIndex(value);
    const uint16_t tag = value.tag();
    if (tag == Value::TagInt32 || tag == Value::TagInt48) {
        const int64_t i = value.toInt64(0);
        if (i >= kMinBiasedOperand && i <= kOperandBias) {
            emitBiased(OpPushInteger, int32_t(i));
            return;
        }
    }
    emitIndex(OpPushConstant, index);
}

void Kcl_Code_Generator::loadName(const Value& name)
{
    const int slot = currentBlock_ != nullptr ? currentBlock_->lookup(name) : 0;
    if (slot < 0) // parameter -(slot + 1)
        emitBiased(OpLoadLocal, parameterSlot(-slot - 1, parameterCount_));
    else if (slot > 0)
        emitBiased(OpLoadLocal, localSlot(slot));
    else // declared nowhere: a settings path
        emitIndex(OpPushStoreValue, constantIndex(name));
}

void Kcl_Code_Generator::storeName(const Value& name)
{
    const int slot = currentBlock_ != nullptr ? currentBlock_->lookup(name) : 0;
    if (slot < 0) {
        emitBiased(OpStoreLocal, parameterSlot(-slot - 1, parameterCount_));
    } else if (slot > 0) {
        emitBiased(OpStoreLocal, localSlot(slot));
    } else {
        // The store's answer, the value now in force at the key, replaces
        // the value as the assignment's result.
        emitIndex(OpPushConstant, constantIndex(name));
        emitBuiltinCall(BuiltinSetNvdb, 2);
    }
}

void Kcl_Code_Generator::openLabel(Label_Kind kind) { labels_.push_back(uint32_t(kind) << 24); }

int Kcl_Code_Generator::lastOpenLabel(Label_Kind kind) const
{
    // From the end, so that nested constructs find their own labels.
    for (int i = int(labels_.size()) - 1; i >= 0; --i) {
        const uint32_t label = labels_[size_t(i)];
        if (labelKind(label) == kind && labelPosition(label) == 0)
            return i;
    }
    return -1;
}

void Kcl_Code_Generator::jumpTo(Opcode op, Label_Kind kind)
{
    int label = lastOpenLabel(kind);
    if (label < 0) {
        // Only a tree the analyser has not seen gets here (an exit outside
        // any loop): a label of its own that is never placed.
        openLabel(kind);
        label = int(labels_.size()) - 1;
    }
    emitBiased(op, label);
}

void Kcl_Code_Generator::placeLabel(Label_Kind kind)
{
    const int label = lastOpenLabel(kind);
    if (label >= 0)
        labels_[size_t(label)] |= uint32_t(position()) & kLabelPositionMask;
}

void Kcl_Code_Generator::link(int32_t* words) const
{
    const int n = position();
    for (int i = 0; i < n; ++i) {
        const int op = opcodeOf(words[i]);
        if (op != OpJump && op != OpJumpIfFalse)
            continue;
        // A negative operand is already relative (the loop's backward jump).
        const int32_t operand = biasedOperand(words[i]);
        if (operand < 0 || size_t(operand) >= labels_.size())
            continue;
        const uint32_t target = labelPosition(labels_[size_t(operand)]);
        // A label never placed (see jumpTo) continues at the next word.
        const int32_t offset = target != 0 ? int32_t(target) - i : 1;
        words[i] = biasedInstruction(Opcode(op), offset);
    }
}

} // namespace kest
