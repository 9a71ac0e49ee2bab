/*
 * Provides the byte-level tools for binary value form tests: hex fixture texts read from the
 * folder fixed at build time by OSC_BINFORM_DIR, encoding a value into a fixed-size memory stream,
 * a readable stream over a byte copy, and a structural comparison of two values. A test loads a
 * fixture with loadFixture, reads it through Input and checks the result against an expected value
 * with same. Alternatively it encodes a value and compares the bytes or their hex text. The
 * comparison reports its first mismatch through the optional why string.
 */
#include "BinaryFixtures.h"

#include "core/value/ValueObjects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef OSC_BINFORM_DIR
#error "OSC_BINFORM_DIR names the folder of the binary fixtures"
#endif

namespace binfix {

using kest::Value;

// Each line is cut at its first '#' and split on white space. Every word must be exactly two hex
// digits of either case, so "0a" and "FF" pass, while "a", "0x0a" or "abc" throw runtime_error
// naming the word.
Bytes parseHex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            // The cast to uint8_t keeps bytes above 127 from reaching isxdigit as negative values,
            // which it does not accept.
            if (w.size() != 2 || !std::isxdigit(uint8_t(w[0])) || !std::isxdigit(uint8_t(w[1])))
                throw std::runtime_error("not a hex byte: " + w);
            out.push_back(uint8_t(std::stoul(w, nullptr, 16)));
        }
    }
    return out;
}

Bytes loadFixture(const std::string& relativePath, std::string* expect)
{
    const std::string path = std::string(OSC_BINFORM_DIR) + "/" + relativePath;
    std::ifstream f(path);
    if (!f)
        throw std::runtime_error("missing fixture " + path);
    std::stringstream text;
    text << f.rdbuf();
    // The expected word is the first white-space-separated word after the first "# expect:"
    // marker, 9 being the marker's length. The marker starts with '#', so parseHex drops it with
    // the rest of its line and it never reaches the bytes.
    if (expect != nullptr) {
        expect->clear();
        const std::string s = text.str();
        const size_t at = s.find("# expect:");
        if (at != std::string::npos) {
            std::istringstream rest(s.substr(at + 9));
            rest >> *expect;
        }
    }
    return parseHex(text.str());
}

std::vector<std::string> fixtureFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // Only the folder itself is listed, not its subfolders. directory_iterator gives no fixed
    // order, hence the sort that follows.
    for (const auto& e : std::filesystem::directory_iterator(std::string(OSC_BINFORM_DIR) + "/" + folder))
        if (e.path().extension() == ".hex")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const Bytes& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t x : bytes) {
        // Only the first byte goes without a leading space, so {0x0a, 0xff} becomes "0a ff". b
        // holds a space, two digits and the terminator.
        std::snprintf(b, sizeof b, s.empty() ? "%02x" : " %02x", x);
        s += b;
    }
    return s;
}

Bytes encode(const Value& v, int capacity, bool* good)
{
    std::vector<char> buffer(static_cast<size_t>(capacity));
    kest::Memory_Stream out(buffer.data(), capacity, 0, false);
    v.write(out);
    // good is reported so that a caller can tell a cut-off record from a whole one. The returned
    // bytes are whatever prefix remaining() reports, either way.
    if (good != nullptr)
        *good = out.isGood();
    // Nothing was read: what is left to read is what was written.
    return Bytes(buffer.begin(), buffer.begin() + out.remaining());
}

// data_ is declared before stream_, so it is filled first and stream_ is built over its finished
// storage. Both length arguments are the full size of the copy, and data_ must not be resized
// afterwards while the stream points into it.
Input::Input(const Bytes& bytes)
    : data_(bytes.begin(), bytes.end())
    , stream_(data_.data(), int(data_.size()), int(data_.size()), true)
{}

namespace {

bool fail(std::string* why, const std::string& text)
{
    if (why != nullptr)
        *why = text;
    return false;
}

} // namespace

// Heap values must share a tag. Two non-heap values of different tags fall through to the word
// test, which fails because the tag is part of the word: fixtures i32(5) and i48(5) count as
// different.
bool same(const Value& a, const Value& b, std::string* why)
{
    if (a.tag() != b.tag() && (a.isHeap() || b.isHeap()))
        return fail(why, "kinds differ");
    if (!a.isHeap())
        return a.word() == b.word() ? true : fail(why, "words differ");
    switch (a.tag()) {
    case Value::TagList: {
        if (a.size() != b.size())
            return fail(why, "list lengths differ");
        // Lists are read through the 1-based at(), so i runs from 1 to size inclusive.
        for (int i = 1; i <= a.size(); ++i)
            if (!same(a.at(i), b.at(i), why))
                return false;
        return true;
    }
    case Value::TagMap: {
        const kest::MapObject* ma = kest::mapObject(a);
        const kest::MapObject* mb = kest::mapObject(b);
        if (ma->count != mb->count)
            return fail(why, "map sizes differ");
        // Pairs are compared in stored order, so two maps holding the same pairs in a different
        // order count as different.
        for (int64_t i = 0; i < ma->count; ++i)
            if (!same(ma->pairs[i].key, mb->pairs[i].key, why) || !same(ma->pairs[i].value, mb->pairs[i].value, why))
                return false;
        return true;
    }
    case Value::TagFunction: {
        if (a.minArgs() != b.minArgs() || a.maxArgs() != b.maxArgs())
            return fail(why, "argument counts differ");
        // Only parameters minArgs up to maxArgs - 1 carry defaults. Both counts were checked equal
        // first, so both sides cover the same range.
        for (int i = a.minArgs(); i < a.maxArgs(); ++i)
            if (!same(a.defaultArgument(i), b.defaultArgument(i), why))
                return false;
        // The length test comes first, so memcmp only ever runs over code of equal length.
        if (a.codeLength() != b.codeLength() ||
            std::memcmp(a.code(), b.code(), size_t(a.codeLength()) * sizeof(int32_t)) != 0)
            return fail(why, "code differs");
        if (a.constantCount() != b.constantCount())
            return fail(why, "constant counts differ");
        for (int i = 0; i < a.constantCount(); ++i)
            if (!same(a.constants()[i], b.constants()[i], why))
                return false;
        return true;
    }
    case Value::TagError:
        if (a.errorCode() != b.errorCode() || a.errorMessageLength() != b.errorMessageLength() ||
            std::memcmp(a.errorMessage(), b.errorMessage(), size_t(a.errorMessageLength())) != 0)
            return fail(why, "errors differ");
        return true;
    case Value::TagString:
        if (a.size() != b.size() || std::memcmp(a.chars(), b.chars(), size_t(a.size())) != 0)
            return fail(why, "strings differ");
        return true;
    case Value::TagVector:
        // The same unit, factor for factor, and an equal magnitude (a -0
        // magnitude is written as the byte 0).
        if (!(a.vectorUnit() == b.vectorUnit()) || a.vectorMagnitude() != b.vectorMagnitude())
            return fail(why, "vectors differ");
        return true;
    case Value::TagDate:
        return a.dateTime() == b.dateTime() ? true : fail(why, "dates differ");
    default:
        // Remaining kinds fall back to Value::compare, where 0 means equal.
        return Value::compare(a, b) == 0 ? true : fail(why, "contents differ");
    }
}

} // namespace binfix
