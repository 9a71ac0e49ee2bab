#pragma once
// The exceptions of the Kcl front end (tokenizer, parser, semantic analysis
// and the compiler entry points). Nothing else in the core library throws:
// everything else reports failures as error values.
//
// Each exception keeps its own NUL-terminated copy of the message, so what()
// stays valid however the text it was made from is freed. Thrown by value,
// caught by reference.

#include <cstddef>
#include <cstdint>
#include <exception>

namespace kest {

// Where a token or node began in the parsed text: line and column count from
// 1 (a TAB advances the column by 4). (0, 0) stands for no position: errors
// that belong to the whole text.
struct Text_Position {
    int32_t line = 0;
    int32_t column = 0;

    bool operator==(const Text_Position&) const = default;
};

class Kest_Exception : public std::exception
{
public:
    // Copies length bytes of text (fewer when a NUL comes first; the rest of
    // the copy is NUL) and a closing NUL; size is length + 1 either way. A
    // null text gives the empty message.
    Kest_Exception(const char* text, size_t length);
    Kest_Exception(const Kest_Exception& other);
    Kest_Exception& operator=(const Kest_Exception& other);
    ~Kest_Exception() override;

    const char* what() const noexcept override;
    // The message length without the NUL.
    size_t length() const noexcept { return size_ - 1; }

private:
    char* message_;
    size_t size_;
};

class Parse_Error : public Kest_Exception
{
public:
    // The whole NUL-terminated text; a null text gives an empty message.
    Parse_Error(const char* text, Text_Position position);
    // The first length bytes of the text.
    Parse_Error(const char* text, size_t length, Text_Position position);

    Text_Position position() const noexcept { return position_; }

private:
    Text_Position position_;
};

// Raised by the tokenizer; the compiler entry points turn it into a
// Parse_Error with the same message, length and position.
class Token_Error : public Kest_Exception
{
public:
    Token_Error(const char* text, Text_Position position);
    Token_Error(const char* text, size_t length, Text_Position position);

    Text_Position position() const noexcept { return position_; }

private:
    Text_Position position_;
};

// The input stream failed or the tokenizer's push-back store overflowed.
class Stream_Error : public Kest_Exception
{
public:
    explicit Stream_Error(const char* text);
};

// The parser's token stack was over- or underrun.
class Stack_Error : public Kest_Exception
{
public:
    explicit Stack_Error(const char* text);
};

} // namespace kest
