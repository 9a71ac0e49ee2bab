#include "app/Version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, Texts)
{
    const struct {
        QString (*text)();
        const char* expected;
    } cases[] = {
        {Version::versionBare, "1.2.39"},
        {Version::versionShort, "V1.2.39"},
        {Version::versionLong, "V1.2.39.69441df6"},
        {Version::versionFull, "V1.2.39.0.69441df6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(Version, NumbersAndCompileDate)
{
    EXPECT_EQ(Version::versionMinor(), 2);
    EXPECT_EQ(Version::versionPatch(), 39);
    const QDateTime built = Version::compileDate();
    ASSERT_TRUE(built.isValid());
    EXPECT_EQ(built.toSecsSinceEpoch(), 1766071798);
    EXPECT_EQ(built.toUTC(), QDateTime(QDate(2025, 12, 18), QTime(15, 29, 58), Qt::UTC));
}

} // namespace
