// The Y axis ticks and their label texts over tables of ranges: around
// zero, in hex and bit-field formats, narrow ranges far from zero, negative,
// huge and tiny ranges, formats the labels cannot use, and the log axis.

#include "charts/AxisTicks.h"
#include "tests/support/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Labels separated by blanks, or by "|" where they hold blanks themselves.
QStringList split(const char* labels)
{
    const QString text = QString::fromUtf8(labels);
    return text.split(QLatin1Char(text.contains(QLatin1Char('|')) ? '|' : ' '));
}

struct TickCase {
    const char* what;
    double min;
    double max;
    double interval;
    const char* format;
    const char* labels; // as split() reads them
};

// The anchor as the axis lays it: the interval's multiple at or below min.
double anchorFor(double min, double interval) { return std::floor(min / interval) * interval; }

const TickCase kTicks[] = {
    // Around zero: the tick that adding 0.2 five times to -1 misses.
    {"sine", -1.0, 1.0, 0.2, "%.7g", "-1 -0.8 -0.6 -0.4 -0.2 0 0.2 0.4 0.6 0.8 1"},
    {"sine with margins", -1.05, 1.03, 0.2, "%.7g", "-1 -0.8 -0.6 -0.4 -0.2 0 0.2 0.4 0.6 0.8 1"},
    {"tenths", -0.35, 0.35, 0.1, "%.7g", "-0.3 -0.2 -0.1 0 0.1 0.2 0.3"},
    {"thirds of zero", -0.3, 0.3, 0.05, "%g", "-0.3 -0.25 -0.2 -0.15 -0.1 -0.05 0 0.05 0.1 0.15 0.2 0.25 0.3"},
    {"fixed", -0.6, 0.6, 0.2, "%.2f", "-0.60 -0.40 -0.20 0.00 0.20 0.40 0.60"},
    {"exponent", -3e-6, 3e-6, 1e-6, "%.1e", "-3.0e-06 -2.0e-06 -1.0e-06 0.0e+00 1.0e-06 2.0e-06 3.0e-06"},
    // Hex and bit fields: whole numbers, a sign in front of a negative one.
    {"hex about zero", -1.2, 1.2, 1.0, "0x%llX", "-0x1 0x0 0x1"},
    {"hex", 0.0, 20.0, 5.0, "0x%llX", "0x0 0x5 0xA 0xF 0x14"},
    {"lower hex", -20.0, 0.0, 10.0, "%llx", "-14 -a 0"},
    {"hex digits", -2.0, 2.0, 1.0, "%0.4llX", "-0002 -0001 0000 0001 0002"},
    {"hex prefix flag", -1.0, 1.0, 1.0, "%#llx", "-0x1 0 0x1"},
    {"padded hex", -1.0, 1.0, 1.0, "%4llX", "  -1|   0|   1"},
    {"constant bit field", -5.3125e-13, 5.3125e-13, 1.0, "%i", "0"},
    {"bit field", -0.5, 3.5, 1.0, "%i", "0 1 2 3"},
    {"signed", -3.0, 3.0, 2.0, "%+lli", "-2 +0 +2"},
    {"octal", -8.0, 8.0, 8.0, "%llo", "-10 0 10"},
    // Narrow ranges far from zero: the format's digits alone cannot tell
    // the ticks apart, so every label gets the digits that do.
    {"a million give or take", 1e6 - 0.002, 1e6 + 0.002, 0.0005, "%.7g",
     "999999.998 999999.9985 999999.999 999999.9995 1000000 1000000.0005 1000000.001 1000000.0015 1000000.002"},
    {"fixed decimals", 5.0 - 0.0002, 5.0 + 0.0002, 0.0001, "%.3f", "4.9998 4.9999 5.0000 5.0001 5.0002"},
    {"ten MHz", 1e7 + 0.1, 1e7 + 0.5, 0.1, "%.7g", "10000000.1 10000000.2 10000000.3 10000000.4 10000000.5"},
    {"exponent digits", 1.0, 1.003, 0.001, "%.2e", "1.000e+00 1.001e+00 1.002e+00 1.003e+00"},
    // The format is kept wherever it already tells them apart.
    {"kept fixed", 0.0, 1.0, 0.5, "%.3f", "0.000 0.500 1.000"},
    {"kept general", 12.0, 18.0, 2.0, "%.7g", "12 14 16 18"},
    // Negative, huge and tiny ranges.
    {"negative", -250.0, -50.0, 50.0, "%.7g", "-250 -200 -150 -100 -50"},
    {"negative fractions", -1.75, -1.0, 0.25, "%.7g", "-1.75 -1.5 -1.25 -1"},
    {"huge", 0.0, 5e20, 1e20, "%.7g", "0 1e+20 2e+20 3e+20 4e+20 5e+20"},
    {"huge negative", -3e300, -1e300, 1e300, "%.7g", "-3e+300 -2e+300 -1e+300"},
    {"huge hex", 0.0, 4e19, 2e19, "%llX", "0 2e+19 4e+19"},
    {"tiny", 0.0, 5e-15, 1e-15, "%.7g", "0 1e-15 2e-15 3e-15 4e-15 5e-15"},
    {"tiny about zero", -2e-13, 2e-13, 1e-13, "%.7g", "-2e-13 -1e-13 0 1e-13 2e-13"},
    {"tiny in fixed", 0.0, 3e-9, 1e-9, "%.3f", "0.000000000 0.000000001 0.000000002 0.000000003"},
    {"tinier than fixed", 0.0, 3e-40, 1e-40, "%.3f", "0.0e+00 1.0e-40 2.0e-40 3.0e-40"},
    // Formats the labels cannot use print as "%.7g".
    {"text", 0.0, 1.0, 0.5, "%s", "0 0.5 1"},
    {"two numbers", 0.0, 1.0, 0.5, "%d %d", "0 0.5 1"},
    {"width from the arguments", 0.0, 1.0, 0.5, "%*d", "0 0.5 1"},
    {"no conversion", 0.0, 1.0, 0.5, "volts", "0 0.5 1"},
    {"empty", 0.0, 1.0, 0.5, "", "0 0.5 1"},
    {"literal percent", 0.0, 100.0, 50.0, "%.0f%%", "0% 50% 100%"},
};

TEST(AxisTicks, LabelsEachTickOfTheRange)
{
    for (const TickCase& c : kTicks) {
        const double anchor = anchorFor(c.min, c.interval);
        const AxisTicks ticks = valueAxisTicks(c.min, c.max, c.interval, anchor, QString::fromUtf8(c.format));
        EXPECT_EQ(ticks.labels, split(c.labels)) << c.what;
        ASSERT_EQ(ticks.values.size(), ticks.labels.size()) << c.what;
        for (qsizetype i = 0; i < ticks.values.size(); ++i) {
            // Each tick is the anchor's k-th neighbour, up to one rounding.
            const double k = std::round((ticks.values[i] - anchor) / c.interval);
            EXPECT_NEAR(ticks.values[i], anchor + k * c.interval, std::fabs(anchor) * 1e-15 + c.interval * 1e-9)
                << c.what << " tick " << i;
            if (i > 0) {
                EXPECT_GT(ticks.values[i], ticks.values[i - 1]) << c.what;
            }
        }
    }
}

TEST(AxisTicks, ZeroIsExactlyZero)
{
    const AxisTicks ticks = valueAxisTicks(-1.0, 1.0, 0.2, -1.0, QStringLiteral("%.17g"));
    ASSERT_EQ(ticks.values.size(), 11);
    EXPECT_EQ(ticks.values[5], 0.0);
    EXPECT_FALSE(std::signbit(ticks.values[5]));
    EXPECT_EQ(ticks.labels[5], QStringLiteral("0"));
}

TEST(AxisTicks, AnyAnchorGivesTheSameTicks)
{
    // A stale anchor far below the range gives the ticks of a near one.
    const AxisTicks near = valueAxisTicks(3.0, 4.0, 0.25, 3.0, QStringLiteral("%.7g"));
    const AxisTicks far = valueAxisTicks(3.0, 4.0, 0.25, -1000.0, QStringLiteral("%.7g"));
    EXPECT_EQ(near.labels, split("3 3.25 3.5 3.75 4"));
    EXPECT_EQ(far.labels, near.labels);
}

TEST(AxisTicks, RangesWithoutATickLayoutGiveNoTicks)
{
    const struct {
        const char* what;
        double min, max, interval, anchor;
    } cases[] = {
        {"NaN end", kNaN, 1.0, 0.1, 0.0},         {"infinite end", 0.0, kInf, 0.1, 0.0},
        {"zero interval", 0.0, 1.0, 0.0, 0.0},    {"negative interval", 0.0, 1.0, -0.1, 0.0},
        {"NaN anchor", 0.0, 1.0, 0.1, kNaN},      {"reversed", 1.0, 0.0, 0.1, 0.0},
        {"a million ticks", 0.0, 1.0, 1e-6, 0.0},
    };
    for (const auto& c : cases) {
        const AxisTicks ticks = valueAxisTicks(c.min, c.max, c.interval, c.anchor, QStringLiteral("%.7g"));
        EXPECT_TRUE(ticks.values.isEmpty()) << c.what;
        EXPECT_TRUE(ticks.labels.isEmpty()) << c.what;
    }
}

TEST(AxisTicks, TicksThatRoundToOneDoubleAreOneTick)
{
    // Doubles near 1e6 lie 1.16e-10 apart: of the eleven ticks 1e-10
    // apart, the fourth and the fifth round to the same one.
    const AxisTicks ticks = valueAxisTicks(1e6, 1e6 + 1e-9, 1e-10, 1e6, QStringLiteral("%.7g"));
    EXPECT_EQ(ticks.values.size(), 10);
    ASSERT_EQ(ticks.labels.size(), ticks.values.size());
    for (qsizetype i = 1; i < ticks.values.size(); ++i) {
        EXPECT_GT(ticks.values[i], ticks.values[i - 1]) << i;
        EXPECT_NE(ticks.labels[i], ticks.labels[i - 1]) << i;
    }
}

TEST(AxisTicks, IntegerFormatsLabelOnlyTheWholeTicks)
{
    const AxisTicks ticks = valueAxisTicks(0.0, 2.0, 0.5, 0.0, QStringLiteral("0x%llX"));
    EXPECT_EQ(ticks.labels, split("0x0 0x1 0x2"));
    EXPECT_EQ(ticks.values, (QList<double>{0.0, 1.0, 2.0}));
}

TEST(AxisTicks, TellsIntegerFormats)
{
    const struct {
        const char* format;
        bool integer;
    } cases[] = {
        {"%lli", true}, {"0x%llX", true}, {"%0.4llX", true}, {"%i", true},     {"%llx", true}, {"%u", true},
        {"%o", true},   {"%.7g", false},  {"%.3f", false},   {"%+.2e", false}, {"", false},    {"%s", false},
        {"%c", false},  {"%d %d", false}, {"%%d", false},    {"%G", false},    {"%a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isIntegerLabelFormat(QString::fromUtf8(c.format)), c.integer) << c.format;
}

TEST(AxisTicks, LogAxisLabelsThePowersOfTen)
{
    const struct {
        double min, max;
        const char* format;
        const char* labels;
    } cases[] = {
        {1.0, 1000.0, "%.7g", "1 10 100 1000"},
        {0.5, 50.0, "%.7g", "1 10"},
        {1e-3, 1.0, "%.7g", "0.001 0.01 0.1 1"},
        {1.0, 1e4, "0x%llX", "0x1 0xA 0x64 0x3E8 0x2710"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logAxisTicks(c.min, c.max, QString::fromUtf8(c.format)).labels, split(c.labels)) << c.format;
    EXPECT_TRUE(logAxisTicks(0.0, 10.0, QStringLiteral("%.7g")).labels.isEmpty());
    EXPECT_TRUE(logAxisTicks(-5.0, 10.0, QStringLiteral("%.7g")).labels.isEmpty());
}

} // namespace
