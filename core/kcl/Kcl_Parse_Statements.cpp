// Statement procedures of the function form, with the rewrites of "while",
// "for" and "exit when" into plain loops, ifs and exits: the later passes
// know only those.
//
// Nodes the rewrites make up stand at (0, 0) unless they stand for a piece
// of the text (the loop variable, the bounds, the step).
#include "core/kcl/Kcl_Parser.h"

#include <memory>

namespace kest {

namespace {

// The hidden variables of a for loop; "$" cannot begin a token, so no
// name of the text can clash with them.
constexpr const char* kLastName = "$last";
constexpr const char* kStepName = "$step";
constexpr const char* kForwardName = "$fwd";
constexpr const char* kBackwardName = "$bwd";

Ast_Symbol* madeSymbol(const Value& name) { return new Ast_Symbol(name, Text_Position{}); }

Ast_Symbol* madeSymbol(const char* name) { return madeSymbol(Value::fromStatic(name)); }

// An operator node the parser makes up; the factories serve every type
// used here.
Ast_Expression* madeBinary(Token_Type type, Ast_Expression* left, Ast_Expression* right)
{
    if (Ast_Binary_Op* node = makeBinaryOp(type, left, right, Text_Position{}))
        return node;
    delete left;
    delete right;
    throw Parse_Error("Parser failure", Text_Position{});
}

// if test then exit; end if -- the exit test the loop rewrites put first
// into a loop body.
Ast_If* exitTest(Ast_Expression* test, Ast_Block* enclosing, Text_Position exitAt)
{
    auto* holder = new Ast_Block(enclosing, exitAt);
    holder->append(new Ast_Exit(exitAt));
    auto* node = new Ast_If(Text_Position{});
    node->addBranch(test, holder);
    return node;
}

} // namespace

Ast_Block* Kcl_Parser::parseStatements(Ast_Block* enclosing)
{
    auto block = std::make_unique<Ast_Block>(enclosing, nextPosition());
    while (Ast_Statement* statement = parseStatement(block.get()))
        block->append(statement);
    return block.release();
}

Ast_Statement* Kcl_Parser::parseStatement(Ast_Block* enclosing)
{
    while (accept(TokenSemicolon)) {
    }
    std::unique_ptr<Ast_Statement> statement(parseBlockStatement(enclosing));
    if (!statement)
        statement.reset(parseExitStatement(enclosing));
    if (!statement)
        statement.reset(parseForStatement(enclosing));
    if (!statement)
        statement.reset(parseIfStatement(enclosing));
    if (!statement)
        statement.reset(parseLoopStatement(enclosing));
    if (!statement)
        statement.reset(parseReturnStatement());
    if (!statement)
        statement.reset(parseVarStatement());
    if (!statement)
        statement.reset(parseWhileStatement(enclosing));
    if (!statement)
        statement.reset(parseExpressionStatement());
    while (accept(TokenSemicolon)) {
    }
    return statement.release();
}

Ast_Statement* Kcl_Parser::parseBlockStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenBlock);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    std::unique_ptr<Ast_Block> inner(parseStatements(enclosing));
    if (!accept(TokenEnd))
        throw Parse_Error("Expected statement", nextPosition());
    expect(TokenBlock);
    expect(TokenSemicolon);
    return inner.release();
}

Ast_Statement* Kcl_Parser::parseExitStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenExit);
    if (!keyword)
        return nullptr;
    std::unique_ptr<Ast_Statement> result(new Ast_Exit(keyword->position));
    if (const std::optional<Token> when = accept(TokenWhen)) {
        // exit when c;  is  if c then exit; end if;
        std::unique_ptr<Ast_Expression> condition(parseRequiredExpression());
        auto holder = std::make_unique<Ast_Block>(enclosing, keyword->position);
        holder->append(result.release());
        auto test = std::make_unique<Ast_If>(when->position);
        test->addBranch(condition.release(), holder.release());
        result = std::move(test);
    }
    expect(TokenSemicolon);
    return result.release();
}

Ast_Statement* Kcl_Parser::parseForStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenFor);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    const Token variable = expectIdentifier(true);
    expect(TokenIs);
    std::unique_ptr<Ast_Expression> first(parseRequiredExpression());
    expect(TokenTo);
    std::unique_ptr<Ast_Expression> last(parseRequiredExpression());
    std::unique_ptr<Ast_Expression> step;
    if (accept(TokenStep))
        step.reset(parseRequiredExpression());
    else
        step.reset(new Ast_Literal(Value(int32_t(1)), keyword->position));

    // The for statement becomes a block of its own: the loop variable and
    // the hidden ones exist only inside it, and the bounds and the step
    // are evaluated once, before the first pass.
    auto block = std::make_unique<Ast_Block>(enclosing, keyword->position);
    std::unique_ptr<Ast_Loop> loop(parseLoopStatement(block.get()));
    if (!loop)
        expect(TokenLoop); // fails: the loop statement is missing

    const Value x = variable.value;
    const Text_Position lastAt = last->position();
    const Text_Position stepAt = step->position();
    block->append(new Ast_Var(new Ast_Symbol(x, variable.position), first.release()));
    block->append(new Ast_Var(new Ast_Symbol(Value::fromStatic(kLastName), lastAt), last.release()));
    block->append(new Ast_Var(new Ast_Symbol(Value::fromStatic(kStepName), stepAt), step.release()));
    // The direction, from what one step does to the first value.
    block->append(new Ast_Var(
        madeSymbol(kForwardName),
        madeBinary(TokenGreater, madeBinary(TokenPlus, madeSymbol(x), madeSymbol(kStepName)), madeSymbol(x))));
    block->append(
        new Ast_Var(madeSymbol(kBackwardName),
                    madeBinary(TokenLess, madeBinary(TokenPlus, madeSymbol(x), madeSymbol(kStepName)), madeSymbol(x))));

    // Each pass first leaves when x is past the last value; with a zero
    // step the loop runs while x equals it.
    loop->wrapBody();
    Ast_Block* wrapper = loop->body();
    auto* backwardTest =
        new Ast_Conditional(madeSymbol(kBackwardName), madeBinary(TokenLess, madeSymbol(x), madeSymbol(kLastName)),
                            madeBinary(TokenNotEqual, madeSymbol(x), madeSymbol(kLastName)), Text_Position{});
    auto* pastLast =
        new Ast_Conditional(madeSymbol(kForwardName), madeBinary(TokenGreater, madeSymbol(x), madeSymbol(kLastName)),
                            backwardTest, Text_Position{});
    wrapper->prepend(exitTest(pastLast, wrapper, Text_Position{}));
    std::unique_ptr<Ast_Symbol> target(madeSymbol(x));
    std::unique_ptr<Ast_Symbol> increment(madeSymbol(kStepName));
    Ast_Assign* advance = makeAssign(TokenAddAssign, target.get(), increment.get(), Text_Position{});
    if (advance == nullptr)
        throw Parse_Error("Parser failure", Text_Position{});
    target.release();
    increment.release();
    wrapper->append(new Ast_Expression_Statement(advance));
    block->append(loop.release());
    return block.release();
}

Ast_Statement* Kcl_Parser::parseIfStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenIf);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    auto node = std::make_unique<Ast_If>(keyword->position);
    std::unique_ptr<Ast_Expression> condition(parseRequiredExpression());
    expect(TokenThen);
    std::unique_ptr<Ast_Block> block(parseStatements(enclosing));
    node->addBranch(condition.release(), block.release());
    while (accept(TokenElsif)) {
        condition.reset(parseRequiredExpression());
        expect(TokenThen);
        block.reset(parseStatements(enclosing));
        // addBranch deletes both when it refuses.
        if (!node->addBranch(condition.release(), block.release()))
            throw Parse_Error("If-statement too long", nextPosition());
    }
    if (accept(TokenElse))
        node->setElse(parseStatements(enclosing));
    expect(TokenEnd);
    expect(TokenIf);
    expect(TokenSemicolon);
    return node.release();
}

Ast_Loop* Kcl_Parser::parseLoopStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenLoop);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    auto loop = std::make_unique<Ast_Loop>(parseStatements(enclosing), keyword->position);
    if (!accept(TokenEnd))
        throw Parse_Error("Expected statement", nextPosition());
    expect(TokenLoop);
    expect(TokenSemicolon);
    return loop.release();
}

Ast_Statement* Kcl_Parser::parseReturnStatement()
{
    if (!accept(TokenReturn))
        return nullptr;
    std::unique_ptr<Ast_Expression> value(parseRequiredDefinitionOrExpression());
    expect(TokenSemicolon);
    return new Ast_Return(value.release());
}

Ast_Statement* Kcl_Parser::parseVarStatement()
{
    if (!accept(TokenVar))
        return nullptr;
    const Token name = expectIdentifier(true);
    std::unique_ptr<Ast_Expression> initial;
    if (accept(TokenAssign))
        initial.reset(parseRequiredDefinitionOrExpression());
    else
        initial.reset(new Ast_Literal(Value(), name.position));
    expect(TokenSemicolon);
    return new Ast_Var(new Ast_Symbol(name.value, name.position), initial.release());
}

Ast_Statement* Kcl_Parser::parseWhileStatement(Ast_Block* enclosing)
{
    const std::optional<Token> keyword = accept(TokenWhile);
    if (!keyword)
        return nullptr;
    Level level(*this, keyword->position);
    std::unique_ptr<Ast_Expression> condition(parseRequiredExpression());
    std::unique_ptr<Ast_Loop> loop(parseLoopStatement(enclosing));
    if (!loop)
        expect(TokenLoop); // fails: the loop statement is missing
    // while c loop S end loop;  is a loop that first leaves when !c holds;
    // S keeps its own scope inside the wrapper.
    loop->wrapBody();
    Ast_Block* wrapper = loop->body();
    Ast_Unary_Op* notCondition = makeUnaryOp(TokenNot, condition.get(), Text_Position{});
    if (notCondition == nullptr)
        throw Parse_Error("Parser failure", Text_Position{});
    condition.release();
    wrapper->prepend(exitTest(notCondition, wrapper, Text_Position{}));
    return loop.release();
}

Ast_Statement* Kcl_Parser::parseExpressionStatement()
{
    std::unique_ptr<Ast_Expression> expression(parseAssignment());
    if (!expression)
        return nullptr;
    expect(TokenSemicolon);
    return new Ast_Expression_Statement(expression.release());
}

} // namespace kest
