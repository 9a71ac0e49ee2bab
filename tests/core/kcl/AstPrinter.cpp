// The tree printer is itself an Ast_Processor, so it also shows that every
// node dispatches to the operation of its own class.
#include "AstPrinter.h"

#include "core/units/Unit.h"

#include <charconv>
#include <cstdio>
#include <memory>

namespace kcltest {

using namespace kest;

namespace {

// Integer tags print through int64 with no decimal point. Every other number goes through
// std::to_chars, which gives the shortest text that reads back as the same double.
void appendNumber(std::string& out, const Value& v)
{
    if (v.tag() == Value::TagInt32 || v.tag() == Value::TagInt48) {
        out += std::to_string(int64_t(v.toInt64(0)));
        return;
    }
    char text[64];
    const double d = v.number();
    const auto r = std::to_chars(text, text + sizeof text, d);
    std::string s(text, r.ptr);
    // A double always shows as one, so 7 (an integer) and 7.0 differ.
    if (s.find_first_of(".einf") == std::string::npos)
        s += ".0";
    out += s;
}

// Wraps length bytes in quotes. The quote and the backslash get a backslash, newline and tab their
// letter, and other control bytes and DEL two lowercase hex digits, so byte 0x01 becomes \x01.
// Bytes from 0x80 up are copied unchanged, so multibyte text passes through as is.
void appendString(std::string& out, const char* text, int length)
{
    out += '"';
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Lists and maps recurse through this function, so nested containers print in the same notation at
// every depth.
void appendValue(std::string& out, const Value& v)
{
    switch (v.type()) {
    case Value::TypeNull:
        out += "null";
        return;
    case Value::TypeBoolean:
        // The raw word is compared with kTrueWord, and any other boolean word prints as false.
        out += v.word() == Value::kTrueWord ? "true" : "false";
        return;
    case Value::TypeNumber:
        appendNumber(out, v);
        return;
    case Value::TypeVector: {
        // The magnitude goes through appendNumber as a double, and the unit's formatted text
        // follows it with no space between.
        appendNumber(out, Value::fromDouble(v.vectorMagnitude()));
        // One byte more than the longest unit text leaves room for the terminator that format
        // writes.
        char text[Unit::kMaxText + 1];
        v.vectorUnit().format(text);
        out += text;
        return;
    }
    case Value::TypeDate:
        out += "date(" + std::to_string(v.dateTime()) + ")";
        return;
    case Value::TypeString:
        appendString(out, v.chars(), v.size());
        return;
    case Value::TypeList:
        out += '[';
        // List elements are indexed from 1 to size inclusive.
        for (int i = 1; i <= v.size(); ++i) {
            if (i > 1)
                out += ", ";
            appendValue(out, v.at(i));
        }
        out += ']';
        return;
    case Value::TypeMap: {
        out += '{';
        // Entries print in the order keys() returns them, and each value is looked up again
        // through get.
        const Value keys = v.keys();
        for (int i = 1; i <= keys.size(); ++i) {
            if (i > 1)
                out += ", ";
            appendValue(out, keys.at(i));
            out += ": ";
            appendValue(out, v.get(keys.at(i)));
        }
        out += '}';
        return;
    }
    case Value::TypeFunction:
        out += "function(" + std::to_string(v.minArgs()) + ", " + std::to_string(v.maxArgs()) + ")";
        return;
    case Value::TypeError:
        out += "error(" + std::to_string(v.errorCode());
        // Only values tagged TagError carry a message; other errors print just their code, as in
        // error(61).
        if (v.tag() == Value::TagError) {
            out += ", ";
            appendString(out, v.errorMessage(), v.errorMessageLength());
        }
        out += ')';
        return;
    case Value::TypeReference:
        out += "reference";
        return;
    }
}

// Maps assignment kinds 0 to 5 to their operator text, so kind 1 gives "+=". A kind outside that
// range prints "?=" and never indexes past the table.
const char* assignText(int32_t kind)
{
    static const char* const texts[] = {":=", "+=", "-=", "*=", "/=", "&="};
    return kind >= 0 && kind < 6 ? texts[kind] : "?=";
}

// Builds the dump in text by double dispatch. node() calls accept, which calls back the visit
// method of the node's own class. Each visit appends its head word and prints its children through
// node() again. The options are fixed when the printer is made.
class Printer : public Ast_Processor
{
public:
    explicit Printer(PrintOptions options) : options_(options) {}

    std::string text;

    void node(Ast_Node* n)
    {
        if (n == nullptr)
            text += "<none>";
        else
            n->accept(*this);
    }

    void visitLiteral(Ast_Literal& n) override { appendValue(text, n.value()); }

    // A name that is not a string falls back to the value notation.
    void visitSymbol(Ast_Symbol& n) override
    {
        const Value name = n.name();
        if (name.isString())
            text.append(name.chars(), size_t(name.size()));
        else
            appendValue(text, name);
    }

    void visitList(Ast_List& n) override
    {
        text += "(list";
        for (int i = 0; i < n.entryCount(); ++i) {
            text += ' ';
            node(n.element(i));
        }
        text += ')';
    }

    void visitMap(Ast_Map& n) override
    {
        text += "(map";
        for (int i = 0; i < n.entryCount(); ++i) {
            text += " (";
            node(n.entryFirst(i));
            text += ' ';
            node(n.entrySecond(i));
            text += ')';
        }
        text += ')';
    }

    void visitFunctionCall(Ast_Function_Call& n) override
    {
        text += "(call ";
        if (n.isSelfCall())
            text += "self";
        else
            text.append(n.name().chars(), size_t(n.name().size()));
        for (int i = 0; i < n.argumentCount(); ++i) {
            text += ' ';
            node(n.argument(i));
        }
        text += ')';
    }

    void visitFunctionDefinition(Ast_Function_Definition& n) override
    {
        // A parameter without a default prints bare, and one with a default as (name default);
        // parameters a and b=2 give (a (b 2)).
        text += "(function (";
        for (int i = 0; i < n.entryCount(); ++i) {
            if (i > 0)
                text += ' ';
            if (n.entrySecond(i) == nullptr) {
                node(n.entryFirst(i));
            } else {
                text += '(';
                node(n.entryFirst(i));
                text += ' ';
                node(n.entrySecond(i));
                text += ')';
            }
        }
        text += ')';
        const Value builtin = n.builtinName();
        // A builtin alias wins over the body, so an alias prints only ": name". A definition with
        // neither prints its parameter list alone.
        if (builtin.isString()) {
            text += " : ";
            text.append(builtin.chars(), size_t(builtin.size()));
        } else if (n.body() != nullptr) {
            text += ' ';
            node(n.body());
        }
        text += ')';
    }

    void visitUnaryOp(Ast_Unary_Op& n) override
    {
        text += '(';
        text += tokenName(n.operatorType());
        text += ' ';
        node(n.operand());
        text += ')';
    }

    void visitBinaryOp(Ast_Binary_Op& n) override { binary(tokenName(n.operatorType()), n); }

    void visitAssign(Ast_Assign& n) override
    {
        text += '(';
        text += assignText(n.assignmentKind());
        text += ' ';
        node(n.left());
        text += ' ';
        node(n.right());
        // Scope details appear only when requested, and only for assignments with a positive
        // depth. A target name that is not a string still prints the depth, with no name after it.
        if (options_.scopes && n.depth() > 0) {
            text += " (depth " + std::to_string(n.depth()) + ' ';
            const Value target = n.targetName();
            if (target.isString())
                text.append(target.chars(), size_t(target.size()));
            text += ')';
        }
        text += ')';
    }

    // The nth node goes through the shared binary form. Its head becomes nth= when it is marked as
    // an assignment target.
    void visitNth(Ast_Nth& n) override { binary(n.isAssignmentTarget() ? "nth=" : "nth", n); }

    void visitConditional(Ast_Conditional& n) override
    {
        text += "(? ";
        node(n.condition());
        text += ' ';
        node(n.thenExpression());
        text += ' ';
        node(n.elseExpression());
        text += ')';
    }

    void visitBlock(Ast_Block& n) override
    {
        text += "(block";
        if (options_.scopes) {
            // Params are names 0 to parameterCount-1, and locals follow up to nameCount. Params a
            // and b with one local c give parameterCount 2 and nameCount 3.
            names(" (params", n, 0, n.parameterCount());
            names(" (locals", n, n.parameterCount(), n.nameCount());
            text += " (slots " + std::to_string(n.maxLocals()) + ')';
        }
        // A chain of any length, walked in a loop.
        for (Ast_Statement* s = n.first(); s != nullptr; s = s->next()) {
            text += ' ';
            // Statements are dispatched directly because the loop condition already rules out
            // null. Only a block follows the next chain, so printing a lone statement prints just
            // that statement.
            s->accept(*this);
        }
        text += ')';
    }

    void visitExit(Ast_Exit&) override { text += "(exit)"; }

    void visitExpressionStatement(Ast_Expression_Statement& n) override
    {
        text += "(expr ";
        node(n.expression());
        text += ')';
    }

    void visitIf(Ast_If& n) override
    {
        text += "(if";
        for (int i = 0; i < n.branchCount(); ++i) {
            text += " (";
            node(n.condition(i));
            text += ' ';
            node(n.block(i));
            text += ')';
        }
        // An else part prints only when it exists; if-branches with no else end right after the
        // last branch.
        if (n.elseBlock() != nullptr) {
            text += " (else ";
            node(n.elseBlock());
            text += ')';
        }
        text += ')';
    }

    void visitLoop(Ast_Loop& n) override
    {
        text += "(loop ";
        node(n.body());
        text += ')';
    }

    void visitReturn(Ast_Return& n) override
    {
        text += "(return ";
        node(n.expression());
        text += ')';
    }

    void visitVar(Ast_Var& n) override
    {
        text += "(var ";
        node(n.symbol());
        text += ' ';
        node(n.initialValue());
        text += ')';
    }

private:
    void binary(const char* op, Ast_Binary_Op& n)
    {
        text += '(';
        text += op;
        text += ' ';
        node(n.left());
        text += ' ';
        node(n.right());
        text += ')';
    }

    // Prints the names with indices in the range from up to but not including to, each read as a
    // string.
    void names(const char* head, const Ast_Block& n, int from, int to)
    {
        text += head;
        for (int i = from; i < to; ++i) {
            const Value name = n.name(i);
            text += ' ';
            text.append(name.chars(), size_t(name.size()));
        }
        text += ')';
    }

    PrintOptions options_;
};

} // namespace

// A fresh printer per call, so no text or options carry over between dumps.
std::string printAst(Ast_Node* node, PrintOptions options)
{
    Printer p(options);
    p.node(node);
    return p.text;
}

std::string printValue(const Value& value)
{
    std::string out;
    appendValue(out, value);
    return out;
}

std::string folded(kest::Ast_Expression* e)
{
    // The holder deletes the folded result once it is printed, leaving only the returned text.
    std::unique_ptr<kest::Ast_Expression> result(kest::foldExpression(e));
    return printAst(result.get());
}

std::string folded(kest::Ast_Statement* s)
{
    // Ownership is taken before folding, so the statement is deleted even if fold or printing
    // throws.
    std::unique_ptr<kest::Ast_Statement> owner(s);
    s->fold();
    return printAst(s);
}

} // namespace kcltest
