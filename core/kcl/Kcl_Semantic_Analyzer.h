#pragma once
// The static checks of a parsed Kcl function that are not syntax, and the
// scope data the code generator relies on. Runs once per function
// definition, after parsing and before folding and code generation.
//
// What it writes into the tree:
//   - every block's names: a function body's parameters first, then each
//     block's locals in declaration order (Ast_Block::declareLocal raises
//     the slot maxima, so the body's maxLocals() is the number of local
//     slots a call reserves; sibling blocks share slots);
//   - every assignment's depth (1 for a plain name, else 1 plus the index
//     levels) and target name (the name at the base of the target);
//   - the target flag of every index node on an assignment target's left
//     spine (the element there is stored, never read).
//
// Names that no block declares are no error: they are settings paths and
// are resolved when code is generated. A function's body has no enclosing
// block, so a nested definition never sees the locals around it; nested
// definitions are checked by a nested analyser with its own state.
//
// The first broken rule ends the analysis with a Parse_Error at the node it
// names; scope data already written stays in the tree.

#include "core/kcl/Kcl_Ast.h"
#include "core/kcl/Kcl_Bytecode.h"

#include <memory>

namespace kest {

// Index levels of an assignment target: the store passes the container, one
// index per level, the operator code and the value to "$set_nth" in one call.
constexpr int kMaxTargetIndexLevels = kMaxCallArguments - 3;

class Kcl_Semantic_Analyzer final : public Ast_Processor
{
public:
    Kcl_Semantic_Analyzer();
    ~Kcl_Semantic_Analyzer() override;
    Kcl_Semantic_Analyzer(const Kcl_Semantic_Analyzer&) = delete;
    Kcl_Semantic_Analyzer& operator=(const Kcl_Semantic_Analyzer&) = delete;

    // Checks the definition and fills its scope data; throws Parse_Error at
    // the first rule broken. The analyser can be used again afterwards,
    // also after a failure.
    void analyzeFunction(Ast_Function_Definition& definition);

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
    // A definition nested in the code: checked by the nested analyser, so
    // this analyser's loop and block state stay as they are.
    void visitFunctionDefinition(Ast_Function_Definition& node) override;
    void visitBlock(Ast_Block& node) override;
    void visitExit(Ast_Exit& node) override;
    void visitExpressionStatement(Ast_Expression_Statement& node) override;
    void visitIf(Ast_If& node) override;
    void visitLoop(Ast_Loop& node) override;
    void visitReturn(Ast_Return& node) override;
    void visitVar(Ast_Var& node) override;

private:
    void visit(Ast_Node* node);

    bool inLoop_ = false;           // visiting the body of a loop
    bool declarationsOpen_ = false; // every statement so far in this block was a var
    Ast_Block* currentBlock_ = nullptr;
    std::unique_ptr<Kcl_Semantic_Analyzer> nested_; // made on the first nested definition
};

} // namespace kest
