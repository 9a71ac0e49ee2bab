#include "app/Theme.h"

#include <QFontMetricsF>
#include <QMetaClassInfo>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <cmath>

// Font metrics are whatever the platform's fonts give: these tests check
// relations between them, never pixel values.

namespace {

// Kept first in the file: nothing else may have touched the capitals font
// before its height is read.
TEST(ThemeFonts, CapsHeightReadFirstIsTheCapitalsHeight)
{
    const double height = Theme::H3CapsFontHeight();
    const QFont caps = Theme::H3CapsFont();
    EXPECT_EQ(caps.capitalization(), QFont::AllUppercase);
    EXPECT_DOUBLE_EQ(height, QFontMetricsF(caps).height());

    // The capitals font sets lower-case text as upper case.
    QFont plain(caps);
    plain.setCapitalization(QFont::MixedCase);
    EXPECT_DOUBLE_EQ(QFontMetricsF(caps).horizontalAdvance(QStringLiteral("abc")),
                     QFontMetricsF(plain).horizontalAdvance(QStringLiteral("ABC")));
}

TEST(ThemeFonts, UnderlinedHeightIsItsOwnFontsHeight)
{
    const double height = Theme::H3UFontHeight();
    const QFont underlined = Theme::H3UFont();
    EXPECT_TRUE(underlined.underline());
    EXPECT_DOUBLE_EQ(height, QFontMetricsF(underlined).height());
}

struct FontCase {
    const char* name;
    QFont (*font)();
    double (*height)();
    const char* family;
    int pointSize;
    int weight;
};

const FontCase kFonts[] = {
    {"font", Theme::font, Theme::fontHeight, "Segoe UI", 9, 400},
    {"boldFont", Theme::boldFont, Theme::boldFontHeight, "Segoe UI", 9, 700},
    {"pt6Font", Theme::pt6Font, Theme::pt6FontHeight, "Segoe UI", 6, 400},
    {"pt9Font", Theme::pt9Font, Theme::pt9FontHeight, "Segoe UI", 9, 400},
    {"monoFont", Theme::monoFont, Theme::monoFontHeight, "Courier New", 9, 400},
    {"titleFont", Theme::titleFont, Theme::titleFontHeight, "Segoe UI", 28, 400},
    {"H1Font", Theme::H1Font, Theme::H1FontHeight, "Segoe UI", 20, 100},
    {"H2Font", Theme::H2Font, Theme::H2FontHeight, "Segoe UI", 14, 300},
    {"H3Font", Theme::H3Font, Theme::H3FontHeight, "Segoe UI", 11, 400},
    {"H3CapsFont", Theme::H3CapsFont, Theme::H3CapsFontHeight, "Segoe UI", 11, 400},
    {"H3UFont", Theme::H3UFont, Theme::H3UFontHeight, "Segoe UI", 11, 400},
};

TEST(ThemeFonts, FamiliesSizesWeightsAndHeights)
{
    for (const auto& c : kFonts) {
        const QFont f = c.font();
        EXPECT_EQ(f.family(), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(f.pointSize(), c.pointSize) << c.name;
        EXPECT_EQ(int(f.weight()), c.weight) << c.name;
        EXPECT_GT(c.height(), 0.0) << c.name;
        EXPECT_DOUBLE_EQ(c.height(), QFontMetricsF(f).height()) << c.name;
        // Reading again gives the same font, not a rebuilt or altered one.
        EXPECT_EQ(c.font(), f) << c.name;
    }
    EXPECT_EQ(Theme::H3Font().capitalization(), QFont::MixedCase);
    EXPECT_FALSE(Theme::H3Font().underline());
}

TEST(ThemeFonts, HeightsFollowPointSizes)
{
    EXPECT_DOUBLE_EQ(Theme::fontHeight(), Theme::pt9FontHeight());
    EXPECT_LT(Theme::pt6FontHeight(), Theme::pt9FontHeight());
    EXPECT_LT(Theme::pt9FontHeight(), Theme::H3FontHeight());
    EXPECT_LT(Theme::H3FontHeight(), Theme::H2FontHeight());
    EXPECT_LT(Theme::H2FontHeight(), Theme::H1FontHeight());
    EXPECT_LT(Theme::H1FontHeight(), Theme::titleFontHeight());
    EXPECT_DOUBLE_EQ(Theme::monoFontAvgCharWidth(), QFontMetricsF(Theme::monoFont()).averageCharWidth());
    EXPECT_GT(Theme::monoFontAvgCharWidth(), 0.0);
}

// ---- em --------------------------------------------------------------------

double roundHalfAwayFromZero(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

TEST(ThemeEm, ScalesTheNinePointHeight)
{
    const double h = Theme::pt9FontHeight();
    EXPECT_EQ(Theme::em(0), 0.0);
    EXPECT_EQ(Theme::em(0.5), roundHalfAwayFromZero(h / 2));
    EXPECT_EQ(Theme::em(-0.5), -Theme::em(0.5));
    EXPECT_EQ(Theme::em(1), roundHalfAwayFromZero(h));
    EXPECT_EQ(Theme::em(4), roundHalfAwayFromZero(4 * h));
    EXPECT_LE(std::abs(Theme::em(1) - h), 0.5);
    EXPECT_EQ(Theme::em(1), std::trunc(Theme::em(1)));
}

TEST(ThemeEm, ExactHalvesRoundAwayFromZero)
{
    // Scales at which pt9FontHeight * scale is exactly k + 0.5, for an even
    // and an odd k: round-half-to-even and round-half-up both fail one of them.
    const double h = Theme::pt9FontHeight();
    bool even = false, odd = false;
    for (int k = 0; k < 64 && !(even && odd); ++k) {
        const double tie = k + 0.5;
        const double scale = tie / h;
        if (h * scale != tie)
            continue;
        (k % 2 == 0 ? even : odd) = true;
        EXPECT_EQ(Theme::em(scale), k + 1.0) << "k " << k;
        EXPECT_EQ(Theme::em(-scale), -(k + 1.0)) << "k " << k;
    }
    EXPECT_TRUE(even && odd) << "no exact halves found for height " << h;
}

// A font height set for a test: every factor rounds its own product.
TEST(ThemeEm, FollowsTheFontHeightATestSets)
{
    struct Case {
        double height;
        double scale;
        double em;
    };
    const Case cases[] = {
        {16, 0.5, 8},   {16, 1, 16},     {16, 2.5, 40},  {16, 6, 96},        {16, 8, 128},
        {17, 0.5, 9},   {17, -0.5, -9},  {17, 0.75, 13}, {15.5, 1, 16},      {15.5, 6, 93},
        {15.5, 0.5, 8}, {15.5, 0.25, 4}, {14, 0.75, 11}, {13.96875, 0.5, 7},
    };
    for (const Case& c : cases) {
        Theme::setEmFontHeightForTesting(c.height);
        EXPECT_EQ(Theme::em(c.scale), c.em) << "height " << c.height << ", scale " << c.scale;
    }
    Theme::setEmFontHeightForTesting(0);
    EXPECT_EQ(Theme::em(1), roundHalfAwayFromZero(Theme::pt9FontHeight()));
    Theme::setEmFontHeightForTesting(-3);
    EXPECT_EQ(Theme::em(1), roundHalfAwayFromZero(Theme::pt9FontHeight()));
}

// ---- display format to printf -------------------------------------------------

struct ConversionCase {
    const char* format;
    const char* printf;
    const char* unitless;
};

const ConversionCase kConversions[] = {
    {"%f.3[mV]", "%.3f[mV]", "%.3f"},
    {"%g", "%.5g", "%.5g"},
    {"%i", "%lli", "%lli"},
    {"%X.4", "%0.4llX", "%0.4llX"},
    {"%x", "%llx", "%llx"},
    {"%x.2", "%0.2llx", "%0.2llx"},
    {"%e+.2!", "%+.2e", "%+.2e"},
    {"%i+", "%+lli", "%+lli"},
    {"%g.7", "%.7g", "%.7g"},
    {"%G.3x[V]", "%.3G[V]", "%.3G"},
    {"%E.0", "%E", "%E"},
    {"%f.150", "%.99f", "%.99f"},
    {"%f!", "%.5f!", "%.5f!"}, // "!" belongs to a precision only
    {"%", "", ""},
    {"50%", "50", "50"},
    {"%d", "%d", "%d"},
    {"%*", "%.7g", "%.7g"},
    {"%s", "%%s", "%%s"},
    {"%b", "%i", "%i"},
    {"%B", "%i", "%i"},
    {"100%%", "100%%", "100%%"},
    {"", "", ""},
    {"plain text", "plain text", "plain text"},
    {"f=%f.2 [Hz] ok", "f=%.2f [Hz] ok", "f=%.2f  ok"},
    {"[unclosed %g", "[unclosed %.5g", ""},
    {"%[V]", "%[V]", "%[V]"}, // "[" right after "%" is the directive's character, not a unit
    {"%f.1[\xb5V]", "%.1f[\xb5V]", "%.1f"},
};

TEST(ThemeDisplayFormat, ConvertsToPrintf)
{
    for (const auto& c : kConversions) {
        const QString in = QString::fromLatin1(c.format);
        EXPECT_EQ(Theme::displayFormatKclToPrintf(in), QString::fromLatin1(c.printf)) << c.format;
        EXPECT_EQ(Theme::displayFormatKclToPrintfUnitless(in), QString::fromLatin1(c.unitless)) << c.format;
    }
}

// ---- numberFormat --------------------------------------------------------------

struct NumberCase {
    double num;
    const char* format;
    const char* text;
};

const NumberCase kNumbers[] = {
    {3.14159, "%.4g", "3.142"},
    {2.5, "%f", "2.500000"},
    {-1.0, "%+.1e", "-1.0e+00"},
    {1.0, "%G", "1"},
    {42.0, "T=%6.1f K", "T=  42.0 K"},
    {12.5, "%.1f%%", "12.5%"},
    {2.0, "%%%f", "%2.000000"},
    {1.0, "%-8.2f|", "1.00    |"},
    {1.0, "% .1f", " 1.0"},
    {3.0, "%#.0f", "3."},
    {0.000123, "%.2E", "1.23E-04"},
    {1e30, "%.2f", "1000000000000000019884624838656"},
    {1.0, "value %.6f is what was measured", "value 1.000000 is what was meas"},
};

TEST(ThemeNumberFormat, PrintsOneDoubleAtMost31Characters)
{
    for (const auto& c : kNumbers) {
        const QString text = Theme::numberFormat(c.num, QString::fromLatin1(c.format));
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.format;
        EXPECT_LE(text.size(), 31) << c.format;
    }
}

TEST(ThemeNumberFormat, RefusesEveryOtherFormat)
{
    const char* refused[] = {
        "%s", "%n",  "%lli", "%d",  "%i",   "%x",  "%c",  "%p",   "%f %f",  "%.2f and %g", "%",   "%f%",
        "",   "abc", "%%",   "%*f", "%.*f", "%Lf", "%lf", "%5$f", "%1000f", "%.1000f",     "%'f",
    };
    for (const char* format : refused)
        EXPECT_EQ(Theme::numberFormat(1.5, QString::fromLatin1(format)), QString()) << format;
}

// ---- what QML sees ---------------------------------------------------------------

QString classInfo(const QMetaObject& mo, const char* name)
{
    const int i = mo.indexOfClassInfo(name);
    return i < 0 ? QString() : QString::fromLatin1(mo.classInfo(i).value());
}

TEST(ThemeQml, SingletonThatQmlCannotCreate)
{
    const QMetaObject& mo = Theme::staticMetaObject;
    EXPECT_EQ(classInfo(mo, "QML.Element"), QStringLiteral("auto"));
    EXPECT_EQ(classInfo(mo, "QML.Singleton"), QStringLiteral("true"));
    EXPECT_EQ(classInfo(mo, "QML.Creatable"), QStringLiteral("false"));
    EXPECT_EQ(classInfo(mo, "QML.UncreatableReason"), QStringLiteral("Theme only exposes constants to QML."));
}

TEST(ThemeQml, PropertiesAreReadOnlyConstants)
{
    const char* names[] = {
        "font",
        "fontHeight",
        "boldFont",
        "boldFontHeight",
        "pt6Font",
        "pt6FontHeight",
        "pt9Font",
        "pt9FontHeight",
        "monoFont",
        "monoFontHeight",
        "monoFontAvgCharWidth",
        "titleFont",
        "titleFontHeight",
        "H1Font",
        "H1FontHeight",
        "H2Font",
        "H2FontHeight",
        "H3Font",
        "H3FontHeight",
        "H3CapsFont",
        "H3CapsFontHeight",
        "H3UFont",
        "H3UFontHeight",
    };
    const QMetaObject& mo = Theme::staticMetaObject;
    EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), int(std::size(names)));
    Theme theme;
    for (const char* name : names) {
        const int i = mo.indexOfProperty(name);
        ASSERT_GE(i, 0) << name;
        const QMetaProperty p = mo.property(i);
        EXPECT_TRUE(p.isConstant()) << name;
        EXPECT_TRUE(p.isFinal()) << name;
        EXPECT_FALSE(p.isWritable()) << name;
        EXPECT_TRUE(p.read(&theme).isValid()) << name;
    }
    EXPECT_DOUBLE_EQ(theme.property("H1FontHeight").toDouble(), Theme::H1FontHeight());
}

} // namespace
