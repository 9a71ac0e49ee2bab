// The literal form: one value written as text, as settings files, device
// database files, manifests and layout files hold it.
#include "core/Kcl_Parser.h"

#include <memory>
#include <utility>

namespace kest {

namespace {

// Detaches the parser's stream on every way out of a parse.
class Attached_Stream {
public:
    Attached_Stream(Kcl_Parser& parser, Stream& stream) : parser_(parser) { parser_.reset(&stream); }
    ~Attached_Stream() { parser_.reset(nullptr); }
    Attached_Stream(const Attached_Stream&) = delete;
    Attached_Stream& operator=(const Attached_Stream&) = delete;

private:
    Kcl_Parser& parser_;
};

} // namespace

Ast_Literal* Kcl_Parser::parseLiteralText(Stream& stream)
{
    Attached_Stream attached(*this, stream);
    try {
        std::unique_ptr<Ast_Literal> literal(parseLiteral());
        if (!literal)
            return nullptr;
        expect(TokenEOF);
        return literal.release();
    } catch (const Token_Error& e) {
        // Callers of the text front end catch Parse_Error alone.
        throw Parse_Error(e.what(), e.length(), e.position());
    }
}

Ast_Literal* Kcl_Parser::parseLiteral()
{
    Value value;
    Text_Position at;
    if (!readLiteral(value, at))
        return nullptr;
    return new Ast_Literal(value, at);
}

bool Kcl_Parser::readLiteral(Value& value, Text_Position& at)
{
    Token token = nextToken();
    at = token.position;
    switch (token.type) {
    case TokenValue:
        value = std::move(token.value);
        return true;
    case TokenMinus: {
        // A negated number is always a double, whatever its written form.
        Token number = expect(TokenValue);
        if (number.value.isVector())
            value = Value::makeVector(-number.value.vectorMagnitude(), number.value.vectorUnit());
        else if (number.value.isNumber())
            value = Value::fromDouble(-number.value.number());
        else
            throw Parse_Error("Expected number", number.position);
        return true;
    }
    case TokenPlus: {
        Token number = expect(TokenValue);
        if (!number.value.isNumber() && !number.value.isVector())
            throw Parse_Error("Expected number", number.position);
        value = std::move(number.value);
        return true;
    }
    case TokenLeftBracket:
        value = readList(token);
        return true;
    case TokenLeftBrace:
        value = readMap(token);
        return true;
    default:
        // "function" included: a function definition is compiled on the
        // spot once the code generator exists; until then it is no literal.
        pushBack(std::move(token));
        return false;
    }
}

Value Kcl_Parser::readList(const Token& open)
{
    Nesting level(*this, open.position);
    Value list = Value::makeList(0);
    Value item;
    Text_Position at;
    if (readLiteral(item, at)) {
        list.append(item, true);
        while (accept(TokenComma)) {
            if (!readLiteral(item, at))
                throw Parse_Error("Expected literal value", nextPosition());
            list.append(item, true);
        }
    }
    expect(TokenRightBracket);
    return list;
}

Value Kcl_Parser::readMap(const Token& open)
{
    Nesting level(*this, open.position);
    Value map = Value::makeMap();
    Value key;
    Text_Position keyAt;
    if (readLiteral(key, keyAt)) {
        for (;;) {
            if (!key.isString())
                throw Parse_Error("Expected string", keyAt);
            expect(TokenColon);
            Value item;
            Text_Position itemAt;
            if (!readLiteral(item, itemAt))
                throw Parse_Error("Expected literal value", nextPosition());
            // A later key replaces an earlier one; a null value drops it.
            map.set(key, item, true);
            if (!accept(TokenComma))
                break;
            if (!readLiteral(key, keyAt))
                throw Parse_Error("Expected string", nextPosition());
        }
    }
    expect(TokenRightBrace);
    return map;
}

} // namespace kest
