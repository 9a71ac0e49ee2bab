// The lowering of each node kind into instruction words.
#include "core/kcl/Kcl_Code_Generator.h"

#include "core/kcl/Kcl_Builtins.h"
#include "core/kcl/Kcl_Hash.h"

namespace kest {
namespace {

bool isContainer(const Value& v) { return v.isList() || v.isMap(); }

// The builtin of a compound assignment kind ("+=" is "$add", ...).
int assignmentBuiltin(int32_t kind)
{
    switch (kind) {
    case Ast_Assign::Add:
        return BuiltinAdd;
    case Ast_Assign::Subtract:
        return BuiltinSub;
    case Ast_Assign::Multiply:
        return BuiltinMul;
    case Ast_Assign::Divide:
        return BuiltinDiv;
    case Ast_Assign::Concat:
        return BuiltinConcat;
    default:
        return BuiltinNone;
    }
}

} // namespace

void Kcl_Code_Generator::visitLiteral(Ast_Literal& node) { emitLiteral(node.value()); }

void Kcl_Code_Generator::visitSymbol(Ast_Symbol& node) { loadName(node.name()); }

// The constant items go into one constant list (each run pushes a fresh deep
// copy of it); every other item is stored into it at its position.
void Kcl_Code_Generator::visitList(Ast_List& node)
{
    const int n = node.entryCount();
    Value items = Value::makeList(n > 1 ? n : 1);
    for (int i = 0; i < n; ++i) {
        Ast_Expression* e = node.element(i);
        items.append(e != nullptr && e->kind() == AstLiteral ? static_cast<Ast_Literal*>(e)->value() : Value(), true);
    }
    emitLiteral(items);
    for (int i = 0; i < n; ++i) {
        Ast_Expression* e = node.element(i);
        if (e == nullptr || e->kind() == AstLiteral)
            continue;
        emitInteger(i + 1);
        emitInteger(Ast_Assign::Set);
        generate(e);
        emitBuiltinCall(BuiltinSetNth, 4);
    }
}

// The same for maps: entries whose key and value are both literals form the
// constant map (Value::set leaves out a null value or a key that is no
// string); every other entry is stored at run time.
void Kcl_Code_Generator::visitMap(Ast_Map& node)
{
    const int n = node.entryCount();
    auto constant = [](Ast_Expression* e) { return e != nullptr && e->kind() == AstLiteral; };
    Value entries = Value::makeMap();
    for (int i = 0; i < n; ++i) {
        Ast_Expression* k = node.entryFirst(i);
        Ast_Expression* v = node.entrySecond(i);
        if (constant(k) && constant(v))
            entries.set(static_cast<Ast_Literal*>(k)->value(), static_cast<Ast_Literal*>(v)->value(), true);
    }
    emitLiteral(entries);
    for (int i = 0; i < n; ++i) {
        Ast_Expression* k = node.entryFirst(i);
        Ast_Expression* v = node.entrySecond(i);
        if (constant(k) && constant(v))
            continue;
        generate(k);
        emitInteger(Ast_Assign::Set);
        generate(v);
        emitBuiltinCall(BuiltinSetNth, 4);
    }
}

void Kcl_Code_Generator::visitFunctionCall(Ast_Function_Call& node)
{
    const int argc = node.argumentCount();
    const Value name = node.name();
    // date, keys, length and now are builtins wherever they are called,
    // also where a variable of that name is in scope.
    if (name.isString() && isNamedBuiltin(name.chars(), size_t(name.size()))) {
        for (int i = 0; i < argc; ++i)
            generate(node.argument(i));
        emitBuiltinCall(builtinIndex(hashName(name.chars(), size_t(name.size()))), argc);
        return;
    }
    // A called function gets deep copies of its arguments: a list it
    // changes is its own. Constants other than containers need no copy.
    for (int i = 0; i < argc; ++i) {
        Ast_Expression* a = node.argument(i);
        generate(a);
        if (a == nullptr || a->kind() != AstLiteral || isContainer(static_cast<Ast_Literal*>(a)->value()))
            emitWord(OpCloneTop);
    }
    if (node.isSelfCall())
        emitBiased(OpLoadLocal, kFrameFunction);
    else
        loadName(name);
    emitWord(callInstruction(OpCall, argc, 0));
}

void Kcl_Code_Generator::visitUnaryOp(Ast_Unary_Op& node)
{
    generate(node.operand());
    emitBuiltinCall(builtinIndex(node.builtinHash()), 1);
}

// Both operands are always evaluated: no short-circuit.
void Kcl_Code_Generator::visitBinaryOp(Ast_Binary_Op& node)
{
    generate(node.left());
    generate(node.right());
    emitBuiltinCall(builtinIndex(node.builtinHash()), 2);
}

// On an assignment target the element is not read: the container and the
// indexes stay on the stack for "$set_nth".
void Kcl_Code_Generator::visitNth(Ast_Nth& node)
{
    generate(node.left());
    generate(node.right());
    if (!node.isAssignmentTarget())
        emitBuiltinCall(BuiltinNth, 2);
}

void Kcl_Code_Generator::visitAssign(Ast_Assign& node)
{
    Value target = node.targetName();
    if (!target.isString() && node.left() != nullptr && node.left()->kind() == AstSymbol)
        target = static_cast<Ast_Symbol*>(node.left())->name();
    const int32_t kind = node.assignmentKind();

    if (node.depth() <= 1) {
        const int builtin = assignmentBuiltin(kind);
        if (builtin == BuiltinNone) {
            generate(node.right());
        } else {
            loadName(target);
            generate(node.right());
            emitBuiltinCall(builtin, 2);
        }
        storeName(target);
        return;
    }
    // a[i][k] op= v: the base's value and the indexes, outermost first, the
    // operator code and the value go to "$set_nth", and the changed
    // container goes back to the name.
    generate(node.left());
    emitInteger(kind);
    generate(node.right());
    emitBuiltinCall(BuiltinSetNth, node.depth() + 2);
    storeName(target);
}

void Kcl_Code_Generator::visitConditional(Ast_Conditional& node)
{
    openLabel(LabelConditionalEnd);
    openLabel(LabelElse);
    generate(node.condition());
    jumpTo(OpJumpIfFalse, LabelElse);
    generate(node.thenExpression());
    jumpTo(OpJump, LabelConditionalEnd);
    placeLabel(LabelElse);
    generate(node.elseExpression());
    placeLabel(LabelConditionalEnd);
    emitWord(OpNop);
}

void Kcl_Code_Generator::visitFunctionDefinition(Ast_Function_Definition& node)
{
    if (!nested_) {
        nested_ = std::make_unique<Kcl_Code_Generator>();
        nested_->maxCodeWords_ = maxCodeWords_;
    }
    const Value f = nested_->generateFunction(node);
    if (f.isNull())
        tooLarge_ = true; // the whole function is refused with it
    emitLiteral(f);
}

void Kcl_Code_Generator::visitBlock(Ast_Block& node)
{
    Ast_Block* const previous = currentBlock_;
    currentBlock_ = &node;
    if (&node == topBlock_) {
        emitIndex(OpPushNulls, uint32_t(node.maxLocals()));
    } else {
        // Every local of an inner block starts as null on every entry (a
        // loop body is entered again and again).
        emitLiteral(Value());
        const int first = node.outerLocalCount() + 1;
        for (int s = first; s < first + node.localCount(); ++s)
            emitBiased(OpStoreLocal, localSlot(s));
        emitWord(OpPop);
    }
    for (Ast_Statement* s = node.first(); s != nullptr; s = s->next())
        s->accept(*this);
    currentBlock_ = previous;
}

void Kcl_Code_Generator::visitVar(Ast_Var& node)
{
    generate(node.initialValue());
    storeName(node.symbol()->name());
    emitWord(OpPop);
}

void Kcl_Code_Generator::visitExpressionStatement(Ast_Expression_Statement& node)
{
    generate(node.expression());
    emitWord(OpPop);
}

void Kcl_Code_Generator::visitReturn(Ast_Return& node)
{
    generate(node.expression());
    emitWord(OpReturn);
}

void Kcl_Code_Generator::visitIf(Ast_If& node)
{
    openLabel(LabelIfEnd);
    const int n = node.branchCount();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            placeLabel(LabelNextBranch);
        openLabel(LabelNextBranch);
        generate(node.condition(i));
        jumpTo(OpJumpIfFalse, LabelNextBranch);
        generate(node.block(i));
        if (i + 1 < n || node.elseBlock() != nullptr)
            jumpTo(OpJump, LabelIfEnd);
    }
    if (node.elseBlock() != nullptr) {
        placeLabel(LabelNextBranch);
        generate(node.elseBlock());
        openLabel(LabelNextBranch);
    }
    placeLabel(LabelNextBranch);
    placeLabel(LabelIfEnd);
    emitWord(OpNop);
}

void Kcl_Code_Generator::visitLoop(Ast_Loop& node)
{
    openLabel(LabelLoopEnd);
    const int top = position();
    emitWord(OpNop);
    generate(node.body());
    emitBiased(OpJump, top - position());
    placeLabel(LabelLoopEnd);
    emitWord(OpNop);
}

// To the end of the innermost loop.
void Kcl_Code_Generator::visitExit(Ast_Exit&) { jumpTo(OpJump, LabelLoopEnd); }

} // namespace kest
