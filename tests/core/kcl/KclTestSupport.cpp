/*
 * Gives tests text they can compare with expected strings. describe turns values and tokens into
 * tagged strings, and literalOutcome turns a literal parse into that text or into the message of
 * the exception it throws. scanAll collects the parser's tokens from a stream. Trickle_Stream
 * feeds its text in pieces of at most step bytes and can fail at a chosen byte, either by throwing
 * or by setting its failed state, so readers can be tested against short reads and broken input.
 * readFile and sourceFiles load files below the source folder.
 */
#include "KclTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace kcltest {

using kest::Value;

namespace {

// %.17g keeps enough significant digits to tell any two doubles apart, so 0.1 shows as
// 0.10000000000000001.
std::string numberText(double d)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

// Escapes C-style. Any byte below 32 or above 126 without a letter escape becomes two uppercase
// hex digits, so 0xE9 shows as \xE9.
std::string quoted(const char* chars, int length)
{
    std::string out = "\"";
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        switch (c) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 32 || c > 126) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string describe(const Value& v)
{
    switch (v.type()) {
    case Value::TypeNull:
        return "null";
    case Value::TypeBoolean:
        return v.toBool(false) ? "true" : "false";
    case Value::TypeNumber:
        // The prefix names the representation, so an integer 7 reads i32:7 while the double 7
        // reads f64:7.
        if (v.tag() == Value::TagInt32)
            return "i32:" + std::to_string(int32_t(v.lo()));
        if (v.tag() == Value::TagInt48)
            return "i48:" + std::to_string(v.toInt64(0));
        return "f64:" + numberText(v.number());
    case Value::TypeVector: {
        char unit[kest::Unit::kMaxText + 1];
        v.vectorUnit().format(unit);
        return "vec:" + numberText(v.vectorMagnitude()) + unit;
    }
    case Value::TypeString:
        return "str:" + quoted(v.chars(), v.size());
    case Value::TypeList: {
        std::string out = "[";
        for (int i = 1; i <= v.size(); ++i)
            out += (i > 1 ? "," : "") + describe(v.at(i));
        return out + "]";
    }
    case Value::TypeMap: {
        const Value keys = v.keys();
        std::string out = "{";
        for (int i = 1; i <= keys.size(); ++i) {
            const Value key = keys.at(i);
            // Keys are quoted directly, without the str: prefix their values would get.
            out += (i > 1 ? "," : "") + quoted(key.chars(), key.size()) + ":" + describe(v.get(key));
        }
        return out + "}";
    }
    // Any other type shows only its type number.
    default:
        return "kind " + std::to_string(int(v.type()));
    }
}

std::string describe(const kest::Token& token)
{
    std::string out;
    switch (token.type) {
    case kest::TokenValue:
        out = describe(token.value);
        break;
    case kest::TokenSymbol:
        // The identifier flag picks the sym: or the path: prefix.
        out = std::string(token.identifier ? "sym:" : "path:") + token.name().chars();
        break;
    default:
        out = token.typeName();
    }
    // Every token description ends with its position, as in sym:x@1:5.
    return out + "@" + std::to_string(token.position.line) + ":" + std::to_string(token.position.column);
}

Trickle_Stream::Trickle_Stream(std::string text, int step, Failure failure, int failAt)
    : text_(std::move(text))
    , step_(step)
    , failure_(failure)
    , failAt_(failAt)
{}

// Each call counts itself and clears the state, then delivers at most length, step and the
// remaining bytes. Take 10 bytes, step 4, failAt 6 and a non-throwing failure. The first read
// returns 4. The second would reach byte 8, so it delivers only 2. The third has nothing left
// before the failing byte, so it sets failed and returns 0.
int Trickle_Stream::read(char* buffer, int length, bool all)
{
    ++reads_;
    clear();
    size_t n = std::min<size_t>({size_t(length), size_t(step_), text_.size() - pos_});
    // Reaching failAt exactly is still fine; only a read that would go past it fails. The throwing
    // kinds throw without delivering the earlier bytes.
    if (failure_ != None && failAt_ >= 0 && pos_ + n > size_t(failAt_)) {
        if (failure_ == ThrowRuntime)
            throw std::runtime_error("device unplugged");
        if (failure_ == ThrowStreamError)
            throw kest::Stream_Error("stream gone");
        // Deliver what comes before the failing byte first.
        n = size_t(failAt_) - pos_;
        if (n == 0) {
            setFailed();
            return 0;
        }
    }
    // The end of the text, or an all-or-nothing read that cannot be met in one piece, sets eof and
    // copies nothing.
    if (n == 0 || (all && n < size_t(length))) {
        setEof();
        return 0;
    }
    text_.copy(buffer, n, pos_);
    pos_ += n;
    return int(n);
}

std::vector<kest::Token> scanAll(kest::Kcl_Parser& parser, kest::Stream& stream, int limit)
{
    std::vector<kest::Token> tokens;
    parser.reset(&stream);
    // The limit stops scanning even when no EOF token ever comes. The EOF token itself is kept in
    // the result.
    while (int(tokens.size()) < limit) {
        tokens.push_back(parser.nextToken());
        if (tokens.back().type == kest::TokenEOF)
            break;
    }
    // Detaching afterwards keeps the parser from holding a stream the caller may destroy.
    parser.reset(nullptr);
    return tokens;
}

std::string literalOutcome(kest::Kcl_Compiler& compiler, const std::string& text)
{
    try {
        return describe(compiler.parseLiteral(text.data(), int(text.size())));
    } catch (const kest::Parse_Error& e) {
        // Same "line:column message" form as the parser helpers. Exceptions of other types
        // propagate.
        return std::to_string(e.position().line) + ":" + std::to_string(e.position().column) + " " +
               std::string(e.what(), e.length());
    } catch (const kest::Token_Error& e) {
        return std::string("Token_Error: ") + e.what();
    } catch (const kest::Stream_Error& e) {
        return std::string("Stream_Error: ") + e.what();
    } catch (const kest::Stack_Error& e) {
        return std::string("Stack_Error: ") + e.what();
    }
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> sourceFiles(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> files;
    // Only the folder itself is listed, not its subfolders. The suffix is matched against each
    // full path, and full paths are returned.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(OSC_SOURCE_DIR) + "/" + folder)) {
        const std::string name = entry.path().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(name);
    }
    // Directory order is unspecified, so sorting gives tests a stable order.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace kcltest
