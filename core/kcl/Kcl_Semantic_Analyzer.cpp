// Semantic analysis of a Kcl function: parameter defaults, where variables
// may be declared, the local-slot limit, assignment targets and where exit
// may stand. Walks the tree once, children in a fixed order, so the first
// rule broken in text order (mostly) is the one reported.
#include "core/kcl/Kcl_Semantic_Analyzer.h"

namespace kest {

namespace {

[[noreturn]] void fail(const char* message, Text_Position position) { throw Parse_Error(message, position); }

Text_Position positionOf(const Ast_Node* node) { return node != nullptr ? node->position() : Text_Position{}; }

} // namespace

Kcl_Semantic_Analyzer::Kcl_Semantic_Analyzer() = default;

Kcl_Semantic_Analyzer::~Kcl_Semantic_Analyzer() = default;

void Kcl_Semantic_Analyzer::visit(Ast_Node* node)
{
    if (node != nullptr)
        node->accept(*this);
}

void Kcl_Semantic_Analyzer::analyzeFunction(Ast_Function_Definition& definition)
{
    inLoop_ = false;
    declarationsOpen_ = false;
    currentBlock_ = nullptr;

    // The parser always gives a body (an empty one for the builtin form);
    // a hand-made definition without one gets an empty body, where its
    // parameters are declared for the code generator.
    if (definition.body() == nullptr)
        definition.setBody(new Ast_Block(nullptr, definition.position()));
    Ast_Block* body = definition.body();

    bool defaultSeen = false;
    for (int i = 0; i < definition.entryCount(); ++i) {
        const Ast_Expression* name = definition.entryFirst(i);
        const Ast_Expression* defaultValue = definition.entrySecond(i);
        const Text_Position at = positionOf(name);
        const Value text =
            name != nullptr && name->kind() == AstSymbol ? static_cast<const Ast_Symbol*>(name)->name() : Value();
        if (!body->declareParameter(text))
            fail("Duplicate parameter name", at);
        if (defaultValue != nullptr) {
            // The parser folds defaults at once, so a constant expression
            // is a literal by now.
            if (defaultValue->kind() != AstLiteral)
                fail("Default value must be literal", at);
            defaultSeen = true;
        } else if (defaultSeen) {
            fail("Default value required for parameter", at);
        }
    }

    if (!definition.builtinName().isString())
        body->accept(*this);
    currentBlock_ = nullptr;
}

// ---- statements ----

void Kcl_Semantic_Analyzer::visitBlock(Ast_Block& node)
{
    Ast_Block* const outer = currentBlock_;
    currentBlock_ = &node;
    declarationsOpen_ = true;
    // A block's chain may be very long: walked in a loop.
    for (Ast_Statement* s = node.first(); s != nullptr; s = s->next()) {
        declarationsOpen_ = declarationsOpen_ && s->kind() == AstVar;
        s->accept(*this);
    }
    currentBlock_ = outer;
    declarationsOpen_ = false;
}

void Kcl_Semantic_Analyzer::visitVar(Ast_Var& node)
{
    Ast_Symbol* symbol = node.symbol();
    const Text_Position at = positionOf(symbol);
    // Declarations come first in a block, so that every local's slot is
    // set before any other statement of the block runs.
    if (!declarationsOpen_ || currentBlock_ == nullptr)
        fail("Late variable declaration", at);
    if (!currentBlock_->declareLocal(symbol != nullptr ? symbol->name() : Value()))
        fail("Duplicate variable definition", at);
    // Parameters do not count: the frame holds them below its base.
    for (const Ast_Block* b = currentBlock_; b != nullptr; b = b->enclosing())
        if (b->maxLocals() > kMaxFrameLocals)
            fail("Too many local variables", at);
    // Declared before its initial value is visited: a use of the name
    // there means the new (still null) variable.
    visit(node.initialValue());
}

void Kcl_Semantic_Analyzer::visitLoop(Ast_Loop& node)
{
    const bool outer = inLoop_;
    inLoop_ = true;
    visit(node.body());
    inLoop_ = outer;
}

void Kcl_Semantic_Analyzer::visitExit(Ast_Exit& node)
{
    if (!inLoop_)
        fail("Found exit without loop", node.position());
}

void Kcl_Semantic_Analyzer::visitIf(Ast_If& node)
{
    for (int i = 0; i < node.branchCount(); ++i) {
        visit(node.condition(i));
        visit(node.block(i));
    }
    visit(node.elseBlock());
}

void Kcl_Semantic_Analyzer::visitExpressionStatement(Ast_Expression_Statement& node) { visit(node.expression()); }

void Kcl_Semantic_Analyzer::visitReturn(Ast_Return& node) { visit(node.expression()); }

// ---- expressions ----

void Kcl_Semantic_Analyzer::visitAssign(Ast_Assign& node)
{
    Ast_Expression* target = node.left();
    int levels = 0;
    // Down the left spine of an indexed target to the name at its base.
    while (target == nullptr || target->kind() != AstSymbol) {
        if (target == nullptr || target->kind() != AstNth)
            fail("Invalid target for assignment", target != nullptr ? target->position() : node.position());
        if (++levels > kMaxTargetIndexLevels)
            fail("Assignment target too deep", target->position());
        target = static_cast<Ast_Nth*>(target)->left();
    }
    // Marking the top index node marks the whole spine below it.
    if (levels > 0)
        static_cast<Ast_Nth*>(node.left())->markAssignmentTarget();
    node.setDepth(uint8_t(levels + 1));
    node.setTargetName(static_cast<Ast_Symbol*>(target)->name());

    visit(node.right());
    visit(node.left());
}

void Kcl_Semantic_Analyzer::visitFunctionDefinition(Ast_Function_Definition& node)
{
    if (nested_ == nullptr)
        nested_ = std::make_unique<Kcl_Semantic_Analyzer>();
    nested_->analyzeFunction(node);
}

void Kcl_Semantic_Analyzer::visitLiteral(Ast_Literal&) {}

void Kcl_Semantic_Analyzer::visitSymbol(Ast_Symbol&) {}

void Kcl_Semantic_Analyzer::visitMap(Ast_Map& node)
{
    for (int i = 0; i < node.entryCount(); ++i) {
        visit(node.entryFirst(i));
        visit(node.entrySecond(i));
    }
}

void Kcl_Semantic_Analyzer::visitList(Ast_List& node)
{
    for (int i = 0; i < node.entryCount(); ++i)
        visit(node.element(i));
}

void Kcl_Semantic_Analyzer::visitFunctionCall(Ast_Function_Call& node)
{
    for (int i = 0; i < node.argumentCount(); ++i)
        visit(node.argument(i));
}

void Kcl_Semantic_Analyzer::visitUnaryOp(Ast_Unary_Op& node) { visit(node.operand()); }

void Kcl_Semantic_Analyzer::visitBinaryOp(Ast_Binary_Op& node)
{
    visit(node.left());
    visit(node.right());
}

void Kcl_Semantic_Analyzer::visitNth(Ast_Nth& node)
{
    visit(node.left());
    visit(node.right());
}

void Kcl_Semantic_Analyzer::visitConditional(Ast_Conditional& node)
{
    visit(node.condition());
    visit(node.thenExpression());
    visit(node.elseExpression());
}

} // namespace kest
