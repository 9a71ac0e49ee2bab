#pragma once
// The Kcl syntax tree. The parser builds it; semantic analysis fills in the
// scopes of the blocks and the targets of assignments; constant folding
// (fold) rewrites it in place; the code generator turns it into byte code.
//
// Ownership: every node owns its children, and a statement also owns the
// statement that follows it, so the first statement of a block owns the
// block's whole chain. Chains are destroyed, folded and visited in loops, so
// a block of any length costs no stack depth; only nesting does, and the
// parser bounds that.
//
// The link of a node: for an expression, the node that holds it (set by
// operator, index and conditional nodes, calls and list and map
// constructors; never owning; other holders leave it empty); for a
// statement, the next statement of its list (owned).
//
// Kind numbers are part of the compiled form's contract with the later
// passes: 8 and 14 are unused; an assignment answers 7 like a binary
// operator, an if and an expression statement 11 like any statement.

#include "core/kcl/Kcl_Ast_Processor.h"
#include "core/kcl/Kcl_Token.h"
#include "core/kcl/Kest_Exception.h"
#include "core/value/Value.h"

#include <cstdint>
#include <vector>

namespace kest {

enum Ast_Kind : int {
    AstLiteral = 0,
    AstMap = 1,
    AstList = 2,
    AstSymbol = 3,
    AstFunctionCall = 4,
    AstFunctionDefinition = 5,
    AstUnaryOp = 6,
    AstBinaryOp = 7, // also every assignment
    AstConditional = 9,
    AstNth = 10,
    AstStatement = 11, // also if and expression statements
    AstBlock = 12,
    AstExit = 13,
    AstLoop = 15,
    AstReturn = 16,
    AstVar = 17,
};

// Limit of the sequences whose length the byte code stores in one byte.
constexpr int kMaxAstEntries = 255;

// The value operations that fold an operator over constant operands; the
// same operations the evaluator's builtins apply.
using Unary_Fold = Value (*)(const Value& operand);
using Binary_Fold = Value (*)(const Value& left, const Value& right);

class Ast_Expression;
class Ast_Block;

class Ast_Node
{
public:
    Ast_Node(const Ast_Node&) = delete;
    Ast_Node& operator=(const Ast_Node&) = delete;
    virtual ~Ast_Node() = default;

    virtual int kind() const = 0;
    virtual void accept(Ast_Processor& processor) = 0;

    // Where the node's text began; (0, 0) for nodes the parser makes up.
    Text_Position position() const noexcept { return position_; }
    Ast_Node* link() const noexcept { return link_; }

    // Elements of a list, entries of a map, parameters of a function
    // definition; 0 for any other node.
    int entryCount() const;
    // Key and value of the i-th map entry; symbol and default of the i-th
    // parameter. Null when out of range or absent (or for another node).
    Ast_Expression* entryFirst(int i) const;
    Ast_Expression* entrySecond(int i) const;

protected:
    explicit Ast_Node(Text_Position position) noexcept : position_(position) {}

    Text_Position position_;
    Ast_Node* link_ = nullptr;
};

// ---- expressions ----

class Ast_Expression : public Ast_Node
{
public:
    // Folds constant parts bottom-up. Returns this node or a replacement;
    // for a replacement the caller deletes this node and puts the result in
    // its place (foldExpression does both).
    virtual Ast_Expression* fold();

    void setLink(Ast_Node* holder) noexcept { link_ = holder; }

protected:
    using Ast_Node::Ast_Node;
};

// A constant: the only node that folding treats as known.
class Ast_Literal : public Ast_Expression
{
public:
    Ast_Literal(const Value& value, Text_Position position);
    int kind() const override { return AstLiteral; }
    void accept(Ast_Processor& processor) override;

    Value value() const { return value_; }

private:
    Value value_;
};

// A map constructor { key: value, ... }.
class Ast_Map : public Ast_Expression
{
public:
    explicit Ast_Map(Text_Position position) noexcept : Ast_Expression(position) {}
    ~Ast_Map() override;
    int kind() const override { return AstMap; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    // Appends an entry (no limit) and links both parts to this node.
    void add(Ast_Expression* key, Ast_Expression* value);

private:
    friend class Ast_Node;
    struct Entry {
        Ast_Expression* key;
        Ast_Expression* value;
    };
    std::vector<Entry> entries_;
};

// A list constructor [ element, ... ].
class Ast_List : public Ast_Expression
{
public:
    explicit Ast_List(Text_Position position) noexcept : Ast_Expression(position) {}
    ~Ast_List() override;
    int kind() const override { return AstList; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    // Appends an element (no limit) and links it to this node.
    void add(Ast_Expression* element);
    // The i-th element (from 0); null when out of range.
    Ast_Expression* element(int i) const;

private:
    friend class Ast_Node;
    std::vector<Ast_Expression*> elements_;
};

// A name: an identifier or a settings path.
class Ast_Symbol : public Ast_Expression
{
public:
    Ast_Symbol(const Value& name, Text_Position position);
    int kind() const override { return AstSymbol; }
    void accept(Ast_Processor& processor) override;

    // The name (a string); value() answers the same, as for a literal.
    Value value() const { return name_; }
    Value name() const { return name_; }

private:
    Value name_;
};

class Ast_Function_Call : public Ast_Expression
{
public:
    // A call of the named function or builtin.
    Ast_Function_Call(const Value& name, Text_Position position);
    // A "self" call: the name is null.
    explicit Ast_Function_Call(Text_Position position) noexcept : Ast_Expression(position) {}
    ~Ast_Function_Call() override;
    int kind() const override { return AstFunctionCall; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    Value value() const { return name_; }
    Value name() const { return name_; }
    bool isSelfCall() const noexcept { return !name_.isString(); }

    // Appends and links the argument; with kMaxAstEntries arguments present
    // it deletes the argument and returns false.
    bool addArgument(Ast_Expression* argument);
    int argumentCount() const noexcept { return int(arguments_.size()); }
    // The i-th argument (from 0); null when out of range.
    Ast_Expression* argument(int i) const;

private:
    Value name_;
    std::vector<Ast_Expression*> arguments_;
};

class Ast_Function_Definition : public Ast_Expression
{
public:
    // No parameters, no body, no builtin name.
    explicit Ast_Function_Definition(Text_Position position) noexcept : Ast_Expression(position) {}
    ~Ast_Function_Definition() override;
    int kind() const override { return AstFunctionDefinition; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    // Appends a parameter (its default may be null); with kMaxAstEntries
    // parameters present it deletes both and returns false.
    bool addParameter(Ast_Symbol* name, Ast_Expression* defaultValue);
    int parameterCount() const noexcept { return int(parameters_.size()); }

    Ast_Block* body() const noexcept { return body_; }
    // Installs the body, deleting a previous one.
    void setBody(Ast_Block* body);

    // Null unless the definition names a builtin instead of a body.
    Value builtinName() const { return builtinName_; }
    void setBuiltinName(const Value& name) { builtinName_ = name; }

private:
    friend class Ast_Node;
    struct Parameter {
        Ast_Symbol* name;
        Ast_Expression* defaultValue;
    };
    std::vector<Parameter> parameters_;
    Ast_Block* body_ = nullptr;
    Value builtinName_;
};

// Prefix "-" or "!". Made by makeUnaryOp.
class Ast_Unary_Op : public Ast_Expression
{
public:
    // Takes the operand and links it; fold may be null (never folds).
    Ast_Unary_Op(Token_Type op, Ast_Expression* operand, uint16_t builtinHash, Unary_Fold folder,
                 Text_Position position);
    ~Ast_Unary_Op() override;
    int kind() const override { return AstUnaryOp; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    Token_Type operatorType() const noexcept { return op_; }
    Ast_Expression* operand() const noexcept { return operand_; }
    // hashName of the builtin that evaluates the operator.
    uint16_t builtinHash() const noexcept { return hash_; }

private:
    Token_Type op_;
    Ast_Expression* operand_;
    uint16_t hash_;
    Unary_Fold fold_;
};

// A binary operator. Made by makeBinaryOp; also the base of assignments and
// index nodes, which have no fold operation.
class Ast_Binary_Op : public Ast_Expression
{
public:
    // Takes both operands and links them; fold may be null (never folds).
    Ast_Binary_Op(Token_Type op, Ast_Expression* left, Ast_Expression* right, uint16_t builtinHash, Binary_Fold folder,
                  Text_Position position);
    ~Ast_Binary_Op() override;
    int kind() const override { return AstBinaryOp; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    Token_Type operatorType() const noexcept { return op_; }
    Ast_Expression* left() const noexcept { return left_; }
    Ast_Expression* right() const noexcept { return right_; }
    uint16_t builtinHash() const noexcept { return hash_; }

private:
    Token_Type op_;
    Ast_Expression* left_;
    Ast_Expression* right_;
    uint16_t hash_;
    Binary_Fold fold_;
};

// target := value, and the compound forms. Made by makeAssign. Left is the
// target, right the value; operator EOF, hash 0, no fold operation.
class Ast_Assign : public Ast_Binary_Op
{
public:
    // Assignment kinds, the operator codes of the nested store.
    enum Assign_Kind : int32_t { Set = 0, Add = 1, Subtract = 2, Multiply = 3, Divide = 4, Concat = 5 };

    Ast_Assign(int32_t assignKind, Ast_Expression* target, Ast_Expression* value, Text_Position position);
    void accept(Ast_Processor& processor) override;

    int32_t assignmentKind() const noexcept { return assignKind_; }
    // Filled by semantic analysis: 1 for a plain name, else 1 plus the
    // number of index levels; 0 until analysed.
    uint8_t depth() const noexcept { return depth_; }
    void setDepth(uint8_t depth) noexcept { depth_ = depth; }
    // Filled by semantic analysis: the name at the base of the target.
    Value targetName() const { return targetName_; }
    void setTargetName(const Value& name) { targetName_ = name; }

private:
    int32_t assignKind_;
    uint8_t depth_ = 0;
    Value targetName_;
};

// indexed[index]. Operator EOF, hash 0, no fold operation.
class Ast_Nth : public Ast_Binary_Op
{
public:
    Ast_Nth(Ast_Expression* indexed, Ast_Expression* index, Text_Position position);
    int kind() const override { return AstNth; }
    void accept(Ast_Processor& processor) override;

    // Marks this node and every index node down its indexed (left) side as
    // part of an assignment target: the code generator then pushes the
    // indexes instead of reading the element.
    void markAssignmentTarget() noexcept;
    bool isAssignmentTarget() const noexcept { return target_ != 0; }

private:
    int32_t target_ = 0;
};

// condition ? then : else
class Ast_Conditional : public Ast_Expression
{
public:
    Ast_Conditional(Ast_Expression* condition, Ast_Expression* thenExpression, Ast_Expression* elseExpression,
                    Text_Position position);
    ~Ast_Conditional() override;
    int kind() const override { return AstConditional; }
    void accept(Ast_Processor& processor) override;
    Ast_Expression* fold() override;

    Ast_Expression* condition() const noexcept { return condition_; }
    Ast_Expression* thenExpression() const noexcept { return then_; }
    Ast_Expression* elseExpression() const noexcept { return else_; }

private:
    Ast_Expression* condition_;
    Ast_Expression* then_;
    Ast_Expression* else_;
};

// ---- statements ----

class Ast_Statement : public Ast_Node
{
public:
    // Destroys the statements that follow, one after the other.
    ~Ast_Statement() override;
    int kind() const override { return AstStatement; }
    // Folds the statement's parts in place.
    virtual void fold() {}

    Ast_Statement* next() const noexcept { return static_cast<Ast_Statement*>(link_); }
    // Sets the following statement; a previous one is not deleted.
    void setNext(Ast_Statement* next) noexcept { link_ = next; }

protected:
    using Ast_Node::Ast_Node;
};

// A statement list with its scope: the names it declares (a function body's
// parameters first, then the block's locals in declaration order).
class Ast_Block : public Ast_Statement
{
public:
    // No statements, no names, counts 0. The enclosing block is not owned.
    Ast_Block(Ast_Block* enclosing, Text_Position position) noexcept : Ast_Statement(position), enclosing_(enclosing) {}
    ~Ast_Block() override;
    int kind() const override { return AstBlock; }
    void accept(Ast_Processor& processor) override;
    void fold() override;

    Ast_Block* enclosing() const noexcept { return enclosing_; }
    void setEnclosing(Ast_Block* enclosing) noexcept { enclosing_ = enclosing; }

    Ast_Statement* first() const noexcept { return first_; }
    Ast_Statement* last() const noexcept { return last_; }
    // Put a statement (with any chain it heads) at the end or the front.
    void append(Ast_Statement* statement);
    void prepend(Ast_Statement* statement);

    // False when this block already holds the name; else appends it.
    bool declareParameter(const Value& name);
    // False when this block already holds the name; else appends it and
    // raises the slot maxima of this block and, as far as needed, of the
    // enclosing blocks.
    bool declareLocal(const Value& name);
    // -(k+1) for the k-th parameter; a local slot (from 1, counted across
    // the enclosing blocks); 0 when no block out to the top holds the name.
    int lookup(const Value& name) const;
    int localCount() const noexcept { return int(names_.size()) - parameterCount_; }
    int outerLocalCount() const noexcept;
    int maxLocals() const noexcept { return slotMax_; }
    int parameterCount() const noexcept { return parameterCount_; }
    int nameCount() const noexcept { return int(names_.size()); }
    Value name(int i) const;

private:
    int indexOf(const Value& name) const;

    Ast_Block* enclosing_;
    Ast_Statement* first_ = nullptr;
    Ast_Statement* last_ = nullptr;
    std::vector<Value> names_;
    int32_t parameterCount_ = 0;
    int32_t slotMax_ = 0;
};

class Ast_Exit : public Ast_Statement
{
public:
    explicit Ast_Exit(Text_Position position) noexcept : Ast_Statement(position) {}
    int kind() const override { return AstExit; }
    void accept(Ast_Processor& processor) override;
};

class Ast_Expression_Statement : public Ast_Statement
{
public:
    // Takes the expression and its position.
    explicit Ast_Expression_Statement(Ast_Expression* expression);
    ~Ast_Expression_Statement() override;
    void accept(Ast_Processor& processor) override;
    void fold() override;

    Ast_Expression* expression() const noexcept { return expression_; }

private:
    Ast_Expression* expression_;
};

class Ast_If : public Ast_Statement
{
public:
    explicit Ast_If(Text_Position position) noexcept : Ast_Statement(position) {}
    ~Ast_If() override;
    void accept(Ast_Processor& processor) override;
    void fold() override;

    // Appends a branch; with kMaxAstEntries branches present it deletes both
    // and returns false.
    bool addBranch(Ast_Expression* condition, Ast_Block* block);
    int branchCount() const noexcept { return int(branches_.size()); }
    // Condition and block of the i-th branch (from 0); null when out of range.
    Ast_Expression* condition(int i) const;
    Ast_Block* block(int i) const;
    // Removes the i-th branch without deleting its nodes; later ones move down.
    void removeBranch(int i);

    Ast_Block* elseBlock() const noexcept { return else_; }
    // Installs the else block (may be null), deleting a previous one.
    void setElse(Ast_Block* block);

private:
    struct Branch {
        Ast_Expression* condition;
        Ast_Block* block;
    };
    std::vector<Branch> branches_;
    Ast_Block* else_ = nullptr;
};

class Ast_Loop : public Ast_Statement
{
public:
    Ast_Loop(Ast_Block* body, Text_Position position) noexcept : Ast_Statement(position), body_(body) {}
    ~Ast_Loop() override;
    int kind() const override { return AstLoop; }
    void accept(Ast_Processor& processor) override;
    void fold() override;

    Ast_Block* body() const noexcept { return body_; }
    // Puts the body into a new block of the same position and enclosing
    // block, which becomes the body's enclosing block and the loop's body
    // (the parser's while and for forms add their tests around it).
    void wrapBody();

private:
    Ast_Block* body_;
};

class Ast_Return : public Ast_Statement
{
public:
    // Takes the expression and its position.
    explicit Ast_Return(Ast_Expression* expression);
    ~Ast_Return() override;
    int kind() const override { return AstReturn; }
    void accept(Ast_Processor& processor) override;
    void fold() override;

    Ast_Expression* expression() const noexcept { return expression_; }

private:
    Ast_Expression* expression_;
};

class Ast_Var : public Ast_Statement
{
public:
    // Takes both and the symbol's position; a null initial value becomes a
    // null literal there.
    Ast_Var(Ast_Symbol* symbol, Ast_Expression* initialValue);
    ~Ast_Var() override;
    int kind() const override { return AstVar; }
    void accept(Ast_Processor& processor) override;
    void fold() override;

    Ast_Symbol* symbol() const noexcept { return symbol_; }
    Ast_Expression* initialValue() const noexcept { return initial_; }

private:
    Ast_Symbol* symbol_;
    Ast_Expression* initial_;
};

// ---- operator factories (Kcl_Ast_Ops.cpp) ----
// Each looks up the builtin and fold operation of the token type. For a
// type it does not serve it returns null and leaves the operands to the
// caller.

// "-" or "!".
Ast_Unary_Op* makeUnaryOp(Token_Type type, Ast_Expression* operand, Text_Position position);
// and, or, xor, in, the six comparisons, + - & * / % ^.
Ast_Binary_Op* makeBinaryOp(Token_Type type, Ast_Expression* left, Ast_Expression* right, Text_Position position);
// := += -= *= /= &=, assignment kinds 0 to 5.
Ast_Assign* makeAssign(Token_Type type, Ast_Expression* target, Ast_Expression* value, Text_Position position);

// ---- folding (Kcl_Fold.cpp) ----

// Folds an expression and returns what stands in its place, deleting the
// old node when it was replaced. The result's link is cleared; a holder
// that links its operands sets it again.
Ast_Expression* foldExpression(Ast_Expression* expression);

// The truth of a constant condition, the evaluator's jump rule: false,
// null, error values, zero numbers (either sign) and vectors of zero
// magnitude are false; everything else is true.
bool isConditionTrue(const Value& value);

} // namespace kest
