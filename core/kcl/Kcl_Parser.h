#pragma once
// kest::Kcl_Parser: reads Kcl text from a stream and builds the syntax tree.
// The tokenizer and the recursive-descent parse procedures live in the one
// class. This file declares the scanning half (characters, tokens, the
// lookahead operations), the literal form, and a section for the parse
// procedures of the function form.
//
// A parser is reusable: every parse attaches a stream, runs and detaches it,
// and reset() clears all scanning state, so a failed parse leaves
// nothing behind for the next one. It is used by one thread at a time.
//
// All failures are exceptions (Kest_Exception.h); a return value reports
// nothing but the absence of a construct.

#include "core/kcl/Kcl_Ast.h"
#include "core/kcl/Kcl_Lexicon.h"
#include "core/kcl/Kcl_Token_Stack.h"
#include "core/io/Stream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest {

struct MapObject;

class Kcl_Parser
{
public:
    // Bytes of a token's text (number, symbol, path or operator run).
    static constexpr int kTokenBufferSize = 1024;
    // Bytes of a string token once its escapes are resolved: the longest
    // string a value makes by joining, so that every string the program
    // writes as text reads back whole. Checked before the bytes are stored.
    static constexpr int64_t kMaxStringBytes = Value::kMaxResultBytes;
    // Characters that may be pending after unreadChar.
    static constexpr int kMaxUnread = 4;
    // Open "[", "{" and other nested constructs: the next one is refused with
    // "Nesting too deep", which bounds the recursion of the parse procedures
    // and of every later walk over the values and trees they build. The
    // binary reader holds records to the same depth, so every value read
    // from text has a binary record that reads back.
    static constexpr int kMaxNesting = Value::kBinaryMaxDepth;
    // readChar's result at the end of input.
    static constexpr int kEndOfInput = -1;

    Kcl_Parser();
    ~Kcl_Parser();
    Kcl_Parser(const Kcl_Parser&) = delete;
    Kcl_Parser& operator=(const Kcl_Parser&) = delete;

    // ---- whole texts ----

    // Parses the whole text as one literal (numbers, "-" or "+" and a
    // number, strings, null, true, false, lists and maps). Returns the
    // literal node (the caller owns it), or null when the text does not
    // begin with a literal. After the literal only the end may follow
    // ("Unexpected '...'"). Token errors leave as Parse_Error with the same
    // message and position; Stream_Error and Stack_Error pass unchanged.
    // The stream is detached again on every way out.
    Ast_Literal* parseLiteralText(Stream& stream);

    // ---- scanning state ----

    // Attaches the stream (or none) and clears the scanning state: line 1,
    // column 1, token start (0, 0), nothing pushed back, no nesting.
    void reset(Stream* stream);

    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }
    // Where the token scanned last began.
    Text_Position tokenStart() const noexcept { return tokenStart_; }

    // ---- characters ----

    // The next byte (0..255) or kEndOfInput. A pushed-back character comes
    // first and leaves line and column alone; a byte from the stream moves
    // them: LF to the next line's column 1, TAB 4 columns, others 1. CR is
    // dropped wherever it stands. A failing stream raises Stream_Error.
    int readChar()
    {
        if (unreadCount_ > 0)
            return unread_[--unreadCount_];
        for (;;) {
            if (next_ == end_ && !fill())
                return kEndOfInput;
            const unsigned char c = *next_++;
            if (c == '\n') {
                ++line_;
                column_ = 1;
            } else if (c == '\t') {
                column_ += 4;
            } else if (c != '\r') {
                ++column_;
            } else {
                continue;
            }
            return c;
        }
    }
    // Pushes a character back; a fifth pending one raises Stream_Error
    // "Tokenizer unread buffer exceeded". kEndOfInput is not pushed.
    void unreadChar(int c)
    {
        if (c == kEndOfInput)
            return;
        if (unreadCount_ >= kMaxUnread)
            unreadOverflow();
        unread_[unreadCount_++] = static_cast<unsigned char>(c);
    }
    // Consumes the next character when it is c; otherwise pushes it back.
    bool matchChar(int c);

    // ---- tokens ----

    // The next token: a pushed-back one first; EOF at (1, 1) without a
    // stream; else white space and "//" comments are skipped and the token
    // is scanned. Every scanned token carries the position of its first
    // character. Token errors (Token_Error) carry that position too, except
    // "Invalid escape sequence", which carries the escape's second character.
    Token nextToken();
    // Pushes a token back for the next nextToken; Stack_Error "stack is
    // full" for a fourth.
    void pushBack(const Token& token) { tokens_.push(token); }
    void pushBack(Token&& token) { tokens_.push(static_cast<Token&&>(token)); }

    // ---- lookahead ----
    // Each reads the next token and pushes it back when it does not take it.

    std::optional<Token> accept(Token_Type type);
    std::optional<Token> acceptAssignOp();
    std::optional<Token> acceptBinaryOp();
    std::optional<Token> acceptUnaryOp();
    // A symbol; with identifiersOnly, only a plain identifier.
    std::optional<Token> acceptSymbol(bool identifiersOnly);
    // The next token when it has the type; otherwise Parse_Error at the
    // found token: "Unexpected 'found'" when EOF was expected, else
    // "Expected 'type', found 'found'".
    Token expect(Token_Type type);
    // A symbol (with identifiersOnly, an identifier); otherwise Parse_Error
    // at the found token: "Expected 'identifier', found 'path'" for a path
    // when identifiers are asked, else "Expected 'symbol', found 'found'".
    Token expectIdentifier(bool identifiersOnly);
    // The position of the token on top of the push-back stack, or else the
    // current line and column: where errors about a missing part point.
    Text_Position nextPosition() const noexcept;

    // Counts one open nested construct for its lifetime. Opening the
    // 257th raises Parse_Error "Nesting too deep" at the given position.
    class Nesting
    {
    public:
        Nesting(Kcl_Parser& parser, Text_Position at);
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Kcl_Parser& parser_;
    };

    // Runs a whole-text parse: attaches the stream, runs parse() and detaches
    // the stream again on every way out. A Token_Error leaves as a
    // Parse_Error with the same message, length and position (callers of
    // the text front end catch Parse_Error alone); Parse_Error,
    // Stream_Error and Stack_Error pass unchanged.
    template <class Parse>
    auto parseText(Stream& stream, Parse&& parse) -> decltype(parse())
    {
        struct Attached {
            Kcl_Parser& parser;
            ~Attached() { parser.reset(nullptr); }
        } attached{*this};
        reset(&stream);
        try {
            return parse();
        } catch (const Token_Error& e) {
            throw Parse_Error(e.what(), e.length(), e.position());
        }
    }

    // ---- the literal form ----

    // One literal: its node, or null (the token pushed back) when none
    // begins here. A function definition is analysed, folded and compiled
    // into a function value on the spot.
    Ast_Literal* parseLiteral();

    // ---- parse procedures of the function form ----
    // (Kcl_Parse_Function.cpp, Kcl_Parse_Statements.cpp,
    // Kcl_Parse_Expressions.cpp)
    //
    // Each procedure returns the node it built (the caller owns it), or
    // null when its first token is not there (the token is pushed back);
    // once the first token is taken, every missing part is a Parse_Error.
    // "while", "for" and "exit when" come back rewritten into plain blocks,
    // declarations, loops, ifs and exits.
    //
    // Every construct that nests (statement bodies, function definitions,
    // parentheses, brackets, braces, prefix operators, conditional arms,
    // the value of an assignment) counts one level against kMaxNesting.
    // Operator and index chains are read in a loop but build trees as deep
    // as they are long; a chain that would reach past the same bound, on
    // top of the levels around it, is refused with "Nesting too deep" too.
    // So every tree the parser returns can be walked recursively.

    // Parses the whole text as one function definition; null when the text
    // does not begin with "function". After the definition only the end
    // may follow ("Unexpected '...'"). Token errors leave as Parse_Error
    // with the same message and position; Stream_Error and Stack_Error
    // pass unchanged. The stream is detached again on every way out.
    Ast_Function_Definition* parseFunctionText(Stream& stream);

    // "function" "(" parameters ")", then ":" and a builtin name, or a
    // statement list and "end" "function". Parameter defaults are folded
    // at once; a body gets a final "return null".
    Ast_Function_Definition* parseFunctionDefinition();

private:
    // A new block (enclosing block, at the next position) of the statements
    // that follow, up to the first token that begins none.
    Ast_Block* parseStatements(Ast_Block* enclosing);
    Ast_Statement* parseStatement(Ast_Block* enclosing);
    Ast_Statement* parseBlockStatement(Ast_Block* enclosing);
    Ast_Statement* parseExitStatement(Ast_Block* enclosing);
    Ast_Statement* parseForStatement(Ast_Block* enclosing);
    Ast_Statement* parseIfStatement(Ast_Block* enclosing);
    Ast_Loop* parseLoopStatement(Ast_Block* enclosing);
    Ast_Statement* parseReturnStatement();
    Ast_Statement* parseVarStatement();
    Ast_Statement* parseWhileStatement(Ast_Block* enclosing);
    Ast_Statement* parseExpressionStatement();

    Ast_Expression* parseAssignment();
    // An expression that must be there: "Expected expression" at the next
    // position otherwise.
    Ast_Expression* parseRequiredExpression();
    // A function definition, else an expression (which may be missing).
    Ast_Expression* parseDefinitionOrExpression();
    Ast_Expression* parseRequiredDefinitionOrExpression();
    Ast_Expression* parseConditional();
    // Operators binding tighter than minimumLevel (binaryLevel), grouped
    // from the left.
    Ast_Expression* parseBinary(int minimumLevel);
    Ast_Expression* parseUnary();
    Ast_Expression* parsePostfix();
    Ast_Expression* parsePrimary();
    Ast_Expression* parseConstructor();
    Ast_Expression* parseCall();
    void parseArguments(Ast_Function_Call& call);

    // Opens one nesting level like Nesting and notes it in peak_.
    class Level
    {
    public:
        Level(Kcl_Parser& parser, Text_Position at);

    private:
        Nesting nesting_;
    };

    // The deepest nesting level reached since a chain procedure last set it:
    // a chain reads its operands' tree heights from it, and leaves its own
    // height there for the chain around it.
    int peak_ = 0;

public:
private:
    // Refills the chunk from the stream; false at the end of input.
    bool fill();
    [[noreturn]] static void unreadOverflow();

    Token scanNumber(int first);
    Token scanString(int first);
    // Appends to stringText_, refusing what would pass kMaxStringBytes.
    void appendStringBytes(const char* bytes, size_t count);
    Token scanSymbol(int first);
    Token scanPath(int first);
    Token scanOperator(int first);
    // The number text of the token buffer as a value; null when invalid.
    Value numberValue(int length) const;

    // A string value of the bytes; short strings met again in the same text
    // share one value (maps repeat their keys, and most short values recur).
    Value internString(const char* text, int length);
    void clearInterned();

    // The literal procedure without the node: false when no literal begins.
    bool readLiteral(Value& value, Text_Position& at);
    Value readList(const Token& open);
    Value readMap(const Token& open);
    // The compiled function value of the definition that begins here.
    Value readFunction();
    struct Map_Entry {
        Value key;
        Value value;
    };
    // Turns the entries from base on into the map's pairs, as inserting
    // them one after the other would.
    void buildMap(MapObject* map, size_t base);

    [[noreturn]] void tokenError(const char* message) const;

    static constexpr int kChunkSize = 4096;
    static constexpr int kInternSlots = 256; // a power of two
    static constexpr int kMaxInternLength = 16;

    Stream* stream_ = nullptr;
    int line_ = 1;
    int column_ = 1;
    Text_Position tokenStart_;
    int unreadCount_ = 0;
    unsigned char unread_[kMaxUnread] = {};
    Token_Stack tokens_;
    int nesting_ = 0;
    // The stream is read a chunk at a time; next_ .. end_ is still unread.
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool atEnd_ = false; // the stream has reported its end
    // Strings interned during this parse, by hash of their bytes; a slot
    // met by another string is taken over. interned_ lists the slots in use.
    struct Interned {
        Value string;
        int length = 0;
        uint64_t head = 0;
        uint64_t tail = 0;
    };
    Interned internSlots_[kInternSlots];
    int internedCount_ = 0;
    uint8_t interned_[kInternSlots] = {};
    // Elements and entries of the lists and maps being read.
    std::vector<Value> listItems_;
    std::vector<Map_Entry> mapEntries_;
    char tokenText_[kTokenBufferSize] = {};
    // The bytes of a string token that does not lie whole in one chunk.
    std::string stringText_;
    // Eight spare bytes let the string scanner read a word at the data's end.
    unsigned char chunk_[kChunkSize + 8] = {};
};

} // namespace kest
