// Function values: ownership of the three arrays and default arguments.
#include "tests/core/support/ValueFixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;
using kest::Value;

namespace {

TEST(ValueFunction, AccessorsAndDefaultArguments)
{
    auto* defaults = new Value[2]{str("first"), list({i32(2)})};
    auto* code = new int32_t[3]{11, 22, 33};
    auto* constants = new Value[1]{str("constant")};
    const Value f = Value::makeFunction(1, 3, defaults, code, 3, constants, 1);

    EXPECT_EQ(f.type(), Value::TypeFunction);
    EXPECT_EQ(f.minArgs(), 1);
    EXPECT_EQ(f.maxArgs(), 3);
    EXPECT_EQ(f.code(), code);
    EXPECT_EQ(f.codeLength(), 3);
    EXPECT_EQ(f.code()[2], 33);
    EXPECT_EQ(f.constants(), constants);
    EXPECT_EQ(f.constantCount(), 1);

    const struct {
        int i;
        const char* what; // null: null result
    } cases[] = {{1, "first"}, {2, "list"}, {0, nullptr}, {3, nullptr}, {-1, nullptr}, {100, nullptr}};
    for (const auto& c : cases) {
        const Value d = f.defaultArgument(c.i);
        if (c.what == nullptr)
            EXPECT_TRUE(d.isNull()) << c.i;
        else if (std::string(c.what) == "list")
            EXPECT_EQ(d.object(), defaults[1].object()) << c.i; // a copy of the stored value
        else
            EXPECT_EQ(bytes(d), c.what) << c.i;
    }
    // The function's copies are shared; its arrays are freed with it (the
    // sanitizer build reports a leak otherwise).
    Value g = f;
    EXPECT_EQ(f.refCount(), 2);
}

TEST(ValueFunction, WrongKindReceivers)
{
    const Value notFunctions[] = {Value(), i32(3), str("f"), list({})};
    for (const Value& v : notFunctions) {
        EXPECT_TRUE(v.defaultArgument(0).isNull());
        EXPECT_EQ(v.code(), nullptr);
        EXPECT_EQ(v.codeLength(), 0);
        EXPECT_EQ(v.constants(), nullptr);
        EXPECT_EQ(v.constantCount(), 0);
        EXPECT_EQ(v.minArgs(), 0);
        EXPECT_EQ(v.maxArgs(), 0);
    }
}

} // namespace
