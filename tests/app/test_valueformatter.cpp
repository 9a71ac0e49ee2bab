#include "app/ValueFormatter.h"

#include <QMetaClassInfo>
#include <QMetaMethod>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The formatter's signals in the order they arrive, each with the text
// `formatted` had at that moment.
class SignalLog
{
public:
    explicit SignalLog(ValueFormatter& f) : m_f(f)
    {
        QObject::connect(&f, &ValueFormatter::defaultFormatChanged, [this] { note("defaultFormat"); });
        QObject::connect(&f, &ValueFormatter::formattedChanged, [this] { note("formatted"); });
        QObject::connect(&f, &ValueFormatter::kclFormatChanged, [this] { note("kclFormat"); });
        QObject::connect(&f, &ValueFormatter::valueChanged, [this] { note("value"); });
    }
    std::string take()
    {
        std::string s;
        for (const auto& e : m_events)
            s += (s.empty() ? "" : " ") + e;
        m_events.clear();
        return s;
    }

private:
    void note(const char* name) { m_events.push_back(std::string(name) + "=" + m_f.formatted().toStdString()); }

    ValueFormatter& m_f;
    std::vector<std::string> m_events;
};

TEST(ValueFormatter, StartsAsZeroWithTheDefaultFormat)
{
    ValueFormatter f;
    EXPECT_EQ(f.formatted(), QStringLiteral("0"));
    EXPECT_EQ(f.defaultFormat(), QStringLiteral("%g.7"));
    EXPECT_TRUE(f.kclFormat().isEmpty());
    EXPECT_EQ(f.value(), 0.0);
}

TEST(ValueFormatter, DefaultFormatTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1234.5, "1234.5"},
        {0.000012345, "1.2345e-05"},
        {1.0 / 3.0, "0.3333333"},
        {100, "100"},
        {-2.5, "-2.5"},
        {1e20, "1e+20"},
        {12345678, "1.234568e+07"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        ValueFormatter f;
        f.setValue(c.value);
        EXPECT_EQ(f.formatted().toStdString(), c.text) << c.value;
    }
}

TEST(ValueFormatter, TheParameterFormatWinsUntilItIsCleared)
{
    ValueFormatter f;
    f.setValue(1.005);
    EXPECT_EQ(f.formatted(), QStringLiteral("1.005"));
    f.setKclFormat(QStringLiteral("%f.2[V]")); // a plain number takes the unit asked for
    EXPECT_EQ(f.formatted(), QStringLiteral("1[V]"));
    f.setDefaultFormat(QStringLiteral("%e.1"));
    EXPECT_EQ(f.formatted(), QStringLiteral("1[V]")); // the default does not apply while kclFormat is set
    f.setKclFormat(QString());
    EXPECT_EQ(f.formatted(), QStringLiteral("1e+00"));
    f.setDefaultFormat(QStringLiteral("Value: %f.1!x[mV] (%%)"));
    EXPECT_EQ(f.formatted(), QStringLiteral("Value: 1.0 (%)"));
}

TEST(ValueFormatter, SetterSignalOrders)
{
    ValueFormatter f;
    SignalLog log(f);

    f.setValue(2.5);
    EXPECT_EQ(log.take(), "value=2.5 formatted=2.5"); // the new text before either signal
    f.setValue(2.5);
    EXPECT_EQ(log.take(), "");

    f.setKclFormat(QStringLiteral("%f.3!"));
    EXPECT_EQ(log.take(), "kclFormat=2.500 formatted=2.500");
    f.setKclFormat(QStringLiteral("%f.3!"));
    EXPECT_EQ(log.take(), "");

    // With a parameter format, a new default changes no text.
    f.setDefaultFormat(QStringLiteral("%e.2"));
    EXPECT_EQ(log.take(), "defaultFormat=2.500");
    f.setDefaultFormat(QStringLiteral("%e.2"));
    EXPECT_EQ(log.take(), "");

    f.setKclFormat(QString());
    EXPECT_EQ(log.take(), "kclFormat=2.5e+00 formatted=2.5e+00");
    // The default format's own signal comes first, before the new text.
    f.setDefaultFormat(QStringLiteral("%g.7"));
    EXPECT_EQ(log.take(), "defaultFormat=2.5e+00 formatted=2.5");

    // Equal by value: -0 equals 0.
    f.setValue(0.0);
    log.take();
    f.setValue(-0.0);
    EXPECT_EQ(log.take(), "");
}

TEST(ValueFormatter, NaNShowsAsNanAndAlwaysUpdates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ValueFormatter f;
    SignalLog log(f);
    f.setValue(nan);
    EXPECT_EQ(log.take(), "value=nan formatted=nan");
    f.setValue(nan); // a NaN equals nothing, itself included
    EXPECT_EQ(log.take(), "value=nan formatted=nan");
    EXPECT_TRUE(std::isnan(f.value()));

    // Whatever the format: a NaN handed on as a value would print as the
    // error 63 it becomes.
    for (const char* format : {"%*", "%f.3[V]", "%i", "%g.7", "plain text"}) {
        f.setKclFormat(QString::fromLatin1(format));
        EXPECT_EQ(f.formatted(), QStringLiteral("nan")) << format;
    }
    f.setValue(1.5);
    f.setKclFormat(QStringLiteral("%*"));
    EXPECT_EQ(f.formatted(), QStringLiteral("1.5"));
}

TEST(ValueFormatter, MetaObjectShape)
{
    const QMetaObject& mo = ValueFormatter::staticMetaObject;
    QStringList properties;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        properties << QString::fromLatin1(mo.property(i).name());
    EXPECT_EQ(properties.join(u' ').toStdString(), "formatted defaultFormat kclFormat value");
    EXPECT_FALSE(mo.property(mo.indexOfProperty("formatted")).isWritable());
    for (const char* p : {"defaultFormat", "kclFormat", "value"})
        EXPECT_TRUE(mo.property(mo.indexOfProperty(p)).isWritable()) << p;

    QStringList signalNames;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            signalNames << QString::fromLatin1(mo.method(i).name());
    EXPECT_EQ(signalNames.join(u' ').toStdString(),
              "defaultFormatChanged formattedChanged kclFormatChanged valueChanged");

    const int info = mo.indexOfClassInfo("QML.Element");
    ASSERT_GE(info, 0);
    EXPECT_STREQ(mo.classInfo(info).value(), "auto");
}

} // namespace
