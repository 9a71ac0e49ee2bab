// The one scale of every wait's limit: what OSC_TEST_TIME_SCALE may say, and
// what a value the waits cannot use falls back to. A CI machine that raises
// the scale with a typing error must not run with limits it did not ask for
// unseen, and no value may shrink a limit below its idle-machine time.

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitLimit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

TEST(WaitLimit, TheVariableScalesEveryLimitAndUnusableValuesCountAsOne)
{
    const struct {
        std::optional<QByteArray> text;
        double scale;
    } cases[] = {
        {std::nullopt, 1.0},
        {QByteArray(""), 1.0},
        {QByteArray("1"), 1.0},
        {QByteArray("3"), 3.0},
        {QByteArray("2.5"), 2.5},
        {QByteArray("1000"), 1000.0},
        // A scale below one would fail tests that are right.
        {QByteArray("0.5"), 1.0},
        {QByteArray("0"), 1.0},
        {QByteArray("-4"), 1.0},
        // Not a number, or more than a number.
        {QByteArray("abc"), 1.0},
        {QByteArray("3x"), 1.0},
        {QByteArray("3 "), 1.0},
        {QByteArray("nan"), 1.0},
        {QByteArray("inf"), 1.0},
        {QByteArray("1e9"), 1.0},
    };
    for (const auto& c : cases) {
        ScopedVariable variable(waitlimit::kScaleVariable, c.text);
        EXPECT_DOUBLE_EQ(waitlimit::environmentScale(), c.scale) << (c.text ? c.text->constData() : "(unset)");
    }
}

TEST(WaitLimit, ALimitIsTheIdleTimeTimesTheScaleAndNeverOverflows)
{
    const double scale = waitlimit::scale();
    EXPECT_GE(scale, double(waitlimit::kSanitizerFactor));
    EXPECT_EQ(waitLimitMs(0), 0);
    EXPECT_EQ(waitLimitMs(2000), int(2000 * scale));
    EXPECT_GE(waitLimitMs(2000), 2000);
    EXPECT_EQ(waitLimitMs(INT_MAX), INT_MAX);
}

} // namespace
