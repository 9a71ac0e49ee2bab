// The Kcl parser's reading machinery: characters, tokens and lookahead.
#include "core/kcl/Kcl_Parser.h"

#include <cstring>
#include <string>
#include <utility>

namespace kest {

namespace {

// Builds an error text from pieces: with middle null, second is ignored and the result is head,
// first and a closing quote, e.g. "Unexpected '" and "end" give "Unexpected 'end'"; otherwise
// "Expected '", "a", "', found '", "b" give "Expected 'a', found 'b'".
std::string quotedPair(const char* head, const char* first, const char* middle, const char* second)
{
    std::string text(head);
    text += first;
    if (middle != nullptr) {
        text += middle;
        text += second;
    }
    text += "'";
    return text;
}

[[noreturn]] void throwParseError(const std::string& message, Text_Position at)
{
    throw Parse_Error(message.data(), message.size(), at);
}

} // namespace

Kcl_Parser::Kcl_Parser() = default;

// Resetting with no stream detaches any stream and releases the interned strings and list and map
// buffers before the members go.
Kcl_Parser::~Kcl_Parser() { reset(nullptr); }

// Runs before and after every whole-text parse (through parseText), so a parse that failed halfway
// cannot leave pushed-back tokens, unread characters, nesting counts or interned strings to the
// next one.
void Kcl_Parser::reset(Stream* stream)
{
    stream_ = stream;
    line_ = 1;
    column_ = 1;
    tokenStart_ = Text_Position{};
    unreadCount_ = 0;
    tokens_.clear();
    nesting_ = 0;
    next_ = end_ = nullptr;
    atEnd_ = false;
    clearInterned();
    listItems_.clear();
    mapEntries_.clear();
    // A long string's room is not kept for the next parse.
    constexpr size_t kKeptStringRoom = size_t(64) << 10;
    // Swapping with a fresh string releases the buffer, which clear() would keep; a buffer up to
    // 64 KiB is kept for reuse.
    if (stringText_.capacity() > kKeptStringRoom)
        std::string().swap(stringText_);
}

// For lengths 8 to 16 the two eight-byte windows overlap or meet, so head, tail and length hold
// every byte: for length 12, head is bytes 0 to 7 and tail bytes 4 to 11. Below 8, tail stays
// zero, and the length tells "a" from "a" followed by zero bytes.
Value Kcl_Parser::internString(const char* text, int length)
{
    static_assert(kMaxInternLength <= 16, "the first and last eight bytes must cover the text");
    if (length > kMaxInternLength)
        return Value::makeString(text, length);
    // The first and last eight bytes (the whole text, zero-padded when
    // shorter) and the length identify the text.
    uint64_t head = 0;
    uint64_t tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else {
        std::memcpy(&head, text, size_t(length));
    }
    const uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(length);
    // The mixed hash's top byte, masked to kInternSlots - 1, picks the slot.
    const int slot = int((hash * 0x94D049BB133111EBull) >> 56) & (kInternSlots - 1);
    Interned& held = internSlots_[slot];
    // An equal length, head and tail means the same bytes, so the held value is shared; any other
    // string takes the slot over. A slot is listed in interned_ only when it first becomes a
    // string, so the list never passes kInternSlots entries.
    if (held.string.isString()) {
        if (held.length == length && held.head == head && held.tail == tail)
            return held.string;
    } else {
        interned_[internedCount_++] = uint8_t(slot);
    }
    held.string = Value::makeString(text, length);
    held.length = length;
    held.head = head;
    held.tail = tail;
    return held.string;
}

// Visits only the listed slots; each is set back to a non-string value, so it counts as free
// again.
void Kcl_Parser::clearInterned()
{
    while (internedCount_ > 0)
        internSlots_[interned_[--internedCount_]].string = Value();
}

// A Stream_Error leaves unchanged; any other std::exception from the stream becomes a Stream_Error
// with its message.
bool Kcl_Parser::fill()
{
    if (stream_ == nullptr || atEnd_)
        return false;
    int n = 0;
    try {
        n = stream_->read(reinterpret_cast<char*>(chunk_), kChunkSize, false);
    } catch (const Stream_Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Stream_Error(e.what());
    }
    // No bytes from a stream that reports failure is an error, not the end of input.
    if (n <= 0) {
        if (stream_->isFailed())
            throw Stream_Error("input stream failed");
        // Remembered, so that a reader that keeps asking at the end (as
        // the operator scanner does after a final "/") never waits on the
        // stream again.
        atEnd_ = true;
        return false;
    }
    next_ = chunk_;
    end_ = chunk_ + n;
    return true;
}

void Kcl_Parser::unreadOverflow() { throw Stream_Error("Tokenizer unread buffer exceeded"); }

bool Kcl_Parser::matchChar(int c)
{
    const int got = readChar();
    if (got == c)
        return true;
    unreadChar(got);
    return false;
}

void Kcl_Parser::tokenError(const char* message) const { throw Token_Error(message, tokenStart_); }

// Tokens pushed back by the lookahead operations come before any new scanning.
Token Kcl_Parser::nextToken()
{
    if (!tokens_.isEmpty())
        return tokens_.pop();
    if (stream_ == nullptr)
        return Token(TokenEOF, Text_Position{1, 1});
    for (;;) {
        int c = readChar();
        while (c != kEndOfInput && isWhiteSpace(c))
            c = readChar();
        // The first character has been read: it stands one column back.
        tokenStart_ = Text_Position{line_, column_ - 1};
        if (c == kEndOfInput)
            return Token(TokenEOF, tokenStart_);
        if (c == '/') {
            const int d = readChar();
            if (d == '/') {
                // A comment runs to the end of the line; the LF is left for
                // the white space loop, which counts nothing twice.
                do
                    c = readChar();
                while (c != kEndOfInput && c != '\n');
                unreadChar(c);
                continue;
            }
            // A single "/" is not a comment: the second character goes back, and the "/" reaches
            // scanOperator.
            unreadChar(d);
        }
        if (hasCharClass(c, CharLetter))
            return scanSymbol(c);
        if (hasCharClass(c, CharDigit) || c == '.')
            return scanNumber(c);
        if (c == '"')
            return scanString(c);
        if (c == '`')
            return scanPath(c);
        return scanOperator(c);
    }
}

// This and the following accept operations read exactly one token and, when they do not take it,
// push it back, so the token stack holds it for the next read.
std::optional<Token> Kcl_Parser::accept(Token_Type type)
{
    Token token = nextToken();
    if (token.type == type)
        return token;
    pushBack(std::move(token));
    return std::nullopt;
}

std::optional<Token> Kcl_Parser::acceptAssignOp()
{
    Token token = nextToken();
    if (isAssignOperator(token.type))
        return token;
    pushBack(std::move(token));
    return std::nullopt;
}

std::optional<Token> Kcl_Parser::acceptBinaryOp()
{
    Token token = nextToken();
    if (isBinaryOperator(token.type))
        return token;
    pushBack(std::move(token));
    return std::nullopt;
}

std::optional<Token> Kcl_Parser::acceptUnaryOp()
{
    Token token = nextToken();
    if (isUnaryOperator(token.type))
        return token;
    pushBack(std::move(token));
    return std::nullopt;
}

std::optional<Token> Kcl_Parser::acceptSymbol(bool identifiersOnly)
{
    Token token = nextToken();
    // With identifiersOnly, a symbol that is not an identifier is pushed back like any other
    // token.
    if (token.type == TokenSymbol && (token.identifier || !identifiersOnly))
        return token;
    pushBack(std::move(token));
    return std::nullopt;
}

Token Kcl_Parser::expect(Token_Type type)
{
    Token token = nextToken();
    if (token.type == type)
        return token;
    // When the end was expected, the message names only the token that was found.
    if (type == TokenEOF)
        throwParseError(quotedPair("Unexpected '", token.typeName(), nullptr, nullptr), token.position);
    throwParseError(quotedPair("Expected '", tokenName(type), "', found '", token.typeName()), token.position);
}

Token Kcl_Parser::expectIdentifier(bool identifiersOnly)
{
    Token token = nextToken();
    if (token.type == TokenSymbol) {
        if (token.identifier || !identifiersOnly)
            return token;
        throw Parse_Error("Expected 'identifier', found 'path'", token.position);
    }
    throwParseError(quotedPair("Expected '", tokenName(TokenSymbol), "', found '", token.typeName()), token.position);
}

// After lookahead the scanner has passed the pushed-back token, so its position, not the
// scanner's, marks where the missing part should stand.
Text_Position Kcl_Parser::nextPosition() const noexcept
{
    if (!tokens_.isEmpty())
        return tokens_.top().position;
    return Text_Position{line_, column_};
}

Kcl_Parser::Nesting::Nesting(Kcl_Parser& parser, Text_Position at) : parser_(parser)
{
    // The count is checked before it rises, so nesting_ never passes kMaxNesting; a constructor
    // that throws runs no destructor, so the count stays balanced.
    if (parser.nesting_ >= kMaxNesting)
        throw Parse_Error("Nesting too deep", at);
    ++parser.nesting_;
}

} // namespace kest
