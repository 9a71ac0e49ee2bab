// The builtin table's name hash.
#include "core/kcl/Kcl_Hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using kest::hashName;

namespace {

TEST(KclHash, KnownNames)
{
    const struct {
        const char* text;
        uint16_t hash;
    } cases[] = {
        {"$add", 0xD3F1},
        {"$sub", 0xAF1D},
        {"keys", 0x0694},
        {"now", 0xE659},
        {"$set_nth", 0x78CA},
        {"", 0},
        // Bytes above 0x7F count as unsigned (worked by hand from the table:
        // low T[T[0]^0xFF]^0x80, high T[(0xFF+1)^1]^0x80).
        {"\xff\x80", 0xD738},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hashName(c.text), c.hash) << c.text;
        EXPECT_EQ(hashName(c.text, std::string(c.text).size()), c.hash) << c.text;
    }
    EXPECT_EQ(hashName(nullptr), 0);
}

TEST(KclHash, CountedFormReadsOnlyItsBytes)
{
    EXPECT_EQ(hashName("$add(x, y)", 4), hashName("$add"));
    EXPECT_EQ(hashName("nowhere", 3), hashName("now"));
    EXPECT_EQ(hashName("$add", 0), 0);
    EXPECT_EQ(hashName(nullptr, 5), 0);
    // A NUL inside the counted bytes is hashed like any other byte.
    EXPECT_NE(hashName("now\0", 4), hashName("now"));
}

TEST(KclHash, BuiltinNamesAreDistinct)
{
    const char* const names[] = {
        "",     "$add", "$and", "$concat", "$div", "$eq",  "$gt",      "$gte",      "$in",
        "$lt",  "$lte", "$mod", "$mul",    "$neg", "$neq", "$not",     "$nth",      "$or",
        "$pow", "$sub", "$xor", "date",    "keys", "now",  "$set_nth", "$set_nvdb", "length",
    };
    std::set<uint16_t> hashes;
    for (const char* n : names)
        hashes.insert(hashName(n));
    EXPECT_EQ(hashes.size(), std::size(names));
    // Only the empty name hashes to 0: 0 is the "function not found" entry.
    for (const char* n : names) {
        if (*n != '\0') {
            EXPECT_NE(hashName(n), 0) << n;
        }
    }
}

} // namespace
