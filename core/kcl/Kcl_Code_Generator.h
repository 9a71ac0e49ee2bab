#pragma once
// kest::Kcl_Code_Generator: lowers an analysed and folded Kcl function
// definition into a function value (Kcl_Bytecode.h): the instruction words,
// the constant table (each distinct literal once) and the defaults of the
// optional parameters.
//
// Names resolve through the blocks that semantic analysis filled: a
// parameter or local is a frame slot, a name that no block declares is a
// settings path, read with push store value and written with the builtin
// "$set_nvdb". Forward jumps go to labels, placed as the code is emitted and
// linked into relative offsets at the end.
//
// Generation never throws: the parser and the analyser have refused what
// cannot be compiled. The one limit they cannot see is the size of the
// operand fields: a function of more code words than a jump can span, or of
// more constants than an index can address, is refused with a null result
// (the compiler entry points report "Function too large"). One generator is
// reused for every function its compiler compiles; each run starts from
// empty lists.

#include "core/kcl/Kcl_Ast.h"
#include "core/kcl/Kcl_Bytecode.h"
#include "core/value/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kest {

class Kcl_Code_Generator final : public Ast_Processor
{
public:
    // Fills the builtin table if that has not happened yet: builtin names
    // become table indexes here.
    Kcl_Code_Generator();
    ~Kcl_Code_Generator() override;
    Kcl_Code_Generator(const Kcl_Code_Generator&) = delete;
    Kcl_Code_Generator& operator=(const Kcl_Code_Generator&) = delete;

    // Code words of one function: every relative jump fits the biased
    // operand. Constants of one function: every index fits the operand.
    static constexpr int kMaxCodeWords = kOperandBias;
    static constexpr int kMaxConstants = int(kMaxIndexOperand) + 1;

    // The function value of a definition that has passed semantic analysis
    // and constant folding: minArgs = parameters without a default, maxArgs
    // = all parameters. Null when the function, or one nested in it, passes
    // kMaxCodeWords or kMaxConstants.
    Value generateFunction(Ast_Function_Definition& definition);

    // Tests only: a lower code word limit, for this generator and the
    // nested ones it makes.
    void setMaxCodeWordsForTesting(int words) { maxCodeWords_ = words; }

    void visitLiteral(Ast_Literal& node) override;
    void visitMap(Ast_Map& node) override;
    void visitList(Ast_List& node) override;
    void visitFunctionCall(Ast_Function_Call& node) override;
    void visitSymbol(Ast_Symbol& node) override;
    void visitUnaryOp(Ast_Unary_Op& node) override;
    void visitBinaryOp(Ast_Binary_Op& node) override;
    void visitAssign(Ast_Assign& node) override;
    void visitNth(Ast_Nth& node) override;
    void visitConditional(Ast_Conditional& node) override;
    // A definition nested in the code: compiled by the nested generator and
    // pushed as a constant.
    void visitFunctionDefinition(Ast_Function_Definition& node) override;
    void visitBlock(Ast_Block& node) override;
    void visitExit(Ast_Exit& node) override;
    void visitExpressionStatement(Ast_Expression_Statement& node) override;
    void visitIf(Ast_If& node) override;
    void visitLoop(Ast_Loop& node) override;
    void visitReturn(Ast_Return& node) override;
    void visitVar(Ast_Var& node) override;

private:
    // A label word: the kind in bits 24-31, the code position in bits 0-23
    // (0 while not placed).
    enum Label_Kind : uint32_t {
        LabelElse = 1,           // the else part of a conditional expression
        LabelConditionalEnd = 2, // the end of a conditional expression
        LabelNextBranch = 3,     // the next branch of an if statement
        LabelIfEnd = 4,          // the end of an if statement
        LabelLoopEnd = 5,        // the end of a loop
    };

    void clear();
    void generate(Ast_Node* node);

    int position() const noexcept { return int(code_.size()); }
    // Not "emit": the Qt readers of Kcl text include this header through
    // Kcl_Compiler.h, and Qt defines emit as a macro.
    void emitWord(int32_t word) { code_.push_back(word); }
    void emitWord(Opcode op) { emitWord(instructionWord(op, 0)); }
    void emitBiased(Opcode op, int32_t operand) { emitWord(biasedInstruction(op, operand)); }
    void emitIndex(Opcode op, uint32_t operand) { emitWord(instructionWord(op, operand)); }
    void emitBuiltinCall(int builtin, int argumentCount);

    // Enters the value into the constants (once per distinct value, by
    // Value::compare) and pushes it: push integer for an integer within the
    // biased range, else push constant.
    void emitLiteral(const Value& value);
    void emitInteger(int32_t value) { emitLiteral(Value(value)); }
    uint32_t constantIndex(const Value& value);

    void loadName(const Value& name);
    // Stores the top of the stack to the name; the stored value (for a
    // settings path, the value in force there) stays on the stack.
    void storeName(const Value& name);

    void openLabel(Label_Kind kind);
    // A jump whose operand is the index of the last open label of the kind,
    // made relative when the code is linked.
    void jumpTo(Opcode op, Label_Kind kind);
    void placeLabel(Label_Kind kind);
    int lastOpenLabel(Label_Kind kind) const;
    void link(int32_t* words) const;

    int32_t parameterCount_ = 0;
    std::vector<int32_t> code_;
    std::vector<Value> constants_;
    Ast_Block* currentBlock_ = nullptr;
    Ast_Block* topBlock_ = nullptr; // the body of the function being generated
    std::vector<uint32_t> labels_;
    std::unique_ptr<Kcl_Code_Generator> nested_; // made for the first nested definition
    int maxCodeWords_ = kMaxCodeWords;
    bool tooLarge_ = false; // a nested function passed a limit
};

} // namespace kest
